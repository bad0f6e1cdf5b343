// kupContainer's fixed answers and the Iterator over client containers.
#include <string>
#include <vector>

#include <kaldo/contain.h>
#include <kaldo/iterator.h>

#include "harness.h"

namespace {

using namespace kaldo::test;

// Checks what an Iterator answers and which container methods it calls, over the bare
// kupContainer, the harness's box and a recorder that logs its calls. The fixture makes a new
// iterator for each test; the test binds it with associate and then steps. The iterator's state is
// the token of the current member, and 0 stands for the one position that is on no member. Boxes
// and members made by boxOfThree are noted in owned and members, so that TearDown can release
// them.
class IteratorTest : public Fixture {
protected:
    void SetUp() override {
        Fixture::SetUp();
        it = TEVClass_tevNew(IteratorClassData[0]);
    }
    // The iterator goes before the containers it may be bound to, and the members go last. A
    // freeing step may have released some members already, hence the question to alive.
    // Fixture::TearDown follows once everything the test made is gone.
    void TearDown() override {
        TEVObject_tevFree(it);
        for (tevWord o : owned) TEVObject_tevFree(o);
        for (tevWord m : members)
            if (alive(m)) TEVObject_tevFree(m);
        Fixture::TearDown();
    }
    // A box holding new members x, y, z (kept in xyz). The box, and the
    // members that are still alive, are released at the end.
    tevWord boxOfThree(bool backwards = true) {
        tevWord b = makeBox(backwards);
        owned.push_back(b);
        for (int i = 0; i < 3; ++i) {
            xyz[i] = makeNum(i + 1);
            members.push_back(xyz[i]);
            boxAdd(b, xyz[i]);
        }
        return b;
    }
    void own(tevWord o) { owned.push_back(o); }

    // A test that releases this iterator itself must put a new one here, because TearDown releases
    // whatever it holds.
    tevWord it = 0;
    // The members of the latest box only: a second boxOfThree overwrites them, so a test that
    // still needs an earlier one has to copy it first.
    tevWord xyz[3] = {};
    std::vector<tevWord> owned, members;
};

TEST_F(IteratorTest, KupContainerAnswersItsFixedDefaults) {
    tevWord c = TEVClass_tevNew(kupContainerClassData[0]);
    tevWord x = makeNum(1);
    // Run with no argument object and with a real one, since the fixed answers must not depend on
    // it.
    for (tevWord arg : {tevWord{0}, x}) {
        EXPECT_EQ(kupContainer_size(c), 0);
        EXPECT_EQ(kupContainer_count(c), 0);
        EXPECT_EQ(kupContainer_isEmpty(c), -1);
        EXPECT_EQ(kupContainer_isMember(c, arg), -1);
        EXPECT_EQ(kupContainer_numberOf(c, arg), -1);
        // -1 travels sign-extended across the whole word.
        EXPECT_EQ(tevCall(kupContainerClassData[5], c, arg, 0, 0), ~tevWord{0});
        // These slots are called raw, and an arg of 0 is replaced by 1, so they get a nonzero
        // argument in both rounds.
        for (int slot = 6; slot <= 12; ++slot)
            EXPECT_EQ(tevCall(kupContainerClassData[slot], c, arg ? arg : 1, 0, 0), 0u) << slot;
    }
    // The container's default steps answer 0, so the iterator finds nothing in either direction.
    Iterator_associate(it, c);
    EXPECT_EQ(Iterator_next(it), 0u);
    EXPECT_EQ(Iterator_previous(it), 0u);
    EXPECT_TRUE(alive(x));
    TEVObject_tevFree(x);
    TEVObject_tevFree(c);
}

TEST_F(IteratorTest, AFreshIteratorOverAnEmptyContainerGivesZero) {
    tevWord b = makeBox();
    own(b);
    Iterator_associate(it, b);
    EXPECT_EQ(Iterator_next(it), 0u);
    EXPECT_EQ(Iterator_getState(it), 0u);
    EXPECT_EQ(Iterator_getValue(it), 0u);
    // The calls above left the position at 0, so this steps backwards from 0 as well.
    EXPECT_EQ(Iterator_previous(it), 0u);
}

TEST_F(IteratorTest, PositionsFormARing) {
    Iterator_associate(it, boxOfThree());
    // This copies the array as it stands, so it has to come after boxOfThree has filled it.
    auto [x, y, z] = xyz;
    // next: x y z 0 x; previous from 0 right after associate: z.
    std::vector<tevWord> forward;
    // Three members and the 0 position make a ring of four, so the fifth step shows that next
    // leaves 0 for the first member again.
    for (int i = 0; i < 5; ++i) forward.push_back(Iterator_next(it));
    EXPECT_EQ(forward, (std::vector<tevWord>{x, y, z, 0, x}));
    // Back to position 0 without a new associate, so the backward walk starts at the last member.
    Iterator_reset(it);
    std::vector<tevWord> backward;
    for (int i = 0; i < 5; ++i) backward.push_back(Iterator_previous(it));
    EXPECT_EQ(backward, (std::vector<tevWord>{z, y, x, 0, z}));
}

TEST_F(IteratorTest, GetValueAndGetStateDoNotMove) {
    Iterator_associate(it, boxOfThree());
    auto [x, y, z] = xyz;
    (void)z;
    Iterator_next(it);
    EXPECT_EQ(Iterator_next(it), y);
    tevWord token = Iterator_getState(it);
    EXPECT_EQ(token, 2u);  // the box's token of its second member
    // Asked twice, because a call that moved the position would change the answers of the second
    // round.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(Iterator_getValue(it), y);
        EXPECT_EQ(Iterator_getState(it), token);
    }
    Iterator_reset(it);
    EXPECT_EQ(Iterator_next(it), x);
}

TEST_F(IteratorTest, GetValueAtPositionZeroDoesNotCallTheContainer) {
    Iterator_associate(it, boxOfThree());
    resetCallCounts();
    // Token 0 stands for no member, so the iterator answers by itself and the count stays 0.
    EXPECT_EQ(Iterator_getValue(it), 0u);
    EXPECT_EQ(boxTokenValueCalls(), 0);
    Iterator_next(it);
    EXPECT_EQ(Iterator_getValue(it), xyz[0]);
    EXPECT_EQ(boxTokenValueCalls(), 2);  // one for next, one for getValue
}

// A client container that logs every token method called on it, as
// "name(token) ", and walks the tokens 1 and 2 (value: token * 16). Its
// removals take nothing out and step like doNext and doPrevious.
tevWord recorderClassData[1], recorderCClassData[2];
// Set by the test before it steps. A call that arrives with another object as self is logged as
// "?" in place of the method name, which fails the comparison of the logs.
tevWord recorder;
std::string calls;
// Name and Step are template arguments, so each instantiation is a plain function that the
// override table can hold. With Step 1 the tokens 0, 1, 2 lead to 1, 2, 0; with Step -1 they lead
// to 2, 0, 1. With Step 0 the answer is the token's value, so token 2 gives 32.
template <const char *Name, int Step> tevWord logged(tevWord self, tevWord t, tevWord, tevWord) {
    calls += (self == recorder ? std::string(Name) : "?") + "(" + std::to_string(t) + ") ";
    if (Step > 0) return t < 2 ? t + 1 : 0;
    if (Step < 0) return t == 0 ? 2 : t - 1;
    return t * 16;
}
// Named arrays with static storage, because a string literal cannot be a template argument.
constexpr char doNextName[] = "doNext", doPreviousName[] = "doPrevious", tokenValueName[] = "tokenValue",
               deleteAndNextName[] = "deleteAndNext", frAndNextName[] = "frAndNext",
               deleteAndPrevName[] = "deleteAndPrev", frAndPrevName[] = "frAndPrev";
// recorderDescription states the length of this table as a literal 7, which has to change along
// with the entries.
const tevOverrideDescription recorderOverrides[] = {
    {"kupContainer::doNext", logged<doNextName, 1>},
    {"kupContainer::doPrevious", logged<doPreviousName, -1>},
    {"kupContainer::tokenValue", logged<tokenValueName, 0>},
    {"kupContainer::deleteAndNext", logged<deleteAndNextName, 1>},
    {"kupContainer::frAndNext", logged<frAndNextName, 1>},
    {"kupContainer::deleteAndPrev", logged<deleteAndPrevName, -1>},
    {"kupContainer::frAndPrev", logged<frAndPrevName, -1>},
};
// clang-format off
const tevClassDescription recorderDescription = {
    4, "TestRecorder", "kupContainer", 1, 0, 0, 0, 0, recorderClassData, recorderCClassData,
    0, nullptr, 7, recorderOverrides};
// clang-format on

TEST_F(IteratorTest, EveryStepCallsItsContainerMethodWithTheCurrentTokenAlsoZero) {
    // The class lasts for the process: build it with no block of the test live.
    TEVObject_tevFree(it);
    ASSERT_NE(tevBuildClass(1, &recorderDescription, 1, 0), 0u);
    // Called when the class is built but the new iterator and the recorder are not yet made, so
    // that their blocks are not counted among the permanent ones.
    kaldo::test::adoptPermanentBlocks();
    it = TEVClass_tevNew(IteratorClassData[0]);
    recorder = TEVClass_tevNew(recorderClassData[0]);
    own(recorder);
    calls.clear();
    Iterator_associate(it, recorder);
    Iterator_reset(it);
    // Binding and resetting call none of the logged methods.
    EXPECT_EQ(calls, "");
    // The rows run in order on one iterator, and each starts from the state the row before it
    // left, so inserting a row affects those after it. In the first, frAndNext(0) gives token 1
    // and tokenValue(1) gives 16. Where a step gives token 0, the answer is 0 and tokenValue is
    // not called.
    struct {
        const char *what;
        tevWord (*method)(tevWord);
        tevWord answer, state;
        const char *log;
    } steps[] = {
        {"freeAndNext at 0", Iterator_freeAndNext, 16, 1, "frAndNext(0) tokenValue(1) "},
        {"next", Iterator_next, 32, 2, "doNext(1) tokenValue(2) "},
        {"next past the end", Iterator_next, 0, 0, "doNext(2) "},
        {"getValue at 0", Iterator_getValue, 0, 0, ""},
        {"removeAndPrev at 0", Iterator_removeAndPrev, 32, 2, "deleteAndPrev(0) tokenValue(2) "},
        {"getValue", Iterator_getValue, 32, 2, "tokenValue(2) "},
        {"getState", Iterator_getState, 2, 2, ""},
        {"freeAndPrev", Iterator_freeAndPrev, 16, 1, "frAndPrev(2) tokenValue(1) "},
        {"previous past the start", Iterator_previous, 0, 0, "doPrevious(1) "},
        {"removeAndNext at 0", Iterator_removeAndNext, 16, 1, "deleteAndNext(0) tokenValue(1) "},
        {"previous", Iterator_previous, 0, 0, "doPrevious(1) "},
        {"previous at 0", Iterator_previous, 32, 2, "doPrevious(0) tokenValue(2) "},
    };
    for (auto &s : steps) {
        calls.clear();
        EXPECT_EQ(s.method(it), s.answer) << s.what;
        EXPECT_EQ(calls, s.log) << s.what;
        // Cleared again, so that the empty log below shows getState answering from the stored
        // token without calling the container.
        calls.clear();
        EXPECT_EQ(Iterator_getState(it), s.state) << s.what;
        EXPECT_EQ(calls, "") << s.what;
    }
}

TEST_F(IteratorTest, AssociateDiscardsThePositionInTheFirstContainer) {
    tevWord first = boxOfThree();
    // The next boxOfThree overwrites xyz, so the first box's x is kept here.
    tevWord firstX = xyz[0];
    tevWord second = boxOfThree();
    Iterator_associate(it, first);
    EXPECT_EQ(Iterator_next(it), firstX);
    // Moves on to the second member, so that a position carried over to the other box would show
    // in both the state and the next answer.
    Iterator_next(it);
    Iterator_associate(it, second);
    EXPECT_EQ(Iterator_getState(it), 0u);
    EXPECT_EQ(Iterator_next(it), xyz[0]);
}

TEST_F(IteratorTest, RemovingStepsTakeTheMemberOutAndReleaseOnlyInTheFreeForms) {
    struct Case {
        const char *what;
        int standOn;  // 1-based position reached with next
        tevWord (*step)(tevWord);
        int answer;  // index into xyz of the answer, -1 for 0
        bool released;
        int left;  // members left in the box
    };
    // For example, removeAndPrev on y takes y out and steps to x, index 0, with two members left.
    // On z there is nothing after the member, so the forward steps answer 0, written as -1.
    const Case cases[] = {
        {"removeAndNext on x", 1, Iterator_removeAndNext, 1, false, 2},
        {"removeAndNext on z", 3, Iterator_removeAndNext, -1, false, 2},
        {"freeAndNext on z", 3, Iterator_freeAndNext, -1, true, 2},
        {"freeAndNext on y", 2, Iterator_freeAndNext, 2, true, 2},
        {"removeAndPrev on y", 2, Iterator_removeAndPrev, 0, false, 2},
        {"freeAndPrev on x", 1, Iterator_freeAndPrev, -1, true, 2},
    };
    for (const Case &c : cases) {
        tevWord b = boxOfThree();
        // The same iterator serves all cases; binding it to the new box sets it back to position
        // 0.
        Iterator_associate(it, b);
        for (int i = 0; i < c.standOn; ++i) Iterator_next(it);
        // Kept before the step, since afterwards the box no longer holds it. standOn counts from
        // 1, the array from 0.
        tevWord victim = xyz[c.standOn - 1];
        EXPECT_EQ(c.step(it), c.answer < 0 ? 0 : xyz[c.answer]) << c.what;
        EXPECT_EQ(kupContainer_count(b), c.left) << c.what;
        EXPECT_EQ(releases(victim), c.released ? 1 : 0) << c.what;
        if (c.answer < 0) { EXPECT_EQ(Iterator_getState(it), 0u) << c.what; }
    }
}

TEST_F(IteratorTest, AfterFreeingTheLastMemberNextStartsAgainAtTheFirst) {
    Iterator_associate(it, boxOfThree());
    auto [x, y, z] = xyz;
    for (int i = 0; i < 3; ++i) Iterator_next(it);
    // z has no successor, so the step lands on position 0, and the next call below starts from
    // there.
    EXPECT_EQ(Iterator_freeAndNext(it), 0u);
    EXPECT_EQ(releases(z), 1);
    EXPECT_EQ(Iterator_getState(it), 0u);
    EXPECT_EQ(Iterator_next(it), x);
}

TEST_F(IteratorTest, AContainerThatCannotWalkBackwardsGivesZeroFromPrevious) {
    Iterator_associate(it, boxOfThree(false));
    EXPECT_EQ(Iterator_previous(it), 0u);
    EXPECT_EQ(Iterator_getState(it), 0u);
    EXPECT_EQ(Iterator_next(it), xyz[0]);
    // The iterator stood on x, yet the answer is 0 and the position becomes 0 too: a failed
    // backward step does not stay where it was.
    EXPECT_EQ(Iterator_previous(it), 0u);
    EXPECT_EQ(Iterator_getState(it), 0u);
    // The backward removals are kupContainer's: nothing is taken out.
    Iterator_next(it);
    EXPECT_EQ(Iterator_removeAndPrev(it), 0u);
    // boxOfThree put the box into owned first, so front() is the container under test.
    EXPECT_EQ(kupContainer_count(owned.front()), 3);
}

TEST_F(IteratorTest, BeforeTheFirstAssociateEveryMethodAnswersZero) {
    // A running total, not the number of live blocks, so even a block made and released again
    // would show.
    long before = kaldo::test::allocStats().allocations;
    Iterator_reset(it);
    // Called by slot while no container is bound, so there is nothing to forward the call to.
    for (int slot = 3; slot <= 10; ++slot) EXPECT_EQ(tevCall(IteratorClassData[slot], it, 0, 0, 0), 0u) << slot;
    EXPECT_EQ(kaldo::test::allocStats().allocations, before);
}

TEST_F(IteratorTest, ReleasingAnIteratorLeavesItsContainerAndMembers) {
    tevWord b = boxOfThree();
    // A second iterator, because the fixture's own is released in TearDown, too late for the test
    // to look at the box afterwards.
    tevWord other = TEVClass_tevNew(IteratorClassData[0]);
    Iterator_associate(other, b);
    Iterator_next(other);
    TEVObject_tevFree(other);
    EXPECT_EQ(kupContainer_count(b), 3);
    for (tevWord o : xyz) EXPECT_TRUE(alive(o));
}

}  // namespace
