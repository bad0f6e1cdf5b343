// kaldo.hpp's inline paths (cpp/inline.hpp): an Array's slots, a List's
// walk, an IntDictionary's find and a Member's data read without a call
// where the object is exactly the library's class. Built twice: as it is, and with
// KALDO_INLINE_PATHS=0, where every access is the call; both builds must
// give the same answers (the differential cases), reach a client
// subclass's override at every access, and, in the checked build (which
// takes no inline path), stop at a released object through each access.
#include <kaldo/kaldo.hpp>

#include <algorithm>
#include <list>
#include <climits>
#include <map>
#include <random>
#include <vector>

#include "harness.h"

#ifndef KALDO_TEST_CALLS
#define KALDO_TEST_CALLS 0
#endif

namespace {

using namespace kaldo::test;
using kaldo::Owned;

struct Item {
    int v = 0;
    bool operator<(const Item &o) const { return v < o.v; }
};
using M = kaldo::Member<Item>;

// ---- Client subclasses: each override counts its calls, then runs the
// parent's procedure.
struct Spy {
    const char *name, *parent, *method;
    tevWord *introducer;
    int slot;
};
enum { ArrayAt, ArrayPut, ListNext, ListValue, SortedPrevious, IntFind, IIntFind, DictFind, KeyValue, spies };
const Spy spyRows[spies] = {
    {"IpArrayAt", "Array", "Sequence::seqAt", SequenceClassData, 10},
    {"IpArrayPut", "Array", "Array::seqPut", ArrayClassData, 1},
    {"IpListNext", "List", "kupContainer::doNext", kupContainerClassData, 6},
    {"IpListValue", "List", "kupContainer::tokenValue", kupContainerClassData, 8},
    {"IpSortedPrevious", "SortedList", "kupContainer::doPrevious", kupContainerClassData, 7},
    {"IpIntFind", "IntDictionary", "IntDictionary::intDictFind", IntDictionaryClassData, 3},
    {"IpIIntFind", "IIntDictionary", "IIntDictionary::iIntDictFind", IIntDictionaryClassData, 3},
    {"IpDictFind", "IntDictionary", "Dictionary::dictFind", DictionaryClassData, 9},
    {"IpKeyValue", "dictKeyInt", "dictKeyInt::dictGetIntKey", dictKeyIntClassData, 2},
};
tevWord spyData[spies][1], spyCData[spies][2];
long spyCalls[spies];
template <int I> tevWord spy(tevWord self, tevWord a1, tevWord a2, tevWord a3) {
    ++spyCalls[I];
    const Spy &r = spyRows[I];
    return tevResolveParent(spyCData[I][0], 1, r.introducer[r.slot])(self, a1, a2, a3);
}
const tevProc spyProcs[spies] = {&spy<0>, &spy<1>, &spy<2>, &spy<3>, &spy<4>, &spy<5>, &spy<6>, &spy<7>, &spy<8>};
tevWord heirData[1], heirCData[2];

class InlinePathsTest : public Fixture {
protected:
    void SetUp() override {
        Fixture::SetUp();
        for (int i = 0; i < spies; ++i) {
            static tevOverrideDescription o[spies];
            static tevClassDescription d[spies];
            o[i] = {spyRows[i].method, spyProcs[i]};
            d[i] = {4, spyRows[i].name, spyRows[i].parent, 1, 0,       0, 0,
                    0, spyData[i],      spyCData[i],       0, nullptr, 1, &o[i]};
            ASSERT_NE(tevBuildClass(1, &d[i], 1, 0), 0u) << spyRows[i].name;
            spyCalls[i] = 0;
        }
        // A client class below the Member's, overriding nothing.
        static tevClassDescription heir;
        heir = {4, "IpMemberHeir", tevClassName(M::classObject()), 1, 0, 0, 0, 0, heirData, heirCData, 0, nullptr,
                0, nullptr};
        ASSERT_NE(tevBuildClass(1, &heir, 1, 0), 0u);
        adoptPermanentBlocks();
        for (int i = 0; i < 8; ++i) members.push_back(M::make(Item{i}));
    }
    void TearDown() override {
        members.clear();
        Fixture::TearDown();
    }
    template <class C> static Owned<C> spied(int s) { return Owned<C>::adopt(TEVClass_tevNew(spyData[s][0])); }
    template <class C> static std::vector<int> values(const C &c) {
        std::vector<int> out;
        for (M m : c) out.push_back(m ? m->v : -1);
        return out;
    }
    std::vector<Owned<M>> members;
};

// The build tested is the one its name says.
TEST_F(InlinePathsTest, TheBuildTakesTheInlinePathsItSays) {
    EXPECT_EQ(kaldo::detail::inlinePaths, !KALDO_TEST_CALLS && !KALDO_CONFIG_CHECKED);
}

// Each slot read and write through a[i], *it and the std algorithms reaches
// an Array subclass's seqAt and seqPut: one call per access.
TEST_F(InlinePathsTest, ArraySubclassOverridesAreReachedAtEverySlotAccess) {
    auto at = spied<kaldo::Array<M>>(ArrayAt);
    auto put = spied<kaldo::Array<M>>(ArrayPut);
    ASSERT_TRUE(at.allocate(4) && put.allocate(4));
    for (int i = 0; i < 4; ++i) {
        at[i] = members[static_cast<size_t>(3 - i)];
        put[i] = members[static_cast<size_t>(3 - i)];
    }
    EXPECT_EQ(spyCalls[ArrayPut], 4);
    EXPECT_EQ(at[1]->v, 2);
    EXPECT_EQ(values(at), (std::vector<int>{3, 2, 1, 0}));
    EXPECT_EQ(spyCalls[ArrayAt], 5);
    M m = *(at.begin() + 2);
    EXPECT_EQ(m->v, 1);
    EXPECT_EQ(spyCalls[ArrayAt], 6);
    spyCalls[ArrayPut] = 0;
    std::reverse(put.begin(), put.end());  // two swaps: four reads, four writes
    EXPECT_EQ(spyCalls[ArrayPut], 4);
    std::sort(put.begin(), put.end(), [](M a, M b) { return a->v > b->v; });
    EXPECT_EQ(values(put), (std::vector<int>{3, 2, 1, 0}));
    EXPECT_GT(spyCalls[ArrayPut], 4);
    for (int i = 0; i < 4; ++i) {
        at[i] = M();
        put[i] = M();
    }
}

// A null Array handle reads and writes as the call answers a null
// receiver: an empty slot, nothing stored, no fault. Both a handle the
// compiler knows is null and one it cannot know (read through a volatile
// word), which takes the stand-in header.
volatile kaldo::Word nullWord = 0;
TEST_F(InlinePathsTest, ANullArrayHandleTakesTheCall) {
    kaldo::Array<M> known, unknown(nullWord);
    for (kaldo::Array<M> *none : {&known, &unknown})
        for (int32_t i : {0, 1, -1}) {
            EXPECT_FALSE((*none)[i].get()) << i;
            (*none)[i] = members[0];
            EXPECT_FALSE(M((*none)[i])) << i;
        }
    // In a loop the compiler keeps what a[i] reads out of it, and may read
    // it before the test it stood behind: nothing may be read through the
    // null handle there either.
    kaldo::Array<M> looped(nullWord);
    int found = 0;
    for (int32_t i = 0; i < 64; ++i) {
        looped[i] = members[static_cast<size_t>(i % 8)];
        found += M(looped[i]) ? 1 : 0;
    }
    EXPECT_EQ(found, 0);
}

// The inline path may keep an Array's slot count from an earlier read (out
// of a loop, say); a count kept from before the Array grew must send the
// new slots through the call, never drop them. Grown in the loop that
// writes, as a vector grows: through the handle (grow, resize), and behind
// a second handle's back (the C call on its word).
TEST_F(InlinePathsTest, SlotsAnArrayGrewToAreWrittenAndRead) {
    auto a = kaldo::Array<M>::make(1);
    kaldo::Array<M> other(a.get());
    int32_t n = 1;
    for (int32_t i = 0; i < 8; ++i) {
        if (i == n) { ASSERT_EQ(Array_seqRealloc(a.get(), n *= 2), 0); }
        other[i] = members[static_cast<size_t>(i)];
        EXPECT_EQ(M(other[i]), members[static_cast<size_t>(i)]) << i;
    }
    EXPECT_EQ(values(a), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
    for (int32_t i = 8; i < 20; ++i) {
        if (i >= a.size()) { ASSERT_TRUE(a.resize(i + 1)); }
        a[i] = members[static_cast<size_t>(i % 8)];
        EXPECT_EQ(Sequence_seqAt(a.get(), i), members[static_cast<size_t>(i % 8)].get()) << i;
    }
    for (int32_t i = 0; i < 20; ++i) a[i] = M();
}

// A List subclass's doNext and tokenValue, a SortedList subclass's
// doPrevious: one call per step and per member of a range-for walk.
TEST_F(InlinePathsTest, ListSubclassOverridesAreReachedAtEveryStep) {
    auto next = spied<kaldo::List<M>>(ListNext);
    auto value = spied<kaldo::List<M>>(ListValue);
    auto sorted = spied<kaldo::SortedList<M>>(SortedPrevious);
    for (int i = 0; i < 5; ++i) {
        next.pushBack(members[static_cast<size_t>(i)]);
        value.pushBack(members[static_cast<size_t>(i)]);
        sorted.add(members[static_cast<size_t>(4 - i)]);
    }
    spyCalls[ListNext] = 0;
    EXPECT_EQ(values(next), (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(spyCalls[ListNext], 6);  // begin, then a step from each member
    EXPECT_EQ(values(value), (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(spyCalls[ListValue], 5);
    std::vector<int> back;
    for (M m : sorted.reversed()) back.push_back(m->v);
    EXPECT_EQ(back, (std::vector<int>{4, 3, 2, 1, 0}));
    EXPECT_EQ(spyCalls[SortedPrevious], 6);
    next.removeFront(5);
    value.removeFront(5);
    sorted.removeFront(5);
}

// Differential: the same random edits and reads on an Array and a List
// and on a std::vector and a std::list give the same answers; both builds
// of this file check them against the same peers.
TEST_F(InlinePathsTest, ArraysAndListsAnswerAsTheirStdPeers) {
    std::mt19937 rng(7);
    auto array = kaldo::Array<M>::make(6);
    std::vector<int> slots(6, -1);
    auto list = kaldo::List<M>::make();
    std::list<int> peer;
    auto pick = [&] { return members[rng() % members.size()].ref(); };
    // Slot i as a[i] gives it, or as an iterator does (which keeps the
    // slot vector and its count: its own bounds test).
    auto slot = [&](int32_t i) { return rng() % 2 ? array[i] : array.begin()[i]; };
    for (int round = 0; round < 400; ++round) {
        int32_t i = static_cast<int32_t>(rng() % 8) - 1;  // -1 and 6 are outside
        M m = pick();
        switch (rng() % 6) {
        case 0:
            slot(i) = m;
            if (i >= 0 && i < 6) slots[static_cast<size_t>(i)] = m->v;
            break;
        case 1: {
            M got = slot(i);
            EXPECT_EQ(got ? got->v : -1, i >= 0 && i < 6 ? slots[static_cast<size_t>(i)] : -1) << round;
            break;
        }
        case 2:
            list.pushBack(m);
            peer.push_back(m->v);
            break;
        case 3:
            if (!peer.empty()) {
                EXPECT_EQ(list.popFront()->v, peer.front());
                peer.pop_front();
            }
            break;
        case 4:
            list.pushFront(m);
            peer.push_front(m->v);
            break;
        default: {
            // Erase under a cursor, then walk both ways.
            auto it = std::find_if(list.begin(), list.end(), [&](M x) { return x == m; });
            auto pit = std::find(peer.begin(), peer.end(), m->v);
            if (it != list.end()) {
                it = list.remove(it);
                pit = peer.erase(pit);
                EXPECT_EQ(it == list.end() ? -1 : (*it)->v, pit == peer.end() ? -1 : *pit);
            }
            break;
        }
        }
        std::vector<int> walked, backward;
        for (M x : list) walked.push_back(x->v);
        for (M x : list.reversed()) backward.push_back(x->v);
        ASSERT_EQ(walked, std::vector<int>(peer.begin(), peer.end())) << round;
        ASSERT_EQ(backward, std::vector<int>(peer.rbegin(), peer.rend())) << round;
        ASSERT_EQ(values(array), slots) << round;
    }
    list.removeFront(list.count());
    for (int32_t i = 0; i < 6; ++i) array[i] = M();
}

// find on an IntDictionary subclass that overrides intDictFind, on one that
// overrides only Dictionary's dictFind (which intDictFind then asks), and
// on an IIntDictionary subclass: one call per find, found or not.
TEST_F(InlinePathsTest, IntDictionarySubclassOverridesAreReachedAtEveryFind) {
    auto own = spied<kaldo::IntDictionary<M>>(IntFind);
    auto asked = spied<kaldo::IntDictionary<M>>(DictFind);
    auto identity = spied<kaldo::IIntDictionary<M>>(IIntFind);
    for (int32_t i = 0; i < 4; ++i) {
        auto m = members[static_cast<size_t>(i)].ref();
        ASSERT_TRUE(own.add(i, m) && asked.add(i, m) && identity.add(i, m));
    }
    for (int32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(own.find(i), members[static_cast<size_t>(i)]);
        EXPECT_EQ(asked.find(i), members[static_cast<size_t>(i)]);
        EXPECT_EQ(identity.find(i), members[static_cast<size_t>(i)]);
    }
    EXPECT_FALSE(own.find(9) || asked.find(9) || identity.find(9));
    EXPECT_EQ(spyCalls[IntFind], 5);
    EXPECT_EQ(spyCalls[DictFind], 5);
    EXPECT_EQ(spyCalls[IIntFind], 5);
}

// A key of a client's class in a chain stops the inline search: its
// methods answer for it (here its dictGetIntKey, which the library's
// compare asks), for the keys behind it in the chain too.
TEST_F(InlinePathsTest, AClientKeyInAChainIsAskedByEveryFindThatMeetsIt) {
    auto d = kaldo::IntDictionary<M>::make();
    ASSERT_TRUE(d.setBucketCount(7));
    ASSERT_TRUE(d.add(10, members[1].ref()));  // bucket 3, behind the client key
    tevWord key = TEVClass_tevNew(spyData[KeyValue][0]);
    dictKeyInt_dictSetIntKey(key, 3);  // bucket 3, the chain's head
    ASSERT_EQ(Dictionary_dictAdd(d.get(), key, members[2].get()), members[2].get());
    spyCalls[KeyValue] = 0;
    EXPECT_EQ(d.find(10), members[1]);
    EXPECT_EQ(spyCalls[KeyValue], 1);
    EXPECT_EQ(d.find(3), members[2]);
    EXPECT_EQ(spyCalls[KeyValue], 2);
    EXPECT_FALSE(d.find(17));  // bucket 3, in no entry
    EXPECT_EQ(spyCalls[KeyValue], 3);
    EXPECT_FALSE(d.find(4));  // an empty bucket
    EXPECT_EQ(spyCalls[KeyValue], 3);
}

// Random adds, removals and finds on an IntDictionary and an
// IIntDictionary with few buckets (long chains, keys of either sign that
// share a bucket, the ends of int32_t) answer as a std::map does, from the
// first find on a dictionary that has no table yet.
TEST_F(InlinePathsTest, IntDictionariesFindAsTheirStdPeers) {
    std::mt19937 rng(11);
    const int32_t pool[] = {0, 1, -1, 5, -5, 10, -10, 15, 4, -4, INT_MAX, INT_MIN, INT_MIN + 1, 123456789};
    auto plain = kaldo::IntDictionary<M>::make();
    auto identity = kaldo::IIntDictionary<M>::make();
    std::map<int32_t, int> peer;
    for (int32_t k : pool) {
        EXPECT_FALSE(plain.find(k)) << k;
        EXPECT_FALSE(identity.find(k)) << k;
    }
    ASSERT_TRUE(plain.setBucketCount(5) && identity.setBucketCount(5));
    for (int round = 0; round < 600; ++round) {
        int32_t k = pool[rng() % std::size(pool)];
        M m = members[rng() % members.size()].ref();
        switch (rng() % 3) {
        case 0: {
            bool fresh = !peer.count(k);
            EXPECT_EQ(plain.add(k, m), fresh) << round;
            EXPECT_EQ(identity.add(k, m), fresh) << round;
            if (fresh) peer[k] = m->v;
            break;
        }
        case 1: {
            M a = plain.remove(k), b = identity.remove(k);
            auto it = peer.find(k);
            EXPECT_EQ(a ? a->v : -1, it == peer.end() ? -1 : it->second) << round;
            EXPECT_EQ(b ? b->v : -1, it == peer.end() ? -1 : it->second) << round;
            if (it != peer.end()) peer.erase(it);
            break;
        }
        default:
            for (int32_t q : pool) {
                auto it = peer.find(q);
                int want = it == peer.end() ? -1 : it->second;
                M a = plain.find(q), b = identity.find(q);
                ASSERT_EQ(a ? a->v : -1, want) << round << " " << q;
                ASSERT_EQ(b ? b->v : -1, want) << round << " " << q;
            }
        }
    }
}

// Under a library walk (forEach), a node the List unlinks stays, dead,
// until the walk ends: a cursor standing on it steps on as the List's own
// step does, to the next live member.
TEST_F(InlinePathsTest, ACursorOnANodeUnlinkedUnderAWalkStepsOn) {
    auto list = kaldo::List<M>::make();
    for (int i = 0; i < 4; ++i) list.pushBack(members[static_cast<size_t>(i)]);
    std::vector<int> seen;
    bool once = false;
    list.forEach([&](M) {
        if (std::exchange(once, true)) return;
        auto c = list.begin();  // on member 0
        auto d = c;
        ++d;  // on member 1
        list.popFront();
        list.unlink(d.token());
        ++c;  // from a dead node, across another, to member 2
        for (; c != list.end(); ++c) seen.push_back(*c ? (*c)->v : -1);
    });
    EXPECT_EQ(seen, (std::vector<int>{2, 3}));
    list.removeFront(list.count());
}

// A Member's data is the same through an instance of exactly its class and
// through one of a client subclass of it (the accessor's way).
TEST_F(InlinePathsTest, MemberDataOfASubclassInstanceIsReadThroughTheAccessor) {
    auto heir = Owned<M>::adopt(TEVClass_tevNew(heirData[0]));  // T() through the class object
    heir->v = 41;
    ++(*heir).v;
    EXPECT_EQ(heir->v, 42);
    EXPECT_EQ(members[3]->v, 3);
}

#if KALDO_CONFIG_CHECKED
// The checked build takes no inline path: each access through kaldo.hpp
// reaches the runtime, which stops at a released object.
TEST_F(InlinePathsTest, TheCheckedBuildStopsAtAReleasedObjectThroughEveryAccess) {
    kaldo::test::useFreshProcessDeathTests();
    auto a = kaldo::Array<M>::make(2);
    auto l = kaldo::List<M>::make();
    tevWord array = a.release(), list = l.release();
    TEVObject_tevFree(array);
    TEVObject_tevFree(list);
    kaldo::Array<M> ra(array);
    kaldo::List<M> rl(list);
    M m(members[0].get());
    EXPECT_DEATH((void)M(ra[0]), "seqAt: method called on a released object");
    EXPECT_DEATH(ra[0] = m, "seqPut: method called on a released object");
    EXPECT_DEATH(for (M x : rl)(void) x, "doNext: method called on a released object");
    auto d = kaldo::IntDictionary<M>::make();
    tevWord dict = d.release();
    TEVObject_tevFree(dict);
    kaldo::IntDictionary<M> rd(dict);
    EXPECT_DEATH((void)rd.find(1), "intDictFind: method called on a released object");
    tevWord w = members[0].release();
    TEVObject_tevFree(w);
    EXPECT_DEATH((void)m->v, "tevIsA: object .* was released");
}
#endif

}  // namespace
