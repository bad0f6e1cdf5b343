/*
 * array.h -- Array, the sequence kept in a vector of slots (version 2.1).
 *
 * An Array starts without slots. seqAlloc(n) gives it n empty slots once;
 * seqRealloc(n) grows the vector to n slots (never shrinks it), keeping what
 * the slots hold and adding empty ones at the end. Slots count from 0; each
 * holds one object reference or 0 (empty). Every query compares references,
 * so an argument 0 matches the empty slots: isMember(0) is 1 when a slot is
 * empty, numberOf(0) counts them, seqFindIndex(0) finds the lowest one.
 *
 * Ownership. The Array owns its vector. It holds members by reference and
 * releases them with tevFree in seqClear, frAndNext, frAndPrev and on its
 * own release (every occupied slot once, from slot 0 up, then the vector);
 * a member's tevUninit runs while its slot still holds it, and the slot is
 * emptied after. seqPut, deleteAndNext and deleteAndPrev only overwrite or
 * empty a slot; what the slot held stays the caller's. An object put into
 * two slots is released once per slot, so empty all but one of them before
 * clearing or freeing.
 * Copies (seqCopy, seqCopyNAt) are new Arrays, whatever the receiver's
 * class, holding the same references: before clearing or freeing both, empty
 * the slots of one of them (seqPut of 0 into each, or deleteAndNext).
 *
 * Tokens are slot addresses: doNext(0) gives slot 0's token, and slot i + 1's
 * token is slot i's plus sizeof(tevWord). Every slot is a position, empty or
 * not, so a doNext walk visits all size() slots, while an Iterator walk (and
 * so seqApply) ends at the first empty slot. Emptying a slot keeps its token
 * valid; a seqRealloc that answers 0 may move the vector and invalidates
 * every token handed out before.
 *
 * Answers to misuse (the checked build, -DKALDO_CHECKED=ON, stops at a
 * token that is not a current slot instead: docs/misuse.md):
 *  - seqPut and seqAt with an index outside the slots answer -1 (seqAt's -1
 *    is sign-extended to the whole word) and change nothing.
 *  - seqAlloc answers -1 when n < 1 or the Array has slots already;
 *    seqRealloc answers -1 without slots or for fewer slots than it has. Both
 *    also answer -1 for a count whose vector could not be addressed (on a
 *    32-bit target, n of 2^29 and more). A refusal changes nothing.
 *  - tokenValue, doNext, doPrevious and the four removal methods check a
 *    token against the vector in constant time (inside it, on a slot
 *    boundary). A value that is not the address of one of this Array's
 *    current slots (another container's token, one from before the vector
 *    moved) answers 0 and changes nothing. Token 0 gives 0 from
 *    tokenValue; in a removal method it removes nothing and answers what
 *    doNext(0) or doPrevious(0) answers (the first or the last slot).
 *  - seqCopyNAt(n, index) makes n slots (none when n < 1); a copy slot whose
 *    source index lies outside the vector, below 0 included, stays empty.
 *  - seqApply with a null function calls nothing.
 *
 * Kept from Sequence: seqCopyFirstN, seqCopyLastN, seqPour, seqPurge and
 * seqCollect answer 0 (or nothing) and change nothing on an Array, as callers
 * of this interface expect. seqInsert reads no argument, answers 0 and
 * changes nothing.
 */
#ifndef KALDO_ARRAY_H
#define KALDO_ARRAY_H

#include <kaldo/seq.h>

#ifdef __cplusplus
extern "C" {
#endif

tevWord ArrayNewClass(int32_t major, int32_t minor);
extern TEV_IMPORTED_DATA tevWord ArrayClassData[6];
extern TEV_IMPORTED_DATA tevWord ArrayCClassData[2];

TEV_METHOD2(Array, 1, int32_t, seqPut, tevWord, obj, int32_t, index) /* 0, or -1 outside */
TEV_METHOD0(Array, 2, int32_t, seqInsert)                            /* 0; changes nothing */
TEV_METHOD1(Array, 3, int32_t, seqAlloc, int32_t, n)                 /* 0, or -1: n < 1 or has slots */
TEV_METHOD1(Array, 4, int32_t, seqRealloc, int32_t, n)               /* 0, or -1: no slots or fewer */
TEV_METHOD1(Array, 5, int32_t, seqFindIndex, tevWord, obj)           /* lowest index holding obj, or -1 */

#ifdef __cplusplus
}
#endif

#endif /* KALDO_ARRAY_H */
