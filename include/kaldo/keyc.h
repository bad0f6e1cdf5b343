/*
 * keyc.h -- dictKeyChar, the string key (version 2.1).
 *
 * Keys by a zero-terminated string of 8-bit bytes, of which the key keeps
 * its own copy: dictSetCharKey measures the string (strlen), takes
 * length + 1 bytes from the runtime allocator, copies it (strcpy) and only
 * then releases the previous copy, so a key may be set from its own copy
 * (dictGetCharKey); the caller's string is never kept and may be changed or
 * released at once. dictGetCharKey gives the key's own copy
 * (valid until the next dictSetCharKey or the key's release), 0 before the
 * first string. Releasing the key releases its copy. dictKeyCharNew(s)
 * makes a key and sets its string.
 *
 * Hash: the sum of the bytes, each taken as 0..255, wrapping modulo 2^32 as
 * a signed 32-bit sum; a negative sum is negated; the bucket is the sum
 * modulo size. No multiplier or seed: anagrams share a bucket, the empty
 * string is in bucket 0. A sum of -2^31 and a size below 1 follow
 * dictKeyBucketOf (key.h).
 *
 * Compare: byte-wise as unsigned values up to the first difference or the
 * common terminating zero; 0 when equal, otherwise the receiver's byte minus
 * the other's byte at the first difference (so "ab" against "abc" is
 * 0 - 99, "B" against "a" is 66 - 97). Exact: case and every byte count.
 *
 * Misuse: dictSetCharKey(0) releases the copy and leaves the key without a
 * string. A key without a string (also the other key) hashes and compares
 * as the empty string. A key of a class other than dictKeyChar given as
 * other is never read as a string: it compares unequal (answer 1).
 */
#ifndef KALDO_KEYC_H
#define KALDO_KEYC_H

#include <kaldo/key.h>

#ifdef __cplusplus
extern "C" {
#endif

tevWord dictKeyCharNewClass(int32_t major, int32_t minor);
extern TEV_IMPORTED_DATA tevWord dictKeyCharClassData[3];
extern TEV_IMPORTED_DATA tevWord dictKeyCharCClassData[2];

TEV_VMETHOD1(dictKeyChar, 1, dictSetCharKey, const char *, key) /* keeps a copy */
TEV_METHOD0(dictKeyChar, 2, const char *, dictGetCharKey)       /* the key's own copy, or 0 */

/* A new key holding a copy of key, the class built on first use. */
static inline tevWord dictKeyCharNew(const char *key)
{
    tevWord k;
    tevWord cls = tevLoadClassObject(dictKeyCharClassData);
    k = TEVClass_tevNew(cls ? cls : dictKeyCharNewClass(KALDO_VERSION_MAJOR, KALDO_VERSION_MINOR));
    dictKeyChar_dictSetCharKey(k, key);
    return k;
}

#ifdef __cplusplus
}
#endif

#endif /* KALDO_KEYC_H */
