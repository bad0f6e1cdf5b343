// dictObject: a dictionary entry, member + key + next in the bucket chain.

#include <kaldo/dicto.h>

#include <kaldo/key.h>

#include "dicto_data.h"
#include "frame.h"

namespace {

using kaldo::EntryData;

// Keeps an entry's member, key and bucket link in one EntryData record, which the setters and
// getters access as bare words. Matching alone goes further: it passes the stored key and the
// sought key to shared entry code.
EntryData *data(tevWord self) { return KALDO_DATA(dictObject, EntryData, self); }

void dictSetObject(tevWord self, tevWord obj) { data(self)->object = obj; }
void dictSetKey(tevWord self, tevWord key) { data(self)->key = key; }
void dictSetNext(tevWord self, tevWord entry) { data(self)->nextEntry = entry; }
tevWord dictGetObject(tevWord self) { return data(self)->object; }
tevWord dictGetKey(tevWord self) { return data(self)->key; }
tevWord dictGetNext(tevWord self) { return data(self)->nextEntry; }

// The stored key goes first and the sought key second; the two play different parts in the
// comparison, so the order must stay.
bool dictMatch(tevWord self, tevWord key) { return kaldo::entry::storedKeyMatches(data(self)->key, key); }

// The one-byte result, with 8 bytes of arguments in the 32-bit interface.
constexpr tevMethodInfo matchInfo{10, 8};

// clang-format off
constexpr std::array methods{
    KALDO_METHOD(dictObject, dictSetObject),
    KALDO_METHOD(dictObject, dictSetKey),
    KALDO_METHOD(dictObject, dictSetNext),
    KALDO_METHOD(dictObject, dictGetObject),
    KALDO_METHOD(dictObject, dictGetKey),
    KALDO_METHOD(dictObject, dictGetNext),
    tevMethodDescription{7, "dictMatch", "::dictObject::dictMatch", kaldo::proc<&dictMatch>, &matchInfo},
};
// clang-format on

}  // namespace

KALDO_CLASS(dictObject, TEVObject, 3, methods, kaldo::noOverrides)
