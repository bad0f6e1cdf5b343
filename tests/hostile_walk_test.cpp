// Bulk operations whose callback changes the container being walked, and
// searches whose comparison (a client's isSame, compare or dictCompare)
// changes the container being searched: it
// takes out or releases the member it was given or the one after it, or
// adds a member. Whatever the result, no crash, no leak, no double release,
// no released member handed to the callback, and a consistent container.
#include <string>
#include <vector>

#include <kaldo/contain.h>
#include <kaldo/contobj.h>
#include <kaldo/dict.h>
#include <kaldo/key.h>
#include <kaldo/keyi.h>
#include <kaldo/list.h>
#include <kaldo/seq.h>
#include <kaldo/set.h>
#include <kaldo/sort.h>

#include "harness.h"

namespace {

using namespace kaldo::test;

enum class Action { RemoveCurrent, RemoveNext, FreeCurrent, FreeNext, AddAtEnd };
constexpr Action actions[] = {Action::RemoveCurrent, Action::RemoveNext, Action::FreeCurrent, Action::FreeNext,
                              Action::AddAtEnd};
enum class Bulk { Apply, Purge, Collect };

// One family: how to make a container, file a member, take one out (and
// release it or not) and run a bulk operation.
struct Family {
    const char *name;
    tevWord (*make)();
    void (*add)(tevWord c, tevWord m);
    void (*take)(tevWord c, tevWord m, bool release);
    void (*bulk)(tevWord c, Bulk b, tevWord other);
};

tevWord keyOf(tevWord m) { return dictKeyIntNew(numValue(m)); }

tevWord newList() { return TEVClass_tevNew(ListClassData[0]); }
tevWord newSorted() { return TEVClass_tevNew(SortedListClassData[0]); }
tevWord newSet() { return TEVClass_tevNew(SetClassData[0]); }
tevWord newDict() { return TEVClass_tevNew(DictionaryClassData[0]); }

// The position of m in a walk by token, from 1; 0 when absent.
int32_t positionOf(tevWord c, tevWord m) {
    int32_t i = 1;
    for (tevWord t = kupContainer_doNext(c, 0); t; t = kupContainer_doNext(c, t), ++i)
        if (kupContainer_tokenValue(c, t) == m) return i;
    return 0;
}

// The state of the walk: the container, the action, what was made.
struct WalkRun {
    const Family *family;
    tevWord c;
    Action action;
    std::vector<tevWord> made;
    int added;
    bool handedReleased;
    tevWord spared;  // a member the actions leave alone
} walk;

tevWord fresh() {
    tevWord m = makeNum(100 + static_cast<int32_t>(walk.made.size()));
    walk.made.push_back(m);
    return m;
}

void hostile(tevWord m) {
    if (!alive(m)) walk.handedReleased = true;
    tevWord c = walk.c;
    tevWord target = m;
    if (walk.action == Action::RemoveNext || walk.action == Action::FreeNext) {
        tevWord t = kupContainer_doNext(c, 0);
        while (t && kupContainer_tokenValue(c, t) != m) t = kupContainer_doNext(c, t);
        t = t ? kupContainer_doNext(c, t) : 0;
        target = t ? kupContainer_tokenValue(c, t) : 0;
    }
    if (target == walk.spared) target = 0;
    switch (walk.action) {
    case Action::AddAtEnd:
        if (walk.added++ < 3) walk.family->add(c, fresh());
        break;
    case Action::RemoveCurrent:
    case Action::RemoveNext:
        if (target) walk.family->take(c, target, false);
        break;
    case Action::FreeCurrent:
    case Action::FreeNext:
        if (target) walk.family->take(c, target, true);
        break;
    }
}
void hostileApply(tevWord m) { hostile(m); }
// Selects the even members (read before the callback may release m).
int32_t hostileTest(tevWord m) {
    bool even = numValue(m) % 2 == 0;
    hostile(m);
    return even;
}

void listTake(tevWord c, tevWord m, bool release) {
    if (release) List_seqFreeAt(c, positionOf(c, m));
    else List_seqDelete(c, List_seqFindToken(c, m));
}
void listBulk(tevWord c, Bulk b, tevWord other) {
    if (b == Bulk::Apply) Sequence_seqApply(c, hostileApply);
    if (b == Bulk::Purge) Sequence_seqPurge(c, hostileTest);
    if (b == Bulk::Collect) Sequence_seqCollect(c, hostileTest, other);
}

const Family families[] = {
    {"List", newList, [](tevWord c, tevWord m) { List_seqAddLast(c, m); }, listTake, listBulk},
    {"SortedList", newSorted, [](tevWord c, tevWord m) { SortedList_seqAdd(c, m); }, listTake, listBulk},
    {"Set", newSet, [](tevWord c, tevWord m) { Set_setAdd(c, m); },
     [](tevWord c, tevWord m, bool release) {
         if (release) Set_setRemoveAndFree(c, m);
         else Set_setRemove(c, m);
     },
     [](tevWord c, Bulk b, tevWord other) {
         if (b == Bulk::Apply) Set_setApply(c, hostileApply);
         if (b == Bulk::Purge) Set_setPurge(c, hostileTest);
         if (b == Bulk::Collect) Set_setCollect(c, hostileTest, other);
     }},
    {"Dictionary", newDict,
     [](tevWord c, tevWord m) {
         tevWord k = keyOf(m);
         if (!Dictionary_dictAdd(c, k, m)) TEVObject_tevFree(k);
     },
     [](tevWord c, tevWord m, bool release) {
         tevWord k = keyOf(m);
         if (release) Dictionary_dictRemoveAndFree(c, k);
         else Dictionary_dictRemove(c, k);
         TEVObject_tevFree(k);
     },
     [](tevWord c, Bulk b, tevWord other) {
         if (b == Bulk::Apply) Dictionary_dictApply(c, hostileApply);
         if (b == Bulk::Purge) Dictionary_dictPurge(c, hostileTest);
         if (b == Bulk::Collect) Dictionary_dictCollect(c, hostileTest, other);
     }},
};

class HostileWalk : public Fixture {
protected:
    // Every action under every bulk operation of the family, on 1..5 (with
    // a small table for the dictionary, so several members share a bucket).
    void runFamily(const Family &f) {
        for (Bulk b : {Bulk::Apply, Bulk::Purge, Bulk::Collect}) {
            for (Action a : actions) {
                SCOPED_TRACE(testing::Message()
                             << f.name << " bulk " << static_cast<int>(b) << " action " << static_cast<int>(a));
                tevWord c = f.make();
                if (f.make == newDict) Dictionary_dictSetSize(c, 2);
                tevWord other = f.make();
                walk = WalkRun{&f, c, a, {}, 0, false, 0};
                for (int i = 1; i <= 5; ++i) {
                    tevWord m = makeNum(i);
                    walk.made.push_back(m);
                    f.add(c, m);
                }
                f.bulk(c, b, other);
                EXPECT_FALSE(walk.handedReleased);
                expectConsistent(c);
                expectConsistent(other);
                TEVObject_tevFree(other);
                TEVObject_tevFree(c);
                for (tevWord m : walk.made) {
                    EXPECT_LE(releases(m), 1);
                    if (alive(m)) TEVObject_tevFree(m);
                }
            }
        }
    }
    // The walk by token meets as many members as count, each alive.
    static void expectConsistent(tevWord c) {
        int32_t n = 0;
        for (tevWord t = kupContainer_doNext(c, 0); t; t = kupContainer_doNext(c, t), ++n)
            EXPECT_TRUE(alive(kupContainer_tokenValue(c, t)));
        EXPECT_EQ(n, kupContainer_count(c));
    }
};

TEST_F(HostileWalk, List) {
    runFamily(families[0]);
    runFamily(families[1]);
}
TEST_F(HostileWalk, Set) { runFamily(families[2]); }
TEST_F(HostileWalk, Dictionary) { runFamily(families[3]); }

// ---- Comparisons that change the container searched ----------------------
//
// HwMeddler is a Num whose isSame and compare, once armed, answer as a Num's
// and then run the walk's action on the member they were given; HwKey is an
// integer key whose dictCompare does the same for the member filed under the
// key it was given. A search calls them on the members or keys it passes.

bool armed, meddling;

void meddle(tevWord member) {
    if (!armed || meddling || !member) return;
    meddling = true;  // the action's own searches compare too
    hostile(member);
    meddling = false;
}

tevWord meddlerData[1], meddlerCData[2];
template <int Slot> tevWord meddlerAsks(tevWord self, tevWord other, tevWord, tevWord) {
    tevWord answer = tevResolveParent(meddlerCData[0], 1, contObjectClassData[Slot])(self, other, 0, 0);
    meddle(other);
    return answer;
}
const tevOverrideDescription meddlerOverrides[] = {{"contObject::isSame", meddlerAsks<1>},
                                                   {"contObject::compare", meddlerAsks<2>}};
// clang-format off
const tevClassDescription meddlerDescription = {
    4, "HwMeddler", "TestNum", 1, 0, 0, 0, 0, meddlerData, meddlerCData, 0, nullptr, 2, meddlerOverrides};
// clang-format on

tevWord hwKeyData[1], hwKeyCData[2];
tevWord hwKeyCompare(tevWord self, tevWord other, tevWord, tevWord) {
    tevWord answer = tevResolveParent(hwKeyCData[0], 1, dictKeyClassData[2])(self, other, 0, 0);
    int32_t n = other ? dictKeyInt_dictGetIntKey(other) : 0;
    for (tevWord m : walk.made)  // the members come before the probes
        if (alive(m) && numValue(m) == n) {
            meddle(m);
            break;
        }
    return answer;
}
const tevOverrideDescription hwKeyOverrides[] = {{"dictKey::dictCompare", hwKeyCompare}};
// clang-format off
const tevClassDescription hwKeyDescription = {
    4, "HwKey", "dictKeyInt", 1, 0, 0, 0, 0, hwKeyData, hwKeyCData, 0, nullptr, 1, hwKeyOverrides};
// clang-format on

tevWord hwKey(int32_t n) {
    tevWord k = TEVClass_tevNew(hwKeyData[0]);
    dictKeyInt_dictSetIntKey(k, n);
    return k;
}

// One search with an armed comparison: on a container of the family holding
// the meddlers 1..5, with probe n (3: equal to a member; 9: to none). Its
// answer (sign-extended) when the comparison takes out each member it is
// given, so that the one equal to probe 3 is gone before it can be answered.
enum class Answer { Any, None, Refused, Made };  // Refused: -1; Made: neither 0 nor -1
struct Search {
    const char *name;
    int family;  // in families[]
    intptr_t (*run)(tevWord c, int32_t n);
    Answer whenTakenOut;
};
tevWord probe(int32_t n) {
    tevWord p = makeNumOf(meddlerData[0], n);
    walk.made.push_back(p);
    return p;
}
intptr_t word(tevWord w) { return static_cast<intptr_t>(w); }
template <tevWord (*Op)(tevWord, tevWord)> intptr_t byKey(tevWord c, int32_t n) {
    tevWord k = hwKey(n);
    intptr_t answer = word(Op(c, k));
    TEVObject_tevFree(k);
    return answer;
}
// A purge whose removal of a selected member compares: the set's by the
// member's isSame, the dictionary's by its keys' dictCompare (HwKeys here).
int32_t selectAlive(tevWord m) {
    if (!alive(m)) walk.handedReleased = true;
    return 1;
}
// The set's removal runs isSame on the selected member itself, which must
// not take out or release its own receiver: it is spared.
int32_t selectAliveAndSpare(tevWord m) {
    walk.spared = m;
    return selectAlive(m);
}
intptr_t purgeUnderHwKeys(tevWord c, int32_t) {
    armed = false;
    Dictionary_dictClear(c);
    for (tevWord m : walk.made) Dictionary_dictAdd(c, hwKey(numValue(m)), m);
    armed = true;
    Dictionary_dictPurge(c, selectAlive);
    return 0;
}
const Search searches[] = {
    {"isMember", 2, [](tevWord c, int32_t n) -> intptr_t { return kupContainer_isMember(c, probe(n)); }, Answer::None},
    {"setRemove", 2, [](tevWord c, int32_t n) -> intptr_t { return Set_setRemove(c, probe(n)); }, Answer::Refused},
    {"setAdd", 2, [](tevWord c, int32_t n) { return word(Set_setAdd(c, probe(n))); }, Answer::Made},
    {"seqAdd", 1, [](tevWord c, int32_t n) { return word(SortedList_seqAdd(c, probe(n))); }, Answer::None},
    {"seqSort", 1,
     [](tevWord c, int32_t) -> intptr_t {
         List_seqAddFirst(c, List_seqRemoveLast(c));  // out of order: the sort moves members
         SortedList_seqSort(c);
         return 0;
     },
     Answer::Any},
    {"setPurge", 2,
     [](tevWord c, int32_t) -> intptr_t {
         Set_setPurge(c, selectAliveAndSpare);
         walk.spared = 0;
         return 0;
     },
     Answer::Any},
    {"dictPurge", 3, purgeUnderHwKeys, Answer::Any},
    {"dictFind", 3, byKey<Dictionary_dictFind>, Answer::None},
    {"dictRemove", 3, byKey<Dictionary_dictRemove>, Answer::None},
    {"dictAdd", 3,
     [](tevWord c, int32_t n) {
         tevWord k = hwKey(n);
         tevWord added = Dictionary_dictAdd(c, k, probe(n));
         if (!added) TEVObject_tevFree(k);
         return word(added);
     },
     Answer::Made},
};

bool answers(Answer expected, intptr_t answer) {
    switch (expected) {
    case Answer::Any: return true;
    case Answer::None: return answer == 0;
    case Answer::Refused: return answer == -1;
    case Answer::Made: return answer != 0 && answer != -1;
    }
    return false;
}

class HostileCompare : public HostileWalk, public testing::WithParamInterface<Search> {
protected:
    void SetUp() override {
        HostileWalk::SetUp();
        tevBuildClass(1, &meddlerDescription, 1, 0);
        tevBuildClass(1, &hwKeyDescription, 1, 0);
        kaldo::test::adoptPermanentBlocks();
    }
};

// Every action, with a probe equal to a member and one equal to none.
TEST_P(HostileCompare, EveryAction) {
    const Search &s = GetParam();
    const Family &f = families[s.family];
    for (int32_t n : {3, 9}) {
        for (Action a : actions) {
            SCOPED_TRACE(testing::Message() << "probe " << n << " action " << static_cast<int>(a));
            tevWord c = f.make();
            if (f.make == newDict) Dictionary_dictSetSize(c, 1);  // one chain: every key is compared
            walk = WalkRun{&f, c, a, {}, 0, false, 0};
            for (int i = 1; i <= 5; ++i) {
                tevWord m = makeNumOf(meddlerData[0], i);
                walk.made.push_back(m);
                f.add(c, m);
            }
            armed = true;
            intptr_t answer = s.run(c, n);
            armed = false;
            if (n == 3 && a == Action::RemoveCurrent) {
                EXPECT_TRUE(answers(s.whenTakenOut, answer)) << "answer " << answer;
            }
            EXPECT_FALSE(walk.handedReleased);
            expectConsistent(c);
            TEVObject_tevFree(c);
            for (tevWord m : walk.made) {
                EXPECT_LE(releases(m), 1);
                if (alive(m)) TEVObject_tevFree(m);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Searches, HostileCompare, testing::ValuesIn(searches),
                         [](const testing::TestParamInfo<Search> &i) { return std::string(i.param.name); });

}  // namespace
