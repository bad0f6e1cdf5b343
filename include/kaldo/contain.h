/*
 * contain.h -- kupContainer, the abstract container (version 2.1).
 *
 * Every container of the library derives from kupContainer and answers its
 * five questions and its traversal-token protocol. A token is one word that
 * names one position in the container that issued it; 0 names no position
 * and both starts a walk and ends it. Call these methods through
 * kupContainerClassData whatever the container's class.
 *
 * kupContainer's own answers, which a plain instance gives for any
 * argument: size and count 0; isEmpty, isMember and numberOf -1 (a question
 * the class does not answer; callers test against 0 only); every token
 * method 0. A class that overrides none of them is a container that is
 * always empty.
 *
 * Walk protocol: doNext(0) gives the first position, doNext(t) the next one,
 * 0 after the last (doPrevious likewise backwards). The four removal methods
 * take the member at t out (the fr forms also release it with tevFree) and
 * answer the position that doNext/doPrevious would have answered before.
 */
#ifndef KALDO_CONTAIN_H
#define KALDO_CONTAIN_H

#include <kaldo/tev.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Caller's functions handed to the bulk operations, passed as words. */
typedef void (*kaldoApplyFn)(tevWord obj);
typedef int32_t (*kaldoTestFn)(tevWord obj); /* non-zero selects obj */

tevWord kupContainerNewClass(int32_t major, int32_t minor);
extern TEV_IMPORTED_DATA tevWord kupContainerClassData[13];
extern TEV_IMPORTED_DATA tevWord kupContainerCClassData[2];

/* Questions */
TEV_METHOD0(kupContainer, 1, int32_t, size)                   /* a size the class defines */
TEV_METHOD0(kupContainer, 2, int32_t, isEmpty)                /* 1 empty, 0 not */
TEV_METHOD1(kupContainer, 3, int32_t, isMember, tevWord, obj) /* 1 or 0 */
TEV_METHOD0(kupContainer, 4, int32_t, count)                  /* number of members */
TEV_METHOD1(kupContainer, 5, int32_t, numberOf, tevWord, obj) /* members matching obj */
/* Traversal tokens */
TEV_METHOD1(kupContainer, 6, tevWord, doNext, tevWord, token)
TEV_METHOD1(kupContainer, 7, tevWord, doPrevious, tevWord, token)
TEV_METHOD1(kupContainer, 8, tevWord, tokenValue, tevWord, token)
TEV_METHOD1(kupContainer, 9, tevWord, deleteAndNext, tevWord, token)
TEV_METHOD1(kupContainer, 10, tevWord, frAndNext, tevWord, token)
TEV_METHOD1(kupContainer, 11, tevWord, deleteAndPrev, tevWord, token)
TEV_METHOD1(kupContainer, 12, tevWord, frAndPrev, tevWord, token)

#ifdef __cplusplus
}
#endif

#endif /* KALDO_CONTAIN_H */
