/*
 * iterator.h -- Iterator, a cursor over any container (version 2.1).
 *
 * An Iterator holds a container (not owned) and one position in it, a
 * token. It moves, reads and removes through kupContainer's token protocol
 * alone, so it walks every container of the library and any client class
 * derived from kupContainer. Position 0 stands before the first member and
 * after the last at once: from 0, next gives the first member and previous
 * the last; past either end the position is 0 again, so the walk is a ring.
 *
 * Every moving method calls its container method with the current token
 * (also 0), keeps the token returned, and answers tokenValue of it, or 0
 * when the token is 0. A 0 answer is the end of a walk or a member 0 (an
 * empty Array slot): getState tells them apart.
 *
 * Ownership: releasing an Iterator leaves its container alone. It allocates
 * nothing. It does not notice changes made to the container by other means:
 * after the member at its position left the container otherwise, reset or
 * associate before the next step.
 *
 * Before the first associate the container is 0 and every method that would
 * call it answers 0 and changes nothing (calls on receiver 0 answer 0).
 */
#ifndef KALDO_ITERATOR_H
#define KALDO_ITERATOR_H

#include <kaldo/tev.h>

#ifdef __cplusplus
extern "C" {
#endif

tevWord IteratorNewClass(int32_t major, int32_t minor);
extern TEV_IMPORTED_DATA tevWord IteratorClassData[11];
extern TEV_IMPORTED_DATA tevWord IteratorCClassData[2];

TEV_VMETHOD1(Iterator, 1, associate, tevWord, container) /* walk container from 0 */
TEV_VMETHOD0(Iterator, 2, reset)                         /* back to position 0 */
TEV_METHOD0(Iterator, 3, tevWord, next)                  /* doNext */
TEV_METHOD0(Iterator, 4, tevWord, previous)              /* doPrevious */
TEV_METHOD0(Iterator, 5, tevWord, getValue)              /* member here; 0 at 0, container not called */
TEV_METHOD0(Iterator, 6, tevWord, getState)              /* the current token */
TEV_METHOD0(Iterator, 7, tevWord, removeAndNext)         /* deleteAndNext: out, not released */
TEV_METHOD0(Iterator, 8, tevWord, removeAndPrev)         /* deleteAndPrev */
TEV_METHOD0(Iterator, 9, tevWord, freeAndNext)           /* frAndNext: out and released */
TEV_METHOD0(Iterator, 10, tevWord, freeAndPrev)          /* frAndPrev */

#ifdef __cplusplus
}
#endif

#endif /* KALDO_ITERATOR_H */
