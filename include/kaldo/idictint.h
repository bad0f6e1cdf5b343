/*
 * idictint.h -- IIntDictionary, the integer-keyed identity dictionary
 * (version 2.1).
 *
 * An IdentityDict (id.h: isMember and numberOf by reference) with
 * IntDictionary's typed methods under its own names; each does exactly
 * what its counterpart does (dictint.h): the same keys, ownership and
 * answers.
 */
#ifndef KALDO_IDICTINT_H
#define KALDO_IDICTINT_H

#include <kaldo/dictint.h>
#include <kaldo/id.h>

#ifdef __cplusplus
extern "C" {
#endif

tevWord IIntDictionaryNewClass(int32_t major, int32_t minor);
extern TEV_IMPORTED_DATA tevWord IIntDictionaryClassData[4];
extern TEV_IMPORTED_DATA tevWord IIntDictionaryCClassData[2];

TEV_METHOD2(IIntDictionary, 1, tevWord, iIntDictAdd, int32_t, key, tevWord, obj) /* intDictAdd */
TEV_METHOD1(IIntDictionary, 2, tevWord, iIntDictRemove, int32_t, key)            /* intDictRemove */
TEV_METHOD1(IIntDictionary, 3, tevWord, iIntDictFind, int32_t, key)              /* intDictFind */

#ifdef __cplusplus
}
#endif

#endif /* KALDO_IDICTINT_H */
