// ICharDictionary: CharDictionary's typed operations on an IdentityDict.

#include <kaldo/idictchr.h>

#include "dict_typed.h"
#include "frame.h"

namespace {

using kaldo::typed::CharKeyed;
// A named array, because keyAt takes it as a template argument and a string literal cannot be one.
constexpr char getKey[] = "iCharDictGetKey";

// clang-format off
constexpr std::array methods{
    KALDO_METHOD_FN(ICharDictionary, iCharDictAdd, &CharKeyed::add),
    KALDO_METHOD_FN(ICharDictionary, iCharDictRemove, &CharKeyed::remove),
    KALDO_METHOD_FN(ICharDictionary, iCharDictFind, &CharKeyed::find),
    KALDO_METHOD_FN(ICharDictionary, iCharDictGetKey, &kaldo::typed::keyAt<getKey>),
};
// clang-format on

}  // namespace

// With no overrides here, whatever IdentityDict answers, such as membership by reference, is
// inherited unchanged.
KALDO_CLASS(ICharDictionary, IdentityDict, 0, methods, kaldo::noOverrides)
