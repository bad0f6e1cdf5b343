/*
 * seq.h -- Sequence, the abstract ordered container (version 2.1).
 *
 * Sequence introduces what every ordered container offers; its own
 * implementations answer 0 (or nothing) and change nothing, and a concrete
 * sequence overrides those it supports (Array, List, SortedList: see their
 * headers). Its twelve kupContainer methods hand each call to
 * kupContainer's implementation, so a plain Sequence is always empty.
 * Releasing a Sequence runs its tevUninit, which does nothing.
 *
 * Positions count from 0 in an Array and from 1 in a List. seqBefore and
 * seqAfter find the object by reference. Bulk operations walk a container
 * with an Iterator and stop at the first 0 it yields. Apply functions are
 * called with each member; a test function's non-zero answer selects one.
 */
#ifndef KALDO_SEQ_H
#define KALDO_SEQ_H

#include <kaldo/contain.h>

#ifdef __cplusplus
extern "C" {
#endif

tevWord SequenceNewClass(int32_t major, int32_t minor);
extern TEV_IMPORTED_DATA tevWord SequenceClassData[16];
extern TEV_IMPORTED_DATA tevWord SequenceCClassData[2];

TEV_VMETHOD0(Sequence, 1, seqClear)        /* empties the sequence */
TEV_METHOD0(Sequence, 2, tevWord, seqCopy) /* new sequence, same references */
TEV_METHOD1(Sequence, 3, tevWord, seqCopyFirstN, int32_t, n)
TEV_METHOD1(Sequence, 4, tevWord, seqCopyLastN, int32_t, n)
TEV_METHOD2(Sequence, 5, tevWord, seqCopyNAt, int32_t, n, int32_t, position)
TEV_METHOD0(Sequence, 6, tevWord, seqFirst)
TEV_METHOD0(Sequence, 7, tevWord, seqLast)
TEV_METHOD1(Sequence, 8, tevWord, seqBefore, tevWord, obj) /* what stands before obj */
TEV_METHOD1(Sequence, 9, tevWord, seqAfter, tevWord, obj)  /* what stands after obj */
TEV_METHOD1(Sequence, 10, tevWord, seqAt, int32_t, position)
TEV_VMETHOD0(Sequence, 11, seqReverse)
TEV_METHOD1(Sequence, 12, int32_t, seqPour, tevWord, container) /* adds its members at the end */
TEV_VMETHOD1(Sequence, 13, seqApply, kaldoApplyFn, apply)
TEV_VMETHOD1(Sequence, 14, seqPurge, kaldoTestFn, test)                    /* removes and releases selected */
TEV_VMETHOD2(Sequence, 15, seqCollect, kaldoTestFn, test, tevWord, target) /* adds selected to target */

#ifdef __cplusplus
}
#endif

#endif /* KALDO_SEQ_H */
