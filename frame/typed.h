// typed.h -- the typed operations of the string- and integer-keyed
// dictionaries (internal). CharDictionary, IntDictionary and their identity
// variants differ only in the key class they make and the Dictionary below
// them, so their methods are these templates.
#pragma once

#include "dict.h"
#include "dicto.h"
#include "iterator.h"
#include "keyc.h"
#include "keyi.h"
#include "layouts.h"

namespace kaldo::dict {

// The member a lookup answers, when it could answer.
struct Answer {
    tevWord member;
    bool answered;
};

// Dictionary's own dictFind, or its own dictRemove with its dictFind, of a
// key holding v (keys::IntValue, keys::CharValue), run on v without making
// the key where nothing that a client could override would see it: the
// receiver runs those procedures and the search meets only entries that are
// exactly dictObject with keys of v's class. Otherwise not answered, having
// called and changed nothing.
template <class Value>
Answer find(tevWord self, Value v);
template <class Value>
Answer remove(tevWord self, Value v);

}  // namespace kaldo::dict

// The typed operations, shared by CharDictionary, IntDictionary and their
// identity variants: a key made by MakeKey from the caller's value, handed
// to dictAdd, dictRemove or dictFind through Dictionary's entries; a find
// or a removal needs none where dict::find or dict::remove answers by value.
namespace kaldo::typed {

inline bool usable(const char *s) { return s != nullptr; }
inline bool usable(int32_t) { return true; }

// Whether key, just given to dictAdd, was filed: it is the key of an entry
// in its bucket. (dictAdd answers 0 both for a refusal and for member 0.)
inline bool filed(tevWord dict, tevWord key) {
    const tevWord *buckets = reinterpret_cast<const tevWord *>(*Dictionary_get_a(dict));
    int32_t size = static_cast<int32_t>(*Dictionary_get_hashTableSize(dict));
    if (!buckets || size < 1) return false;
    for (tevWord e = buckets[dictKey_dictHash(key, size)]; e; e = entry::next(e))
        if (entry::key(e) == key) return true;
    return false;
}

// The key of a lookup. Dictionary's own dictFind and dictRemove only read
// it (hash, compare) and hand it to no client code, so when the receiver
// runs them a string key may hold the caller's string itself instead of a
// copy; the string is taken back before the key is released, which then
// frees no copy. Otherwise the key is made as for an add.
struct LookupKey {
    static tevWord make(int32_t value, bool) { return dictKeyIntNew(value); }
    static tevWord make(const char *value, bool borrow) {
        if (!borrow) return dictKeyCharNew(value);
        tevWord key = TEVClass_tevNew(classObject(dictKeyCharClassData, dictKeyCharNewClass));
        KALDO_DATA(dictKeyChar, KeyCharData, key)->charKey = const_cast<char *>(value);
        return key;
    }
    template <class V>
    static void release(tevWord key, bool borrowed) {
        if constexpr (std::is_pointer_v<V>)
            if (borrowed) KALDO_DATA(dictKeyChar, KeyCharData, key)->charKey = nullptr;
        TEVObject_tevFree(key);
    }
};

template <tevWord (*Op)(tevWord, tevWord)>
inline bool onlyReadsKey(tevWord dict) {
    if (!runsOwn<DictionaryClassData, 9>(dict, DictionaryClassData)) return false;  // dictFind
    return Op == Dictionary_dictFind || runsOwn<DictionaryClassData, 6>(dict, DictionaryClassData);
}

template <class V, tevWord (*MakeKey)(V)>
struct Ops {
    using Value = std::conditional_t<std::is_pointer_v<V>, keys::CharValue, keys::IntValue>;

    static tevWord add(tevWord self, V value, tevWord obj) {
        if (!usable(value)) return 0;
        tevWord key = MakeKey(value);
        tevWord added = Dictionary_dictAdd(self, key, obj);
        if (added == 0 && (obj != 0 || !filed(self, key))) TEVObject_tevFree(key);
        return added;
    }
    static tevWord remove(tevWord self, V value) {
        if (!usable(value)) return 0;
        dict::Answer a = dict::remove(self, Value{value});
        return a.answered ? a.member : byKey<Dictionary_dictRemove>(self, value);
    }
    static tevWord find(tevWord self, V value) {
        if (!usable(value)) return 0;
        dict::Answer a = dict::find(self, Value{value});
        return a.answered ? a.member : byKey<Dictionary_dictFind>(self, value);
    }

private:
    // For a client's dictFind or dictRemove, entry or stored key.
    template <tevWord (*Op)(tevWord, tevWord)>
    [[gnu::noinline, gnu::cold]] static tevWord byKey(tevWord self, V value) {
        bool borrow = onlyReadsKey<Op>(self);
        tevWord key = LookupKey::make(value, borrow);
        tevWord member = Op(self, key);
        LookupKey::release<V>(key, borrow);
        return member;
    }
};

using CharKeyed = Ops<const char *, dictKeyCharNew>;
using IntKeyed = Ops<int32_t, dictKeyIntNew>;

// The key string of the entry at which iter stands.
inline const char *keyAt(tevWord, tevWord iter) {
    // Either class may be unbuilt yet, or being built by another thread.
    tevWord entry = tevIsA(iter, tevLoadClassObject(IteratorClassData)) ? Iterator_getState(iter) : 0;
    tevWord key = entry ? dictObject_dictGetKey(entry) : 0;
    return tevIsA(key, tevLoadClassObject(dictKeyCharClassData)) ? dictKeyChar_dictGetCharKey(key) : nullptr;
}

}  // namespace kaldo::typed
