// IntDictionary: the typed operations with integer keys.

#include <kaldo/dictint.h>

#include "dict_typed.h"
#include "frame.h"

namespace {

using kaldo::typed::IntKeyed;

// clang-format off
constexpr std::array methods{
    KALDO_METHOD_FN(IntDictionary, intDictAdd, &IntKeyed::add),
    KALDO_METHOD_FN(IntDictionary, intDictRemove, &IntKeyed::remove),
    KALDO_METHOD_FN(IntDictionary, intDictFind, &IntKeyed::find),
};
// clang-format on

}  // namespace

KALDO_CLASS(IntDictionary, Dictionary, 0, methods, kaldo::noOverrides)
