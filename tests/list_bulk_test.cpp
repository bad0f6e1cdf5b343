// List: token removals, copies, reading by order, reversal and the bulk
// operations.
#include <climits>
#include <functional>
#include <string>

#include <kaldo/iterator.h>
#include <kaldo/set.h>

#include "letters.h"
#include "list_fixture.h"

namespace {

using namespace kaldo::test;

class ListBulk : public ListFixture {};

TEST_F(ListBulk, TokenRemovalsAnswerTheNeighbour) {
    enum Method { DeleteNext, FrNext, DeletePrev, FrPrev };
    // Token and answer: 1..3 for t1..t3, 0 for token 0, 4 for the head end node.
    struct Case {
        Method method;
        int token, answer;
        Nums after;
        bool released;
    };
    const Case cases[] = {
        {DeleteNext, 2, 3, {1, 3}, false},
        {FrPrev, 2, 1, {1, 3}, true},
        {DeleteNext, 3, 0, {1, 2}, false},
        {DeletePrev, 1, 0, {2, 3}, false},
        {FrNext, 1, 2, {2, 3}, true},
        {DeletePrev, 3, 2, {1, 2}, false},
        // Token 0 and the head end node remove nothing and only step.
        {DeleteNext, 0, 1, {1, 2, 3}, false},
        {FrNext, 0, 1, {1, 2, 3}, false},
        {DeletePrev, 0, 3, {1, 2, 3}, false},
        {FrPrev, 0, 3, {1, 2, 3}, false},
        {DeleteNext, 4, 1, {1, 2, 3}, false},
        {FrNext, 4, 1, {1, 2, 3}, false},
        {FrPrev, 4, 0, {1, 2, 3}, false},
    };
    for (const Case &c : cases) {
        if (c.token == 4 && !answersMisuse) continue;  // an end node stops the checked build
        SCOPED_TRACE("method " + std::to_string(c.method) + " token " + std::to_string(c.token));
        tevWord l = listOf({1, 2, 3});
        std::vector<tevWord> m = objects(l);
        tevWord t[5] = {0, List_seqTokenAt(l, 1), List_seqTokenAt(l, 2), List_seqTokenAt(l, 3), List_seqTokenAt(l, 0)};
        tevWord answer = 0;
        switch (c.method) {
        case DeleteNext: answer = kupContainer_deleteAndNext(l, t[c.token]); break;
        case FrNext: answer = kupContainer_frAndNext(l, t[c.token]); break;
        case DeletePrev: answer = kupContainer_deleteAndPrev(l, t[c.token]); break;
        case FrPrev: answer = kupContainer_frAndPrev(l, t[c.token]); break;
        }
        EXPECT_EQ(answer, t[c.answer]);
        EXPECT_EQ(numbers(l), c.after);
        int gone = 0;
        for (tevWord x : m) gone += releases(x);
        EXPECT_EQ(gone, c.released ? 1 : 0);
        if (c.released) { EXPECT_EQ(releases(m[c.token - 1]), 1); }
    }
}

TEST_F(ListBulk, AnIteratorAtPositionZeroNeverDamagesTheList) {
    tevWord l = listOf({1, 2, 3});
    std::vector<tevWord> m = objects(l);
    tevWord it = own(TEVClass_tevNew(IteratorClassData[0]));
    // After associate and after each reset the iterator stands at position zero, before the first
    // member when going forwards and behind the last when going backwards. That is why freeAndPrev
    // answers m[2] below.
    Iterator_associate(it, l);
    // Before the first next: the removing steps only step.
    EXPECT_EQ(Iterator_removeAndNext(it), m[0]);
    Iterator_reset(it);
    EXPECT_EQ(Iterator_freeAndNext(it), m[0]);
    Iterator_reset(it);
    EXPECT_EQ(Iterator_freeAndPrev(it), m[2]);
    EXPECT_EQ(numbers(l), (Nums{1, 2, 3}));
    for (tevWord x : m) EXPECT_EQ(releases(x), 0);

    // Standing on the first: removeAndNext gives the second, the first stays alive.
    Iterator_reset(it);
    // This step is needed to stand on a member at all. From here removeAndNext takes 1 out and
    // stands on 2, so the next plain step gives 3.
    Iterator_next(it);
    EXPECT_EQ(Iterator_removeAndNext(it), m[1]);
    EXPECT_EQ(numbers(l), (Nums{2, 3}));
    // Standing on the last: freeAndNext releases it and lands on 0 ...
    EXPECT_EQ(Iterator_next(it), m[2]);
    // Releasing 3 leaves no member to step to, so the answer is 0 and the iterator is back at
    // position zero with {2} left in the list.
    EXPECT_EQ(Iterator_freeAndNext(it), 0u);
    EXPECT_EQ(releases(m[2]), 1);
    // ... where a further removing step removes nothing.
    EXPECT_EQ(Iterator_freeAndNext(it), m[1]);
    // The last call stepped onto 2 and left it in place, as the iterator had no member under it
    // when the call began.
    EXPECT_EQ(numbers(l), (Nums{2}));
    EXPECT_TRUE(alive(m[0]) && alive(m[1]));
}

TEST_F(ListBulk, Copies) {
    using Copy = std::function<tevWord(tevWord l)>;
    struct Case {
        const char *what;
        Copy copy;
        bool made;
        Nums held;
    };
    const Case cases[] = {
        {"copy", [](tevWord l) { return Sequence_seqCopy(l); }, true, {1, 2, 3, 4}},
        {"first 0", [](tevWord l) { return Sequence_seqCopyFirstN(l, 0); }, true, {}},
        {"first 2", [](tevWord l) { return Sequence_seqCopyFirstN(l, 2); }, true, {1, 2}},
        {"first 4", [](tevWord l) { return Sequence_seqCopyFirstN(l, 4); }, true, {1, 2, 3, 4}},
        {"first 5", [](tevWord l) { return Sequence_seqCopyFirstN(l, 5); }, false, {}},
        {"first -1", [](tevWord l) { return Sequence_seqCopyFirstN(l, -1); }, true, {}},
        {"last 2", [](tevWord l) { return Sequence_seqCopyLastN(l, 2); }, true, {3, 4}},
        {"last 5", [](tevWord l) { return Sequence_seqCopyLastN(l, 5); }, false, {}},
        {"2 at 2", [](tevWord l) { return Sequence_seqCopyNAt(l, 2, 2); }, true, {2, 3}},
        {"1 at 4", [](tevWord l) { return Sequence_seqCopyNAt(l, 1, 4); }, true, {4}},
        {"1 at count + 1", [](tevWord l) { return Sequence_seqCopyNAt(l, 1, 5); }, false, {}},
        {"3 at 3, past the end", [](tevWord l) { return Sequence_seqCopyNAt(l, 3, 3); }, true, {3, 4}},
        {"4 at 4, past the end", [](tevWord l) { return Sequence_seqCopyNAt(l, 4, 4); }, true, {4}},
        {"1 at 0", [](tevWord l) { return Sequence_seqCopyNAt(l, 1, 0); }, false, {}},
        {"0 at 0", [](tevWord l) { return Sequence_seqCopyNAt(l, 0, 0); }, false, {}},
        {"0 at 2", [](tevWord l) { return Sequence_seqCopyNAt(l, 0, 2); }, true, {}},
        {"5 at 1", [](tevWord l) { return Sequence_seqCopyNAt(l, 5, 1); }, false, {}},
        {"1 at INT_MIN", [](tevWord l) { return Sequence_seqCopyNAt(l, 1, INT_MIN); }, false, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        tevWord l = listOf({1, 2, 3, 4});
        std::vector<tevWord> m = objects(l);
        long live = allocStats().live;
        tevWord copy = c.copy(l);
        EXPECT_EQ(copy != 0, c.made);
        if (!copy) {
            EXPECT_EQ(allocStats().live, live);  // nothing made
            continue;
        }
        EXPECT_EQ(tevClassOf(copy), ListClassData[0]);
        EXPECT_EQ(numbers(copy), c.held);
        for (tevWord x : objects(copy)) EXPECT_EQ(x, m[numValue(x) - 1]);  // same references
        TEVObject_tevFree(copy);
        EXPECT_EQ(numbers(l), (Nums{1, 2, 3, 4}));
        for (tevWord x : m) EXPECT_TRUE(alive(x));
    }
    tevWord empty = newList();
    tevWord copy = own(Sequence_seqCopy(empty));
    EXPECT_NE(copy, empty);
    EXPECT_EQ(kupContainer_isEmpty(copy), 1);
}

TEST_F(ListBulk, ReadingByOrder) {
    tevWord l = newList();
    // On an empty list a read answers 0, the same as for a position out of range.
    EXPECT_EQ(Sequence_seqFirst(l), 0u);
    EXPECT_EQ(Sequence_seqLast(l), 0u);
    EXPECT_EQ(Sequence_seqAt(l, 0), 0u);
    EXPECT_EQ(Sequence_seqAt(l, 1), 0u);

    // The list becomes a, b, a, c. Having a at positions 1 and 3 makes the first occurrence differ
    // from the last in the neighbour questions.
    tevWord a = num(1), b = num(2), c = num(3), stranger = num(4);
    List_seqAddLast(l, a);
    List_seqAddLast(l, b);
    List_seqAddLast(l, a);
    List_seqAddLast(l, c);
    EXPECT_EQ(Sequence_seqFirst(l), a);
    EXPECT_EQ(Sequence_seqLast(l), c);
    EXPECT_EQ(Sequence_seqAt(l, 2), b);
    EXPECT_EQ(Sequence_seqAt(l, 4), c);
    EXPECT_EQ(Sequence_seqAt(l, 0), 0u);
    EXPECT_EQ(Sequence_seqAt(l, 5), 0u);
    EXPECT_EQ(Sequence_seqAt(l, -1), 0u);
    EXPECT_EQ(Sequence_seqBefore(l, a), 0u);  // the first occurrence stands first
    // The first a is followed by b; the second would have given c.
    EXPECT_EQ(Sequence_seqAfter(l, a), b);
    // The neighbour before c is the a at position 3, so an answer may be a member that also stands
    // elsewhere.
    EXPECT_EQ(Sequence_seqBefore(l, c), a);
    EXPECT_EQ(Sequence_seqAfter(l, c), 0u);
    // A member that is not held answers 0 too, so 0 alone does not tell a missing member from one
    // at the end of the list.
    EXPECT_EQ(Sequence_seqBefore(l, stranger), 0u);
    EXPECT_EQ(Sequence_seqAfter(l, stranger), 0u);
}

TEST_F(ListBulk, ReverseRebuildsEveryNode) {
    tevWord l = listOf({1, 2, 3});
    // The old tokens are kept for comparison as words only; after the reversal they must not be
    // used to step or read.
    std::vector<tevWord> old = {List_seqTokenAt(l, 1), List_seqTokenAt(l, 2), List_seqTokenAt(l, 3)};
    std::vector<tevWord> m = objects(l);
    long live = allocStats().live;
    Sequence_seqReverse(l);
    EXPECT_EQ(numbers(l), (Nums{3, 2, 1}));
    EXPECT_EQ(allocStats().live, live);  // as many nodes as before, the copy released
    for (tevWord t = kupContainer_doNext(l, 0); t; t = kupContainer_doNext(l, t))
        for (tevWord o : old) EXPECT_NE(t, o);  // freed blocks are not reused in a test
    for (tevWord x : m) EXPECT_TRUE(alive(x));

    tevWord one = listOf({7});
    // With a single member the node itself survives, unlike above, so a token taken earlier still
    // stands at position 1.
    tevWord t = List_seqTokenAt(one, 1);
    Sequence_seqReverse(one);
    EXPECT_EQ(List_seqTokenAt(one, 1), t);
    tevWord empty = newList();
    Sequence_seqReverse(empty);
    EXPECT_EQ(kupContainer_isEmpty(empty), 1);
}

TEST_F(ListBulk, PourAddsAtTheEndAndLeavesTheOther) {
    tevWord l = listOf({1, 2});
    tevWord other = listOf({7, 8});
    // The answer is 1, also for the empty source further down, so it does not tell how many
    // members were added.
    EXPECT_EQ(Sequence_seqPour(l, other), 1);
    EXPECT_EQ(numbers(l), (Nums{1, 2, 7, 8}));
    EXPECT_EQ(numbers(other), (Nums{7, 8}));

    // The source need not be a List: a box holding 9 is poured the same way and adds one member at
    // the end.
    tevWord box = own(makeBox(false));
    boxAdd(box, num(9));
    EXPECT_EQ(Sequence_seqPour(l, box), 1);
    EXPECT_EQ(Sequence_seqPour(l, newList()), 1);
    EXPECT_EQ(numbers(l), (Nums{1, 2, 7, 8, 9}));

    tevWord self = listOf({1, 2});
    // Receiver and source are the same list here. The members added at the end must not be visited
    // in turn, or the pouring would go on feeding itself.
    EXPECT_EQ(Sequence_seqPour(self, self), 1);  // one copy of each member it held
    EXPECT_EQ(numbers(self), (Nums{1, 2, 1, 2}));
}

// Shared by the three select functions. A test that checks it sets it to 0 right before the call
// it measures.
long testCalls;
// A nonzero answer selects the member. Selecting 2 and 3 out of {1, 2, 3, 4} makes two
// neighbouring nodes go, so the walk has to carry on correctly after a removal.
int32_t selectTwoAndThree(tevWord m) {
    ++testCalls;
    return numValue(m) == 2 || numValue(m) == 3;
}
int32_t selectAll(tevWord) {
    ++testCalls;
    return 1;
}
int32_t selectEven(tevWord m) {
    ++testCalls;
    return numValue(m) % 2 == 0;
}
// The applied function receives a member and nothing else, so its results are gathered at file
// level and have to be cleared before each use.
Nums applied;
void record(tevWord m) { applied.push_back(numValue(m)); }

TEST_F(ListBulk, PurgeTestsEachMemberOnceAndReleasesTheSelected) {
    struct Case {
        kaldoTestFn test;
        Nums before, after;
    };
    const Case cases[] = {
        {selectTwoAndThree, {1, 2, 3, 4}, {1, 4}},
        {selectTwoAndThree, {2, 3}, {}},
        {selectAll, {1, 2, 3}, {}},
        {selectEven, {2, 1, 4}, {1}},
        {selectAll, {}, {}},
        {nullptr, {1, 2}, {1, 2}},  // no function: nothing is tested or removed
    };
    // SortedList inherits the procedure; seqAddLast keeps the given order.
    for (bool sorted : {false, true}) {
        for (const Case &c : cases) {
            tevWord l = listOf(c.before, sorted ? newSorted() : newList());
            std::vector<tevWord> m = objects(l);
            testCalls = 0;
            Sequence_seqPurge(l, c.test);
            EXPECT_EQ(testCalls, c.test ? static_cast<long>(c.before.size()) : 0);
            EXPECT_EQ(numbers(l), c.after);
            for (tevWord x : m) {
                bool stays = false;
                for (int32_t n : c.after) stays |= numValue(x) == n;
                EXPECT_EQ(releases(x), stays ? 0 : 1);
            }
        }
    }
}

// One object at several places. Place i (from 1) of a layout holds the
// member named by its letter, 0 for '0'. The test selects the letters of
// `select`; with '+' it first files each member it selects again, at the
// head and at the end; with '*' it files a new member n at the end when it
// tests y, and the allocator hands out the block freed last first. With
// '^' (or '&'), when it tests y, it first files the member it selected
// first again at the end of the list (in a new Set) and purges it from
// there with an inner purge, which releases it.
std::string purgeSelect;
std::string tested;
tevWord purged, filedDuring, refiled;
long releasedByInner;  // releases of refiled, counted after the inner purge
bool selects(char c) { return purgeSelect.find(c) != std::string::npos; }
int32_t selectRefiled(tevWord m) { return m == refiled; }
int32_t selectByLetter(tevWord m) {
    char letter = static_cast<char>(numValue(m));  // reads the member
    tested += letter;
    if (selects(letter) && selects('+')) {
        List_seqAddFirst(purged, m);
        List_seqAddLast(purged, m);
    }
    if (letter == 'y' && refiled && selects('^')) {
        List_seqAddLast(purged, refiled);
        Sequence_seqPurge(purged, selectRefiled);
        releasedByInner = releases(refiled);
    }
    if (letter == 'y' && refiled && selects('&')) {
        tevWord set = TEVClass_tevNew(SetClassData[0]);
        Set_setAdd(set, refiled);
        Set_setPurge(set, selectRefiled);
        TEVObject_tevFree(set);
    }
    if (letter == 'y' && selects('*')) List_seqAddLast(purged, filedDuring = makeNum('n'));
    if (selects(letter) && !refiled) refiled = m;
    return selects(letter);
}

TEST_F(ListBulk, PurgeTestsAndReleasesAnObjectOnceAndTakesOutEachOfItsPlaces) {
    struct Case {
        const char *layout, *select, *left, *tested;
    };
    const Case cases[] = {
        {"xyxzyy", "xy", "z", "xyz"}, {"xyxzyy", "", "xyxzyy", "xyz"}, {"yxxyzy", "x", "yyzy", "yxz"},
        {"xx", "x", "", "x"},         {"xyx", "x+", "y", "xy"},    // its places filed by the test go too
        {"xy", "x+", "y", "xy"},      {"xxy", "x*", "yn", "xyn"},  // n may take x's block once x is released
        {"x0x", "x", "0", "x"},                                    // past the member 0 that ends the walk
        {"0x", "x", "0x", ""},        {"xy", "x^", "y", "xy"},     // x released once, by the inner purge
        {"xxzy", "x^", "zy", "xzy"},  {"xyx", "x&", "y", "xy"},    // and by an inner purge of a Set
        {"xy", "x^*", "yn", "xyn"},                                // n, in x's block, is a new object
    };
    for (bool sorted : {false, true}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(sorted ? "SortedList " : "List ") + c.layout + " select " + c.select);
            purged = sorted ? newSorted() : newList();
            Letters member = fileLayout(c.layout, [](int, tevWord m) { List_seqAddLast(purged, m); });
            purgeSelect = c.select;
            tested.clear();
            filedDuring = refiled = 0;
            if (selects('*')) reuseFreedBlocks();
            Sequence_seqPurge(purged, selectByLetter);
            EXPECT_EQ(tested, c.tested);
            EXPECT_EQ(lettersOf(purged), c.left);
            if (selects('^') && selects('*')) {  // n has x's block now: x was counted before
                EXPECT_EQ(releasedByInner, 1);
                member.erase('x');
            }
            expectReleasedUnlessLeft(member, c.left);
            drop(purged);
            if (filedDuring) TEVObject_tevFree(filedDuring);
        }
    }
}

// A long list, where many members share the purge's filter bits by chance,
// with a few objects standing twice: still each object is tested once.
TEST_F(ListBulk, PurgeOfALongListWithAFewRepeats) {
    tevWord l = newList();
    std::vector<tevWord> m;
    for (int32_t i = 0; i < 3000; ++i) m.push_back(num(i));
    for (tevWord x : m) List_seqAddLast(l, x);
    for (int32_t i : {0, 1500, 2999, 7}) List_seqAddAt(l, m[i], 2 * i + 1);
    Nums odd;
    for (int32_t n : numbers(l))
        if (n % 2) odd.push_back(n);
    testCalls = 0;
    Sequence_seqPurge(l, selectEven);
    EXPECT_EQ(testCalls, 3000);
    EXPECT_EQ(numbers(l), odd);
    for (int32_t i = 0; i < 3000; ++i) EXPECT_EQ(releases(m[i]), i % 2 ? 0 : 1) << i;
}

TEST_F(ListBulk, CollectAndApply) {
    tevWord l = listOf({1, 2, 3, 4});
    // The 9 already in the target shows that collecting appends and does not replace what was
    // there.
    tevWord target = listOf({9});
    testCalls = 0;
    Sequence_seqCollect(l, selectAll, target);
    EXPECT_EQ(testCalls, 4);
    EXPECT_EQ(numbers(target), (Nums{9, 1, 2, 3, 4}));
    EXPECT_EQ(numbers(l), (Nums{1, 2, 3, 4}));
    // Index 1 is the first collected member because 9 stands at index 0. The target receives the
    // same object as the source holds.
    EXPECT_EQ(objects(target)[1], objects(l)[0]);

    tevWord evens = newList();
    Sequence_seqCollect(l, selectEven, evens);
    EXPECT_EQ(numbers(evens), (Nums{2, 4}));

    // Into itself: each member it held, once. Into no List: nothing at all.
    Sequence_seqCollect(l, selectEven, l);
    // The appended 2 and 4 are even as well, so a walk that reached them would collect them again.
    EXPECT_EQ(numbers(l), (Nums{1, 2, 3, 4, 2, 4}));
    // An instance of the Sequence class itself is not accepted as a target. The count of 0 shows
    // that the target is judged before the function is called for any member.
    tevWord notAList = own(TEVClass_tevNew(SequenceClassData[0]));
    testCalls = 0;
    Sequence_seqCollect(l, selectAll, notAList);
    Sequence_seqCollect(l, selectAll, 0);
    EXPECT_EQ(testCalls, 0);

    applied.clear();
    Sequence_seqApply(l, record);
    // The order of calls is the order in the list, and a member held twice is passed twice.
    EXPECT_EQ(applied, (Nums{1, 2, 3, 4, 2, 4}));
    applied.clear();
    Sequence_seqApply(newList(), record);
    EXPECT_TRUE(applied.empty());

    // A null function: nothing is called or added, on a List and a SortedList.
    for (tevWord list : {l, listOf({5, 6}, newSorted())}) {
        // Both lists are recorded anew in each round, since l and target already carry members
        // from the steps above.
        Nums before = numbers(list), targetBefore = numbers(target);
        Sequence_seqApply(list, nullptr);
        Sequence_seqCollect(list, nullptr, target);
        EXPECT_EQ(numbers(list), before);
        EXPECT_EQ(numbers(target), targetBefore);
    }
}

TEST_F(ListBulk, ClearKeepsTheSequenceDefault) {
    tevWord l = listOf({1, 2});
    // Callers cannot use seqClear to empty a List: both members still stand afterwards.
    Sequence_seqClear(l);
    EXPECT_EQ(numbers(l), (Nums{1, 2}));
}

}  // namespace
