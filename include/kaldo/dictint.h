/*
 * dictint.h -- IntDictionary, a Dictionary keyed by integers (version 2.1).
 *
 * Callers give 32-bit signed integers; each method makes the dictKeyInt
 * itself (keyi.h) and hands it to the Dictionary method of the same kind.
 * Table, traversal, queries and bulk operations are Dictionary's (dict.h);
 * members are matched by isSame. A key and its negation share a bucket but
 * are different keys.
 *
 * Keys. A typed add makes a key for the entry: once filed the dictionary
 * owns it and releases it with the entry. A typed find or remove makes a
 * key for the lookup and releases it before it returns.
 *
 * Answers:
 *  - intDictAdd: obj when added; 0 when the integer is a key already. A
 *    refused add releases the key it made. Member 0 is refused (0, nothing
 *    filed, the key released), as dictAdd refuses it. (A client's dictAdd
 *    that files member 0 keeps the key it filed.) Nothing leaks either way.
 *  - intDictRemove: the member filed under the integer, not released (the
 *    entry and its key are); 0 when nothing was removed.
 *  - intDictFind: the member filed under the integer, or 0.
 * There is no key reader: read an entry's key with dictObject_dictGetKey and
 * dictKeyInt_dictGetIntKey. The inherited Dictionary methods may be used
 * too, with dictKeyInt keys.
 */
#ifndef KALDO_DICTINT_H
#define KALDO_DICTINT_H

#include <kaldo/dict.h>
#include <kaldo/keyi.h>

#ifdef __cplusplus
extern "C" {
#endif

tevWord IntDictionaryNewClass(int32_t major, int32_t minor);
extern TEV_IMPORTED_DATA tevWord IntDictionaryClassData[4];
extern TEV_IMPORTED_DATA tevWord IntDictionaryCClassData[2];

TEV_METHOD2(IntDictionary, 1, tevWord, intDictAdd, int32_t, key, tevWord, obj)
TEV_METHOD1(IntDictionary, 2, tevWord, intDictRemove, int32_t, key)
TEV_METHOD1(IntDictionary, 3, tevWord, intDictFind, int32_t, key)

#ifdef __cplusplus
}
#endif

#endif /* KALDO_DICTINT_H */
