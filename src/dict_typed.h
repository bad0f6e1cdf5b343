// dict_typed.h -- the typed operations of the string- and integer-keyed
// dictionaries (internal). CharDictionary, IntDictionary and their identity
// variants differ only in the key class they make and the Dictionary below
// them, so their methods are these templates.
#pragma once

#include <kaldo/dict.h>
#include <kaldo/dicto.h>
#include <kaldo/iterator.h>
#include <kaldo/keyc.h>
#include <kaldo/keyi.h>

#include "checked.h"
#include "dict_data.h"
#include "dicto_data.h"
#include "key_data.h"

namespace kaldo::dict {

inline DictData *data(tevWord self) { return KALDO_DATA(Dictionary, DictData, self); }
inline tevWord *buckets(const DictData *d) { return reinterpret_cast<tevWord *>(d->a); }
// A table that can be indexed: a block and a size of at least one bucket.
inline bool hasTable(const DictData *d) { return d->a != 0 && d->hashTableSize >= 1; }

// ---- The search by value

// A search for a key that is exactly dictKeyInt, dictKeyChar or StringKey
// depends on its value only (keys::IntValue, CharValue, StringValue), and so does each step
// over an entry that is exactly dictObject holding a key of the same class:
// its dictMatch is the library's and runs the two keys' dictCompare, which
// read the values. Over such entries a search by value reads the words
// directly and calls nothing; at the first entry of any other kind it stops
// (Other), and the search with a key object goes on from the chain's head.
enum class Met { Found, Absent, Other };

// Searches by value from the word *link; when Found, link is the word that
// holds the entry found (the bucket or the previous entry's next). Every
// entry and key is told by its header alone, against the marked tables of
// dictObject and of v's key class (null until marked, which no header
// holds); those loads do not wait for the chain's, so a search is the
// chain's misses and few instructions more.
template <class Value> [[gnu::always_inline]] inline Met searchPlain(tevWord *&link, const Value &v) {
    if constexpr (!fastPaths) return Met::Other;
    const tev::MethodTable *entries = markedTable(classKind("dictObject"));
    const tev::MethodTable *keys = Value::knownTable();
    for (tevWord e = *link; e; e = *link) {
        if (tev::tableOf(e) != entries) return Met::Other;
        EntryData *d = KALDO_DATA(dictObject, EntryData, e);
        tevWord k = d->key;
        if (!k) return Met::Other;
        // A key class not known yet is learnt from its first key.
        if (tev::tableOf(k) != keys && !(keys = Value::tableIf(k))) return Met::Other;
        if (v.equals(*Value::dataOf(k))) return Met::Found;
        link = &d->nextEntry;
    }
    return Met::Absent;
}

// searchPlain from v's bucket; without a table nothing is filed.
template <class Value>
[[gnu::always_inline]] inline Met searchTable(const DictData *d, const Value &v, tevWord *&link) {
    if (!hasTable(d)) return Met::Absent;
    link = &buckets(d)[v.bucket(d->hashTableSize)];
    return searchPlain(link, v);
}

// The member a lookup answers, when it could answer.
struct Answer {
    tevWord member;
    bool answered;
};

// dictFind of a key with value v, by value only: not answered, having read
// only, when the chain holds an entry of another kind before the one found.
template <class Value> inline Answer findByValue(const DictData *d, const Value &v) {
    tevWord *link;
    Met m = searchTable(d, v, link);
    return {m == Met::Found ? KALDO_DATA(dictObject, EntryData, *link)->object : 0, m != Met::Other};
}

// dictRemove's work on the entry at *link, which its search found: unlinks
// it and releases it with its key, and answers its member; a member 0 stays
// filed (dictFind answered 0), and 0 is answered.
tevWord takeOut(tevWord self, tevWord *link);

// dictRemove of a key with value v, by value only, for a receiver that runs
// Dictionary's dictFind: its search and dictRemove's own find the same
// entry, so one search does. Not answered, having read only, as findByValue.
template <class Value> inline Answer removeByValue(tevWord self, const Value &v) {
    tevWord *link;
    Met m = searchTable(data(self), v, link);
    if (m != Met::Found) return {0, m == Met::Absent};
    return {takeOut(self, link), true};
}

// Whether kind is one of the library's dictionary classes (Dictionary and
// its subclasses, rows in a run of the class table): none of them
// replaces Dictionary's dictAdd, dictFind or dictRemove.
constexpr bool ownsKeyed(uint32_t kind) {
    return kind >= classKind("Dictionary") && kind <= classKind("IIntDictionary");
}
static_assert(classKind("IIntDictionary") - classKind("Dictionary") == 5, "the six dictionary classes in one run");

// Whether dict runs Dictionary's own dictFind and, for a removal, its own
// dictRemove: then only they see the key of a typed lookup.
inline bool runsOwnLookup(tevWord dict, bool removes) {
    // No class of the library's replaces either.
    if (ownsKeyed(kindOf(dict))) return true;
    return runsOwn<DictionaryClassData, KALDO_SLOT(Dictionary, dictFind)>(dict, DictionaryClassData) &&
           (!removes || runsOwn<DictionaryClassData, KALDO_SLOT(Dictionary, dictRemove)>(dict, DictionaryClassData));
}

// Dictionary's own dictFind, or its own dictRemove with its dictFind, of a
// key holding v, run on v without making the key where nothing that a
// client could override would see it: the receiver runs those procedures
// and the search meets only entries that are exactly dictObject with keys
// of v's class. Otherwise not answered, having called and changed nothing.
template <class Value> inline Answer find(tevWord self, Value v) {
    return runsOwnLookup(self, false) ? findByValue(data(self), v) : Answer{0, false};
}
template <class Value> inline Answer remove(tevWord self, Value v) {
    return runsOwnLookup(self, true) ? removeByValue(self, v) : Answer{0, false};
}

// dictAdd's table of self (made at the default size when it has none), or
// null when it has none it can file in.
DictData *tableFor(tevWord self);
// dictAdd's filing of key with obj (not 0) at the head of the chain *head,
// its search having found no entry of key: a new entry. Answers obj.
tevWord fileNew(DictData *d, tevWord *head, tevWord key, tevWord obj);

// Dictionary's own dictAdd of a key holding v with member obj, run on v,
// the key made (make()) only when it is filed, where the receiver is one
// of the library's dictionaries and the search meets only entries that
// are exactly dictObject with keys of v's class. Otherwise not answered,
// having changed nothing but made the table dictAdd would make.
template <class Value, class Make> inline Answer add(tevWord self, const Value &v, tevWord obj, Make make) {
    if (!obj || !ownsKeyed(kindOf(self))) return {0, false};
    DictData *d = tableFor(self);
    if (!d) return {0, true};
    tevWord *head = &buckets(d)[v.bucket(d->hashTableSize)], *link = head;
    switch (searchPlain(link, v)) {
    case Met::Absent: return {fileNew(d, head, make(), obj), true};
    case Met::Found: return {0, true};
    default: return {0, false};
    }
}

}  // namespace kaldo::dict

// The typed operations, shared by CharDictionary, IntDictionary and their
// identity variants: a key made by MakeKey from the caller's value, handed
// to dictAdd, dictRemove or dictFind through Dictionary's entries; a find
// or a removal needs none where dict::find or dict::remove answers by value.
namespace kaldo::typed {

inline bool usable(const char *s) { return s != nullptr; }
inline bool usable(int32_t) { return true; }

// Whether key, just given to dictAdd with member 0, was filed: it is the
// key of an entry in its bucket. Dictionary's dictAdd refuses member 0; a
// client's override may file it, and answer 0 all the same.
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
    template <class V> static void release(tevWord key, bool borrowed) {
        if constexpr (std::is_pointer_v<V>)
            if (borrowed) KALDO_DATA(dictKeyChar, KeyCharData, key)->charKey = nullptr;
        TEVObject_tevFree(key);
    }
};

template <class V, tevWord (*MakeKey)(V)> struct Ops {
    using Value = std::conditional_t<std::is_pointer_v<V>, keys::CharValue, keys::IntValue>;

    static tevWord add(tevWord self, V value, tevWord obj) {
        if (!usable(value)) return 0;
        dict::Answer a = dict::add(self, Value{value}, obj, [value] { return MakeKey(value); });
        if (a.answered) return a.member;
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
        bool borrow = dict::runsOwnLookup(self, Op == Dictionary_dictRemove);
        tevWord key = LookupKey::make(value, borrow);
        tevWord member = Op(self, key);
        LookupKey::release<V>(key, borrow);
        return member;
    }
};

using CharKeyed = Ops<const char *, dictKeyCharNew>;
using IntKeyed = Ops<int32_t, keys::newIntKey>;

// The key string of the entry at which iter stands; Method names the
// procedure in the checked build's report.
template <const char *Method> inline const char *keyAt([[maybe_unused]] tevWord self, tevWord iter) {
    KALDO_CHECK(kaldo::checked::released(iter), self, Method, iter);
    // Either class may be unbuilt yet, or being built by another thread.
    tevWord entry = tevIsA(iter, tevLoadClassObject(IteratorClassData)) ? Iterator_getState(iter) : 0;
    tevWord key = entry ? dictObject_dictGetKey(entry) : 0;
    return tevIsA(key, tevLoadClassObject(dictKeyCharClassData)) ? dictKeyChar_dictGetCharKey(key) : nullptr;
}

}  // namespace kaldo::typed
