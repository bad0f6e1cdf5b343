/*
 * sort.h -- SortedList, a List that keeps its members in their own order
 * (version 2.1).
 *
 * Members are contObject instances; x sorts after y when x's compare with y
 * answers greater than 0. seqAdd puts a new member right after the last
 * member, from the head, that it sorts after, so it goes before every member
 * level with it: among level members the one added last stands first.
 * Everything else is List's: the chain, tokens, positions, removals, copies
 * (plain Lists) and the container protocol. List's own insertion methods
 * put a member where they are told, regardless of the order, and so does
 * seqReverse; seqSort restores the order.
 *
 * seqSort is an insertion sort over the chain: an empty list or one member
 * costs no compare, an ordered list count - 1. It is not stable: a moved
 * member goes in before all members level with it, and gets a new node (a
 * new token); the other members keep theirs. A compare that is consistent
 * (never > 0 both ways) needs fewer than count moves; seqSort makes count
 * moves at the most and then stops, so it ends whatever compare answers.
 *
 * seqAddAll adds each member that a walk of other yields by seqAdd and
 * answers the token of the last one added, 0 when other yields none. Given
 * the list itself it adds one copy of each member it held before the call.
 * Ownership is List's: the list releases no member on its own release.
 *
 * A compare may add members and take out or release any member: while
 * seqAdd searches, or seqSort runs, the nodes the list unlinks stay dead
 * (as under a walk, list.h) and the steps go on at the first live node.
 * seqAdd then answers 0 and adds nothing if the node it would add after was
 * taken out; seqSort does not move back a member that compare took out.
 * The checked build (-DKALDO_CHECKED=ON) stops when seqAdd or seqSort meets
 * an object that is not a contObject (docs/misuse.md).
 */
#ifndef KALDO_SORT_H
#define KALDO_SORT_H

#include <kaldo/list.h>

#ifdef __cplusplus
extern "C" {
#endif

tevWord SortedListNewClass(int32_t major, int32_t minor);
extern TEV_IMPORTED_DATA tevWord SortedListClassData[4];
extern TEV_IMPORTED_DATA tevWord SortedListCClassData[2];

TEV_METHOD1(SortedList, 1, tevWord, seqAdd, tevWord, obj)      /* the new member's token */
TEV_METHOD1(SortedList, 2, tevWord, seqAddAll, tevWord, other) /* token of the last added, or 0 */
TEV_VMETHOD0(SortedList, 3, seqSort)

#ifdef __cplusplus
}
#endif

#endif /* KALDO_SORT_H */
