/*
 * list.h -- List, a sequence kept in a doubly linked chain (version 2.1).
 *
 * The members stand in a chain of contLink nodes between two end nodes that
 * hold no member: headLink before the first member, tailLink after the
 * last. Both are made in tevInit and released in tevUninit. Positions count
 * from 1 (the first member) to count; position 0 names the head end node,
 * the place before the first member, where a lookup by position needs it.
 * A member's token is its node; it stays valid while the member stays in
 * the list. No count is stored: count walks the list each time.
 *
 * Members are compared by reference only (isMember, numberOf, seqFindToken,
 * seqAddAfter/Before, seqBefore/After). The same object may stand several
 * times; the lookups act at its first place from the head. Members are
 * non-null: a walk, and with it count, stops at a member 0.
 *
 * Ownership. The list owns its nodes and not its members. seqRemove* and
 * seqDelete hand the member back; seqFree*, frAndNext/frAndPrev and
 * seqPurge release it with tevFree, once, after it has been unlinked and
 * its node released. tevFree on the list releases every node and no
 * member (a member 0 does not stop it). Copies are new plain Lists (also
 * of a SortedList) holding the same references; the caller owns them.
 *
 * One object at several places.
 *  - seqFree* and frAndNext/frAndPrev take out the one place they name and
 *    release its member. Its other places are left as they are, holding a
 *    released reference: finding them would cost a walk of the list, which
 *    none of them makes. Take those out first (seqDelete, deleteAndNext),
 *    or use seqPurge. The checked build stops with one line at any later
 *    use of such a place that reads its member (tokenValue and with it
 *    every walk, seqFirst, seqLast, seqBefore, seqAfter, seqAt, frAndNext,
 *    frAndPrev; seqFree* stops at the second release).
 *  - seqPurge tests each object once, at the first place its walk meets,
 *    takes out every place of a selected object (also places filed by the
 *    test and places past a member 0, where the walk ends) and releases
 *    each selected object once, after its walk, when no place holds it. A
 *    walk before the purging walk finds the objects that stand more than
 *    once (a temporary array, a bit filter and a small identity table from
 *    the allocator); a walk by token after it takes out the places left
 *    when there can be any (an object standing more than once, a member 0,
 *    or the test filed something). A member filed during the purge is
 *    tested like any other; an object that the test files again keeps its
 *    answer when it was selected, and may be tested again when it was
 *    kept. Objects are known by address while the purge lasts, so a new
 *    object that the test makes at the address of one it released itself
 *    may count as that one.
 *
 * Inserting invalidates no token; removing a member invalidates its own.
 * seqReverse rebuilds the list through a temporary copy, so every member
 * gets a new node and every token given out before is dead. seqPour
 * answers 1 and the add-all methods 0; seqAt answers 0 outside 1..count.
 *
 * Every call a method makes on the list itself goes through the entry of
 * the class that introduced the method, so an override in SortedList or a
 * client subclass is reached.
 *
 * Answers to misuse (nothing outside the list's own nodes is touched):
 *  - seqDelete never unlinks an end node: given 0, headLink or tailLink it
 *    answers 0 and changes nothing. seqRemoveAt/seqFreeAt out of range
 *    answer 0 / do nothing. The four token removals given 0 remove nothing
 *    and answer doNext(0) (doPrevious(0)), so an Iterator standing at
 *    position 0 steps instead of damaging the list; given an end node they
 *    remove nothing and answer what doNext/doPrevious of it answers.
 *  - seqAddAtToken/seqAddAllAtToken given 0 or tailLink add nothing and
 *    answer 0.
 *  - headLink is the place before the first member: doNext of it gives the
 *    first member's token, doPrevious and tokenValue 0. tailLink is never
 *    handed out; given it, doNext and tokenValue answer 0 and doPrevious
 *    the last member's token.
 *  - The six counted removals take the whole range or nothing: when fewer
 *    than n members stand from the position on, or n is negative, they
 *    answer -1 and change nothing. n of 0 answers 0 and changes nothing.
 *  - The add-all operations, seqPour and seqCollect given the receiver
 *    itself as the other container (or target) add one copy of each member
 *    it held before the call: they walk a snapshot of it.
 *  - seqCopyNAt answers 0 and makes nothing when n is greater than count,
 *    or the position is 0 or holds no member. Otherwise it copies n members
 *    from the position on, or those up to the end when fewer than n stand
 *    there (n below 1: an empty list).
 *  - seqCollect adds nothing when target is not a List (or below it).
 *  - seqApply, seqPurge and seqCollect given a null function call nothing
 *    and change nothing (no Iterator is made).
 *  - seqClear keeps Sequence's default: it changes nothing, as callers of
 *    the existing interface expect. To empty a list use seqRemoveFirstN
 *    (or seqFreeFirstN) with the count, or seqPurge.
 *
 * Callbacks that change the list. An apply or test function given to
 * seqApply, seqPurge or seqCollect may add members to the walked list and
 * take out or release any of its members (through seqDelete, seqFreeFirst,
 * a token removal ...), its own included. While the walk lasts, the nodes
 * that the list unlinks stay allocated and dead (no member; stepping from
 * one goes on at the first live node after it) and are released when the
 * outermost walk of the list on this thread ends. The walk then never hands
 * on a member whose node was taken out, and a member whose node the test
 * took out is neither released by seqPurge nor added by seqCollect: it is
 * the function's, and so are its other places. Members added during the
 * walk may or may not be met. Members the function releases while another
 * node still holds them are its own care, and so is a place of a selected
 * member that it takes out: seqPurge then leaves that member unreleased.
 * Token methods given a dead node answer as for a node that holds no
 * member (seqDelete 0, seqAddAtToken 0, removals only step).
 *
 * Still the caller's care: dead tokens or another container's tokens kept
 * past the walk that deferred them. The checked
 * build (-DKALDO_CHECKED=ON) stops with one line on stderr at a dead or
 * foreign token, at tailLink anywhere, at headLink given to seqDelete or
 * a token removal, and at a place whose member was released (above;
 * docs/misuse.md).
 */
#ifndef KALDO_LIST_H
#define KALDO_LIST_H

#include <kaldo/seq.h>

#ifdef __cplusplus
extern "C" {
#endif

tevWord ListNewClass(int32_t major, int32_t minor);
extern TEV_IMPORTED_DATA tevWord ListClassData[26];
extern TEV_IMPORTED_DATA tevWord ListCClassData[2];

/* Adding one member: each answers the new member's token, 0 when nothing is
   added. seqAddAt adds at positions 1 to count + 1; the member then stands
   at that position. */
TEV_METHOD1(List, 1, tevWord, seqAddFirst, tevWord, obj)
TEV_METHOD1(List, 2, tevWord, seqAddLast, tevWord, obj)
TEV_METHOD2(List, 3, tevWord, seqAddAfter, tevWord, obj, tevWord, existing)
TEV_METHOD2(List, 4, tevWord, seqAddBefore, tevWord, obj, tevWord, existing)
TEV_METHOD2(List, 5, tevWord, seqAddAt, tevWord, obj, int32_t, position)
/* Adding every member another container yields, in walk order; answer 0. */
TEV_METHOD1(List, 6, int32_t, seqAddAllFirst, tevWord, other)
TEV_METHOD1(List, 7, int32_t, seqAddAllLast, tevWord, other)
TEV_METHOD2(List, 8, int32_t, seqAddAllAt, tevWord, other, int32_t, position)
/* Taking out: the member (0 when none), or 0 / -1 for the counted forms. */
TEV_METHOD0(List, 9, tevWord, seqRemoveFirst)
TEV_METHOD0(List, 10, tevWord, seqRemoveLast)
TEV_METHOD1(List, 11, int32_t, seqRemoveFirstN, int32_t, n)
TEV_METHOD1(List, 12, int32_t, seqRemoveLastN, int32_t, n)
TEV_METHOD2(List, 13, int32_t, seqRemoveNAt, int32_t, n, int32_t, position)
TEV_METHOD1(List, 14, tevWord, seqRemoveAt, int32_t, position)
/* Taking out and releasing the member with tevFree. */
TEV_VMETHOD0(List, 15, seqFreeFirst)
TEV_VMETHOD0(List, 16, seqFreeLast)
TEV_METHOD1(List, 17, int32_t, seqFreeFirstN, int32_t, n)
TEV_METHOD1(List, 18, int32_t, seqFreeLastN, int32_t, n)
TEV_METHOD2(List, 19, int32_t, seqFreeNAt, int32_t, n, int32_t, position)
TEV_VMETHOD1(List, 20, seqFreeAt, int32_t, position)
/* By token: token is headLink (seqTokenAt(0)) or a member's token. */
TEV_METHOD2(List, 21, tevWord, seqAddAtToken, tevWord, obj, tevWord, token) /* right after it */
TEV_METHOD2(List, 22, int32_t, seqAddAllAtToken, tevWord, other, tevWord, token)
TEV_METHOD1(List, 23, tevWord, seqDelete, tevWord, token) /* unlinks; answers the member */
/* Lookups */
TEV_METHOD1(List, 24, tevWord, seqFindToken, tevWord, obj)    /* first node holding obj, or 0 */
TEV_METHOD1(List, 25, tevWord, seqTokenAt, int32_t, position) /* headLink for 0; 0 outside 0..count */

#ifdef __cplusplus
}
#endif

#endif /* KALDO_LIST_H */
