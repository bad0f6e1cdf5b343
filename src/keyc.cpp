// dictKeyChar: a string key that owns its copy.

#include <kaldo/keyc.h>

#include <cstring>

#include "frame.h"
#include "key_data.h"

namespace {

using kaldo::KeyCharData;

// Holds one allocated string per key: dictSetCharKey replaces it, tevUninit frees it, and the hash
// and compare overrides read it in place. A null charKey is a valid state throughout.
KeyCharData *data(tevWord self) { return KALDO_DATA(dictKeyChar, KeyCharData, self); }

void dictSetCharKey(tevWord self, const char *key) {
    KeyCharData *d = data(self);
    // Copy before releasing the old copy: key may be that very copy.
    char *copy = nullptr;
    if (key) {
        // The extra byte is for the terminating zero: "abc" takes 4 bytes.
        copy = static_cast<char *>(tev::memAlloc(std::strlen(key) + 1));
        std::strcpy(copy, key);
    }
    if (d->charKey) tev::memFree(d->charKey);
    d->charKey = copy;
}

const char *dictGetCharKey(tevWord self) { return data(self)->charKey; }

int32_t dictHash(tevWord self, int32_t size) { return kaldo::keys::CharValue::in(*data(self)).bucket(size); }

int32_t dictCompare(tevWord self, tevWord other) {
    // Must come before the getter call below, which is dictKeyChar's method and needs other to
    // have it.
    if (!tevIsA(other, dictKeyCharClassData[0])) return 1;  // never read as a string
    // The receiver's string goes first because the order sets the sign: "B" against "a" gives -31,
    // the reverse 31.
    return kaldo::keys::compareChars(data(self)->charKey, dictKeyChar_dictGetCharKey(other));
}

void tevUninit(tevWord self) {
    KeyCharData *d = data(self);
    if (d->charKey) tev::memFree(d->charKey);
    // Cleared so that a later release or dictSetCharKey does not free the same block twice.
    d->charKey = nullptr;
}

// clang-format off
constexpr std::array methods{
    KALDO_METHOD(dictKeyChar, dictSetCharKey),
    KALDO_METHOD(dictKeyChar, dictGetCharKey),
};
constexpr std::array overrides{
    KALDO_OVERRIDE(dictKey, dictHash),
    KALDO_OVERRIDE(dictKey, dictCompare),
    KALDO_OVERRIDE(TEVObject, tevUninit),
};
// clang-format on

}  // namespace

KALDO_CLASS(dictKeyChar, dictKey, 1, methods, overrides)
