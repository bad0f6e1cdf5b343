// IIntDictionary: IntDictionary's typed operations on an IdentityDict.

#include <kaldo/idictint.h>

#include "dict_typed.h"
#include "frame.h"

namespace {

using kaldo::typed::IntKeyed;

// clang-format off
constexpr std::array methods{
    KALDO_METHOD_FN(IIntDictionary, iIntDictAdd, &IntKeyed::add),
    KALDO_METHOD_FN(IIntDictionary, iIntDictRemove, &IntKeyed::remove),
    KALDO_METHOD_FN(IIntDictionary, iIntDictFind, &IntKeyed::find),
};
// clang-format on

}  // namespace

KALDO_CLASS(IIntDictionary, IdentityDict, 0, methods, kaldo::noOverrides)
