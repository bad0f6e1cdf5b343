/*
 * key.h -- dictKey, the base of dictionary keys (version 2.1).
 *
 * A Dictionary files each member under a key object and asks keys two
 * things only: dictHash(size), the bucket of the key in a table of size
 * buckets (0 to size - 1), and dictCompare(other), 0 when the two keys are
 * equal. Keys that compare equal hash alike for every size. All keys of one
 * dictionary are of one class; call dictCompare with the key being looked
 * for as the receiver and the stored key as other.
 *
 * dictKey itself answers 0 to both: two plain keys are always equal and
 * always in bucket 0, so a dictionary of plain keys holds one entry at most.
 * dictKeyChar (keyc.h) keys by string, dictKeyInt (keyi.h) by integer.
 *
 * dictKeyBucketOf(value, size) is the bucket rule of the library's keys,
 * for client key classes too: value, negated when negative, modulo size.
 * -2^31, whose negation does not fit 32 bits, counts as the magnitude 2^31,
 * so every value gives 0 .. size-1; a size below 1 gives 0.
 *
 * Ownership: a key handed to a dictionary with a new entry becomes the
 * dictionary's, which releases it with the entry; its value must not change
 * while it is filed.
 */
#ifndef KALDO_KEY_H
#define KALDO_KEY_H

#include <kaldo/tev.h>
#include <kaldo/version.h>

#ifdef __cplusplus
extern "C" {
#endif

tevWord dictKeyNewClass(int32_t major, int32_t minor);
extern TEV_IMPORTED_DATA tevWord dictKeyClassData[3];
extern TEV_IMPORTED_DATA tevWord dictKeyCClassData[2];

TEV_METHOD1(dictKey, 1, int32_t, dictHash, int32_t, size)     /* bucket 0 .. size-1 */
TEV_METHOD1(dictKey, 2, int32_t, dictCompare, tevWord, other) /* 0: equal */

static inline int32_t dictKeyBucketOf(int32_t value, int32_t size)
{
    uint32_t magnitude = value < 0 ? 0u - (uint32_t)value : (uint32_t)value;
    return size < 1 ? 0 : (int32_t)(magnitude % (uint32_t)size);
}

#ifdef __cplusplus
}
#endif

#endif /* KALDO_KEY_H */
