// key_data.h -- the instance data of dictKeyChar and dictKeyInt, kaldo.hpp's StringKey as the
// library reads it, and the keys' values, hash and comparison without a call (internal).
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include <kaldo/key.h>
#include <kaldo/keyc.h>
#include <kaldo/keyi.h>
#include <kaldo/layout.h>

#include "frame.h"

namespace kaldo {

struct KeyCharData {
    char *charKey;  // own copy from the runtime allocator, or 0
};

struct KeyIntData {
    LongWord intKey;
};
// Clients read it inline (layout.h): the same word at the same place.
static_assert(sizeof(KeyIntData) == sizeof(kaldoIntKeyData) &&
              offsetof(KeyIntData, intKey) == offsetof(kaldoIntKeyData, intKey) &&
              dataOffset("dictKeyInt") == KALDO_INTKEY_DATA_OFFSET);

// ---- Keys --------------------------------------------------------------

namespace keys {

// A key without a string reads as the empty one.
inline const unsigned char *bytes(const char *s) { return reinterpret_cast<const unsigned char *>(s ? s : ""); }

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

// ---- kaldo.hpp's StringKey ------------------------------------------------
//
// The one StringKey class of the process (layout.h, kaldoStringKeyData) is
// a C++ client's class, built by whichever module needs it first; its
// procedures are kaldo.hpp's, the same in every module. The library knows
// its record, so it copies such keys (dictPour, dictCollect) and, like a
// key of its own, searches them by value. A subclass of it, or a class of
// that name with another layout, is any client's class.

// key's table when key (not 0) is exactly the StringKey class of layout 1,
// else null. Until the class is met, a key of another table costs a check
// of its class (name, parent, size, slot 1) the first time in a row that
// it comes; the class's table, once met, is kept for the process's life (a
// class is never released), and any other table is then told by one load.
extern std::atomic<const tev::MethodTable *> stringKeys;  // the class's table once seen
const tev::MethodTable *learnStringKeyTable(const tev::MethodTable *t);
inline const tev::MethodTable *stringKeyTable(tevWord key) {
    const tev::MethodTable *t = tev::tableOf(key);
    const tev::MethodTable *known = stringKeys.load(std::memory_order_relaxed);
    if (t == known) return t;
    // There is one StringKey class: once it is known, any other table is not it.
    return known ? nullptr : learnStringKeyTable(t);
}
inline const kaldoStringKeyData *stringKeyData(tevWord key) {
    return reinterpret_cast<const kaldoStringKeyData *>(key + KALDO_STRINGKEY_DATA_OFFSET);
}
// A new StringKey holding a copy of the text of key, a StringKey.
tevWord copyStringKey(tevWord key);

// The value of a key that is exactly dictKeyInt, dictKeyChar or StringKey:
// all that its dictHash and dictCompare read, so it hashes and compares as
// the key would, without a key object or a call. of(key) is the key's data
// when key is exactly that class, else null (always in the checked build);
// dataOf reads it from such a key, tableIf answers the table of such a key.
struct IntValue {
    int32_t value;
    static constexpr uint32_t kind = classKind("dictKeyInt");
    static const tev::MethodTable *tableIf(tevWord key) { return tableIfExactly(key, kind); }
    static const tev::MethodTable *knownTable() { return markedTable(kind); }
    static const KeyIntData *dataOf(tevWord key) { return KALDO_DATA(dictKeyInt, KeyIntData, key); }
    static const KeyIntData *of(tevWord key) { return KALDO_OWN_DATA(dictKeyInt, KeyIntData, key); }
    static IntValue in(const KeyIntData &k) { return {k.intKey}; }
    int32_t bucket(int32_t size) const { return dictKeyBucketOf(value, size); }
    bool equals(const KeyIntData &stored) const { return int32_t{stored.intKey} == value; }
};
struct CharValue {
    const char *value;  // 0 reads as the empty string
    static constexpr uint32_t kind = classKind("dictKeyChar");
    static const tev::MethodTable *tableIf(tevWord key) { return tableIfExactly(key, kind); }
    static const tev::MethodTable *knownTable() { return markedTable(kind); }
    static const KeyCharData *dataOf(tevWord key) { return KALDO_DATA(dictKeyChar, KeyCharData, key); }
    static const KeyCharData *of(tevWord key) { return KALDO_OWN_DATA(dictKeyChar, KeyCharData, key); }
    static CharValue in(const KeyCharData &k) { return {k.charKey}; }
    int32_t bucket(int32_t size) const { return dictKeyBucketOf(byteSum(value), size); }
    bool equals(const KeyCharData &stored) const { return compareChars(value, stored.charKey) == 0; }
};
struct StringValue {
    const kaldoStringKeyData *value;
    static const tev::MethodTable *tableIf(tevWord key) {
        if constexpr (!fastPaths) return nullptr;
        return key ? stringKeyTable(key) : nullptr;
    }
    static const tev::MethodTable *knownTable() {
        if constexpr (!fastPaths) return nullptr;
        return stringKeys.load(std::memory_order_relaxed);
    }
    static const kaldoStringKeyData *dataOf(tevWord key) { return stringKeyData(key); }
    static const kaldoStringKeyData *of(tevWord key) { return tableIf(key) ? stringKeyData(key) : nullptr; }
    static StringValue in(const kaldoStringKeyData &k) { return {&k}; }
    int32_t bucket(int32_t size) const {
        return size < 1 ? 0 : static_cast<int32_t>((uint64_t{value->hash} * static_cast<uint32_t>(size)) >> 32);
    }
    // As kaldo.hpp's StringKeyData reads them (the record's rule, layout.h).
    static const char *textOf(const kaldoStringKeyData &k) {
        if (k.length <= sizeof k.bytes) return k.bytes;
        const char *p;
        std::memcpy(&p, k.bytes, sizeof p);
        return p;
    }
    bool equals(const kaldoStringKeyData &stored) const {
        return stored.hash == value->hash && stored.length == value->length &&
               (value->length == 0 || std::memcmp(textOf(stored), textOf(*value), value->length) == 0);
    }
};

// dictKeyIntNew(value) without the calls through the entries: the new key
// is exactly dictKeyInt (its dictSetIntKey the library's) unless the class
// is not marked yet, or in the checked build, which makes the call.
inline tevWord newIntKey(int32_t value) {
    tevWord key = KALDO_NEW(dictKeyInt);
    if (KeyIntData *k = KALDO_OWN_DATA(dictKeyInt, KeyIntData, key)) k->intKey = value;
    else dictKeyInt_dictSetIntKey(key, value);
    return key;
}

// f(the value of key) when key is exactly dictKeyInt, dictKeyChar or StringKey, with
// f answering whether it settled the question; false for any other key.
template <class F> inline bool withValue(tevWord key, F f) {
    if (const KeyIntData *k = IntValue::of(key)) return f(IntValue::in(*k));
    if (const KeyCharData *k = CharValue::of(key)) return f(CharValue::in(*k));
    if (const kaldoStringKeyData *k = StringValue::of(key)) return f(StringValue::in(*k));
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
// are exactly of one of those classes.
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

}  // namespace kaldo
