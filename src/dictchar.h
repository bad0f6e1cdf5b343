/*
 * dictchar.h -- CharDictionary, a Dictionary keyed by strings (version 2.1).
 *
 * Callers give zero-terminated strings; each method makes the dictKeyChar
 * itself (which copies the string, keyc.h) and hands it to the Dictionary
 * method of the same kind. Table, traversal, queries and bulk operations are
 * Dictionary's (dict.h); members are matched by isSame.
 *
 * Keys. A typed add makes a key for the entry: once filed the dictionary
 * owns it and releases it with the entry. A typed find or remove makes a
 * key for the lookup and releases it before it returns. The caller's string
 * is never kept: its buffer may change right after the call.
 *
 * Answers:
 *  - charDictAdd: obj when added; 0 when the string is a key already. A
 *    refused add releases the key it made; an add of member 0 that was
 *    filed answers 0 too and the key stays filed. Nothing leaks either way.
 *  - charDictRemove: the member filed under the string, not released (the
 *    entry and its key are); 0 when nothing was removed.
 *  - charDictFind: the member filed under the string, or 0.
 *  - charDictGetKey(iter): the key string of the entry at which the
 *    Iterator iter stands, the key's own copy, which belongs to the
 *    dictionary and lasts while the entry is filed. 0 when iter is not an
 *    Iterator, stands at position 0, or the entry's key is not a
 *    dictKeyChar. iter must walk a dictionary; the receiver plays no part.
 *  - A string 0 is refused by the first three: the answer is 0, no key is
 *    made and nothing changes.
 * The inherited Dictionary methods may be used too, with dictKeyChar keys.
 */
#ifndef KALDO_DICTCHAR_H
#define KALDO_DICTCHAR_H

#include "dict.h"
#include "dicto.h"
#include "iterator.h"
#include "keyc.h"

#ifdef __cplusplus
extern "C" {
#endif

tevWord CharDictionaryNewClass(int32_t major, int32_t minor);
extern tevWord CharDictionaryClassData[5];
extern tevWord CharDictionaryCClassData[2];

TEV_METHOD2(CharDictionary, 1, tevWord, charDictAdd, const char *, key, tevWord, obj)
TEV_METHOD1(CharDictionary, 2, tevWord, charDictRemove, const char *, key)
TEV_METHOD1(CharDictionary, 3, tevWord, charDictFind, const char *, key)
TEV_METHOD1(CharDictionary, 4, const char *, charDictGetKey, tevWord, iter)

#ifdef __cplusplus
}

// The typed operations, shared by CharDictionary, IntDictionary and their
// identity variants: a key made by MakeKey from the caller's value, handed
// to dictAdd, dictRemove or dictFind through Dictionary's entries.
namespace kaldo::typed {

inline bool usable(const char *s) { return s != nullptr; }
inline bool usable(int32_t) { return true; }

// Whether key, just given to dictAdd, was filed: it is the key of an entry
// in its bucket. (dictAdd answers 0 both for a refusal and for member 0.)
inline bool filed(tevWord dict, tevWord key) {
    const tevWord *buckets = reinterpret_cast<const tevWord *>(*Dictionary__get_a(dict));
    int32_t size = static_cast<int32_t>(*Dictionary__get_hashTableSize(dict));
    if (!buckets || size < 1) return false;
    for (tevWord e = buckets[dictKey_dictHash(key, size)]; e; e = dictObject_dictGetNext(e))
        if (dictObject_dictGetKey(e) == key) return true;
    return false;
}

template <class V, tevWord (*MakeKey)(V)>
struct Ops {
    static tevWord add(tevWord self, V value, tevWord obj) {
        if (!usable(value)) return 0;
        tevWord key = MakeKey(value);
        tevWord added = Dictionary_dictAdd(self, key, obj);
        if (added == 0 && (obj != 0 || !filed(self, key))) TEVObject_tevFree(key);
        return added;
    }
    static tevWord remove(tevWord self, V value) { return lookUp<Dictionary_dictRemove>(self, value); }
    static tevWord find(tevWord self, V value) { return lookUp<Dictionary_dictFind>(self, value); }

private:
    template <tevWord (*Op)(tevWord, tevWord)>
    static tevWord lookUp(tevWord self, V value) {
        if (!usable(value)) return 0;
        tevWord key = MakeKey(value);
        tevWord member = Op(self, key);
        TEVObject_tevFree(key);
        return member;
    }
};

using CharKeyed = Ops<const char *, dictKeyCharNew>;

// The key string of the entry at which iter stands.
inline const char *keyAt(tevWord, tevWord iter) {
    tevWord entry = tevIsA(iter, IteratorClassData[0]) ? Iterator_getState(iter) : 0;
    tevWord key = entry ? dictObject_dictGetKey(entry) : 0;
    return tevIsA(key, dictKeyCharClassData[0]) ? dictKeyChar_dictGetCharKey(key) : nullptr;
}

}  // namespace kaldo::typed
#endif

#endif /* KALDO_DICTCHAR_H */
