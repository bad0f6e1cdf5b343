/*
 * link.h -- contLink, the node of List's and Set's chains (version 2.1).
 *
 * A passive record of three words: the member it holds (current) and its
 * neighbours in the chain (previous, next). The setters store what they are
 * given and the getters give what was stored, 0 for a word never set. A
 * node checks nothing and owns nothing: releasing it releases neither its
 * member nor its neighbours and does not unlink it. Each node belongs to the
 * one container that made it, which links, unlinks and releases it.
 */
#ifndef KALDO_LINK_H
#define KALDO_LINK_H

#include <kaldo/tev.h>

#ifdef __cplusplus
extern "C" {
#endif

tevWord contLinkNewClass(int32_t major, int32_t minor);
extern TEV_IMPORTED_DATA tevWord contLinkClassData[8];
extern TEV_IMPORTED_DATA tevWord contLinkCClassData[2];

TEV_VMETHOD1(contLink, 1, setCurrent, tevWord, obj)
TEV_VMETHOD1(contLink, 2, setPrevious, tevWord, link)
TEV_VMETHOD1(contLink, 3, setNext, tevWord, link)
/* The neighbours first, the member last. */
TEV_VMETHOD3(contLink, 4, setLink, tevWord, previous, tevWord, next, tevWord, obj)
TEV_METHOD0(contLink, 5, tevWord, getCurrent)
TEV_METHOD0(contLink, 6, tevWord, getPrevious)
TEV_METHOD0(contLink, 7, tevWord, getNext)

#ifdef __cplusplus
}
#endif

#endif /* KALDO_LINK_H */
