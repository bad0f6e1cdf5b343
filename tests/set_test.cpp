// Set: order, equality by isSame, token removals, bulk operations, release,
// and the answers to misuse (null objects, members held twice or not the
// same as themselves).
#include <algorithm>
#include <array>
#include <vector>

#include <kaldo/contain.h>
#include <kaldo/contobj.h>
#include <kaldo/iterator.h>
#include <kaldo/set.h>

#include "harness.h"

namespace {

using namespace kaldo::test;
using Members = std::vector<tevWord>;

constexpr tevWord minusOne = ~tevWord{0};

// The test and apply functions record what they were called with; a test
// selects the objects in `selected`.
Members seen, selected;
int32_t pick(tevWord m) {
    seen.push_back(m);
    return std::find(selected.begin(), selected.end(), m) != selected.end();
}
void visit(tevWord m) { seen.push_back(m); }

// Other: the same as every object but itself (neither reflexive nor, with
// a Num, symmetric). Its releases are counted here.
tevWord otherData[1], otherCData[2];
int otherReleases;
tevWord otherIsSame(tevWord self, tevWord other, tevWord, tevWord) { return other && other != self; }
tevWord otherUninit(tevWord, tevWord, tevWord, tevWord) {
    ++otherReleases;
    return 0;
}
const tevOverrideDescription otherOverrides[] = {{"contObject::isSame", otherIsSame},
                                                 {"TEVObject::tevUninit", otherUninit}};
// clang-format off
const tevClassDescription otherDescription = {
    4, "TestOther", "contObject", 1, 0, 0, 0, 0, otherData, otherCData,
    0, nullptr, 2, otherOverrides};
// clang-format on

void buildTestClasses();

class SetTest : public Fixture {
protected:
    void SetUp() override {
        Fixture::SetUp();
        buildTestClasses();
        adoptPermanentBlocks();
        otherReleases = 0;
        seen.clear();
        selected.clear();
        s = newSet();
    }
    void TearDown() override {
        for (tevWord o : owned) TEVObject_tevFree(o);
        for (tevWord m : made)
            if (alive(m)) TEVObject_tevFree(m);
        Fixture::TearDown();
    }
    tevWord newSet() {
        tevWord set = TEVClass_tevNew(SetClassData[0]);
        owned.push_back(set);
        return set;
    }
    // Releases a set of `owned` in the test itself.
    void freeSet(tevWord set) {
        owned.erase(std::find(owned.begin(), owned.end(), set));
        TEVObject_tevFree(set);
    }
    tevWord num(int32_t n) { return made.emplace_back(makeNum(n)); }
    tevWord plain() { return made.emplace_back(makePlain()); }
    // x, y, z (numbers 1, 2, 3) added in this order; their tokens in tx, ty, tz.
    void addXYZ(tevWord set) {
        x = num(1), y = num(2), z = num(3);
        tx = Set_setAdd(set, x), ty = Set_setAdd(set, y), tz = Set_setAdd(set, z);
    }

    // The members along the chain, both ways, so a broken link shows.
    static Members forward(tevWord set) {
        Members out;
        for (tevWord t = kupContainer_doNext(set, 0); t; t = kupContainer_doNext(set, t))
            out.push_back(Set_setGetMember(set, t));
        return out;
    }
    static Members backward(tevWord set) {
        Members out;
        for (tevWord t = kupContainer_doPrevious(set, 0); t; t = kupContainer_doPrevious(set, t))
            out.push_back(Set_setGetMember(set, t));
        return out;
    }
    static void expectChain(tevWord set, Members fwd) {
        EXPECT_EQ(forward(set), fwd);
        std::reverse(fwd.begin(), fwd.end());
        EXPECT_EQ(backward(set), fwd);
        EXPECT_EQ(kupContainer_count(set), static_cast<int32_t>(fwd.size()));
        EXPECT_EQ(kupContainer_isEmpty(set), fwd.empty() ? 1 : 0);
    }

    tevWord s = 0;
    tevWord x = 0, y = 0, z = 0, tx = 0, ty = 0, tz = 0;
    Members owned, made;
};

// ---- Questions and order ----------------------------------------------

TEST_F(SetTest, AnEmptySetHasNoPositionAndNothingToDo) {
    tevWord other = num(1);
    EXPECT_EQ(kupContainer_isEmpty(s), 1);
    EXPECT_EQ(kupContainer_count(s), 0);
    EXPECT_EQ(kupContainer_size(s), 0);
    EXPECT_EQ(kupContainer_isMember(s, other), 0);
    EXPECT_EQ(kupContainer_numberOf(s, other), 0);
    EXPECT_EQ(Set_setRemoveAny(s), 0u);
    EXPECT_EQ(Set_setFind(s, other), 0u);
    EXPECT_EQ(kupContainer_doNext(s, 0), 0u);
    EXPECT_EQ(kupContainer_doPrevious(s, 0), 0u);
    Set_setClear(s);
    Set_setPurge(s, pick);
    Set_setApply(s, visit);
    EXPECT_TRUE(seen.empty());
    EXPECT_TRUE(alive(other));
    expectChain(s, {});
}

TEST_F(SetTest, MembersComeNewestFirstForwardAndOldestFirstBackward) {
    addXYZ(s);
    for (tevWord t : {tx, ty, tz}) EXPECT_TRUE(t != 0 && t != minusOne);
    expectChain(s, {z, y, x});
    EXPECT_EQ(kupContainer_doNext(s, 0), tz);
    EXPECT_EQ(kupContainer_doPrevious(s, 0), tx);
    EXPECT_EQ(kupContainer_tokenValue(s, ty), y);

    tevWord it = TEVClass_tevNew(IteratorClassData[0]);
    Iterator_associate(it, s);
    Members walked;
    for (int i = 0; i < 4; ++i) walked.push_back(Iterator_next(it));
    EXPECT_EQ(walked, (Members{z, y, x, 0}));
    Iterator_associate(it, s);
    EXPECT_EQ(Iterator_previous(it), x);
    TEVObject_tevFree(it);

    EXPECT_EQ(Set_setRemoveAny(s), z);
    EXPECT_EQ(Set_setRemoveAny(s), y);
    expectChain(s, {x});
    // One position: both ends are it, and it has no neighbours.
    EXPECT_EQ(kupContainer_doPrevious(s, 0), tx);
    EXPECT_EQ(kupContainer_doNext(s, tx), 0u);
    EXPECT_EQ(kupContainer_doPrevious(s, tx), 0u);
    EXPECT_TRUE(alive(z) && alive(y));
}

TEST_F(SetTest, MembersAreFoundAndCountedByIsSameNotByReference) {
    addXYZ(s);
    tevWord y2 = num(2), w = num(4);
    struct Case {
        tevWord obj;
        tevWord found;
        int32_t member, number;
    } cases[] = {{y, ty, 1, 1}, {y2, ty, 1, 1}, {w, 0, 0, 0}};
    for (const Case &c : cases) {
        EXPECT_EQ(Set_setFind(s, c.obj), c.found) << numValue(c.obj);
        EXPECT_EQ(kupContainer_isMember(s, c.obj), c.member) << numValue(c.obj);
        EXPECT_EQ(kupContainer_numberOf(s, c.obj), c.number) << numValue(c.obj);
    }
}

// q (an Other) claims to be the same as a Num; a Num never is an Other. So
// the answers show who is asked: setFind asks the object given, numberOf
// asks each member.
TEST_F(SetTest, SetFindAsksTheObjectGivenAndNumberOfAsksEachMember) {
    tevWord a = num(1), q = TEVClass_tevNew(otherData[0]);
    tevWord ofA = newSet(), ofQ = newSet();
    tevWord ta = Set_setAdd(ofA, a), tq = Set_setAdd(ofQ, q);
    EXPECT_EQ(Set_setFind(ofA, q), ta);
    EXPECT_EQ(kupContainer_isMember(ofA, q), 1);
    EXPECT_EQ(Set_setAdd(ofA, q), minusOne);
    EXPECT_EQ(kupContainer_numberOf(ofA, q), 0);
    EXPECT_EQ(Set_setFind(ofQ, a), 0u);
    EXPECT_EQ(kupContainer_isMember(ofQ, a), 0);
    EXPECT_EQ(kupContainer_numberOf(ofQ, a), 1);
    EXPECT_EQ(Set_setDelete(ofQ, tq), q);
    TEVObject_tevFree(q);
}

TEST_F(SetTest, SizeIsZeroWhateverTheNumberOfMembers) {
    for (int n = 0; n < 5; ++n) {
        EXPECT_EQ(kupContainer_size(s), 0) << n;
        Set_setAdd(s, num(n));
    }
    EXPECT_EQ(kupContainer_count(s), 5);
}

TEST_F(SetTest, AnObjectTheSameAsAMemberIsRefusedAndNotReleased) {
    addXYZ(s);
    tevWord y2 = num(2);
    EXPECT_EQ(Set_setAdd(s, y2), minusOne);
    EXPECT_EQ(Set_setAdd(s, y), minusOne);
    // -1 fills the whole word on the raw entry as well.
    EXPECT_EQ(tevCall(SetClassData[2], s, y2, 0, 0), minusOne);
    expectChain(s, {z, y, x});
    EXPECT_TRUE(alive(y2));
}

TEST_F(SetTest, RemoveTakesOutTheEqualMemberAndRemoveAndFreeReleasesTheObjectGiven) {
    addXYZ(s);
    tevWord w = num(4), y2 = num(2);
    // No member is the same as w: nothing changes, w is released all the same.
    EXPECT_EQ(Set_setRemove(s, w), -1);
    Set_setRemoveAndFree(s, w);
    EXPECT_EQ(releases(w), 1);
    expectChain(s, {z, y, x});
    // y2 is the same as y: y is taken out and left to the caller, y2 released.
    Set_setRemoveAndFree(s, y2);
    EXPECT_EQ(releases(y2), 1);
    EXPECT_TRUE(alive(y));
    expectChain(s, {z, x});
    EXPECT_EQ(Set_setRemove(s, x), 0);
    EXPECT_TRUE(alive(x));
    expectChain(s, {z});
    Set_setRemoveAndFree(s, z);
    EXPECT_EQ(releases(z), 1);
    expectChain(s, {});
}

// ---- Tokens -------------------------------------------------------------

TEST_F(SetTest, TokenRemovalsAnswerTheNeighbourAndReleaseOnlyInTheFreeForms) {
    enum Who { X, Y, Z, None };
    struct Case {
        const char *what;
        tevWord (*remove)(tevWord, tevWord);
        Who at, answer;
        bool released;
    } cases[] = {
        {"deleteAndNext on y", kupContainer_deleteAndNext, Y, X, false},
        {"deleteAndPrev on y", kupContainer_deleteAndPrev, Y, Z, false},
        {"frAndNext on x", kupContainer_frAndNext, X, None, true},
        {"frAndPrev on z", kupContainer_frAndPrev, Z, None, true},
        {"deleteAndNext on x", kupContainer_deleteAndNext, X, None, false},
        {"deleteAndPrev on z", kupContainer_deleteAndPrev, Z, None, false},
        {"frAndNext on z", kupContainer_frAndNext, Z, Y, true},
        {"frAndPrev on x", kupContainer_frAndPrev, X, Y, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        tevWord set = newSet();
        addXYZ(set);
        const tevWord member[] = {x, y, z, 0}, token[] = {tx, ty, tz, 0};
        long before = allocStats().allocations;
        EXPECT_EQ(c.remove(set, token[c.at]), token[c.answer]);
        // Constant time: no Iterator is made to walk the Set.
        EXPECT_EQ(allocStats().allocations, before);
        Members left;
        for (tevWord m : {z, y, x})
            if (m != member[c.at]) left.push_back(m);
        expectChain(set, left);
        EXPECT_EQ(releases(member[c.at]), c.released ? 1 : 0);
    }
}

TEST_F(SetTest, TokenZeroTakesNothingOutAndAnswersAnEnd) {
    tevWord empty = newSet();
    addXYZ(s);
    struct Case {
        const char *what;
        tevWord (*remove)(tevWord, tevWord);
        tevWord answer;
    } cases[] = {
        {"deleteAndNext", kupContainer_deleteAndNext, tz},
        {"frAndNext", kupContainer_frAndNext, tz},
        {"deleteAndPrev", kupContainer_deleteAndPrev, tx},
        {"frAndPrev", kupContainer_frAndPrev, tx},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.remove(s, 0), c.answer) << c.what;
        EXPECT_EQ(c.remove(empty, 0), 0u) << c.what;
    }
    EXPECT_EQ(Set_setDelete(s, 0), 0u);
    EXPECT_EQ(Set_setGetMember(s, 0), 0u);
    EXPECT_EQ(kupContainer_tokenValue(s, 0), 0u);
    expectChain(s, {z, y, x});
    for (tevWord m : {x, y, z}) EXPECT_TRUE(alive(m));

    // So an Iterator's removing step at position 0 only moves to the first.
    tevWord it = TEVClass_tevNew(IteratorClassData[0]);
    Iterator_associate(it, s);
    EXPECT_EQ(Iterator_removeAndNext(it), z);
    EXPECT_EQ(Iterator_getState(it), tz);
    TEVObject_tevFree(it);
    expectChain(s, {z, y, x});
}

TEST_F(SetTest, SetDeleteGivesTheMemberAndKeepsTheOtherTokens) {
    addXYZ(s);
    EXPECT_EQ(Set_setDelete(s, ty), y);
    EXPECT_TRUE(alive(y));
    expectChain(s, {z, x});
    EXPECT_EQ(kupContainer_doNext(s, tz), tx);
    EXPECT_EQ(Set_setDelete(s, tz), z);
    EXPECT_EQ(Set_setDelete(s, tx), x);
    expectChain(s, {});
    // An emptied Set takes members again.
    tevWord t = Set_setAdd(s, y);
    EXPECT_EQ(kupContainer_doNext(s, 0), t);
    EXPECT_EQ(kupContainer_doPrevious(s, 0), t);
}

// ---- Bulk operations ----------------------------------------------------

TEST_F(SetTest, PourAddsTheMembersOfAnyContainerAndSkipsEqualOnes) {
    tevWord box = makeBox();
    owned.push_back(box);
    x = num(1), y = num(2), z = num(3);
    for (tevWord m : {x, y, z}) boxAdd(box, m);
    EXPECT_EQ(Set_setPour(s, box), 1);
    expectChain(s, {z, y, x});
    EXPECT_EQ(kupContainer_count(box), 3);

    // A second box whose y2 is the same as y: only w comes in.
    tevWord box2 = makeBox();
    owned.push_back(box2);
    tevWord y2 = num(2), w = num(4);
    boxAdd(box2, y2);
    boxAdd(box2, w);
    EXPECT_EQ(Set_setPour(s, box2), 1);
    expectChain(s, {w, z, y, x});
    EXPECT_TRUE(alive(y2));
}

TEST_F(SetTest, PourOfASetIntoItselfAddsNothing) {
    addXYZ(s);
    EXPECT_EQ(Set_setPour(s, s), 1);
    expectChain(s, {z, y, x});
    tevWord empty = newSet();
    EXPECT_EQ(Set_setPour(empty, empty), 1);
    EXPECT_EQ(Set_setPour(s, empty), 1);
    expectChain(s, {z, y, x});
}

TEST_F(SetTest, ApplyVisitsEveryMemberInForwardOrder) {
    addXYZ(s);
    Set_setApply(s, visit);
    EXPECT_EQ(seen, (Members{z, y, x}));
    expectChain(s, {z, y, x});
}

TEST_F(SetTest, PurgeTestsEachMemberOnceAndReleasesTheSelected) {
    enum { X = 1, Y = 2, Z = 4 };
    struct Case {
        int select;
    } cases[] = {{0}, {X}, {Y}, {Z}, {X | Z}, {X | Y | Z}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.select);
        tevWord set = newSet();
        addXYZ(set);
        const tevWord member[] = {x, y, z};
        seen.clear();
        selected.clear();
        Members left;
        for (int i : {2, 1, 0})
            if (c.select & (1 << i)) selected.push_back(member[i]);
            else left.push_back(member[i]);
        Set_setPurge(set, pick);
        EXPECT_EQ(seen, (Members{z, y, x}));
        expectChain(set, left);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(releases(member[i]), (c.select >> i) & 1);
    }
}

TEST_F(SetTest, CollectAddsTheSelectedToTheTargetAndSkipsEqualMembers) {
    addXYZ(s);
    tevWord target = newSet();
    tevWord y2 = num(2);
    Set_setAdd(target, y2);
    selected = {x, y, z};
    Set_setCollect(s, pick, target);
    EXPECT_EQ(seen, (Members{z, y, x}));
    expectChain(target, {x, z, y2});
    expectChain(s, {z, y, x});
    // Collecting only x into a fresh Set.
    tevWord other = newSet();
    selected = {x};
    Set_setCollect(s, pick, other);
    expectChain(other, {x});
    for (tevWord m : {x, y, z, y2}) EXPECT_TRUE(alive(m));
}

// ---- Release ------------------------------------------------------------

TEST_F(SetTest, ReleasingASetLeavesItsMembersAndClearReleasesThem) {
    tevWord kept = newSet();
    addXYZ(kept);
    freeSet(kept);  // the fixture sees every node given back
    for (tevWord m : {x, y, z}) EXPECT_TRUE(alive(m));

    Members before = {x, y, z};
    for (tevWord m : before) Set_setAdd(s, m);
    Set_setClear(s);
    expectChain(s, {});
    for (tevWord m : before) EXPECT_EQ(releases(m), 1);
}

// ---- Misuse ---------------------------------------------------------------

TEST_F(SetTest, ANullObjectIsRefusedAndNeverAskedAnything) {
    addXYZ(s);
    resetCallCounts();
    EXPECT_EQ(Set_setAdd(s, 0), minusOne);
    EXPECT_EQ(Set_setFind(s, 0), 0u);
    EXPECT_EQ(kupContainer_isMember(s, 0), 0);
    EXPECT_EQ(kupContainer_numberOf(s, 0), 0);
    EXPECT_EQ(Set_setRemove(s, 0), -1);
    Set_setRemoveAndFree(s, 0);
    EXPECT_EQ(isSameCalls(), 0);
    expectChain(s, {z, y, x});
    for (tevWord m : {x, y, z}) EXPECT_TRUE(alive(m));
    EXPECT_EQ(Set_setAdd(newSet(), 0), minusOne);
}

// setAdd reached through Set's entry on anything but a Set would run some
// other method of that object's class.
TEST_F(SetTest, CollectIntoAnythingButASetDoesNothing) {
    addXYZ(s);
    selected = {x, y, z};
    tevWord box = makeBox();
    owned.push_back(box);
    for (tevWord target : {box, tevWord{0}}) {
        Set_setCollect(s, pick, target);
        EXPECT_EQ(kupContainer_count(box), 0);
    }
    EXPECT_TRUE(seen.empty());
    expectChain(s, {z, y, x});
}

TEST_F(SetTest, NullFunctionsDoNothing) {
    addXYZ(s);
    tevWord target = newSet();
    Set_setApply(s, nullptr);
    Set_setPurge(s, nullptr);
    Set_setCollect(s, nullptr, target);
    expectChain(s, {z, y, x});
    expectChain(target, {});
}

// A member that keeps contObject's isSame is not the same as itself: the
// Set never finds it by value, and setAdd takes it twice.
TEST_F(SetTest, AMemberThatIsNotTheSameAsItselfIsAcceptedTwice) {
    tevWord p = plain();
    tevWord t1 = Set_setAdd(s, p), t2 = Set_setAdd(s, p);
    EXPECT_NE(t1, t2);
    expectChain(s, {p, p});
    EXPECT_EQ(kupContainer_isMember(s, p), 0);
    EXPECT_EQ(kupContainer_numberOf(s, p), 0);
    EXPECT_EQ(Set_setRemove(s, p), -1);
    EXPECT_EQ(Set_setFind(s, p), 0u);
}

// Searching by value for the member just tested would miss p and release it
// while its node still holds it.
TEST_F(SetTest, PurgeTakesOutTheMemberTestedByItsNode) {
    tevWord a = num(1), p = plain(), b = num(2);
    for (tevWord m : {a, p, b}) Set_setAdd(s, m);
    selected = {p};
    Set_setPurge(s, pick);
    EXPECT_EQ(seen, (Members{b, p, a}));
    EXPECT_EQ(releases(p), 1);
    expectChain(s, {b, a});
}

// A search by value for q would find a, the member that q claims to be the
// same as, and take a out instead.
TEST_F(SetTest, PurgeTakesOutTheMemberTestedAndNotOneItClaimsToBe) {
    tevWord q = TEVClass_tevNew(otherData[0]), a = num(1);
    Set_setAdd(s, q);
    ASSERT_NE(Set_setAdd(s, a), minusOne);  // a is not the same as q
    selected = {q};
    Set_setPurge(s, pick);
    EXPECT_EQ(otherReleases, 1);
    expectChain(s, {a});
    EXPECT_TRUE(alive(a));
}

// setRemove(p) finds nothing, yet p is in the Set by reference: it is taken
// out before it is released.
TEST_F(SetTest, RemoveAndFreeTakesOutAMemberHeldByReference) {
    tevWord a = num(1), p = plain();
    Set_setAdd(s, a);
    Set_setAdd(s, p);
    Set_setRemoveAndFree(s, p);
    EXPECT_EQ(releases(p), 1);
    expectChain(s, {a});
    EXPECT_TRUE(alive(a));
}

// One object in two nodes: released once, and no node left holding it.
TEST_F(SetTest, AnObjectHeldTwiceIsReleasedOnceAndLeavesNoNodeBehind) {
    struct Case {
        const char *what;
        void (*run)(tevWord set, tevWord p, tevWord firstToken);
        bool keepsOthers;
    } cases[] = {
        {"setClear", [](tevWord set, tevWord, tevWord) { Set_setClear(set); }, false},
        {"setRemoveAndFree", [](tevWord set, tevWord p, tevWord) { Set_setRemoveAndFree(set, p); }, true},
        {"setPurge",
         [](tevWord set, tevWord p, tevWord) {
             selected = {p};
             Set_setPurge(set, pick);
         },
         true},
        {"frAndNext", [](tevWord set, tevWord, tevWord t) { kupContainer_frAndNext(set, t); }, true},
        {"frAndPrev", [](tevWord set, tevWord, tevWord t) { kupContainer_frAndPrev(set, t); }, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Forward: p, a, p, p, b (p's tokens t1 oldest ... t3 newest).
        tevWord set = newSet();
        tevWord a = num(1), b = num(2), p = plain();
        Set_setAdd(set, b);
        Set_setAdd(set, p);
        Set_setAdd(set, p);
        Set_setAdd(set, a);
        tevWord first = Set_setAdd(set, p);
        c.run(set, p, first);
        EXPECT_EQ(releases(p), 1);
        expectChain(set, c.keepsOthers ? Members{a, b} : Members{});
        EXPECT_EQ(releases(a), c.keepsOthers ? 0 : 1);
        EXPECT_EQ(releases(b), c.keepsOthers ? 0 : 1);
    }
}

// The token answered by frAndNext and frAndPrev is the nearest one that is
// still in the Set once every node of the object has gone.
TEST_F(SetTest, FreeingAnObjectHeldTwiceAnswersASurvivingNeighbour) {
    tevWord a = num(1), b = num(2), p = plain();
    // Forward: a, p, p, b.
    tevWord tb = Set_setAdd(s, b);
    tevWord tp1 = Set_setAdd(s, p);
    tevWord tp2 = Set_setAdd(s, p);
    tevWord ta = Set_setAdd(s, a);
    (void)tp1;
    EXPECT_EQ(kupContainer_frAndNext(s, tp2), tb);
    expectChain(s, {a, b});
    tevWord q = plain();
    Set_setAdd(s, q);
    Set_setAdd(s, q);  // forward: q, q, a, b
    EXPECT_EQ(kupContainer_frAndPrev(s, kupContainer_doPrevious(s, ta)), 0u);
    expectChain(s, {a, b});
    EXPECT_EQ(releases(q), 1);

    // A purge over c, r, r, a, b tests r once and goes on with a.
    tevWord r = plain(), c = num(3);
    Set_setAdd(s, r);
    Set_setAdd(s, r);
    Set_setAdd(s, c);
    selected = {r};
    seen.clear();
    Set_setPurge(s, pick);
    EXPECT_EQ(seen, (Members{c, r, a, b}));
    EXPECT_EQ(releases(r), 1);
    expectChain(s, {c, a, b});
}

// ---- Calls through the method entries -----------------------------------

// A client subclass that counts the calls of the methods a Set calls on
// itself; each override runs Set's own implementation.
tevWord subData[1], subCData[2];
enum Counted { IsMember, Find, Remove, Delete, RemoveAny, RemoveAndFree, GetMember, CountedMethods };
using Calls = std::array<int, CountedMethods>;
Calls calls;

template <Counted Which, const tevWord *Introducer, int Slot>
tevWord counted(tevWord self, tevWord a1, tevWord a2, tevWord a3) {
    static tevProc parent;
    if (!parent) parent = tevResolveParent(subCData[0], 1, Introducer[Slot]);
    ++calls[Which];
    return parent(self, a1, a2, a3);
}

const tevOverrideDescription subOverrides[] = {
    {"kupContainer::isMember", counted<IsMember, kupContainerClassData, 3>},
    {"Set::setFind", counted<Find, SetClassData, 11>},
    {"Set::setRemove", counted<Remove, SetClassData, 4>},
    {"Set::setDelete", counted<Delete, SetClassData, 12>},
    {"Set::setRemoveAny", counted<RemoveAny, SetClassData, 3>},
    {"Set::setRemoveAndFree", counted<RemoveAndFree, SetClassData, 5>},
    {"Set::setGetMember", counted<GetMember, SetClassData, 10>},
};
// clang-format off
const tevClassDescription subDescription = {
    4, "TestCountingSet", "Set", 1, 0, 0, 0, 0, subData, subCData, 0, nullptr, 7, subOverrides};
// clang-format on
void buildTestClasses() {
    tevBuildClass(1, &otherDescription, 1, 0);
    tevBuildClass(1, &subDescription, 1, 0);
}

TEST_F(SetTest, ASetReachesItsOwnMethodsThroughTheirEntries) {
    tevWord sub = TEVClass_tevNew(subData[0]);
    owned.push_back(sub);
    addXYZ(sub);
    tevWord y2 = num(2);
    // In turn: setAdd(y2) is refused; deleteAndNext takes z out;
    // setRemoveAndFree(y2) takes y out; setClear releases x.
    struct Case {
        const char *what;
        void (*run)(tevWord set, tevWord obj, tevWord token);
        Calls expected;  // isMember, setFind, setRemove, setDelete, setRemoveAny, ...
    } cases[] = {
        {"setAdd", [](tevWord set, tevWord obj, tevWord) { Set_setAdd(set, obj); }, {1, 1, 0, 0, 0}},
        {"isMember", [](tevWord set, tevWord obj, tevWord) { kupContainer_isMember(set, obj); }, {1, 1, 0, 0, 0}},
        {"deleteAndNext", [](tevWord set, tevWord, tevWord t) { kupContainer_deleteAndNext(set, t); }, {0, 0, 0, 1, 0}},
        {"setRemoveAndFree",
         [](tevWord set, tevWord obj, tevWord) { Set_setRemoveAndFree(set, obj); },
         {0, 1, 1, 1, 0, 1}},
        {"setClear", [](tevWord set, tevWord, tevWord) { Set_setClear(set); }, {0, 0, 0, 0, 2}},
    };
    for (const Case &c : cases) {
        calls = {};
        c.run(sub, y2, tz);
        EXPECT_EQ(calls, c.expected) << c.what;
    }
    EXPECT_EQ(releases(x), 1);
    EXPECT_EQ(releases(y2), 1);
    // Releasing the Set empties it through setRemoveAny.
    Set_setAdd(sub, y);
    calls = {};
    freeSet(sub);
    EXPECT_EQ(calls, (Calls{0, 0, 0, 0, 2}));
}

// A selected member leaves through setRemoveAndFree, reached through Set's
// entry, once the walk stands past it.
TEST_F(SetTest, PurgeRemovesTheSelectedThroughSetRemoveAndFree) {
    tevWord sub = TEVClass_tevNew(subData[0]);
    owned.push_back(sub);
    addXYZ(sub);
    selected = {y, x};
    calls = {};
    Set_setPurge(sub, pick);
    EXPECT_EQ(seen, (Members{z, y, x}));
    EXPECT_EQ(calls, (Calls{0, 2, 2, 2, 0, 2}));
    expectChain(sub, {z});
    EXPECT_EQ(releases(x), 1);
    EXPECT_EQ(releases(y), 1);
}

// setFind steps by doNext and reads the nodes: it makes no Iterator, and
// neither do isMember, setAdd and setRemove, which search through it.
TEST_F(SetTest, SearchingMakesNoIterator) {
    addXYZ(s);
    tevWord y2 = num(2), w = num(9);
    long before = allocStats().allocations;
    EXPECT_EQ(Set_setFind(s, y2), ty);
    EXPECT_EQ(Set_setFind(s, w), 0u);
    EXPECT_EQ(kupContainer_isMember(s, y2), 1);
    EXPECT_EQ(Set_setAdd(s, y2), minusOne);
    EXPECT_EQ(Set_setRemove(s, w), -1);
    EXPECT_EQ(allocStats().allocations, before);
}

// frAndNext and frAndPrev step, take the member out through setDelete and
// release what it gives back; they read no member through setGetMember.
TEST_F(SetTest, TokenFreesTakeOutThroughSetDelete) {
    tevWord sub = TEVClass_tevNew(subData[0]);
    owned.push_back(sub);
    addXYZ(sub);
    calls = {};
    EXPECT_EQ(kupContainer_frAndNext(sub, ty), tx);
    EXPECT_EQ(kupContainer_frAndPrev(sub, tx), tz);
    EXPECT_EQ(calls, (Calls{0, 0, 0, 2, 0, 0, 0}));
    expectChain(sub, {z});
    EXPECT_EQ(releases(y), 1);
    EXPECT_EQ(releases(x), 1);
}

}  // namespace
