// dictKeyInt: a 32-bit signed integer key.

#include <kaldo/keyi.h>

#include "frame.h"
#include "key_data.h"

namespace {

using kaldo::KeyIntData;

KeyIntData *data(tevWord self) { return KALDO_DATA(dictKeyInt, KeyIntData, self); }

void dictSetIntKey(tevWord self, int32_t key) { data(self)->intKey = key; }
int32_t dictGetIntKey(tevWord self) { return data(self)->intKey; }

// Goes through the same IntValue::bucket as keys::hash, so a key lands in one bucket whether it is
// hashed by this call or inline.
int32_t dictHash(tevWord self, int32_t size) { return kaldo::keys::IntValue::in(*data(self)).bucket(size); }

int32_t dictCompare(tevWord self, tevWord other) {
    if (!tevIsA(other, dictKeyIntClassData[0])) return 1;  // never read as an integer
    int32_t a = data(self)->intKey;
    // Read through the method, not the data, so a subclass that overrides the getter is compared
    // by its own answer.
    int32_t b = dictKeyInt_dictGetIntKey(other);
    // Compared, not subtracted: INT32_MIN against 1 answers -1, where a - b would overflow.
    return a < b ? -1 : a > b ? 1 : 0;
}

// clang-format off
constexpr std::array methods{
    KALDO_METHOD(dictKeyInt, dictSetIntKey),
    KALDO_METHOD(dictKeyInt, dictGetIntKey),
};
constexpr std::array overrides{
    KALDO_OVERRIDE(dictKey, dictHash),
    KALDO_OVERRIDE(dictKey, dictCompare),
};
// clang-format on

}  // namespace

KALDO_CLASS(dictKeyInt, dictKey, 1, methods, overrides)
