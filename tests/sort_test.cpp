// SortedList: placement by compare, adding all of a container, sorting.
#include <kaldo/contobj.h>

#include "list_fixture.h"

namespace {

using namespace kaldo::test;

class Sorted : public ListFixture {
protected:
    // Adds the numbers one at a time through seqAdd, so the list ends up in order whatever the
    // order of ns: {2, 1} gives 1, 2.
    tevWord sortedOf(const Nums &ns) {
        tevWord l = newSorted();
        for (int32_t n : ns) SortedList_seqAdd(l, num(n));
        return l;
    }
};

TEST_F(Sorted, AddPlacesBeforeLevelMembers) {
    tevWord l = newSorted();
    tevWord first = SortedList_seqAdd(l, num(5));
    EXPECT_EQ(kupContainer_doNext(l, 0), first);
    SortedList_seqAdd(l, num(3));
    SortedList_seqAdd(l, num(8));
    EXPECT_EQ(numbers(l), (Nums{3, 5, 8}));
    // Taken before the second 3 goes in, since two members with equal numbers can only be told
    // apart by object.
    tevWord three = objects(l)[0];
    tevWord threeB = num(3);
    tevWord t = SortedList_seqAdd(l, threeB);
    EXPECT_EQ(numbers(l), (Nums{3, 3, 5, 8}));
    EXPECT_EQ(objects(l)[0], threeB);  // the one added last stands first
    EXPECT_EQ(objects(l)[1], three);
    EXPECT_EQ(kupContainer_tokenValue(l, t), threeB);
    tevWord nine = num(9);
    tevWord t9 = SortedList_seqAdd(l, nine);
    EXPECT_EQ(t9, List_seqTokenAt(l, 5));  // after every member
    EXPECT_EQ(objects(l)[4], nine);
}

TEST_F(Sorted, SortOrdersAndMovesLevelMembersInFront) {
    tevWord l = newSorted();
    listOf({4, 1, 3, 2}, l);
    SortedList_seqSort(l);
    EXPECT_EQ(numbers(l), (Nums{1, 2, 3, 4}));

    tevWord m = newSorted();
    tevWord three = num(3), seven = num(7), threeB = num(3);
    for (tevWord x : {three, seven, threeB}) List_seqAddLast(m, x);
    // Taken before the sort, so the checks below can tell a member that stayed from one deleted
    // and added again.
    tevWord t3 = List_seqTokenAt(m, 1), t7 = List_seqTokenAt(m, 2);
    // Only threeB stands after a greater member. The sort takes it out and adds it again, and an
    // added member goes before its equals, so 3, 7, 3 becomes threeB, three, seven.
    SortedList_seqSort(m);
    EXPECT_EQ(objects(m), (std::vector<tevWord>{threeB, three, seven}));
    // The members that did not move keep their tokens.
    EXPECT_EQ(List_seqTokenAt(m, 2), t3);
    EXPECT_EQ(List_seqTokenAt(m, 3), t7);
}

TEST_F(Sorted, SortOfAnOrderedListComparesEachAdjacentPairOnce) {
    struct Case {
        Nums members;
        long compares;
    };
    const Case cases[] = {{{}, 0}, {{4}, 0}, {{1, 2}, 1}, {{1, 2, 2, 5, 9}, 4}};
    for (const Case &c : cases) {
        tevWord l = newSorted();
        listOf(c.members, l);
        std::vector<tevWord> before = objects(l);
        tevWord firstToken = kupContainer_doNext(l, 0);
        resetCallCounts();
        long allocations = allocStats().allocations;
        SortedList_seqSort(l);
        EXPECT_EQ(allocStats().allocations, allocations);  // nothing moved, nothing made
        EXPECT_EQ(compareCalls(), c.compares);
        EXPECT_EQ(objects(l), before);
        EXPECT_EQ(kupContainer_doNext(l, 0), firstToken);
    }
}

TEST_F(Sorted, AddAllAnswersTheTokenOfTheLastAdded) {
    tevWord l = sortedOf({3, 5});
    tevWord box = own(makeBox());
    tevWord one = num(1);
    // The 1 is added last yet sorts first, so the answered token is the list's first one. An
    // answer naming the last member in list order would give the 9 instead.
    for (tevWord x : {num(2), num(9), one}) boxAdd(box, x);
    tevWord t = SortedList_seqAddAll(l, box);
    EXPECT_EQ(numbers(l), (Nums{1, 2, 3, 5, 9}));
    EXPECT_EQ(kupContainer_tokenValue(l, t), one);
    EXPECT_EQ(t, kupContainer_doNext(l, 0));

    EXPECT_EQ(SortedList_seqAddAll(l, own(makeBox())), 0u);  // nothing to add
    EXPECT_EQ(SortedList_seqAddAll(l, newList()), 0u);
    EXPECT_EQ(numbers(l), (Nums{1, 2, 3, 5, 9}));
}

TEST_F(Sorted, AddAllOfItselfAddsOneCopyOfEachMember) {
    tevWord l = sortedOf({3, 5});
    tevWord five = objects(l)[1];
    // Source and target are the same list, so members added on the way must not be read as sources
    // again, or there would be more than four. The same objects go in a second time, so the value
    // alone cannot say which five is the new one; position 3 does.
    tevWord t = SortedList_seqAddAll(l, l);
    EXPECT_EQ(numbers(l), (Nums{3, 3, 5, 5}));
    EXPECT_EQ(t, List_seqTokenAt(l, 3));  // the second five went in before the first
    EXPECT_EQ(kupContainer_tokenValue(l, t), five);
}

TEST_F(Sorted, ListInsertionIgnoresTheOrderUntilSorted) {
    tevWord l = sortedOf({1, 5});
    List_seqAddFirst(l, num(9));
    List_seqAddAt(l, num(0), 3);
    EXPECT_EQ(numbers(l), (Nums{9, 1, 0, 5}));
    SortedList_seqSort(l);
    EXPECT_EQ(numbers(l), (Nums{0, 1, 5, 9}));
    Sequence_seqReverse(l);
    EXPECT_EQ(numbers(l), (Nums{9, 5, 1, 0}));
    SortedList_seqSort(l);
    EXPECT_EQ(numbers(l), (Nums{0, 1, 5, 9}));
}

TEST_F(Sorted, ACopyIsAPlainList) {
    tevWord l = sortedOf({2, 1});
    for (tevWord copy : {Sequence_seqCopy(l), Sequence_seqCopyFirstN(l, 1), Sequence_seqCopyLastN(l, 1),
                         Sequence_seqCopyNAt(l, 1, 1)}) {
        own(copy);
        EXPECT_EQ(tevClassOf(copy), ListClassData[0]);
    }
    EXPECT_EQ(numbers(own(Sequence_seqCopy(l))), (Nums{1, 2}));
}

TEST_F(Sorted, DefaultCompareKeepsTheLastAddedFirst) {
    tevWord l = newSorted();
    tevWord a = own(TEVClass_tevNew(contObjectClassData[0]));
    tevWord b = own(TEVClass_tevNew(contObjectClassData[0]));
    tevWord c = own(TEVClass_tevNew(contObjectClassData[0]));
    // No member ranks after another here, so each one goes in at the front, and the sort finds no
    // pair to move.
    for (tevWord x : {a, b, c}) SortedList_seqAdd(l, x);
    EXPECT_EQ(objects(l), (std::vector<tevWord>{c, b, a}));
    SortedList_seqSort(l);
    EXPECT_EQ(objects(l), (std::vector<tevWord>{c, b, a}));
    drop(l);  // before its members, which own() released at the end otherwise
}

// A member whose compare answers > 0 both ways: no order exists.
tevWord contraryClassData[1], contraryCClassData[2];
long contraryCompares;
tevWord contraryCompare(tevWord, tevWord, tevWord, tevWord) {
    ++contraryCompares;
    return 1;
}
const tevOverrideDescription contraryOverrides[] = {{"contObject::compare", contraryCompare}};
// clang-format off
const tevClassDescription contraryDescription = {
    4, "TestContrary", "contObject", 1, 0, 0, 0, 0, contraryClassData, contraryCClassData,
    0, nullptr, 1, contraryOverrides};
// clang-format on

TEST_F(Sorted, SortEndsForAnInconsistentCompare) {
    tevBuildClass(1, &contraryDescription, 1, 0);
    // Must run before the list and the members are made: it forgets every live block, and a
    // forgotten block counts as a bad free when it is given back.
    adoptPermanentBlocks();
    tevWord l = newSorted();
    std::vector<tevWord> m;
    for (int i = 0; i < 4; ++i) m.push_back(own(TEVClass_tevNew(contraryClassData[0])));
    for (tevWord x : m) SortedList_seqAdd(l, x);  // each sorts after all: appended
    EXPECT_EQ(objects(l), m);
    contraryCompares = 0;
    SortedList_seqSort(l);
    EXPECT_GT(contraryCompares, 0);
    // The bound only has to show that the sort ends. Four members have three adjacent pairs, and a
    // sort that moved a member whenever compare asked for it would never finish.
    EXPECT_LT(contraryCompares, 100);
    EXPECT_EQ(kupContainer_count(l), 4);
    for (tevWord x : m) EXPECT_EQ(kupContainer_numberOf(l, x), 1);
    drop(l);
}

// A client subclass that counts seqAdd and List's two primitives and hands
// each on: seqAddAll and seqSort reach its seqAdd, and every placement and
// every move reaches seqAddAtToken and seqDelete.
tevWord spyClassData[1], spyCClassData[2];
long spyAdds, spyPlacements, spyDeletes;

// Counter, table and slot are template arguments, so each row of the override table gets its own
// plain function pointer.
template <long *Counter, const tevWord *Introducer, int Slot>
tevWord spy(tevWord self, tevWord a1, tevWord a2, tevWord a3) {
    ++*Counter;
    // The method token is read at the time of the call, because a ClassData table stays 0 until
    // its class is built. The lookup goes to the parent of the spy class; otherwise the override
    // would call itself without end.
    return tevResolveParent(spyCClassData[0], 1, Introducer[Slot])(self, a1, a2, a3);
}
const tevOverrideDescription spyOverrides[] = {
    {"SortedList::seqAdd", spy<&spyAdds, SortedListClassData, 1>},
    {"List::seqAddAtToken", spy<&spyPlacements, ListClassData, 21>},
    {"List::seqDelete", spy<&spyDeletes, ListClassData, 23>},
};
// clang-format off
const tevClassDescription spyDescription = {
    4, "TestSpySorted", "SortedList", 1, 0, 0, 0, 0, spyClassData, spyCClassData, 0, nullptr,
    3, spyOverrides};
// clang-format on

TEST_F(Sorted, InternalCallsReachASubclassOverride) {
    tevWord l = newClient(spyDescription);
    spyAdds = spyPlacements = spyDeletes = 0;
    SortedList_seqAddAll(l, listOf({5, 1, 3}));  // empty list, then first, then after
    EXPECT_EQ(spyAdds, 3);
    EXPECT_EQ(spyPlacements, 3);
    EXPECT_EQ(numbers(l), (Nums{1, 3, 5}));

    listOf({2, 0}, l);  // 1, 3, 5, 2, 0: two members out of order
    spyAdds = spyPlacements = spyDeletes = 0;
    SortedList_seqSort(l);
    EXPECT_EQ(numbers(l), (Nums{0, 1, 2, 3, 5}));
    // The 1, 3 and 5 stay. The 2 and the 0 each cost one delete and one seqAdd, which places
    // through seqAddAtToken, so each counter reads 2.
    EXPECT_EQ(spyDeletes, 2);
    EXPECT_EQ(spyAdds, 2);
    EXPECT_EQ(spyPlacements, 2);
}

}  // namespace
