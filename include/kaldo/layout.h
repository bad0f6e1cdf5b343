/*
 * layout.h -- the layout facts a compiled client may read without a call
 * (binary interface of libtev 1.4 and libkaldo 2.1).
 *
 * kaldo.hpp reads an Array's slots, steps a List's nodes, finds an
 * integer key in an IntDictionary and reaches a client class's data
 * inline; the code it compiles into a client depends
 * on what is here, so none of it changes within these versions. The
 * libraries' own code is written against the same definitions (each of
 * them checks its structures against this file when it is compiled).
 *
 * Method tables. The header word of every object points at its class's
 * method table, which starts with tevTableHead, and does not change while
 * the object lives (a reader may keep it across calls). Its kind says
 * which of the library's own classes the table is exactly: KALDO_KIND_X
 * for an instance of X itself, whose table holds every one of X's own
 * procedures, once X's NewClass has run; TEV_KIND_TEVCLASS for a class
 * object; 0 for every other table: a subclass (a client's override may be
 * in it), a client's class, a library class whose table is not marked
 * yet. Read the kind relaxed (an atomic load of a word that is written
 * once); a 0 only means "take the call". A reader that finds KALDO_KIND_X
 * may do what X's procedure does, and must call the method for any other
 * kind. The marked table of each kind is also in tevKindTables, which
 * tells X's instances by their header word alone.
 *
 * Instance data. An instance is its header word, then each class's data
 * from the root down. The data of Array, List, contLink, Dictionary,
 * dictObject and dictKeyInt starts one word after the instance's start
 * (their ancestors have none), as the records below; every field is one
 * word.
 *
 * The checked build (kaldo/config.h says which) adds checks to every
 * procedure; a client takes no inline path against it.
 */
#ifndef KALDO_LAYOUT_H
#define KALDO_LAYOUT_H

#include <kaldo/tev.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The start of every method table. */
typedef struct tevTableHead {
    const void *owner; /* the runtime's record of the class */
    uint32_t count;    /* entries that follow the head */
    uint32_t kind;     /* see above */
} tevTableHead;

/* The kinds: 2 + the class's row of the class table (frame/classes.tab). */
enum {
    TEV_KIND_NONE = 0,
    TEV_KIND_TEVCLASS = 1,
    KALDO_KIND_KUPCONTAINER = 2,
    KALDO_KIND_CONTOBJECT = 3,
    KALDO_KIND_ITERATOR = 4,
    KALDO_KIND_SEQUENCE = 5,
    KALDO_KIND_ARRAY = 6,
    KALDO_KIND_CONTLINK = 7,
    KALDO_KIND_LIST = 8,
    KALDO_KIND_SORTEDLIST = 9,
    KALDO_KIND_SET = 10,
    KALDO_KIND_DICTKEY = 11,
    KALDO_KIND_DICTKEYCHAR = 12,
    KALDO_KIND_DICTKEYINT = 13,
    KALDO_KIND_DICTOBJECT = 14,
    KALDO_KIND_DICTIONARY = 15,
    KALDO_KIND_CHARDICTIONARY = 16,
    KALDO_KIND_INTDICTIONARY = 17,
    KALDO_KIND_IDENTITYDICT = 18,
    KALDO_KIND_ICHARDICTIONARY = 19,
    KALDO_KIND_IINTDICTIONARY = 20
};

/* The kinds that tevKindTables has room for. */
#define TEV_KIND_LIMIT 32

/* The method table that carries each kind (null until the class is marked):
   tevKindTables[KALDO_KIND_ARRAY] is the table of exactly the library's
   Array. A word goes from null to its table once and then stays (one
   table ever carries a kind), so any value read, a stale null included,
   answers right: compare an object's header word with it, and take the
   call when they differ. Declared const because clients only read it:
   the compiler may then keep it in a register across the calls in a
   loop. libtev writes it, when the kind is marked. */
extern TEV_IMPORTED_DATA const tevTableHead *const tevKindTables[TEV_KIND_LIMIT];

/* Bytes from an instance's start to the data of Array, List and contLink
   (and of SortedList's List part). */
#define KALDO_ARRAY_DATA_OFFSET (sizeof(tevWord))
#define KALDO_LIST_DATA_OFFSET (sizeof(tevWord))
#define KALDO_LINK_DATA_OFFSET (sizeof(tevWord))

/* Array: its vector of slots (null exactly when it has none) and their
   number, a long kept sign-extended in its word. Slot i is slots[i], a
   member or 0; its token is its address. While the Array lives its count
   only grows (seqAlloc from none, seqRealloc to more; fewer is refused),
   and the vector may move each time it does: a reader may keep a count it
   read, never the vector, across a call that may grow the Array. */
typedef struct kaldoArrayData {
    tevWord *slots;
    tevWord slotCount;
} kaldoArrayData;

/* List (and SortedList): its two end nodes, contLinks that hold no member
   and stay for the List's life. A walk goes from headLink's next to the
   node before tailLink. */
typedef struct kaldoListData {
    tevWord headLink;
    tevWord tailLink;
} kaldoListData;

/* contLink: the member the node holds and its neighbours. A node that its
   List unlinked while a walk of it was active stays readable until the
   walk ends: its previous is KALDO_LINK_DEAD, its current 0, and its next
   leads through such nodes only to a live node or the end; only the
   List's own step (doNext, doPrevious) knows where a walk goes from it. */
typedef struct kaldoLinkData {
    tevWord current;
    tevWord previous;
    tevWord next;
} kaldoLinkData;
#define KALDO_LINK_DEAD ((tevWord)1)

/* Dictionary (and its subclasses): its bucket vector, of hashTableSize
   words, each the first entry of a chain or 0, and that size, an int32_t
   kept sign-extended in its word; without a table the vector is null or
   the size below 1. The bucket of an integer key is dictKeyBucketOf (key.h). */
typedef struct kaldoDictionaryData {
    tevWord *buckets;
    tevWord hashTableSize;
} kaldoDictionaryData;

/* dictObject, a chain's entry: its member, its key object and the next
   entry of its chain (0 at the end). A chain reached from a bucket holds
   only entries in use; one taken out under a walk is not in it. */
typedef struct kaldoEntryData {
    tevWord object;
    tevWord key;
    tevWord nextEntry;
} kaldoEntryData;

/* dictKeyInt: its value, an int32_t kept sign-extended in its word. The
   key of an entry does not change while the entry is filed. */
typedef struct kaldoIntKeyData {
    tevWord intKey;
} kaldoIntKeyData;

#define KALDO_DICTIONARY_DATA_OFFSET (sizeof(tevWord))
#define KALDO_ENTRY_DATA_OFFSET (sizeof(tevWord))
#define KALDO_INTKEY_DATA_OFFSET (sizeof(tevWord))

/* kaldo::StringKey (kaldo.hpp), layout 1: a dictKey subclass of C++
   clients, one class per process, found by its name "kaldo::StringKey",
   its parent dictKey, its instance size (one word more than this record)
   and the name of its method in slot 1, KALDO_STRINGKEY_LAYOUT_METHOD. Its
   data, one word after the instance's start: the key's length in bytes,
   the high half of its hash, then the bytes themselves when length <= 16,
   else the address of a tevMemAlloc block of length bytes that the key
   owns (or, in a lookup's probe, the caller's bytes). Its dictHash answers
   (hash * size) >> 32 in 64 bits (0 for a size below 1); its dictCompare
   answers 0 (equal) for a StringKey of the same hash, length and bytes,
   1 otherwise. The library copies such keys (dictPour, dictCollect) and
   reads them, as kaldo.hpp does, from this record. */
typedef struct kaldoStringKeyData {
    uint32_t length;
    uint32_t hash;
    char bytes[16];
} kaldoStringKeyData;
#define KALDO_STRINGKEY_CLASS "kaldo::StringKey"
#define KALDO_STRINGKEY_LAYOUT_METHOD "stringKeyLayout1"
#define KALDO_STRINGKEY_DATA_OFFSET (sizeof(tevWord))

#ifdef __cplusplus
}
#endif

#endif /* KALDO_LAYOUT_H */
