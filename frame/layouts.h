// layouts.h -- the instance data of the library's small record classes and
// of the containers whose walks other classes run directly (internal).
//
// Fast paths. Where an object's class runs the library's own procedure for
// a method, the library may do that procedure's work itself instead of
// calling it: same reads, same writes, same calls to anything a client can
// override, in the same order. An object of a client subclass has a table
// of its own, so it fails the test and gets the call. The accessors below
// read a node, an entry or a key directly when it is an instance of exactly
// the library's class (which runs every procedure of that class) and call
// the method otherwise.
#pragma once

#include <cstdint>

#include <kaldo/array.h>
#include <kaldo/dicto.h>
#include "frame.h"
#include <kaldo/keyc.h>
#include <kaldo/keyi.h>
#include <kaldo/link.h>
#include <kaldo/list.h>

namespace kaldo {

struct LinkData {
    tevWord current;
    tevWord previous;
    tevWord next;
};

struct EntryData {
    tevWord object;     // not owned
    tevWord key;        // released by the dictionary, never by the entry
    tevWord nextEntry;
};

struct KeyCharData {
    char *charKey;  // own copy from the runtime allocator, or 0
};

struct KeyIntData {
    LongWord intKey;
};

struct ArrayData {
    tevWord *slots;      // the vector; null exactly when slotCount is 0
    LongWord slotCount;  // never negative
};
static_assert(sizeof(ArrayData) == 2 * sizeof(tevWord));

struct ListData {
    tevWord headLink;  // end nodes: they hold no member and never move
    tevWord tailLink;
};

struct DictData {
    tevWord a;               // bucket array of hashTableSize words, or 0
    LongWord hashTableSize;  // 0 while there is no table
};

// The data of obj when it is exactly the library's class Cls, else null.
#define KALDO_OWN_DATA(Cls, D, obj) \
    (KALDO_IS_EXACTLY(Cls, obj) ? KALDO_DATA(Cls, D, obj) : nullptr)

// A getter and a setter of one word of Cls's data that read or write it
// directly for an instance of exactly Cls and call the method otherwise.
#define KALDO_OWN_GETTER(name, Cls, D, field, method)              \
    inline tevWord name(tevWord obj) {                              \
        if (D *d = KALDO_OWN_DATA(Cls, D, obj)) return d->field;    \
        return method(obj);                                          \
    }
#define KALDO_OWN_SETTER(name, Cls, D, field, method)              \
    inline void name(tevWord obj, tevWord value) {                  \
        if (D *d = KALDO_OWN_DATA(Cls, D, obj)) d->field = value;   \
        else method(obj, value);                                     \
    }

// ---- contLink nodes ----------------------------------------------------

namespace link {

KALDO_OWN_GETTER(current, contLink, LinkData, current, contLink_getCurrent)
KALDO_OWN_GETTER(previous, contLink, LinkData, previous, contLink_getPrevious)
KALDO_OWN_GETTER(next, contLink, LinkData, next, contLink_getNext)
KALDO_OWN_SETTER(setCurrent, contLink, LinkData, current, contLink_setCurrent)
KALDO_OWN_SETTER(setPrevious, contLink, LinkData, previous, contLink_setPrevious)
KALDO_OWN_SETTER(setNext, contLink, LinkData, next, contLink_setNext)
inline void setLink(tevWord n, tevWord previous, tevWord next, tevWord obj) {
    if (LinkData *d = KALDO_OWN_DATA(contLink, LinkData, n)) *d = LinkData{obj, previous, next};
    else contLink_setLink(n, previous, next, obj);
}

// A node that its container unlinked while a walk of it was active
// (deferRelease): it holds no member, its previous is deadMark and its next
// is the way it had forward, which leads through dead nodes only to a live
// node or the end.
inline constexpr tevWord deadMark = 1;
inline bool isDead(tevWord n) { return previous(n) == deadMark; }
// The first live node from n on (n when it is live), or 0 past the end.
inline tevWord liveFrom(tevWord n) {
    while (n && isDead(n)) n = next(n);
    return n;
}
// Releases node n, just unlinked from container, or keeps it dead until
// the walk that may stand on it ends.
inline void retire(tevWord container, tevWord n) {
    if (!deferRelease(container, n)) {
        release(n);
        return;
    }
    setCurrent(n, 0);
    setPrevious(n, deadMark);
}

}  // namespace link

// ---- Keys --------------------------------------------------------------

namespace keys {

// A key without a string reads as the empty one.
inline const unsigned char *bytes(const char *s) {
    return reinterpret_cast<const unsigned char *>(s ? s : "");
}

// dictKeyChar's comparison of two strings.
inline int32_t compareChars(const char *x, const char *y) {
    const unsigned char *a = bytes(x);
    const unsigned char *b = bytes(y);
    while (*a && *a == *b) ++a, ++b;
    return static_cast<int32_t>(*a) - static_cast<int32_t>(*b);
}

// dictKeyChar's byte sum, wrapping modulo 2^32.
inline int32_t byteSum(const char *s) {
    uint32_t sum = 0;
    for (const unsigned char *p = bytes(s); *p; ++p) sum += *p;
    return static_cast<int32_t>(sum);
}

// The value of a key that is exactly dictKeyInt or dictKeyChar: all that
// its dictHash and dictCompare read, so it hashes and compares as the key
// would, without a key object or a call. of(key) is the key's data when
// key is exactly that class, else null; dataOf reads it from such a key.
struct IntValue {
    int32_t value;
    static constexpr uint32_t kind = classKind("dictKeyInt");
    static const KeyIntData *dataOf(tevWord key) { return KALDO_DATA(dictKeyInt, KeyIntData, key); }
    static const KeyIntData *of(tevWord key) { return KALDO_OWN_DATA(dictKeyInt, KeyIntData, key); }
    static IntValue in(const KeyIntData &k) { return {k.intKey}; }
    int32_t bucket(int32_t size) const { return dictKeyBucketOf(value, size); }
    bool equals(const KeyIntData &stored) const { return int32_t{stored.intKey} == value; }
};
struct CharValue {
    const char *value;  // 0 reads as the empty string
    static constexpr uint32_t kind = classKind("dictKeyChar");
    static const KeyCharData *dataOf(tevWord key) { return KALDO_DATA(dictKeyChar, KeyCharData, key); }
    static const KeyCharData *of(tevWord key) { return KALDO_OWN_DATA(dictKeyChar, KeyCharData, key); }
    static CharValue in(const KeyCharData &k) { return {k.charKey}; }
    int32_t bucket(int32_t size) const { return dictKeyBucketOf(byteSum(value), size); }
    bool equals(const KeyCharData &stored) const { return compareChars(value, stored.charKey) == 0; }
};

// f(the value of key) when key is exactly dictKeyInt or dictKeyChar, with
// f answering whether it settled the question; false for any other key.
template <class F>
inline bool withValue(tevWord key, F f) {
    if (const KeyIntData *k = IntValue::of(key)) return f(IntValue::in(*k));
    if (const KeyCharData *k = CharValue::of(key)) return f(CharValue::in(*k));
    return false;
}

// dictKey_dictHash(key, size), without the call for those keys.
inline int32_t hash(tevWord key, int32_t size) {
    int32_t h = 0;
    auto byValue = [&](const auto &v) {
        h = v.bucket(size);
        return true;
    };
    if (withValue(key, byValue)) return h;
    return dictKey_dictHash(key, size);
}

// dictKey_dictCompare(key, stored) == 0, without the calls when both keys
// are exactly dictKeyChar or exactly dictKeyInt.
inline bool equal(tevWord key, tevWord stored) {
    bool same = false;
    auto byValue = [&](const auto &v) {
        const auto *b = std::decay_t<decltype(v)>::of(stored);  // stored of v's class
        if (!b) return false;
        same = v.equals(*b);
        return true;
    };
    if (withValue(key, byValue)) return same;
    return dictKey_dictCompare(key, stored) == 0;
}

}  // namespace keys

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
inline bool storedKeyMatches(tevWord stored, tevWord key) {
    return key && stored && keys::equal(key, stored);
}
inline bool matches(tevWord e, tevWord key) {
    if (EntryData *d = KALDO_OWN_DATA(dictObject, EntryData, e)) return storedKeyMatches(d->key, key);
    return dictObject_dictMatch(e, key) != 0;
}

}  // namespace entry

// ---- Array and List walks ----------------------------------------------

namespace array {

inline tevWord tokenOf(const tevWord *slot) { return reinterpret_cast<tevWord>(slot); }

// The slot that `token` names, or null when it is not one of this Array's
// slots (0, stale, misaligned, another container's). Constant time.
inline tevWord *slotOf(const ArrayData *d, tevWord token) {
    tevWord base = tokenOf(d->slots);
    if (!base || token < base) return nullptr;
    tevWord offset = token - base;
    if (offset % sizeof(tevWord) || offset / sizeof(tevWord) >= static_cast<tevWord>(d->slotCount))
        return nullptr;
    return d->slots + offset / sizeof(tevWord);
}

// Array's doNext, doPrevious and tokenValue.
inline tevWord next(const ArrayData *d, tevWord token) {
    if (token == 0) return tokenOf(d->slots);
    const tevWord *slot = slotOf(d, token);
    return slot && slot + 1 < d->slots + d->slotCount ? tokenOf(slot + 1) : 0;
}
inline tevWord previous(const ArrayData *d, tevWord token) {
    if (token == 0) return d->slotCount ? tokenOf(d->slots + d->slotCount - 1) : 0;
    const tevWord *slot = slotOf(d, token);
    return slot && slot > d->slots ? tokenOf(slot - 1) : 0;
}
inline tevWord valueAt(const ArrayData *d, tevWord token) {
    const tevWord *slot = slotOf(d, token);
    return slot ? *slot : 0;
}

}  // namespace array

namespace list {

// List's doNext, doPrevious and tokenValue.
// From a dead node (link::isDead) they step as from where it stood: to the
// first live node after it, or to the one before that.
// The list's own nodes are read once, directly.
inline tevWord next(const ListData *d, tevWord token) {
    tevWord from = token ? token : d->headLink;
    tevWord t;
    bool dead;
    if (const LinkData *n = KALDO_OWN_DATA(contLink, LinkData, from)) {
        t = n->next;
        dead = n->previous == link::deadMark;
    } else {
        t = link::next(from);
        dead = link::isDead(from);
    }
    if (dead) t = link::liveFrom(t);
    return t == d->tailLink ? 0 : t;
}
inline tevWord previous(const ListData *d, tevWord token) {
    tevWord from = token ? token : d->tailLink;
    if (link::isDead(from)) from = link::liveFrom(link::next(from));
    tevWord t = link::previous(from);
    return t == d->headLink ? 0 : t;
}
inline tevWord valueAt(tevWord token) { return link::current(token); }

}  // namespace list

}  // namespace kaldo
