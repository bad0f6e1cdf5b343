// Array: slots, growth, queries over empty slots, token walks and removals,
// copies, and which operations release members.
#include <climits>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <kaldo/array.h>
#include <kaldo/iterator.h>

#include "harness.h"

namespace {

using kaldo::test::alive;
using kaldo::test::answersMisuse;
using kaldo::test::Fixture;
using kaldo::test::makeNum;
using kaldo::test::releases;

// A token's step from one slot to the next: the walks below expect slot i's token at the first
// token plus i * word.
constexpr tevWord word = sizeof(tevWord);
// The out-of-range answer of seqAt and seqPut, all bits set, so it stays distinct from 0, which
// stands for an empty slot.
constexpr tevWord minusOne = static_cast<tevWord>(-1);

tevWord newArray() { return TEVClass_tevNew(ArrayClassData[0]); }
// Turns an int32_t answer into a word so that one table can hold numbers and objects alike; a -1
// has to come out as minusOne, with every bit set.
tevWord w(int32_t v) { return TEV_ARG(v); }

// Empties every slot without releasing, then frees the Array: for copies,
// whose members belong to the source.
void discard(tevWord array) {
    // Putting 0 over a member releases nothing, so the free that follows finds no member left to
    // release.
    for (int32_t i = 0; i < kupContainer_size(array); ++i) Array_seqPut(array, 0, i);
    TEVObject_tevFree(array);
}

// An Array laid out by letters: each distinct letter is one member (a Num),
// '0' an empty slot; "" is an Array without slots. On destruction the slots
// are emptied, the Array freed and the members still alive released, so
// duplicate letters and copies are safe.
class Slots {
public:
    // A repeated letter puts the same Num in several slots: "pqp" makes two members, with p in
    // slots 0 and 2.
    explicit Slots(const std::string &layout) : array_(newArray()) {
        // seqAlloc refuses a count of 0, so the empty layout leaves the Array without a vector
        // instead of asking for one.
        if (!layout.empty()) Array_seqAlloc(array_, static_cast<int32_t>(layout.size()));
        for (size_t i = 0; i < layout.size(); ++i)
            Array_seqPut(array_, layout[i] == '0' ? 0 : (*this)[layout[i]], static_cast<int32_t>(i));
    }
    // The order matters: freeing an Array releases what its slots hold, so they are emptied first.
    // Then the map frees each distinct member once, and the alive check skips those that the test
    // itself has had released.
    ~Slots() {
        discard(array_);
        for (auto &[c, m] : members_)
            if (alive(m)) TEVObject_tevFree(m);
    }
    // A copy would hold the same Array and the same members, and both destructors would free them.
    Slots(const Slots &) = delete;
    Slots &operator=(const Slots &) = delete;

    tevWord array() const { return array_; }
    // Lets a Slots stand directly as the receiver in the calls below; array() serves where the
    // plain word is needed, as in a comparison.
    operator tevWord() const { return array_; }
    // The member for a letter, made on first use ('0' is no member).
    tevWord operator[](char c) {
        // '0' must not reach the map, or an empty slot would be given a Num of its own.
        if (c == '0') return 0;
        auto it = members_.find(c);
        // A letter that is not in the layout gets a member too, one that stands in no slot. The
        // tests use s['x'] this way as an object to look for in vain or to put in later; the
        // destructor frees it with the rest.
        if (it == members_.end()) it = members_.emplace(c, makeNum(c)).first;
        return it->second;
    }
    // The letters of any Array's slots: '0' empty, '?' an unknown object.
    std::string render(tevWord array) const {
        // Takes any Array because a copy holds the source's members: the letters come from this
        // object's map, so a copy is rendered through the Slots it was made from.
        std::string s;
        for (int32_t i = 0; i < kupContainer_size(array); ++i) s += letterOf(Sequence_seqAt(array, i));
        return s;
    }
    std::string render() const { return render(array_); }
    // Compares words and doesn't touch the object, so it is usable for a member already released.
    // An answer of minusOne matches no member and gives '?'.
    char letterOf(tevWord obj) const {
        if (!obj) return '0';
        for (auto &[c, m] : members_)
            if (m == obj) return c;
        return '?';
    }
    // Token of slot i, as the walk hands it out.
    tevWord token(int i) const {
        // Starting from 0 gives the first slot, and i further steps give slot i. An Array without
        // slots answers 0, and a step past the last slot gives 0 too, from which one more step
        // would start over at slot 0.
        tevWord t = kupContainer_doNext(array_, 0);
        while (i-- > 0) t = kupContainer_doNext(array_, t);
        return t;
    }

private:
    // Owned: freed by the destructor, once its slots are empty.
    tevWord array_;
    // One entry for each letter used, whether or not it stands in a slot; these entries, not the
    // slots, decide what the destructor frees.
    std::map<char, tevWord> members_;
};

using ArrayTest = Fixture;

// ---- A new Array, making and growing the vector ---------------------------

TEST_F(ArrayTest, NewArrayHasNoSlotsAndRefusesSlotAccess) {
    Slots s("");
    tevWord x = s['x'];
    const auto *fields = static_cast<const tevWord *>(tevData(ArrayCClassData, s));
    // The OR is 0 just when both words of the instance data are 0, so one check covers the two of
    // them.
    EXPECT_EQ(fields[0] | fields[1], 0u);
    // Index 0 is already out of range here, so seqAt, seqPut and seqFindIndex answer -1, while
    // seqFirst, seqLast and the token calls answer 0 for "nothing there".
    struct {
        const char *what;
        tevWord got, want;
    } cases[] = {
        {"size", w(kupContainer_size(s)), 0},
        {"count", w(kupContainer_count(s)), 0},
        {"isEmpty", w(kupContainer_isEmpty(s)), 1},
        {"isMember(0)", w(kupContainer_isMember(s, 0)), 0},
        {"numberOf(0)", w(kupContainer_numberOf(s, 0)), 0},
        {"seqFirst", Sequence_seqFirst(s), 0},
        {"seqLast", Sequence_seqLast(s), 0},
        {"seqAt(0)", Sequence_seqAt(s, 0), minusOne},
        {"seqPut(x, 0)", w(Array_seqPut(s, x, 0)), minusOne},
        {"seqFindIndex(0)", w(Array_seqFindIndex(s, 0)), minusOne},
        {"doNext(0)", kupContainer_doNext(s, 0), 0},
        {"doPrevious(0)", kupContainer_doPrevious(s, 0), 0},
        {"deleteAndNext(0)", kupContainer_deleteAndNext(s, 0), 0},
        {"frAndPrev(0)", kupContainer_frAndPrev(s, 0), 0},
        {"tokenValue(0)", kupContainer_tokenValue(s, 0), 0},
        {"seqInsert", w(Array_seqInsert(s)), 0},
    };
    for (auto &c : cases) EXPECT_EQ(c.got, c.want) << c.what;

    tevWord copy = Sequence_seqCopy(s);
    EXPECT_EQ(tevClassOf(copy), ArrayClassData[0]);
    EXPECT_EQ(kupContainer_size(copy), 0);
    EXPECT_EQ(Sequence_seqAt(copy, 0), minusOne);
    // A plain free is enough, as this copy has no slots and so no members borrowed from the
    // source.
    TEVObject_tevFree(copy);
}

TEST_F(ArrayTest, SeqAllocRefusesBadCountsAndASecondVector) {
    Slots s("");
    // Taken before the refused calls, so that a block kept by one of them would show as a
    // difference below.
    long live = kaldo::test::allocStats().live;
    for (int32_t n : {0, -3, INT32_MIN}) EXPECT_EQ(Array_seqAlloc(s, n), -1) << n;
    // With 4-byte words, 1 << 30 slots need 2^32 bytes, which wraps to 0 in 32 bits; an unchecked
    // product would ask for a tiny block and answer success. With wider words the sizes are
    // representable, so the refusal is not expected there.
    if (sizeof(tevWord) == 4) {
        // The byte size of such a vector does not fit a 32-bit address space.
        for (int32_t n : {1 << 29, 1 << 30, INT32_MAX}) EXPECT_EQ(Array_seqAlloc(s, n), -1) << n;
    }
    EXPECT_EQ(kaldo::test::allocStats().live, live);
    EXPECT_EQ(kupContainer_size(s), 0);

    ASSERT_EQ(Array_seqAlloc(s, 3), 0);
    EXPECT_EQ(s.render(), "000");
    ASSERT_EQ(Array_seqPut(s, s['p'], 1), 0);
    // Once a vector exists, a smaller, an equal and a larger count are all refused, and p stays in
    // slot 1; growing is left to seqRealloc.
    for (int32_t n : {1, 3, 5}) EXPECT_EQ(Array_seqAlloc(s, n), -1) << n;
    EXPECT_EQ(s.render(), "0p0");
}

TEST_F(ArrayTest, SeqReallocGrowsKeepingMembersAndRefusesToShrink) {
    Slots none("");
    // seqRealloc only resizes: without a vector from seqAlloc it answers -1 and makes none.
    EXPECT_EQ(Array_seqRealloc(none, 4), -1);
    EXPECT_EQ(kupContainer_size(none), 0);

    Slots s("p0q");
    // The rows run in order on one Array, so each starts from the size the row before left. 5 is
    // refused because the Array has 6 slots by then, though it would have been growth at the
    // start. A refused row must leave the layout as it was.
    struct {
        int32_t n;
        int32_t answer;
        const char *after;
    } cases[] = {
        {2, -1, "p0q"},   {0, -1, "p0q"},   {-1, -1, "p0q"},   {3, 0, "p0q"},
        {6, 0, "p0q000"}, {6, 0, "p0q000"}, {5, -1, "p0q000"}, {7, 0, "p0q0000"},
    };
    for (auto &c : cases) {
        EXPECT_EQ(Array_seqRealloc(s, c.n), c.answer) << c.n;
        EXPECT_EQ(s.render(), c.after) << c.n;
    }
    if (sizeof(tevWord) == 4) { EXPECT_EQ(Array_seqRealloc(s, 1 << 29), -1); }
    EXPECT_EQ(kupContainer_count(s), 2);
    // Index 6 is the last of the seven slots, which shows that the added slots are usable; seqLast
    // then answers r, no longer q.
    EXPECT_EQ(Array_seqPut(s, s['r'], 6), 0);
    EXPECT_EQ(Sequence_seqLast(s), s['r']);
}

TEST_F(ArrayTest, TokensFollowTheVectorWhenItMoves) {
    Slots s("pq");
    // Kept across the resize as a stale token: it is derived from the old vector's place, not from
    // the slot's index.
    tevWord old = s.token(0);
    ASSERT_EQ(Array_seqRealloc(s, 3), 0);  // the harness's reallocate always moves the block
    tevWord fresh = s.token(0);
    ASSERT_NE(fresh, old);
    EXPECT_EQ(kupContainer_tokenValue(s, fresh), s['p']);
    EXPECT_EQ(kupContainer_tokenValue(s, fresh + word), s['q']);
    // Going back from 0 starts at the new last slot, index 2, although it is empty.
    EXPECT_EQ(kupContainer_doPrevious(s, 0), fresh + 2 * word);
    // A stale token names no slot: it reads nothing and removes nothing.
    if (answersMisuse) {
        // Such calls are made only when the harness's answersMisuse is set; the rest of the test
        // holds either way.
        EXPECT_EQ(kupContainer_tokenValue(s, old), 0u);
        EXPECT_EQ(kupContainer_frAndNext(s, old), 0u);
        EXPECT_EQ(kupContainer_doNext(s, old), 0u);
    }
    EXPECT_EQ(s.render(), "pq0");
    EXPECT_EQ(releases(s['p']), 0);
}

// ---- Slot access --------------------------------------------------------------

TEST_F(ArrayTest, SeqPutAndSeqAtOutsideTheSlotsAnswerMinusOne) {
    Slots s("pqr");
    tevWord x = s['x'];
    // put is what seqPut answers, and it also decides the read: after -1, seqAt must answer
    // minusOne for the same index, and after 0 it must give x back.
    struct {
        int32_t index;
        int32_t put;
    } cases[] = {
        {-1, -1}, {3, -1}, {INT32_MIN, -1}, {INT32_MAX, -1}, {0, 0}, {2, 0},
    };
    for (auto &c : cases) {
        EXPECT_EQ(Array_seqPut(s, x, c.index), c.put) << c.index;
        EXPECT_EQ(Sequence_seqAt(s, c.index), c.put ? minusOne : x) << c.index;
    }
    // Only the two valid rows wrote: x stands in slots 0 and 2, and q is untouched by the four
    // refused puts.
    EXPECT_EQ(s.render(), "xqx");
    // -1 out of range is the whole word, through the raw entry as well.
    EXPECT_EQ(tevCall(SequenceClassData[10], s, w(3), 0, 0), minusOne);
}

// The layout goes from "p0" to "q0", "00" and "0p", and the last put lays p over itself. A put
// that released the old member would break callers that move members between slots, and here p
// would be dead before it is put back.
TEST_F(ArrayTest, SeqPutOverAnOccupiedSlotReleasesNothing) {
    Slots s("p0");
    tevWord p = s['p'], q = s['q'];
    EXPECT_EQ(Array_seqPut(s, q, 0), 0);
    EXPECT_EQ(Array_seqPut(s, 0, 0), 0);
    EXPECT_EQ(Array_seqPut(s, p, 1), 0);
    EXPECT_EQ(Array_seqPut(s, p, 1), 0);
    EXPECT_EQ(releases(p), 0);
    EXPECT_EQ(releases(q), 0);
    EXPECT_EQ(s.render(), "0p");
}

// ---- Queries over layouts with empty slots ----------------------------------

TEST_F(ArrayTest, QueriesCountEmptySlotsAsPositionsAndMatchZero) {
    // A position query works from the first match. In "pqp", seqAfter(p) is q and seqBefore(p) is
    // 0, because p is found in slot 0. 0 is matched like a member: in "p0q", seqAfter(0) finds
    // slot 1 and answers q.
    struct Row {
        const char *layout, *what;
        // A plain function pointer is enough since the lambdas capture nothing; the Slots is
        // passed in, which lets a query name a member by its letter.
        tevWord (*query)(Slots &);
        const char *want;
    };
    // want: a letter for a member, "0" for 0, or a number.
    const Row rows[] = {
        {"p0q", "count", [](Slots &s) { return w(kupContainer_count(s)); }, "2"},
        {"p0q", "size", [](Slots &s) { return w(kupContainer_size(s)); }, "3"},
        {"p0q", "isEmpty", [](Slots &s) { return w(kupContainer_isEmpty(s)); }, "0"},
        {"p0q", "seqFirst", [](Slots &s) { return Sequence_seqFirst(s); }, "p"},
        {"p0q", "seqLast", [](Slots &s) { return Sequence_seqLast(s); }, "q"},
        {"p0q", "seqAfter(p)", [](Slots &s) { return Sequence_seqAfter(s, s['p']); }, "0"},
        {"p0q", "seqBefore(q)", [](Slots &s) { return Sequence_seqBefore(s, s['q']); }, "0"},
        {"p0q", "seqBefore(p)", [](Slots &s) { return Sequence_seqBefore(s, s['p']); }, "0"},
        {"p0q", "seqAfter(q)", [](Slots &s) { return Sequence_seqAfter(s, s['q']); }, "0"},
        {"p0q", "seqAfter(0)", [](Slots &s) { return Sequence_seqAfter(s, 0); }, "q"},
        {"p0q", "seqBefore(0)", [](Slots &s) { return Sequence_seqBefore(s, 0); }, "p"},
        {"p0q", "seqFindIndex(0)", [](Slots &s) { return w(Array_seqFindIndex(s, 0)); }, "1"},
        {"p0q", "seqFindIndex(q)", [](Slots &s) { return w(Array_seqFindIndex(s, s['q'])); }, "2"},
        {"p0q", "seqFindIndex(x)", [](Slots &s) { return w(Array_seqFindIndex(s, s['x'])); }, "-1"},
        {"p0q", "numberOf(0)", [](Slots &s) { return w(kupContainer_numberOf(s, 0)); }, "1"},
        {"p0q", "isMember(0)", [](Slots &s) { return w(kupContainer_isMember(s, 0)); }, "1"},
        {"p0q", "isMember(q)", [](Slots &s) { return w(kupContainer_isMember(s, s['q'])); }, "1"},
        {"p0q", "isMember(x)", [](Slots &s) { return w(kupContainer_isMember(s, s['x'])); }, "0"},
        {"p0q", "seqAt(1)", [](Slots &s) { return Sequence_seqAt(s, 1); }, "0"},
        {"pqp", "numberOf(p)", [](Slots &s) { return w(kupContainer_numberOf(s, s['p'])); }, "2"},
        {"pqp", "seqFindIndex(p)", [](Slots &s) { return w(Array_seqFindIndex(s, s['p'])); }, "0"},
        {"pqp", "seqAfter(p)", [](Slots &s) { return Sequence_seqAfter(s, s['p']); }, "q"},
        {"pqp", "seqBefore(p)", [](Slots &s) { return Sequence_seqBefore(s, s['p']); }, "0"},
        {"pqp", "isMember(0)", [](Slots &s) { return w(kupContainer_isMember(s, 0)); }, "0"},
        {"qpq", "seqBefore(p)", [](Slots &s) { return Sequence_seqBefore(s, s['p']); }, "q"},
        {"0p0", "seqFirst", [](Slots &s) { return Sequence_seqFirst(s); }, "p"},
        {"0p0", "seqLast", [](Slots &s) { return Sequence_seqLast(s); }, "p"},
        {"0p0", "seqBefore(p)", [](Slots &s) { return Sequence_seqBefore(s, s['p']); }, "0"},
        {"0p0", "seqAfter(p)", [](Slots &s) { return Sequence_seqAfter(s, s['p']); }, "0"},
        {"0p0", "count", [](Slots &s) { return w(kupContainer_count(s)); }, "1"},
        {"000", "isEmpty", [](Slots &s) { return w(kupContainer_isEmpty(s)); }, "1"},
        {"000", "count", [](Slots &s) { return w(kupContainer_count(s)); }, "0"},
        {"000", "seqFirst", [](Slots &s) { return Sequence_seqFirst(s); }, "0"},
        {"000", "seqLast", [](Slots &s) { return Sequence_seqLast(s); }, "0"},
        {"000", "numberOf(0)", [](Slots &s) { return w(kupContainer_numberOf(s, 0)); }, "3"},
    };
    for (const Row &r : rows) {
        // A new Array for every row, so that an 'x' made by one query can't affect another.
        Slots s(r.layout);
        tevWord got = r.query(s);
        std::string want = r.want;
        // Letters sort after digits and '-', so "p" is taken as a member, while "2" and "-1" fall
        // through to the number branch.
        if (want.size() == 1 && want[0] >= 'a') {
            EXPECT_EQ(s.letterOf(got), want[0]) << r.layout << " " << r.what;
        } else if (want == "0") {
            // The whole word is compared here, so a 0 with stray upper bits would fail; the number
            // branch below looks at the low 32 bits.
            EXPECT_EQ(got, 0u) << r.layout << " " << r.what;
        } else {
            EXPECT_EQ(static_cast<int32_t>(got), std::stoi(want)) << r.layout << " " << r.what;
        }
    }
}

// ---- Walks ---------------------------------------------------------------------

TEST_F(ArrayTest, DoNextVisitsEverySlotWhileAnIteratorStopsAtTheEmptyOne) {
    Slots s("p0q");
    tevWord t0 = kupContainer_doNext(s, 0);
    ASSERT_NE(t0, 0u);
    // The step goes to the next slot whatever it holds, so the empty slot 1 has a token like the
    // others, and the walk ends with 0 only after slot 2.
    EXPECT_EQ(kupContainer_doNext(s, t0), t0 + word);
    EXPECT_EQ(kupContainer_doNext(s, t0 + word), t0 + 2 * word);
    EXPECT_EQ(kupContainer_doNext(s, t0 + 2 * word), 0u);
    EXPECT_EQ(kupContainer_doPrevious(s, 0), t0 + 2 * word);
    EXPECT_EQ(kupContainer_doPrevious(s, t0 + 2 * word), t0 + word);
    EXPECT_EQ(kupContainer_doPrevious(s, t0), 0u);
    std::string values;
    for (int i = 0; i < 3; ++i) values += s.letterOf(kupContainer_tokenValue(s, t0 + i * word));
    EXPECT_EQ(values, "p0q");

    // Tokens that name no slot of this Array.
    Slots other("pq");
    // In order: inside slot 0 but not at its start, just past the last slot, one slot before the
    // first, a slot of another Array, and all bits set.
    for (tevWord bad : {t0 + 1, t0 + 3 * word, t0 - word, other.token(0), minusOne}) {
        if (!answersMisuse) break;
        // The message gives the distance from the first token, as the addresses themselves say
        // nothing about which case failed.
        EXPECT_EQ(kupContainer_tokenValue(s, bad), 0u) << bad - t0;
        EXPECT_EQ(kupContainer_doNext(s, bad), 0u) << bad - t0;
        EXPECT_EQ(kupContainer_doPrevious(s, bad), 0u) << bad - t0;
    }

    tevWord it = TEVClass_tevNew(IteratorClassData[0]);
    // The iterator hands out values, not tokens, so 0 can mean an empty slot or the end. Its state
    // tells them apart: the token of slot 1 at the empty slot, 0 at the end.
    Iterator_associate(it, s);
    EXPECT_EQ(Iterator_next(it), s['p']);
    EXPECT_EQ(Iterator_next(it), 0u);  // the empty slot: a walk ends here
    EXPECT_EQ(Iterator_getState(it), t0 + word);
    EXPECT_EQ(Iterator_next(it), s['q']);  // going on from the empty slot
    EXPECT_EQ(Iterator_next(it), 0u);
    EXPECT_EQ(Iterator_getState(it), 0u);
    EXPECT_EQ(Iterator_next(it), s['p']);  // the ring starts again
    Iterator_reset(it);
    // After the reset the state is 0, from which going back begins at the last slot; the same stop
    // at slot 1 follows in the other direction.
    EXPECT_EQ(Iterator_previous(it), s['q']);
    EXPECT_EQ(Iterator_previous(it), 0u);
    EXPECT_EQ(Iterator_getState(it), t0 + word);
    EXPECT_EQ(Iterator_getValue(it), 0u);
    EXPECT_EQ(Iterator_previous(it), s['p']);
    EXPECT_EQ(Iterator_previous(it), 0u);
    EXPECT_EQ(Iterator_getState(it), 0u);
    TEVObject_tevFree(it);
}

TEST_F(ArrayTest, OneSlotIsBothEndsOfTheWalk) {
    // The single slot is both first and last whether occupied or empty, and a step from it in
    // either direction answers 0.
    for (const char *layout : {"p", "0"}) {
        Slots s(layout);
        tevWord t = kupContainer_doNext(s, 0);
        EXPECT_NE(t, 0u) << layout;
        EXPECT_EQ(kupContainer_doPrevious(s, 0), t) << layout;
        EXPECT_EQ(kupContainer_doNext(s, t), 0u) << layout;
        EXPECT_EQ(kupContainer_doPrevious(s, t), 0u) << layout;
    }
}

// A global because seqApply takes a plain function, which has no other way to hand over what it
// saw; each case clears it first.
std::vector<tevWord> applied;
void record(tevWord obj) { applied.push_back(obj); }

TEST_F(ArrayTest, SeqApplyRunsUpToTheFirstEmptySlot) {
    // An empty slot ends the run even when members follow: "pq0r" records p and q but not r, and
    // "0p" records nothing.
    struct {
        const char *layout, *want;
    } cases[] = {
        {"p0q", "p"}, {"pq0r", "pq"}, {"0p", ""}, {"pqr", "pqr"}, {"", ""}, {"000", ""},
    };
    for (auto &c : cases) {
        Slots s(c.layout);
        applied.clear();
        Sequence_seqApply(s, record);
        std::string got;
        for (tevWord m : applied) got += s.letterOf(m);
        EXPECT_EQ(got, c.want) << c.layout;
        // A null function is accepted and changes nothing; the render after it covers both calls.
        Sequence_seqApply(s, nullptr);
        EXPECT_EQ(s.render(), c.layout);
    }
}

// ---- Order and copies -------------------------------------------------------------

TEST_F(ArrayTest, SeqReverseSwapsSlotContentsEmptyOnesIncluded) {
    // Slot i trades places with slot size - 1 - i: in "p0qr", p swaps with r and the empty slot
    // with q, giving "rq0p". With an odd size the middle slot stays.
    struct {
        const char *layout, *want;
    } cases[] = {
        {"p0qr", "rq0p"}, {"pqr", "rqp"}, {"pq", "qp"}, {"p", "p"}, {"0p0", "0p0"}, {"", ""}, {"p00", "00p"},
    };
    for (auto &c : cases) {
        Slots s(c.layout);
        Sequence_seqReverse(s);
        EXPECT_EQ(s.render(), c.want) << c.layout;
    }
}

TEST_F(ArrayTest, SeqCopyNAtTakesNSlotsFromTheIndexAndLeavesMissingOnesEmpty) {
    Slots s("pqr");
    // Slot i of the copy takes the source's slot index + i, or stays empty if there is none: 3
    // slots from -1 read -1, 0 and 1 and give "0pq". A count of 0 or less gives an Array without
    // slots. The last rows sit at the limits, where INT32_MAX + 1 or the negation of INT32_MIN no
    // longer fits an int32_t.
    struct {
        int32_t n, index;
        const char *want;
    } cases[] = {
        {2, 1, "qr"},
        {5, 1, "qr000"},
        {2, 3, "00"},
        {0, 0, ""},
        {-2, 0, ""},
        {3, 0, "pqr"},
        {1, 2, "r"},
        {3, -1, "0pq"},
        {2, -5, "00"},
        {5, -2, "00pqr"},
        {1, INT32_MAX, "0"},
        {4, INT32_MIN, "0000"},
        {2, INT32_MIN + 1, "00"},
    };
    for (auto &c : cases) {
        tevWord copy = Sequence_seqCopyNAt(s, c.n, c.index);
        EXPECT_EQ(tevClassOf(copy), ArrayClassData[0]);
        EXPECT_EQ(s.render(copy), c.want) << c.n << " at " << c.index;
        // The members in the copy belong to s; a plain free would release them and break the
        // counts checked at the end.
        discard(copy);
    }
    EXPECT_EQ(s.render(), "pqr");
    for (char m : {'p', 'q', 'r'}) EXPECT_EQ(releases(s[m]), 0);
}

TEST_F(ArrayTest, SeqCopyHoldsTheSameReferencesSlotForSlot) {
    for (const char *layout : {"p0q", "0", "pqp"}) {
        Slots s(layout);
        tevWord copy = Sequence_seqCopy(s);
        EXPECT_NE(copy, s.array());
        EXPECT_EQ(s.render(copy), layout);
        Array_seqPut(copy, 0, 0);  // the copy's slots are its own
        // The copy shares the members but not the vector, so emptying its slot 0 must leave the
        // source's slot 0 alone.
        EXPECT_EQ(s.render(), layout);
        discard(copy);
    }
}

// A client class derived from Array: copies of its instances are Arrays.
tevWord subClassData[1], subCClassData[2];
// clang-format off
const tevClassDescription subDescription = {
    4, "TestSubArray", "Array", 1, 0, 0, 0, 0, subClassData, subCClassData, 0, nullptr, 0, nullptr};
// clang-format on

TEST_F(ArrayTest, CopiesAreMadeAsArraysWhateverTheReceiversClass) {
    // Has to come before tevNew, which takes the class from subClassData[0], filled in by the
    // build.
    ASSERT_NE(tevBuildClass(1, &subDescription, 1, 0), 0u);
    kaldo::test::adoptPermanentBlocks();
    tevWord sub = TEVClass_tevNew(subClassData[0]);
    tevWord p = makeNum(1);
    ASSERT_EQ(Array_seqAlloc(sub, 2), 0);
    Array_seqPut(sub, p, 1);
    // Both copies are made before the loop body first runs, so discarding the first can't
    // influence how the second was made.
    for (tevWord copy : {Sequence_seqCopy(sub), Sequence_seqCopyNAt(sub, 2, 0)}) {
        EXPECT_EQ(tevClassOf(copy), ArrayClassData[0]);
        EXPECT_EQ(Sequence_seqAt(copy, 1), p);
        discard(copy);
    }
    TEVObject_tevFree(sub);
    // Exactly one release, from sub: the two copies held p as well, but were emptied before they
    // were freed.
    EXPECT_EQ(releases(p), 1);
}

// ---- Removal at tokens ---------------------------------------------------------------

TEST_F(ArrayTest, RemovalsEmptyTheSlotAndAnswerTheNeighbour) {
    // step is the direction in which the answered neighbour lies, and releases tells the two calls
    // that free the member from the two that merely take it out.
    struct Method {
        const char *name;
        tevWord (*call)(tevWord, tevWord);
        bool releases;
        int step;
    };
    const Method methods[] = {
        {"deleteAndNext", kupContainer_deleteAndNext, false, 1},
        {"frAndNext", kupContainer_frAndNext, true, 1},
        {"deleteAndPrev", kupContainer_deleteAndPrev, false, -1},
        {"frAndPrev", kupContainer_frAndPrev, true, -1},
    };
    for (const Method &m : methods) {
        for (int i = 0; i < 3; ++i) {
            Slots s("pqr");
            tevWord member = s["pqr"[i]];
            int neighbour = i + m.step;
            // Worked out before the removal. The range check is needed because token(-1) doesn't
            // step at all and would give slot 0's token, where the expected answer is 0: no
            // neighbour before the first slot.
            tevWord want = neighbour >= 0 && neighbour < 3 ? s.token(neighbour) : 0;
            EXPECT_EQ(m.call(s, s.token(i)), want) << m.name << " " << i;
            std::string after = "pqr";
            after[i] = '0';
            EXPECT_EQ(s.render(), after) << m.name << " " << i;
            EXPECT_EQ(kupContainer_size(s), 3);
            // A member taken out without release is still owned by s, whose destructor frees it;
            // one released here is skipped there as no longer alive.
            EXPECT_EQ(releases(member), m.releases ? 1 : 0) << m.name << " " << i;
            // The slot stays: its token still works, and removing again releases nothing more.
            EXPECT_EQ(m.call(s, s.token(i)), want) << m.name << " " << i;
            EXPECT_EQ(releases(member), m.releases ? 1 : 0) << m.name << " " << i;
        }
    }
}

TEST_F(ArrayTest, RemovalsAtTokenZeroOrAForeignTokenRemoveNothing) {
    Slots s("pqr");
    Slots other("pq");
    tevWord t0 = s.token(0);
    // The calls are held as functions, so that a misuse row is not run at all unless answersMisuse
    // is set. Token 0 is no misuse: it stands for the ends of the walk, so the Next calls answer
    // the first slot and the Prev calls the last, with nothing removed.
    struct Case {
        const char *what;
        std::function<tevWord()> got;
        tevWord want;
        bool misuse;
    };
    const Case cases[] = {
        {"deleteAndNext(0)", [&] { return kupContainer_deleteAndNext(s, 0); }, t0, false},
        {"frAndNext(0)", [&] { return kupContainer_frAndNext(s, 0); }, t0, false},
        {"deleteAndPrev(0)", [&] { return kupContainer_deleteAndPrev(s, 0); }, t0 + 2 * word, false},
        {"frAndPrev(0)", [&] { return kupContainer_frAndPrev(s, 0); }, t0 + 2 * word, false},
        {"frAndNext(misaligned)", [&] { return kupContainer_frAndNext(s, t0 + 1); }, 0, true},
        {"frAndPrev(past the end)", [&] { return kupContainer_frAndPrev(s, t0 + 3 * word); }, 0, true},
        {"frAndNext(before the vector)", [&] { return kupContainer_frAndNext(s, t0 - word); }, 0, true},
        {"deleteAndNext(other's)", [&] { return kupContainer_deleteAndNext(s, other.token(0)); }, 0, true},
        {"frAndNext(other's)", [&] { return kupContainer_frAndNext(s, other.token(1)); }, 0, true},
        {"frAndPrev(-1)", [&] { return kupContainer_frAndPrev(s, minusOne); }, 0, true},
    };
    for (auto &c : cases)
        if (answersMisuse || !c.misuse) { EXPECT_EQ(c.got(), c.want) << c.what; }
    // Checked after all the rows together: neither s nor the Array whose tokens were borrowed may
    // have lost or released a member.
    EXPECT_EQ(s.render(), "pqr");
    EXPECT_EQ(other.render(), "pq");
    for (char m : {'p', 'q', 'r'}) EXPECT_EQ(releases(s[m]), 0);
    for (char m : {'p', 'q'}) EXPECT_EQ(releases(other[m]), 0);
}

TEST_F(ArrayTest, IteratorRemovalsStepThroughTheSlots) {
    Slots s("pqr");
    tevWord p = s['p'], q = s['q'], r = s['r'];
    tevWord it = TEVClass_tevNew(IteratorClassData[0]);
    Iterator_associate(it, s);
    EXPECT_EQ(Iterator_next(it), p);
    EXPECT_EQ(Iterator_removeAndNext(it), q);  // p out, not released
    EXPECT_EQ(Iterator_freeAndNext(it), r);    // q out and released
    EXPECT_EQ(Iterator_freeAndPrev(it), 0u);   // r released; back at the emptied slot of q
    // The state is slot 1's token, which shows that the 0 just answered came from an emptied slot
    // and not from the end of the walk.
    EXPECT_EQ(Iterator_getState(it), s.token(1));
    EXPECT_EQ(releases(p), 0);
    EXPECT_EQ(releases(q), 1);
    EXPECT_EQ(releases(r), 1);
    EXPECT_EQ(s.render(), "000");
    TEVObject_tevFree(it);
}

// ---- Clearing and releasing -----------------------------------------------------------

TEST_F(ArrayTest, SeqClearReleasesEveryMemberOnceAndKeepsTheSlots) {
    for (const char *layout : {"p0qr", "000", ""}) {
        Slots s(layout);
        std::vector<tevWord> members;
        // Collected before the clear, because afterwards the slots no longer say which members
        // there were.
        for (const char *c = layout; *c; ++c)
            if (*c != '0') members.push_back(s[*c]);
        tevWord t0 = s.token(0);
        Sequence_seqClear(s);
        EXPECT_EQ(kupContainer_count(s), 0) << layout;
        EXPECT_EQ(kupContainer_isEmpty(s), 1) << layout;
        EXPECT_EQ(kupContainer_size(s), static_cast<int32_t>(std::string(layout).size())) << layout;
        // The same first token means that the vector was neither freed nor moved. For the layout
        // "" both tokens are 0.
        EXPECT_EQ(s.token(0), t0) << layout;
        for (tevWord m : members) EXPECT_EQ(releases(m), 1) << layout;
        // A second clear finds empty slots, so the counts must stay at 1.
        Sequence_seqClear(s);
        for (tevWord m : members) EXPECT_EQ(releases(m), 1) << layout;
    }
}

TEST_F(ArrayTest, FreeingAnArrayReleasesEachMemberOnceAndItsVector) {
    // Built without Slots, whose destructor empties the slots first and so would not exercise the
    // release under test.
    tevWord a = newArray();
    tevWord p = makeNum(1), q = makeNum(2), kept = makeNum(3);
    ASSERT_EQ(Array_seqAlloc(a, 4), 0);
    Array_seqPut(a, p, 0);
    Array_seqPut(a, kept, 2);
    Array_seqPut(a, q, 3);
    // Three steps from 0 lead to slot 2, where kept is taken out without being released; from then
    // on the test has to free it.
    kupContainer_deleteAndNext(a, kupContainer_doNext(a, kupContainer_doNext(a, kupContainer_doNext(a, 0))));
    // Growing first makes the free work on the resized vector, with p and q carried over and the
    // added slots empty.
    ASSERT_EQ(Array_seqRealloc(a, 6), 0);
    TEVObject_tevFree(a);
    EXPECT_EQ(releases(p), 1);
    EXPECT_EQ(releases(q), 1);
    EXPECT_TRUE(alive(kept));  // taken out before: the caller's
    TEVObject_tevFree(kept);
    // The fixture fails the test if the vector or the instance is still live.
}

// A member that, when it is released, looks at the Array it was put in:
// where it still stands (places) and how many slots are occupied (counts).
tevWord watcherClassData[1], watcherCClassData[2];
// Global because the override receives just the object being released and needs to find the Array
// from there.
tevWord watched;
std::string places, counts;
tevWord watcherUninit(tevWord self, tevWord, tevWord, tevWord) {
    // Records the index while the release is under way; had the slot been emptied beforehand, this
    // would read -1.
    places += std::to_string(Array_seqFindIndex(watched, self)) + " ";
    counts += std::to_string(kupContainer_count(watched)) + " ";
    return 0;
}
// The override is matched to the inherited method by this name, so that releasing a watcher runs
// watcherUninit.
const tevOverrideDescription watcherOverrides[] = {{"TEVObject::tevUninit", watcherUninit}};
// clang-format off
const tevClassDescription watcherDescription = {
    4, "TestWatcher", "TEVObject", 1, 0, 0, 0, 0, watcherClassData, watcherCClassData,
    0, nullptr, 1, watcherOverrides};
// clang-format on

TEST_F(ArrayTest, AMemberIsReleasedWhileItsSlotStillHoldsIt) {
    ASSERT_NE(tevBuildClass(1, &watcherDescription, 1, 0), 0u);
    kaldo::test::adoptPermanentBlocks();
    auto watchedArray = [] {
        // Set before any watcher can be released, since watcherUninit reads it.
        watched = newArray();
        Array_seqAlloc(watched, 3);
        for (int32_t i = 0; i < 3; ++i) Array_seqPut(watched, TEVClass_tevNew(watcherClassData[0]), i);
        // Each use starts with empty records, which also drops what the previous Array's free
        // appended.
        places.clear();
        counts.clear();
        return watched;
    };

    // seqClear: from slot 0 up, each slot emptied after its member's release.
    tevWord a = watchedArray();
    Sequence_seqClear(a);
    EXPECT_EQ(places, "0 1 2 ");
    // The count still includes the member being released: 3 for the first, then 2 and 1 as the
    // slots before it are emptied. Emptying a slot ahead of the release would give "2 1 0".
    EXPECT_EQ(counts, "3 2 1 ");
    TEVObject_tevFree(a);
    EXPECT_EQ(places, "0 1 2 ");  // nothing left to release

    // frAndNext and frAndPrev on slot 1: released, then the slot emptied.
    for (auto fr : {kupContainer_frAndNext, kupContainer_frAndPrev}) {
        a = watchedArray();
        tevWord t1 = kupContainer_doNext(a, kupContainer_doNext(a, 0));
        fr(a, t1);
        EXPECT_EQ(places, "1 ");
        EXPECT_EQ(counts, "3 ");
        EXPECT_EQ(Sequence_seqAt(a, 1), 0u);
        // Releases the two remaining watchers, which add to the records; the checks therefore come
        // before this line.
        TEVObject_tevFree(a);
    }

    // Releasing the Array: every member from slot 0 up, each still in its slot.
    a = watchedArray();
    TEVObject_tevFree(a);
    EXPECT_EQ(places, "0 1 2 ");
}

TEST_F(ArrayTest, SeqReallocToTheSameCountResizesThroughTheAllocator) {
    Slots s("p0q");
    tevWord old = s.token(0);
    long allocations = kaldo::test::allocStats().allocations;
    EXPECT_EQ(Array_seqRealloc(s, 3), 0);
    // The same count is no shortcut: one more allocation is made and the vector moves, so earlier
    // tokens go stale even though the size is unchanged.
    EXPECT_EQ(kaldo::test::allocStats().allocations, allocations + 1);
    EXPECT_NE(s.token(0), old);  // the harness's reallocate always moves the block
    EXPECT_EQ(s.render(), "p0q");
}

TEST_F(ArrayTest, ACopyEmptiedFirstReleasesNothingAndTheSourceReleasesOnce) {
    tevWord a = newArray();
    tevWord p = makeNum(1), q = makeNum(2);
    ASSERT_EQ(Array_seqAlloc(a, 3), 0);
    Array_seqPut(a, p, 0);
    Array_seqPut(a, q, 2);
    tevWord copy = Sequence_seqCopy(a);
    // Takes slots 1 and 2 of the source, the empty one and q, so q stands at index 1 of part.
    tevWord part = Sequence_seqCopyNAt(a, 2, 1);
    EXPECT_EQ(Sequence_seqAt(copy, 0), p);
    EXPECT_EQ(Sequence_seqAt(part, 1), q);
    // Without these two loops, freeing the copies would release p and q while a still holds them,
    // and freeing a would release them again.
    for (int32_t i = 0; i < 3; ++i) Array_seqPut(copy, 0, i);
    for (int32_t i = 0; i < 2; ++i) Array_seqPut(part, 0, i);
    TEVObject_tevFree(copy);
    TEVObject_tevFree(part);
    EXPECT_TRUE(alive(p));
    EXPECT_TRUE(alive(q));
    TEVObject_tevFree(a);
    EXPECT_EQ(releases(p), 1);
    EXPECT_EQ(releases(q), 1);
}

// ---- Sequence's defaults that Array keeps -----------------------------------------------

int32_t testCalls;
// Answers nonzero, so it would select a member if it were called; the counter shows whether it
// was.
int32_t selectAll(tevWord) { return ++testCalls; }

TEST_F(ArrayTest, KeepsSequencesDefaultsForTheUnimplementedBulkOperations) {
    Slots s("pq");
    Slots target("0");
    testCalls = 0;
    // An unchanged count at the end shows that the calls that answer 0 made no Array along the
    // way.
    long allocations = kaldo::test::allocStats().allocations;
    EXPECT_EQ(Sequence_seqCopyFirstN(s, 1), 0u);
    EXPECT_EQ(Sequence_seqCopyLastN(s, 1), 0u);
    // Pours nothing and answers 0: target keeps its empty slot and s its two members, as the last
    // two checks confirm.
    EXPECT_EQ(Sequence_seqPour(s, target), 0);
    Sequence_seqPurge(s, selectAll);
    Sequence_seqCollect(s, selectAll, target);
    EXPECT_EQ(testCalls, 0);
    EXPECT_EQ(kaldo::test::allocStats().allocations, allocations);
    EXPECT_EQ(s.render(), "pq");
    EXPECT_EQ(target.render(), "0");
}

}  // namespace
