// List: structure, insertion, removal and the container questions.
#include <climits>
#include <functional>
#include <string>
#include <vector>

#include <kaldo/iterator.h>

#include "list_fixture.h"

namespace {

using namespace kaldo::test;

class ListTest : public ListFixture {};

// Reaches the tail end node by raw links, since neither a walk nor seqTokenAt answers it. It
// starts at the head end node, so it also works on an empty list, where position 1 already answers
// 0.
tevWord tailOf(tevWord list) {
    tevWord t = List_seqTokenAt(list, 0);
    while (contLink_getNext(t)) t = contLink_getNext(t);
    return t;
}

TEST_F(ListTest, EmptyAndOneMemberWalks) {
    tevWord l = newList();
    // Token 0 has two meanings: passed in, it starts a walk from either end, and as an answer it
    // says there is nothing further.
    EXPECT_EQ(kupContainer_doNext(l, 0), 0u);
    EXPECT_EQ(kupContainer_doPrevious(l, 0), 0u);
    EXPECT_EQ(kupContainer_count(l), 0);
    EXPECT_EQ(kupContainer_size(l), 0);
    EXPECT_EQ(kupContainer_isEmpty(l), 1);
    EXPECT_NE(List_seqTokenAt(l, 0), 0u);  // the head end node
    // On an empty list the node after the head is the tail end node, and position 1 answers 0
    // rather than giving that node out.
    EXPECT_EQ(List_seqTokenAt(l, 1), 0u);
    EXPECT_EQ(List_seqTokenAt(l, -1), 0u);

    tevWord x = num(1);
    tevWord t = List_seqAddLast(l, x);
    EXPECT_EQ(kupContainer_doNext(l, 0), t);
    EXPECT_EQ(kupContainer_doPrevious(l, 0), t);
    // From the only member both directions answer 0, not an end node, which is what lets a loop of
    // the form "while token" finish.
    EXPECT_EQ(kupContainer_doNext(l, t), 0u);
    EXPECT_EQ(kupContainer_doPrevious(l, t), 0u);
    EXPECT_EQ(kupContainer_tokenValue(l, t), x);
    EXPECT_EQ(kupContainer_isEmpty(l), 0);
    EXPECT_EQ(kupContainer_count(l), 1);
    EXPECT_EQ(kupContainer_size(l), 1);
    EXPECT_EQ(List_seqTokenAt(l, 1), t);
    EXPECT_EQ(List_seqTokenAt(l, 2), 0u);
    EXPECT_EQ(kupContainer_tokenValue(l, List_seqTokenAt(l, 0)), 0u);
}

// headLink is the place before the first member: stepping from it and
// reading it are sound in every build. tailLink is never handed out; the
// default build answers it as below, the checked build stops.
TEST_F(ListTest, EndNodesAsWalkTokens) {
    tevWord l = listOf({1, 2});
    tevWord head = List_seqTokenAt(l, 0), first = List_seqTokenAt(l, 1), last = List_seqTokenAt(l, 2);
    EXPECT_EQ(kupContainer_doNext(l, head), first);
    EXPECT_EQ(kupContainer_doPrevious(l, head), 0u);
    EXPECT_EQ(kupContainer_tokenValue(l, head), 0u);
    if (!answersMisuse) return;
    tevWord tail = tailOf(l);
    EXPECT_EQ(kupContainer_doNext(l, tail), 0u);
    EXPECT_EQ(kupContainer_doPrevious(l, tail), last);
    EXPECT_EQ(kupContainer_tokenValue(l, tail), 0u);
    EXPECT_EQ(kupContainer_deleteAndNext(l, tail), 0u);  // removes nothing, only steps
    // Stepping back from the tail gives the last member's token, but that member is neither
    // unlinked nor released: the next check still reads 1, 2.
    EXPECT_EQ(kupContainer_frAndPrev(l, tail), last);
    EXPECT_EQ(numbers(l), (Nums{1, 2}));
}

TEST_F(ListTest, MembershipIsByReference) {
    // Two distinct objects with the same number: only x goes into the list, so any answer other
    // than "not held" for twin would mean the numbers had been compared.
    tevWord x = num(5), twin = num(5);
    tevWord l = newList();
    List_seqAddLast(l, x);
    List_seqAddLast(l, num(6));
    List_seqAddLast(l, x);
    EXPECT_EQ(kupContainer_isMember(l, x), 1);
    EXPECT_EQ(kupContainer_numberOf(l, x), 2);
    EXPECT_EQ(kupContainer_isMember(l, twin), 0);  // same by isSame, not held
    EXPECT_EQ(kupContainer_numberOf(l, twin), 0);
    EXPECT_EQ(isSameCalls(), 0);
    // x stands at positions 1 and 3, and the search answers the first of them.
    EXPECT_EQ(List_seqFindToken(l, x), List_seqTokenAt(l, 1));
    EXPECT_EQ(List_seqFindToken(l, twin), 0u);
}

// A position is valid from 1 to count + 1, and the new member then stands exactly there. With two
// members, 3 appends and 4 is refused; a refusal answers token 0 and leaves the list as it was.
TEST_F(ListTest, AddAtPositions) {
    struct Case {
        Nums before;
        int32_t position;
        bool added;
        Nums after;
    };
    // The INT_MIN and INT_MAX rows guard the arithmetic around the position: taking one from
    // INT_MIN overflows, so the range has to be settled without relying on that result.
    const Case cases[] = {
        {{}, 1, true, {9}},
        {{}, 0, false, {}},
        {{}, 2, false, {}},
        {{1, 2}, 1, true, {9, 1, 2}},
        {{1, 2}, 2, true, {1, 9, 2}},
        {{1, 2}, 3, true, {1, 2, 9}},  // count + 1 appends
        {{1, 2}, 4, false, {1, 2}},    // count + 2
        {{1, 2}, 0, false, {1, 2}},
        {{1, 2}, -1, false, {1, 2}},
        {{1, 2}, INT_MIN, false, {1, 2}},
        {{1, 2}, INT_MAX, false, {1, 2}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("position " + std::to_string(c.position));
        tevWord l = listOf(c.before);
        // The member 9 is made even when the position is refused. The list never takes ownership,
        // so the fixture releases it in both cases.
        tevWord t = List_seqAddAt(l, num(9), c.position);
        EXPECT_EQ(t != 0, c.added);
        EXPECT_EQ(numbers(l), c.after);
        if (c.added) {
            EXPECT_EQ(List_seqTokenAt(l, c.position), t);  // stands at the position
        }
    }
}

TEST_F(ListTest, AddAfterAndBeforeActAtTheFirstOccurrence) {
    // Members a, b, a as 1, 2, 1 (the same object a twice).
    struct Case {
        // This is more than a trace label: the loop picks the method from it, so a row meant for
        // seqAddAfter must begin with "after".
        const char *what;
        // Chooses the object to look for: 1 is a, 2 is b, and anything else is y, which is never
        // put in the list.
        int32_t existing;
        bool added;
        Nums after;
    };
    const Case cases[] = {
        {"after a", 1, true, {1, 9, 2, 1}},  {"before a", 1, true, {9, 1, 2, 1}}, {"after b", 2, true, {1, 2, 9, 1}},
        {"before b", 2, true, {1, 9, 2, 1}}, {"after y", 0, false, {1, 2, 1}},    {"before y", 0, false, {1, 2, 1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // New objects are made for each row, and a is added twice as the same reference. The
        // "after a" row gives 1, 9, 2, 1, so the second a at position 3 attracts nothing.
        tevWord a = num(1), b = num(2), y = num(3), x = num(9);
        tevWord l = newList();
        List_seqAddLast(l, a);
        List_seqAddLast(l, b);
        List_seqAddLast(l, a);
        tevWord existing = c.existing == 1 ? a : c.existing == 2 ? b : y;
        // rfind with start 0 can match only at the beginning of the string, so this is a test for
        // the prefix "after".
        bool after = std::string(c.what).rfind("after", 0) == 0;
        tevWord t = after ? List_seqAddAfter(l, x, existing) : List_seqAddBefore(l, x, existing);
        EXPECT_EQ(t != 0, c.added);
        EXPECT_EQ(numbers(l), c.after);
        if (t) { EXPECT_EQ(kupContainer_tokenValue(l, t), x); }
    }
}

TEST_F(ListTest, AddAtTokenAfterHeadMemberOrNowhere) {
    tevWord l = listOf({1, 2});
    // Inserting after the head end node puts the member first, so adding at the front needs no
    // separate case.
    tevWord t = List_seqAddAtToken(l, num(7), List_seqTokenAt(l, 0));
    EXPECT_EQ(numbers(l), (Nums{7, 1, 2}));
    EXPECT_EQ(kupContainer_doNext(l, 0), t);
    // The list is 7, 1, 2 by now, so position 3 is its last member and inserting after it appends.
    List_seqAddAtToken(l, num(8), List_seqTokenAt(l, 3));
    EXPECT_EQ(numbers(l), (Nums{7, 1, 2, 8}));
    // Token 0 and the tail end node are no place to insert after.
    EXPECT_EQ(List_seqAddAtToken(l, num(9), 0), 0u);
    if (answersMisuse) { EXPECT_EQ(List_seqAddAtToken(l, num(9), tailOf(l)), 0u); }
    EXPECT_EQ(numbers(l), (Nums{7, 1, 2, 8}));
}

TEST_F(ListTest, AddAllFromAContainerYieldingXY) {
    using AddAll = std::function<int32_t(tevWord l, tevWord other)>;
    struct Case {
        const char *what;
        AddAll add;
        Nums after;
        // Set for a row that passes the tail end node as a token. Such a row runs only in a build
        // that answers misuse instead of stopping.
        bool misuse = false;
    };
    // Each row adds a container yielding 7, 8 to the list 1, 2. The source order is kept even at
    // the front, giving 7, 8, 1, 2 and not 8, 7, 1, 2 as repeated single adds at the front would.
    const Case cases[] = {
        {"first", [](tevWord l, tevWord o) { return List_seqAddAllFirst(l, o); }, {7, 8, 1, 2}},
        {"last", [](tevWord l, tevWord o) { return List_seqAddAllLast(l, o); }, {1, 2, 7, 8}},
        {"at 1", [](tevWord l, tevWord o) { return List_seqAddAllAt(l, o, 1); }, {7, 8, 1, 2}},
        {"at 2", [](tevWord l, tevWord o) { return List_seqAddAllAt(l, o, 2); }, {1, 7, 8, 2}},
        {"at 3", [](tevWord l, tevWord o) { return List_seqAddAllAt(l, o, 3); }, {1, 2, 7, 8}},
        {"at 4", [](tevWord l, tevWord o) { return List_seqAddAllAt(l, o, 4); }, {1, 2}},
        {"at 0", [](tevWord l, tevWord o) { return List_seqAddAllAt(l, o, 0); }, {1, 2}},
        {"at INT_MIN", [](tevWord l, tevWord o) { return List_seqAddAllAt(l, o, INT_MIN); }, {1, 2}},
        {"at token of a",
         [](tevWord l, tevWord o) { return List_seqAddAllAtToken(l, o, List_seqTokenAt(l, 1)); },
         {1, 7, 8, 2}},
        {"at head",
         [](tevWord l, tevWord o) { return List_seqAddAllAtToken(l, o, List_seqTokenAt(l, 0)); },
         {7, 8, 1, 2}},
        {"at token 0", [](tevWord l, tevWord o) { return List_seqAddAllAtToken(l, o, 0); }, {1, 2}},
        {"at tail", [](tevWord l, tevWord o) { return List_seqAddAllAtToken(l, o, tailOf(l)); }, {1, 2}, true},
    };
    for (const Case &c : cases) {
        if (c.misuse && !answersMisuse) continue;
        SCOPED_TRACE(c.what);
        // The source is a box and not a List, so the bulk adds have to read it through what
        // containers share and not through List's own nodes.
        tevWord box = own(makeBox());
        tevWord x = num(7), y = num(8);
        boxAdd(box, x);
        boxAdd(box, y);
        tevWord l = listOf({1, 2});
        // The answer is 0 for a refused place as well, so only the members afterwards show whether
        // anything was added.
        EXPECT_EQ(c.add(l, box), 0);
        EXPECT_EQ(numbers(l), c.after);
    }
}

// Source and receiver are the same list, so the members are copied before the first insertion.
// Walking the live list while appending to it would keep meeting the new members and never reach
// the end.
TEST_F(ListTest, AddAllOfItselfAddsOneCopyOfEachMember) {
    using AddAll = std::function<void(tevWord l)>;
    struct Case {
        const char *what;
        AddAll add;
        Nums after;
    };
    // In the "at 2" row the copy 1, 2 goes in after the first member: 1, then 1, 2, then the old
    // 2. The bulk still counts as one run placed at position 2.
    const Case cases[] = {
        {"first", [](tevWord l) { List_seqAddAllFirst(l, l); }, {1, 2, 1, 2}},
        {"last", [](tevWord l) { List_seqAddAllLast(l, l); }, {1, 2, 1, 2}},
        {"at 2", [](tevWord l) { List_seqAddAllAt(l, l, 2); }, {1, 1, 2, 2}},
        {"at token of b", [](tevWord l) { List_seqAddAllAtToken(l, l, List_seqTokenAt(l, 2)); }, {1, 2, 1, 2}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Taken before the list and its members are made, so that after the drop just the two
        // members, which the fixture still holds, remain on top of it.
        long before = allocStats().live;
        tevWord l = listOf({1, 2});
        c.add(l);
        EXPECT_EQ(numbers(l), c.after);
        drop(l);
        EXPECT_EQ(allocStats().live, before + 2);  // the members; snapshot and nodes given back
    }
}

TEST_F(ListTest, SingleRemovals) {
    tevWord l = newList();
    // On an empty list the removing forms answer 0 and the releasing forms do nothing, so callers
    // need not ask isEmpty first.
    EXPECT_EQ(List_seqRemoveFirst(l), 0u);
    EXPECT_EQ(List_seqRemoveLast(l), 0u);
    List_seqFreeFirst(l);
    List_seqFreeLast(l);
    EXPECT_EQ(kupContainer_isEmpty(l), 1);

    listOf({1, 2, 3, 4, 5, 6}, l);
    std::vector<tevWord> m = objects(l);
    EXPECT_EQ(List_seqRemoveFirst(l), m[0]);
    EXPECT_EQ(List_seqRemoveLast(l), m[5]);
    // With 1 and 6 gone the list is 2, 3, 4, 5, so position 4 holds 5, which is m[4]. Positions
    // are counted afresh after each removal.
    EXPECT_EQ(List_seqRemoveAt(l, 4), m[4]);
    EXPECT_EQ(numbers(l), (Nums{2, 3, 4}));
    // The seqRemove methods hand the member back unreleased; the caller is left responsible for
    // it.
    EXPECT_TRUE(alive(m[0]) && alive(m[5]) && alive(m[4]));

    // From 2, 3, 4 this releases 2 and 4, which are m[1] and m[3]. That leaves 3 at position 1 for
    // seqFreeAt below.
    List_seqFreeFirst(l);
    List_seqFreeLast(l);
    EXPECT_EQ(releases(m[1]), 1);
    EXPECT_EQ(releases(m[3]), 1);
    List_seqFreeAt(l, 1);
    EXPECT_EQ(releases(m[2]), 1);
    EXPECT_EQ(kupContainer_isEmpty(l), 1);
}

TEST_F(ListTest, RemovalAtAPlaceThatHoldsNoMemberChangesNothing) {
    tevWord l = listOf({1, 2, 3});
    std::vector<tevWord> m = objects(l);
    // With three members, 0 is the head end node's place, 4 is the place just past the last
    // member, and the others lie further outside on either side.
    for (int32_t p : {0, 4, 5, -1, INT_MIN}) {
        SCOPED_TRACE(p);
        EXPECT_EQ(List_seqRemoveAt(l, p), 0u);
        List_seqFreeAt(l, p);
        EXPECT_EQ(numbers(l), (Nums{1, 2, 3}));
    }
    EXPECT_EQ(List_seqDelete(l, 0), 0u);
    if (answersMisuse) {  // end nodes
        EXPECT_EQ(List_seqDelete(l, List_seqTokenAt(l, 0)), 0u);
        EXPECT_EQ(List_seqDelete(l, tailOf(l)), 0u);
    }
    EXPECT_EQ(numbers(l), (Nums{1, 2, 3}));
    for (tevWord x : m) EXPECT_TRUE(alive(x));
    // Given a member's token, seqDelete unlinks the node and answers its member without releasing
    // it.
    EXPECT_EQ(List_seqDelete(l, List_seqTokenAt(l, 2)), m[1]);
    EXPECT_TRUE(alive(m[1]));
    EXPECT_EQ(numbers(l), (Nums{1, 3}));
}

// The range is checked before the first node is unlinked. A negative n, or a range reaching
// outside the list, answers -1 and changes nothing; n = 0 answers 0 whatever the position is.
TEST_F(ListTest, CountedRemovalsTakeTheWholeRangeOrNothing) {
    // The order matters: the releasing methods must stay after the removing ones, because the loop
    // tells them apart by comparing with FreeFirstN.
    enum Method { RemoveFirstN, RemoveLastN, RemoveNAt, FreeFirstN, FreeLastN, FreeNAt };
    struct Case {
        Method method;
        // position is used by the two NAt methods only; rows for the other four leave it at 0.
        int32_t n, position, answer;
        Nums after;
    };
    // Removing 3 at 2 covers positions 2 to 4 and leaves 1, while 4 at 2 would need a position 5.
    // With n = 2 at INT_MAX, adding the two would overflow, so the range must be compared some
    // other way.
    const Case cases[] = {
        {RemoveFirstN, 0, 0, 0, {1, 2, 3, 4}},
        {RemoveFirstN, 2, 0, 0, {3, 4}},
        {RemoveFirstN, 4, 0, 0, {}},
        {RemoveFirstN, 5, 0, -1, {1, 2, 3, 4}},
        {RemoveFirstN, -1, 0, -1, {1, 2, 3, 4}},
        {RemoveLastN, 3, 0, 0, {1}},
        {RemoveLastN, 5, 0, -1, {1, 2, 3, 4}},
        {RemoveLastN, INT_MIN, 0, -1, {1, 2, 3, 4}},
        {RemoveNAt, 2, 2, 0, {1, 4}},
        {RemoveNAt, 1, 4, 0, {1, 2, 3}},
        {RemoveNAt, 3, 2, 0, {1}},
        {RemoveNAt, 4, 2, -1, {1, 2, 3, 4}},  // only three stand from 2 on
        {RemoveNAt, 1, 0, -1, {1, 2, 3, 4}},
        {RemoveNAt, 1, 5, -1, {1, 2, 3, 4}},
        {RemoveNAt, 2, INT_MAX, -1, {1, 2, 3, 4}},
        {RemoveNAt, 0, 9, 0, {1, 2, 3, 4}},
        {RemoveNAt, -2, 1, -1, {1, 2, 3, 4}},
        {FreeFirstN, 2, 0, 0, {3, 4}},
        {FreeFirstN, 5, 0, -1, {1, 2, 3, 4}},
        {FreeLastN, 2, 0, 0, {1, 2}},
        {FreeLastN, -1, 0, -1, {1, 2, 3, 4}},
        {FreeNAt, 2, 2, 0, {1, 4}},
        {FreeNAt, 3, 3, -1, {1, 2, 3, 4}},
        {FreeNAt, 1, 0, -1, {1, 2, 3, 4}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("method " + std::to_string(c.method) + " n " + std::to_string(c.n) + " at " +
                     std::to_string(c.position));
        tevWord l = listOf({1, 2, 3, 4});
        // The members are noted beforehand because those taken out can no longer be reached
        // through the list.
        std::vector<tevWord> m = objects(l);
        int32_t answer = 0;
        switch (c.method) {
        case RemoveFirstN: answer = List_seqRemoveFirstN(l, c.n); break;
        case RemoveLastN: answer = List_seqRemoveLastN(l, c.n); break;
        case RemoveNAt: answer = List_seqRemoveNAt(l, c.n, c.position); break;
        case FreeFirstN: answer = List_seqFreeFirstN(l, c.n); break;
        case FreeLastN: answer = List_seqFreeLastN(l, c.n); break;
        case FreeNAt: answer = List_seqFreeNAt(l, c.n, c.position); break;
        }
        EXPECT_EQ(answer, c.answer);
        EXPECT_EQ(numbers(l), c.after);
        bool frees = c.method >= FreeFirstN;
        // A member must have been released exactly once if the method frees and its number is
        // absent from the expected list, and otherwise not at all. This works because the four
        // numbers differ.
        for (tevWord x : m) {
            bool stays = false;
            for (int32_t n : c.after) stays |= numValue(x) == n;
            EXPECT_EQ(releases(x), frees && !stays ? 1 : 0) << "member " << numValue(x);
        }
    }
}

TEST_F(ListTest, ReleasingAListReleasesNodesAndNoMember) {
    long before = allocStats().live;
    tevWord empty = newList();
    EXPECT_EQ(allocStats().live, before + 3);  // the list and its two end nodes
    drop(empty);
    EXPECT_EQ(allocStats().live, before);

    tevWord l = listOf({1, 2, 3});
    // Holding one member in two nodes must cost one more node and no second release, so the drop
    // still leaves three live blocks.
    List_seqAddLast(l, objects(l)[0]);  // the same member twice
    std::vector<tevWord> m = objects(l);
    drop(l);
    for (tevWord x : m) EXPECT_EQ(releases(x), 0);
    EXPECT_EQ(allocStats().live, before + 3);  // the three members, nothing else
}

TEST_F(ListTest, AMemberZeroDoesNotStopTakingTheListApart) {
    // The nodes end up holding 1, 0, 2. Taking the list apart must follow the links and not the
    // values, or the nodes from the 0 onwards would stay allocated.
    tevWord l = listOf({1});
    List_seqAddLast(l, 0);
    listOf({2}, l);
    EXPECT_EQ(kupContainer_count(l), 1);  // a walk stops at the 0
    drop(l);                              // the fixture sees every node given back
}

// A client subclass that counts the calls of the two primitives and hands
// them on to List's implementation: every insertion and removal reaches it.
tevWord spyClassData[1], spyCClassData[2];
// The overrides are plain functions without any state of their own, so they count in globals,
// which the test zeroes before use.
long spyAdds, spyDeletes;

// Calling List_seqAddAtToken here would dispatch to this override again without end. Resolving the
// parent's method for the same slot reaches List's code instead.
tevWord spyAdd(tevWord self, tevWord obj, tevWord token, tevWord) {
    ++spyAdds;
    return tevResolveParent(spyCClassData[0], 1, ListClassData[21])(self, obj, token, 0);
}
tevWord spyDelete(tevWord self, tevWord token, tevWord, tevWord) {
    ++spyDeletes;
    return tevResolveParent(spyCClassData[0], 1, ListClassData[23])(self, token, 0, 0);
}
// The number of rows is given again in the description below, so adding an override means raising
// that 2 as well.
const tevOverrideDescription spyOverrides[] = {
    {"List::seqAddAtToken", spyAdd},
    {"List::seqDelete", spyDelete},
};
// clang-format off
const tevClassDescription spyDescription = {
    4, "TestSpyList", "List", 1, 0, 0, 0, 0, spyClassData, spyCClassData, 0, nullptr, 2, spyOverrides};
// clang-format on

TEST_F(ListTest, InternalCallsReachASubclassOverride) {
    // The class has to be built first: spyClassData[0] is what tevNew is given, and it is zero
    // until the build fills it.
    tevBuildClass(1, &spyDescription, 1, 0);
    adoptPermanentBlocks();
    spyAdds = spyDeletes = 0;
    tevWord l = own(TEVClass_tevNew(spyClassData[0]));
    tevWord a = num(1), b = num(2);
    List_seqAddFirst(l, a);
    List_seqAddLast(l, b);
    List_seqAddAfter(l, num(3), a);
    List_seqAddBefore(l, num(4), b);
    List_seqAddAt(l, num(5), 2);
    List_seqAddAt(l, num(6), 6);
    // The six single adds count one each and this one counts two, one for each member, which makes
    // eight. The source is a plain List, so filling it is not counted.
    List_seqAddAllLast(l, listOf({7, 8}));
    EXPECT_EQ(spyAdds, 8);
    EXPECT_EQ(numbers(l), (Nums{1, 5, 3, 4, 2, 6, 7, 8}));

    // Starting from 1, 5, 3, 4, 2, 6, 7, 8, these take out 1, then 8, then 3 at position 2, then
    // 5, and finally 4 and 2. That is four single deletions and two from the counted one, six in
    // all.
    List_seqRemoveFirst(l);
    List_seqRemoveLast(l);
    List_seqRemoveAt(l, 2);
    List_seqFreeFirst(l);
    List_seqRemoveNAt(l, 2, 1);
    EXPECT_EQ(spyDeletes, 6);
    EXPECT_EQ(numbers(l), (Nums{6, 7}));
}

// A client subclass whose seqRemove methods are counted and whose seqDelete
// unlinks through List's and may hand back 0: the seqFree methods unlink
// through seqDelete and release what it answers, while frAndNext and
// frAndPrev release the member they read from the node.
tevWord routeClassData[1], routeCClassData[2];
long routeRemoves, routeDeletes;

// One body serves three methods. The slot is a template argument because the call itself does not
// tell the function which method it stands for; a1 carries the position for seqRemoveAt.
template <int Slot> tevWord routeRemove(tevWord self, tevWord a1, tevWord, tevWord) {
    ++routeRemoves;
    return tevResolveParent(routeCClassData[0], 1, ListClassData[Slot])(self, a1, 0, 0);
}
bool routeHides;  // seqDelete hands back 0 instead of the member
// List's seqDelete runs first, so the node is unlinked even when the answer is hidden. A caller
// then sees 0 although a member has left the list.
tevWord routeDelete(tevWord self, tevWord token, tevWord, tevWord) {
    ++routeDeletes;
    tevWord m = tevResolveParent(routeCClassData[0], 1, ListClassData[23])(self, token, 0, 0);
    return routeHides ? 0 : m;
}
std::vector<int32_t> routePositions;  // the positions asked of seqTokenAt
tevWord routeTokenAt(tevWord self, tevWord position, tevWord, tevWord) {
    // Arguments travel as unsigned words, so narrowing to int32_t is what brings back a negative
    // position such as -1.
    routePositions.push_back(static_cast<int32_t>(position));
    return tevResolveParent(routeCClassData[0], 1, ListClassData[25])(self, position, 0, 0);
}
long routeCounts;
// count is declared by kupContainer, so its slot is taken from that class's table and not from
// List's.
tevWord routeCount(tevWord self, tevWord, tevWord, tevWord) {
    ++routeCounts;
    return tevResolveParent(routeCClassData[0], 1, kupContainerClassData[4])(self, 0, 0, 0);
}
const tevOverrideDescription routeOverrides[] = {
    {"kupContainer::count", routeCount},      {"List::seqRemoveFirst", routeRemove<9>},
    {"List::seqRemoveLast", routeRemove<10>}, {"List::seqRemoveAt", routeRemove<14>},
    {"List::seqDelete", routeDelete},         {"List::seqTokenAt", routeTokenAt},
};
// clang-format off
const tevClassDescription routeDescription = {
    4, "TestRouteList", "List", 1, 0, 0, 0, 0, routeClassData, routeCClassData, 0, nullptr,
    6, routeOverrides};
// clang-format on

TEST_F(ListTest, FreeMethodsUnlinkThroughSeqDeleteAndTokenFreesReleaseTheNodesMember) {
    tevWord l = newClient(routeDescription);
    // This flag is global and keeps its value from one test to the next, so a test that removes
    // members has to set it for itself.
    routeHides = true;
    listOf({1, 2, 3, 4, 5, 6}, l);
    std::vector<tevWord> m = objects(l);
    // Zeroed only after the list is filled and its members noted, so that the counts cover the
    // calls under test alone.
    routeRemoves = routeDeletes = 0;
    List_seqFreeFirst(l);
    List_seqFreeLast(l);
    List_seqFreeAt(l, 2);
    // The members leave in the order 1, 6, 3 through seqDelete directly: an override of a
    // seqRemove method does not see removals made by the seqFree methods.
    EXPECT_EQ(routeRemoves, 0);
    EXPECT_EQ(routeDeletes, 3);
    EXPECT_EQ(numbers(l), (Nums{2, 4, 5}));
    for (tevWord x : m) EXPECT_TRUE(alive(x));  // seqDelete handed back 0

    // All three tokens are fetched before anything is unlinked. t4 stays valid throughout, as its
    // node is the one that remains, and it is the expected neighbour in both calls.
    tevWord t2 = List_seqTokenAt(l, 1), t4 = List_seqTokenAt(l, 2), t5 = List_seqTokenAt(l, 3);
    EXPECT_EQ(kupContainer_frAndNext(l, t2), t4);
    EXPECT_EQ(kupContainer_frAndPrev(l, t5), t4);
    EXPECT_EQ(routeDeletes, 5);
    EXPECT_EQ(numbers(l), (Nums{4}));
    // These two are released although seqDelete answered 0, so the member must have been read from
    // the node before the unlinking.
    EXPECT_EQ(releases(m[1]), 1);
    EXPECT_EQ(releases(m[4]), 1);
    EXPECT_TRUE(alive(m[3]));
}

// seqReverse empties the receiver by seqRemoveFirst until it answers 0 (the
// temporary copy is a plain List, whose calls are not counted).
TEST_F(ListTest, ReverseEmptiesTheListThroughSeqRemoveFirst) {
    tevWord l = newClient(routeDescription);
    // The real member has to come back here: an answer of 0 is what ends the emptying loop, so a
    // hidden one could stop it with members still in the list.
    routeHides = false;
    listOf({1, 2, 3}, l);
    routeRemoves = routeDeletes = 0;
    Sequence_seqReverse(l);
    // Three calls take the members out and a fourth finds the list empty and answers 0. That last
    // one never gets as far as seqDelete, hence only three deletions.
    EXPECT_EQ(routeRemoves, 4);
    EXPECT_EQ(routeDeletes, 3);
    EXPECT_EQ(numbers(l), (Nums{3, 2, 1}));
}

// The six counted removals ask count first, whatever n is.
TEST_F(ListTest, CountedRemovalsAskCountForEveryN) {
    tevWord l = newClient(routeDescription);
    routeHides = false;
    listOf({1, 2, 3}, l);
    routeCounts = 0;
    for (int32_t n : {0, -1}) {
        SCOPED_TRACE(n);
        EXPECT_EQ(List_seqRemoveFirstN(l, n), n ? -1 : 0);
        EXPECT_EQ(List_seqFreeLastN(l, n), n ? -1 : 0);
        EXPECT_EQ(List_seqRemoveNAt(l, n, 2), n ? -1 : 0);
    }
    // Three calls for each of the two values of n make six, so count is asked even where n alone
    // would settle the answer.
    EXPECT_EQ(routeCounts, 6);
    EXPECT_EQ(numbers(l), (Nums{1, 2, 3}));
}

// Below position 1 too, the place before the position is asked of seqTokenAt.
TEST_F(ListTest, AddAtAsksSeqTokenAtForThePlaceBeforeEveryPosition) {
    tevWord l = newClient(routeDescription);
    listOf({1, 2}, l);
    // A plain List, so walking it during the bulk add leaves no entries in routePositions.
    tevWord other = listOf({7});
    routePositions.clear();
    EXPECT_EQ(List_seqAddAt(l, num(9), 0), 0u);
    EXPECT_EQ(List_seqAddAt(l, num(9), -5), 0u);
    EXPECT_EQ(List_seqAddAt(l, num(9), INT_MIN), 0u);
    EXPECT_EQ(List_seqAddAllAt(l, other, 0), 0);
    EXPECT_EQ(List_seqAddAllAt(l, other, 2), 0);
    // Each entry is the position less one: 0 asks for -1, -5 for -6, and the bulk adds at 0 and 2
    // ask for -1 and 1. INT_MIN leaves no entry, as one less cannot be represented.
    EXPECT_EQ(routePositions, (std::vector<int32_t>{-1, -6, -1, 1}));
    EXPECT_EQ(numbers(l), (Nums{1, 7, 2}));
}

// A member that, when released, records whether the watched list still
// holds it.
tevWord witnessClassData[1], witnessCClassData[2];
// Global because tevUninit receives only the object being released. It must name a live list
// whenever a witness is released.
tevWord watched;
long witnessReleases, releasedWhileHeld;
// Runs while the member is being released and counts the nodes of the watched list that still hold
// it. A method that released before unlinking would leave releasedWhileHeld above 0.
tevWord witnessUninit(tevWord self, tevWord, tevWord, tevWord) {
    ++witnessReleases;
    for (tevWord t = kupContainer_doNext(watched, 0); t; t = kupContainer_doNext(watched, t))
        releasedWhileHeld += kupContainer_tokenValue(watched, t) == self;
    return 0;
}
const tevOverrideDescription witnessOverrides[] = {{"TEVObject::tevUninit", witnessUninit}};
// clang-format off
const tevClassDescription witnessDescription = {
    4, "TestWitness", "TEVObject", 1, 0, 0, 0, 0, witnessClassData, witnessCClassData,
    0, nullptr, 1, witnessOverrides};
// clang-format on
int32_t selectEveryMember(tevWord) { return 1; }

TEST_F(ListTest, FreeMethodsReleaseEachMemberOnceAfterUnlinkingIt) {
    tevBuildClass(1, &witnessDescription, 1, 0);
    adoptPermanentBlocks();
    using Free = std::function<void(tevWord l)>;
    const Free frees[] = {
        [](tevWord l) { List_seqFreeFirst(l); },
        [](tevWord l) { List_seqFreeLast(l); },
        [](tevWord l) { List_seqFreeAt(l, 2); },
        [](tevWord l) { List_seqFreeFirstN(l, 2); },
        [](tevWord l) { List_seqFreeLastN(l, 3); },
        [](tevWord l) { List_seqFreeNAt(l, 2, 2); },
        [](tevWord l) { kupContainer_frAndNext(l, List_seqTokenAt(l, 2)); },
        [](tevWord l) { kupContainer_frAndPrev(l, List_seqTokenAt(l, 3)); },
        [](tevWord l) { Sequence_seqPurge(l, selectEveryMember); },
    };
    // Matched to the table above by index: the number of members each entry should release from a
    // list of four. A new entry there needs its number here.
    const long expected[] = {1, 1, 1, 2, 3, 2, 1, 1, 4};
    for (size_t i = 0; i < std::size(frees); ++i) {
        SCOPED_TRACE(i);
        watched = newList();
        // These members are not registered with the fixture, so whatever the method leaves has to
        // be released by the test itself.
        for (int k = 0; k < 4; ++k) List_seqAddLast(watched, TEVClass_tevNew(witnessClassData[0]));
        witnessReleases = releasedWhileHeld = 0;
        frees[i](watched);
        EXPECT_EQ(witnessReleases, expected[i]);
        EXPECT_EQ(kupContainer_count(watched), 4 - expected[i]);
        EXPECT_EQ(releasedWhileHeld, 0);
        // The leftovers go while the list still exists, for two reasons: dropping a list releases
        // no member, and each witness walks the watched list as it is released.
        List_seqFreeFirstN(watched, kupContainer_count(watched));
        drop(watched);
    }
}

TEST_F(ListTest, IteratorWalksAList) {
    tevWord l = listOf({1, 2, 3});
    tevWord it = own(TEVClass_tevNew(IteratorClassData[0]));
    Iterator_associate(it, l);
    Nums seen;
    while (tevWord m = Iterator_next(it)) seen.push_back(numValue(m));
    EXPECT_EQ(seen, (Nums{1, 2, 3}));
    // The loop ended with next answering 0, which leaves the iterator past the last member, so
    // stepping back gives 3 and not 2.
    EXPECT_EQ(numValue(Iterator_previous(it)), 3);
}

}  // namespace
