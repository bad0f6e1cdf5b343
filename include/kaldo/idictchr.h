/*
 * idictchr.h -- ICharDictionary, the string-keyed identity dictionary
 * (version 2.1).
 *
 * An IdentityDict (id.h: isMember and numberOf by reference) with
 * CharDictionary's typed methods under its own names; each does exactly
 * what its counterpart does (dictchar.h): the same keys, ownership and
 * answers, a string 0 refused, iCharDictGetKey 0 for an Iterator at
 * position 0. Keys still compare by value: another buffer holding the same
 * characters finds the member.
 */
#ifndef KALDO_IDICTCHR_H
#define KALDO_IDICTCHR_H

#include <kaldo/dictchar.h>
#include <kaldo/id.h>

#ifdef __cplusplus
extern "C" {
#endif

tevWord ICharDictionaryNewClass(int32_t major, int32_t minor);
extern TEV_IMPORTED_DATA tevWord ICharDictionaryClassData[5];
extern TEV_IMPORTED_DATA tevWord ICharDictionaryCClassData[2];

TEV_METHOD2(ICharDictionary, 1, tevWord, iCharDictAdd, const char *, key, tevWord, obj) /* charDictAdd */
TEV_METHOD1(ICharDictionary, 2, tevWord, iCharDictRemove, const char *, key)            /* charDictRemove */
TEV_METHOD1(ICharDictionary, 3, tevWord, iCharDictFind, const char *, key)              /* charDictFind */
TEV_METHOD1(ICharDictionary, 4, const char *, iCharDictGetKey, tevWord, iter)           /* charDictGetKey */

#ifdef __cplusplus
}
#endif

#endif /* KALDO_IDICTCHR_H */
