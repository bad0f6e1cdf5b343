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
 *    refused add releases the key it made. Member 0 is refused (0, nothing
 *    filed, the key released), as dictAdd refuses it. (A client's dictAdd
 *    that files member 0 keeps the key it filed.) Nothing leaks either way.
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

#include <kaldo/dict.h>
#include <kaldo/keyc.h>

#ifdef __cplusplus
extern "C" {
#endif

tevWord CharDictionaryNewClass(int32_t major, int32_t minor);
extern TEV_IMPORTED_DATA tevWord CharDictionaryClassData[5];
extern TEV_IMPORTED_DATA tevWord CharDictionaryCClassData[2];

TEV_METHOD2(CharDictionary, 1, tevWord, charDictAdd, const char *, key, tevWord, obj)
TEV_METHOD1(CharDictionary, 2, tevWord, charDictRemove, const char *, key)
TEV_METHOD1(CharDictionary, 3, tevWord, charDictFind, const char *, key)
TEV_METHOD1(CharDictionary, 4, const char *, charDictGetKey, tevWord, iter)

#ifdef __cplusplus
}
#endif

#endif /* KALDO_DICTCHAR_H */
