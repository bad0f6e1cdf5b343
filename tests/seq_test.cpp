// Sequence: a plain instance is an always-empty sequence, and its container
// overrides hand each call to kupContainer's implementation.
#include <climits>

#include <kaldo/array.h>
#include <kaldo/iterator.h>

#include "harness.h"

namespace {

using kaldo::test::Fixture;
using kaldo::test::makeNum;
using kaldo::test::releases;

// Both functions below add to this counter; the first test sets it to 0 after its setup and
// expects 0 at the end.
long functionCalls;
void countApply(tevWord) { ++functionCalls; }
// Returns the new count, which is nonzero on a first call, so an operation that consulted it would
// see the member as selected.
int32_t countTest(tevWord) { return static_cast<int32_t>(++functionCalls); }

using SequenceTest = Fixture;

TEST_F(SequenceTest, AnInstanceAnswersEveryDefaultAndCallsNoFunction) {
    tevWord seq = TEVClass_tevNew(SequenceClassData[0]);
    tevWord box = kaldo::test::makeBox();
    tevWord x = makeNum(1);
    // With x in the box, seqPour has a member it could read and seqCollect a target that is not
    // empty.
    kaldo::test::boxAdd(box, x);
    // The baselines are taken after the setup, so that creating the objects and filling the box
    // does not count against the sequence.
    functionCalls = 0;
    kaldo::test::resetCallCounts();
    long allocations = kaldo::test::allocStats().allocations;

    // The calls run in order while this table is being initialised; the loop after it only
    // compares. A true answer is -1 here, not 1, and numberOf gives -1 although count gives 0.
    struct {
        const char *what;
        tevWord got, want;
    } cases[] = {
        {"seqCopy", Sequence_seqCopy(seq), 0},
        {"seqCopyFirstN(1)", Sequence_seqCopyFirstN(seq, 1), 0},
        {"seqCopyLastN(1)", Sequence_seqCopyLastN(seq, 1), 0},
        {"seqCopyNAt(2, 0)", Sequence_seqCopyNAt(seq, 2, 0), 0},
        {"seqFirst", Sequence_seqFirst(seq), 0},
        {"seqLast", Sequence_seqLast(seq), 0},
        {"seqBefore(x)", Sequence_seqBefore(seq, x), 0},
        {"seqAfter(0)", Sequence_seqAfter(seq, 0), 0},
        {"seqAt(0)", Sequence_seqAt(seq, 0), 0},
        {"seqAt(-1)", Sequence_seqAt(seq, -1), 0},
        {"seqAt(INT32_MAX)", Sequence_seqAt(seq, INT32_MAX), 0},
        {"seqAt(1)", Sequence_seqAt(seq, 1), 0},
        {"seqAt(5)", Sequence_seqAt(seq, 5), 0},
        {"seqPour(box)", TEV_ARG(Sequence_seqPour(seq, box)), 0},
        {"size", TEV_ARG(kupContainer_size(seq)), 0},
        {"isEmpty", TEV_ARG(kupContainer_isEmpty(seq)), TEV_ARG(-1)},
        {"isMember(x)", TEV_ARG(kupContainer_isMember(seq, x)), TEV_ARG(-1)},
        {"isMember(0)", TEV_ARG(kupContainer_isMember(seq, 0)), TEV_ARG(-1)},
        {"count", TEV_ARG(kupContainer_count(seq)), 0},
        {"numberOf(x)", TEV_ARG(kupContainer_numberOf(seq, x)), TEV_ARG(-1)},
        {"doNext(0)", kupContainer_doNext(seq, 0), 0},
        {"doNext(x)", kupContainer_doNext(seq, x), 0},
        {"doPrevious(x)", kupContainer_doPrevious(seq, x), 0},
        {"deleteAndNext(x)", kupContainer_deleteAndNext(seq, x), 0},
        {"deleteAndPrev(x)", kupContainer_deleteAndPrev(seq, x), 0},
        {"doPrevious(0)", kupContainer_doPrevious(seq, 0), 0},
        {"tokenValue(x)", kupContainer_tokenValue(seq, x), 0},
        {"deleteAndNext(0)", kupContainer_deleteAndNext(seq, 0), 0},
        {"frAndNext(x)", kupContainer_frAndNext(seq, x), 0},
        {"deleteAndPrev(0)", kupContainer_deleteAndPrev(seq, 0), 0},
        {"frAndPrev(x)", kupContainer_frAndPrev(seq, x), 0},
    };
    for (auto &c : cases) EXPECT_EQ(c.got, c.want) << c.what;
    // No result of these five calls is looked at, so the counters and the allocation total below
    // are what show that they did nothing.
    Sequence_seqClear(seq);
    Sequence_seqReverse(seq);
    Sequence_seqApply(seq, countApply);
    Sequence_seqPurge(seq, countTest);
    Sequence_seqCollect(seq, countTest, box);
    EXPECT_EQ(functionCalls, 0);
    EXPECT_EQ(kaldo::test::boxTokenValueCalls(), 0);                // seqPour read nothing
    EXPECT_EQ(kaldo::test::allocStats().allocations, allocations);  // no copy, no Iterator
    EXPECT_EQ(releases(x), 0);

    // Created after the allocation check, because an Iterator would change the total.
    tevWord it = TEVClass_tevNew(IteratorClassData[0]);
    Iterator_associate(it, seq);
    EXPECT_EQ(Iterator_next(it), 0u);
    EXPECT_EQ(Iterator_previous(it), 0u);
    EXPECT_EQ(Iterator_getState(it), 0u);
    for (tevWord o : {it, seq, box, x}) TEVObject_tevFree(o);
}

// Sequence's twelve container procedures, reached as Array's parent
// implementations and run on an Array that holds members: they give
// kupContainer's answers, not Array's, and touch nothing.
TEST_F(SequenceTest, ContainerOverridesGiveKupContainersAnswersNotTheReceivers) {
    // Three slots with the middle one empty make Array's own answers differ from the wanted ones:
    // size 3 and count 2, against 0 for both.
    tevWord array = TEVClass_tevNew(ArrayClassData[0]);
    tevWord p = makeNum(1), q = makeNum(2);
    ASSERT_EQ(Array_seqAlloc(array, 3), 0);
    Array_seqPut(array, p, 0);
    Array_seqPut(array, q, 2);
    // A real token for slot 0, taken from Array's own doNext. Array's versions of procedures 9 to
    // 12 would take p out at this token, and the two frAnd ones would release it.
    tevWord first = kupContainer_doNext(array, 0);
    struct {
        int slot;
        tevWord arg;
        tevWord want;
    } cases[] = {
        {1, 0, 0},            // size
        {2, 0, TEV_ARG(-1)},  // isEmpty
        {3, p, TEV_ARG(-1)},  // isMember
        {4, 0, 0},            // count
        {5, p, TEV_ARG(-1)},  // numberOf
        {6, 0, 0},            // doNext
        {7, 0, 0},            // doPrevious
        {8, first, 0},        // tokenValue
        {9, first, 0},        // deleteAndNext
        {10, first, 0},       // frAndNext
        {11, first, 0},       // deleteAndPrev
        {12, first, 0},       // frAndPrev
    };
    for (auto &c : cases) {
        tevProc sequences = tevResolveParent(ArrayCClassData[0], 1, kupContainerClassData[c.slot]);
        ASSERT_NE(sequences, nullptr) << c.slot;
        EXPECT_EQ(sequences(array, c.arg, 0, 0), c.want) << c.slot;
    }
    // Array's own count and seqAt still find the members, so none of the removals above reached
    // the slots.
    EXPECT_EQ(kupContainer_count(array), 2);
    EXPECT_EQ(Sequence_seqAt(array, 0), p);
    EXPECT_EQ(releases(p), 0);
    // Freeing the Array releases what its slots hold, so p and q get no free of their own.
    TEVObject_tevFree(array);
    EXPECT_EQ(releases(p), 1);
    EXPECT_EQ(releases(q), 1);
}

}  // namespace
