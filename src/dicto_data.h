// dicto_data.h -- the instance data of dictObject and the entries' accessors that the dictionaries' fast paths use (internal).
#pragma once

#include <kaldo/dicto.h>
#include <kaldo/layout.h>

#include "frame.h"
#include "key_data.h"

namespace kaldo {

struct EntryData {
    tevWord object;  // not owned
    tevWord key;     // released by the dictionary, never by the entry
    tevWord nextEntry;
};
// Clients read it inline (layout.h): the same words at the same place.
static_assert(sizeof(EntryData) == sizeof(kaldoEntryData) &&
              offsetof(EntryData, object) == offsetof(kaldoEntryData, object) &&
              offsetof(EntryData, key) == offsetof(kaldoEntryData, key) &&
              offsetof(EntryData, nextEntry) == offsetof(kaldoEntryData, nextEntry) &&
              dataOffset("dictObject") == KALDO_ENTRY_DATA_OFFSET);

// ---- dictObject entries ------------------------------------------------

namespace entry {

KALDO_OWN_GETTER(next, dictObject, EntryData, nextEntry, dictObject_dictGetNext)
KALDO_OWN_GETTER(key, dictObject, EntryData, key, dictObject_dictGetKey)
KALDO_OWN_GETTER(object, dictObject, EntryData, object, dictObject_dictGetObject)
KALDO_OWN_SETTER(setNext, dictObject, EntryData, nextEntry, dictObject_dictSetNext)

// An entry unlinked under an active walk (deferRelease) holds no member and
// keeps its key (the walk finds the next bucket by it) and its next with
// the low bit set: entries are word aligned, so a live one never has it.
inline bool isDead(tevWord e) { return next(e) & 1; }
inline tevWord nextOf(tevWord e) { return next(e) & ~tevWord{1}; }
inline void markDead(tevWord e) {
    tevWord n = next(e) | 1;
    if (EntryData *d = KALDO_OWN_DATA(dictObject, EntryData, e)) {
        d->object = 0;
        d->nextEntry = n;
    } else {
        dictObject_dictSetObject(e, 0);
        dictObject_dictSetNext(e, n);
    }
}

// dictObject's dictMatch: a call on key 0 would answer 0, "equal", so a
// missing key matches nothing.
inline bool storedKeyMatches(tevWord stored, tevWord key) { return key && stored && keys::equal(key, stored); }
inline bool matches(tevWord e, tevWord key) {
    if (EntryData *d = KALDO_OWN_DATA(dictObject, EntryData, e)) return storedKeyMatches(d->key, key);
    return dictObject_dictMatch(e, key) != 0;
}

}  // namespace entry

}  // namespace kaldo
