/*
 * set.h -- Set, an unordered container without duplicates (version 2.1).
 *
 * A Set holds each member once, where "the same" is the members' own
 * contObject isSame, never identity. Members are kept in a chain of contLink
 * nodes, newest first; a token is the node of one member and stays valid
 * while that member stays in the Set. doNext walks from the newest member to
 * the oldest, doPrevious the other way; every walk of the Set's own
 * (setFind, count, numberOf, setApply, setPurge, setCollect) goes forward.
 *
 * Equality. setFind, and with it setAdd, isMember, setRemove and
 * setRemoveAndFree, asks the object given: obj isSame member. numberOf asks
 * each member: member isSame obj. Members and the objects handed in are
 * contObjects whose isSame is reflexive and symmetric; then no two members
 * are the same. A member that keeps contObject's isSame (answers 0 for
 * everything) is never found by value: isMember and numberOf give 0,
 * setRemove gives -1, and setAdd accepts it a second time.
 *
 * Ownership. The Set owns its nodes, not its members. Only setClear,
 * setRemoveAndFree, setPurge, frAndNext and frAndPrev release members (with
 * tevFree); every other way out only unlinks them. Releasing the Set
 * releases its nodes and none of its members: call setClear first to have
 * them released.
 *
 * Results. setAdd gives the new member's token, or -1 (all bits of the
 * word set) when an equal member is there; the object is then neither added
 * nor released. setRemove gives 0 when it took a member out, -1 when none
 * was the same. setPour gives 1. size gives kupContainer's 0 whatever the
 * number of members; count gives the number of members.
 *
 * Token 0. setDelete(0) gives 0 and changes nothing; deleteAndNext and
 * frAndNext of 0 give the first token, deleteAndPrev and frAndPrev of 0 the
 * last, and take nothing out, so an Iterator's removeAndNext at position 0
 * gives the first member. setGetMember(0) and tokenValue(0) give 0. Other
 * tokens must be tokens of this Set's members: they are not checked, since
 * that would cost a walk per step. (The checked build, -DKALDO_CHECKED=ON,
 * stops at a dead or foreign token and at an object handed in that is not
 * a contObject: docs/misuse.md.)
 *
 * Misuse, and what the Set does about it:
 *  - A null object: setAdd refuses it (-1); setFind, isMember and numberOf
 *    of 0 give 0; setRemove(0) gives -1; setRemoveAndFree(0) releases
 *    nothing. A null apply or test function makes setApply, setPurge and
 *    setCollect do nothing.
 *  - One object held twice. setAdd refuses an object that is the same as
 *    itself once it is a member, so only an object that is not (such as a
 *    plain contObject) can be held twice. The releasing methods (setClear,
 *    setRemoveAndFree, setPurge, frAndNext, frAndPrev) never release an
 *    object twice and never leave a released object in the Set: each asks
 *    the object isSame(itself) before releasing it and, when it answers 0,
 *    first takes out every other node that holds it. frAndNext and frAndPrev
 *    then give the nearest token in their direction that is still in the
 *    Set. (An isSame that is not symmetric, or that changes its answer for
 *    the same two objects, is beyond this: setRemoveAndFree may then take
 *    out another member and release obj while its node still holds it.)
 *  - setRemoveAndFree(obj) first takes out the member found by
 *    setRemove(obj), which is left to the caller unreleased when it is an
 *    equal object other than obj, and then, should obj itself still be a
 *    member by reference (no member being the same by isSame), takes it out
 *    too before releasing obj.
 *  - setPurge calls setRemoveAndFree with each selected member, then moves
 *    its Iterator on: the isSame calls of that removal may take out or
 *    release any other member, and the walk passes what they took out, so
 *    the test is never given a released member. A selected member that is
 *    not the same as itself cannot be found by value: it is taken out at
 *    its node instead (setDelete), with every other node that holds it,
 *    before it is released, and a member that it claims to be the same as
 *    stays. Each member is tested once. (The selected member's own isSame
 *    must not release it.)
 *  - An apply or test function given to setApply, setPurge or setCollect
 *    may add members and take out or release any member (setRemove,
 *    setRemoveAndFree, setDelete, setClear ...), its own included. While
 *    the walk lasts, the nodes the Set unlinks stay allocated and dead (no
 *    member; stepping from one goes on at the first live node after it)
 *    and are released when the outermost walk of the Set on this thread
 *    ends. The walk never hands on a member whose node was taken out; a
 *    member whose node the test took out is neither released by setPurge
 *    nor added by setCollect: it is the function's. Members added during
 *    the walk (in front, newest first) are not met.
 *  - The isSame of the object searched for (setFind, isMember, setAdd,
 *    setRemove, setRemoveAndFree) may do the same: while the search lasts,
 *    the nodes the Set unlinks stay dead as under a walk, and the search
 *    goes on at the first live node. A node taken out during its own isSame
 *    is not answered, even when isSame held.
 *  - setPour takes any kupContainer. setCollect adds through Set's setAdd,
 *    so its target is a Set (or below): given any other target, or 0, it
 *    does nothing and calls no test.
 *
 * Cost. setAdd, setFind, setRemove, setRemoveAndFree, isMember, numberOf
 * and count walk the chain (adding n members costs time in n squared). The
 * token methods, setRemoveAny, setDelete and isEmpty take constant time;
 * releasing an object that is not the same as itself costs one walk more,
 * the search for other nodes that hold it.
 */
#ifndef KALDO_SET_H
#define KALDO_SET_H

#include <kaldo/contain.h>

#ifdef __cplusplus
extern "C" {
#endif

tevWord SetNewClass(int32_t major, int32_t minor);
extern TEV_IMPORTED_DATA tevWord SetClassData[13];
extern TEV_IMPORTED_DATA tevWord SetCClassData[2];

TEV_VMETHOD0(Set, 1, setClear)                            /* takes out and releases all */
TEV_METHOD1(Set, 2, tevWord, setAdd, tevWord, obj)        /* token, or -1: equal member there */
TEV_METHOD0(Set, 3, tevWord, setRemoveAny)                /* newest member out, not released */
TEV_METHOD1(Set, 4, int32_t, setRemove, tevWord, obj)     /* 0 taken out, -1 none the same */
TEV_VMETHOD1(Set, 5, setRemoveAndFree, tevWord, obj)      /* setRemove, then obj released */
TEV_METHOD1(Set, 6, int32_t, setPour, tevWord, container) /* setAdd of each member; 1 */
TEV_VMETHOD1(Set, 7, setApply, kaldoApplyFn, apply)
TEV_VMETHOD1(Set, 8, setPurge, kaldoTestFn, test)                    /* selected out and released */
TEV_VMETHOD2(Set, 9, setCollect, kaldoTestFn, test, tevWord, target) /* selected added to target */
TEV_METHOD1(Set, 10, tevWord, setGetMember, tevWord, token)
TEV_METHOD1(Set, 11, tevWord, setFind, tevWord, obj)     /* token of the first member obj isSame; 0 none */
TEV_METHOD1(Set, 12, tevWord, setDelete, tevWord, token) /* member out, not released */

#ifdef __cplusplus
}
#endif

#endif /* KALDO_SET_H */
