// CharDictionary: the typed operations with string keys.

#include <kaldo/dictchar.h>

#include "dict_typed.h"
#include "frame.h"

namespace {

using kaldo::typed::CharKeyed;
constexpr char getKey[] = "charDictGetKey";

// clang-format off
constexpr std::array methods{
    KALDO_METHOD_FN(CharDictionary, charDictAdd, &CharKeyed::add),
    KALDO_METHOD_FN(CharDictionary, charDictRemove, &CharKeyed::remove),
    KALDO_METHOD_FN(CharDictionary, charDictFind, &CharKeyed::find),
    KALDO_METHOD_FN(CharDictionary, charDictGetKey, &kaldo::typed::keyAt<getKey>),
};
// clang-format on

}  // namespace

KALDO_CLASS(CharDictionary, Dictionary, 0, methods, kaldo::noOverrides)
