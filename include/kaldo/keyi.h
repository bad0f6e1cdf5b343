/*
 * keyi.h -- dictKeyInt, the integer key (version 2.1).
 *
 * Keys by a 32-bit signed integer, 0 until dictSetIntKey. dictKeyIntNew(v)
 * makes a key and sets its value.
 *
 * Hash: the value, negated when negative, modulo size; a key and its
 * negation share a bucket (250 and -250 are both in bucket 48 of 101).
 * -2^31 and a size below 1 follow dictKeyBucketOf (key.h).
 *
 * Compare: as signed 32-bit numbers, -1 when the receiver's value is
 * smaller than the other's, 1 when greater, 0 when equal (no subtraction,
 * so no overflow at the extremes). A key of a class other than dictKeyInt
 * given as other is never read: it compares unequal (answer 1).
 */
#ifndef KALDO_KEYI_H
#define KALDO_KEYI_H

#include <kaldo/key.h>

#ifdef __cplusplus
extern "C" {
#endif

tevWord dictKeyIntNewClass(int32_t major, int32_t minor);
extern TEV_IMPORTED_DATA tevWord dictKeyIntClassData[3];
extern TEV_IMPORTED_DATA tevWord dictKeyIntCClassData[2];

TEV_VMETHOD1(dictKeyInt, 1, dictSetIntKey, int32_t, key)
TEV_METHOD0(dictKeyInt, 2, int32_t, dictGetIntKey)

/* A new key holding key, the class built on first use. */
static inline tevWord dictKeyIntNew(int32_t key)
{
    tevWord k;
    tevWord cls = tevLoadClassObject(dictKeyIntClassData);
    k = TEVClass_tevNew(cls ? cls : dictKeyIntNewClass(KALDO_VERSION_MAJOR, KALDO_VERSION_MINOR));
    dictKeyInt_dictSetIntKey(k, key);
    return k;
}

#ifdef __cplusplus
}
#endif

#endif /* KALDO_KEYI_H */
