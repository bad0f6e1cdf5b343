/*
 * contobj.h -- contObject, the base of members that compare themselves
 * (version 2.1).
 *
 * Set, Dictionary, CharDictionary and IntDictionary match members with
 * isSame; SortedList orders them with compare. Derive a member class from
 * contObject and override both. The library tests isSame against 0 only and
 * compare only for being greater than 0.
 *
 * Contract for overrides: isSame answers alike in both directions and
 * non-zero for the receiver itself; compare answers > 0 for at most one of
 * the two orders of any pair. The defaults answer 0 for anything, so a plain
 * contObject is not even the same as itself and sorts level with all.
 */
#ifndef KALDO_CONTOBJ_H
#define KALDO_CONTOBJ_H

#include <kaldo/tev.h>

#ifdef __cplusplus
extern "C" {
#endif

tevWord contObjectNewClass(int32_t major, int32_t minor);
extern TEV_IMPORTED_DATA tevWord contObjectClassData[3];
extern TEV_IMPORTED_DATA tevWord contObjectCClassData[2];

TEV_METHOD1(contObject, 1, int32_t, isSame, tevWord, other)  /* non-zero: same value */
TEV_METHOD1(contObject, 2, int32_t, compare, tevWord, other) /* > 0: self sorts after other */

#ifdef __cplusplus
}
#endif

#endif /* KALDO_CONTOBJ_H */
