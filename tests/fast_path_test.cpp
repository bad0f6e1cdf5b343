// The library does the work of its own procedures directly where the
// receiver's class runs them (Iterator steps over Array and List, the nodes
// of List and Set, dictionary entries and keys, dictClear). Client subclasses
// that override one of those methods must still have it called.

#include <string>
#include <vector>

#include "harness.h"

#include "array.h"
#include "contain.h"
#include "dict.h"
#include "dictchar.h"
#include "dictint.h"
#include "iterator.h"
#include "key.h"
#include "keyc.h"
#include "keyi.h"
#include "link.h"
#include "list.h"
#include "set.h"
#include "sort.h"

namespace {

using kaldo::test::Fixture;
using kaldo::test::makeNum;
using kaldo::test::numValue;

void release(tevWord o) { TEVObject_tevFree(o); }

// ---- Spies: client subclasses overriding one method each; the override
// counts its calls and runs the parent's implementation.
struct SpyRow {
    const char *name, *parent, *method;
    tevWord *introducer;
    int slot;
};
enum Spy {
    ArrayNext, ArrayValue, ListPrevious, SortedValue, SetNext, DictAny, DictRemove, DictFind,
    CharKeyCompare, IntKeyGet, LinkCurrent, RecordedKey, ListAddAt, ListDelete, ListEmpty,
    ObjectInit, ObjectUninit, ObjectFree, spyCount
};
const SpyRow spyRows[spyCount] = {
    {"FpArrayNext", "Array", "kupContainer::doNext", kupContainerClassData, 6},
    {"FpArrayValue", "Array", "kupContainer::tokenValue", kupContainerClassData, 8},
    {"FpListPrevious", "List", "kupContainer::doPrevious", kupContainerClassData, 7},
    {"FpSortedValue", "SortedList", "kupContainer::tokenValue", kupContainerClassData, 8},
    {"FpSetNext", "Set", "kupContainer::doNext", kupContainerClassData, 6},
    {"FpDictAny", "IntDictionary", "Dictionary::dictRemoveAny", DictionaryClassData, 8},
    {"FpDictRemove", "IntDictionary", "Dictionary::dictRemove", DictionaryClassData, 6},
    {"FpDictFind", "CharDictionary", "Dictionary::dictFind", DictionaryClassData, 9},
    {"FpCharKeyCompare", "dictKeyChar", "dictKey::dictCompare", dictKeyClassData, 2},
    {"FpIntKeyGet", "dictKeyInt", "dictKeyInt::dictGetIntKey", dictKeyIntClassData, 2},
    {"FpLinkCurrent", "contLink", "contLink::getCurrent", contLinkClassData, 5},
    {"FpRecordedKey", "dictKeyInt", "TEVObject::tevUninit", TEVObjectClassData, 2},
    {"FpListAddAt", "List", "List::seqAddAtToken", ListClassData, 21},
    {"FpListDelete", "List", "List::seqDelete", ListClassData, 23},
    {"FpListEmpty", "List", "kupContainer::isEmpty", kupContainerClassData, 2},
    // Below contObject, which keeps the root's three.
    {"FpObjectInit", "contObject", "TEVObject::tevInit", TEVObjectClassData, 1},
    {"FpObjectUninit", "contObject", "TEVObject::tevUninit", TEVObjectClassData, 2},
    {"FpObjectFree", "contObject", "TEVObject::tevFree", TEVObjectClassData, 3},
};
// A class below each of the last three that overrides nothing: it inherits the spy.
constexpr int firstRootSpy = ObjectInit, rootSpies = spyCount - ObjectInit;
const char *const heirNames[rootSpies] = {"FpInitHeir", "FpUninitHeir", "FpFreeHeir"};
tevWord heirData[rootSpies][1], heirCData[rootSpies][2];
tevClassDescription heirDescriptions[rootSpies];
tevWord spyData[spyCount][1], spyCData[spyCount][2];
long spyCalls[spyCount];
std::vector<int32_t> releasedKeys;  // values of FpRecordedKey keys, in release order

template <int I>
tevWord spy(tevWord self, tevWord a1, tevWord a2, tevWord a3) {
    ++spyCalls[I];
    if (I == RecordedKey) releasedKeys.push_back(dictKeyInt_dictGetIntKey(self));
    const SpyRow &r = spyRows[I];
    return tevResolveParent(spyCData[I][0], 1, r.introducer[r.slot])(self, a1, a2, a3);
}

template <int... I>
constexpr std::array<tevProc, sizeof...(I)> spyProcs(std::integer_sequence<int, I...>) {
    return {&spy<I>...};
}
const auto spyProc = spyProcs(std::make_integer_sequence<int, spyCount>{});
tevOverrideDescription spyOverrides[spyCount];
tevClassDescription spyDescriptions[spyCount];

tevWord newSpy(Spy s) { return TEVClass_tevNew(spyData[s][0]); }

// A List whose own seqAddAtToken links nodes of FpLinkCurrent, a client
// node class, as List links its contLinks.
tevWord linkingData[1], linkingCData[2];
tevWord linkingAdd(tevWord, tevWord obj, tevWord token, tevWord) {
    tevWord node = newSpy(LinkCurrent);
    tevWord after = contLink_getNext(token);
    contLink_setLink(node, token, after, obj);
    contLink_setNext(token, node);
    contLink_setPrevious(after, node);
    return node;
}
const tevOverrideDescription linkingOverrides[] = {{"List::seqAddAtToken", linkingAdd}};
const tevClassDescription linkingDescription = {
    4, "FpLinkingList", "List", 1, 0, 0, 0, 0, linkingData, linkingCData, 0, nullptr, 1, linkingOverrides};

class FastPathTest : public Fixture {
protected:
    void SetUp() override {
        Fixture::SetUp();
        for (int i = 0; i < spyCount; ++i) {
            const SpyRow &r = spyRows[i];
            spyOverrides[i] = {r.method, spyProc[i]};
            spyDescriptions[i] = {4, r.name, r.parent, 1, 0, 0, 0, 0, spyData[i], spyCData[i],
                                  0, nullptr, 1, &spyOverrides[i]};
            ASSERT_NE(tevBuildClass(1, &spyDescriptions[i], 1, 0), 0u) << r.name;
            spyCalls[i] = 0;
        }
        ASSERT_NE(tevBuildClass(1, &linkingDescription, 1, 0), 0u);
        for (int i = 0; i < rootSpies; ++i) {
            heirDescriptions[i] = {4, heirNames[i], spyRows[firstRootSpy + i].name, 1, 0, 0, 0, 0,
                                   heirData[i], heirCData[i], 0, nullptr, 0, nullptr};
            ASSERT_NE(tevBuildClass(1, &heirDescriptions[i], 1, 0), 0u) << heirNames[i];
        }
        releasedKeys.clear();
        kaldo::test::adoptPermanentBlocks();
    }
    void TearDown() override {
        for (tevWord o : owned) release(o);
        Fixture::TearDown();
    }
    tevWord own(tevWord o) {
        owned.push_back(o);
        return o;
    }
    std::vector<tevWord> nums(int n) {
        std::vector<tevWord> v;
        for (int i = 0; i < n; ++i) v.push_back(own(makeNum(i + 1)));
        return v;
    }
    std::vector<tevWord> owned;  // released after the containers of a test
};

std::vector<int32_t> walk(tevWord c, bool forward) {
    std::vector<int32_t> out;
    tevWord it = TEVClass_tevNew(IteratorClassData[0]);
    Iterator_associate(it, c);
    while (tevWord m = forward ? Iterator_next(it) : Iterator_previous(it)) out.push_back(numValue(m));
    release(it);
    return out;
}

// ---- Iterator steps ------------------------------------------------------

TEST_F(FastPathTest, IteratorStepsReachTheOverridesOfArraysAndLists) {
    struct { Spy spy; bool forward; long calls; } cases[] = {
        {ArrayNext, true, 4},     // three members, then the end
        {ArrayValue, true, 3},
        {ListPrevious, false, 4},
        {SortedValue, true, 3},
    };
    std::vector<tevWord> m = nums(3);
    for (auto &c : cases) {
        tevWord s = newSpy(c.spy);
        if (tevIsA(s, ArrayClassData[0])) {
            Array_seqAlloc(s, 3);
            for (int32_t i = 0; i < 3; ++i) Array_seqPut(s, m[i], i);
        } else {
            for (tevWord x : m) List_seqAddLast(s, x);
        }
        spyCalls[c.spy] = 0;
        std::vector<int32_t> expected = c.forward ? std::vector<int32_t>{1, 2, 3} : std::vector<int32_t>{3, 2, 1};
        EXPECT_EQ(walk(s, c.forward), expected) << spyRows[c.spy].name;
        EXPECT_EQ(spyCalls[c.spy], c.calls) << spyRows[c.spy].name;
        if (tevIsA(s, ArrayClassData[0]))
            for (int32_t i = 0; i < 3; ++i) Array_seqPut(s, 0, i);
        else
            List_seqRemoveFirstN(s, 3);  // the members stay alive
        release(s);
    }
}

TEST_F(FastPathTest, ListNodesOfAClientClassAreReadThroughTheirMethods) {
#if KALDO_CHECKED
    GTEST_SKIP() << "the checked build stops at nodes that the List did not make";
#endif
    tevWord l = TEVClass_tevNew(linkingData[0]);
    for (tevWord x : nums(3)) List_seqAddLast(l, x);
    spyCalls[LinkCurrent] = 0;
    EXPECT_EQ(walk(l, true), (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(spyCalls[LinkCurrent], 3);
    spyCalls[LinkCurrent] = 0;
    EXPECT_EQ(numValue(List_seqRemoveFirst(l)), 1);
    EXPECT_EQ(spyCalls[LinkCurrent], 1);
    release(l);
}

// A List's end operations run its own primitives inline; a subclass that
// overrides one of them, or isEmpty, gets every call.
TEST_F(FastPathTest, ListEndsReachOverriddenPrimitivesAndIsEmpty) {
    struct { Spy spy; long calls; } cases[] = {
        {ListAddAt, 3},   // one per seqAddLast
        {ListDelete, 3},  // one per member taken out
        {ListEmpty, 4},   // every seqRemoveFirst asks first
    };
    std::vector<tevWord> m = nums(3);
    for (auto &c : cases) {
        tevWord l = newSpy(c.spy);
        for (tevWord x : m) EXPECT_NE(List_seqAddLast(l, x), 0u) << spyRows[c.spy].name;
        for (tevWord x : m) EXPECT_EQ(List_seqRemoveFirst(l), x) << spyRows[c.spy].name;
        EXPECT_EQ(List_seqRemoveFirst(l), 0u) << spyRows[c.spy].name;
        EXPECT_EQ(spyCalls[c.spy], c.calls) << spyRows[c.spy].name;
        release(l);
    }
}

// ---- Making and releasing ------------------------------------------------

// The runtime skips tevInit and tevUninit only where the class holds the
// root's, and the library releases inline only where it holds the root's
// tevFree: a class that overrides one below contObject (which overrides
// none), and a class below it that inherits the override, get each call,
// from a client's tevNew and tevFree and from the library's release.
TEST_F(FastPathTest, MakingAndReleasingReachOverriddenInitUninitAndFree) {
    for (int i = 0; i < rootSpies; ++i) {
        Spy spy = static_cast<Spy>(firstRootSpy + i);
        for (tevWord cls : {spyData[spy][0], heirData[i][0]}) {
            spyCalls[spy] = 0;
            release(TEVClass_tevNew(cls));
            EXPECT_EQ(spyCalls[spy], 1) << tevClassName(cls);
            tevWord member = TEVClass_tevNew(cls);
            tevWord l = TEVClass_tevNew(ListNewClass(2, 1));
            List_seqAddLast(l, member);
            List_seqFreeFirst(l);  // the member leaves, then the list releases it
            EXPECT_EQ(spyCalls[spy], 2) << tevClassName(cls);
            EXPECT_TRUE(kupContainer_isEmpty(l));
            release(l);
        }
    }
}

// ---- Set scans -----------------------------------------------------------

TEST_F(FastPathTest, SetScansStepThroughAnOverriddenDoNext) {
    tevWord s = newSpy(SetNext);
    for (tevWord x : nums(3)) Set_setAdd(s, x);
    EXPECT_EQ(spyCalls[SetNext], 0 + 1 + 2 + 3);  // each add scans the members before it
    spyCalls[SetNext] = 0;
    tevWord absent = own(makeNum(9));
    EXPECT_EQ(kupContainer_isMember(s, absent), 0);
    EXPECT_EQ(spyCalls[SetNext], 4);
    release(s);
}

// ---- Dictionaries --------------------------------------------------------

TEST_F(FastPathTest, DictClearReachesOverriddenRemovalsAndLookups) {
    struct { Spy spy; long calls; } cases[] = {
        {DictAny, 5 + 1},  // until it answers 0
        {DictRemove, 5},
        {DictFind, 5},     // through Dictionary's dictRemove
    };
    std::vector<tevWord> m = nums(5);
    for (auto &c : cases) {
        tevWord d = newSpy(c.spy);
        Dictionary_dictSetSize(d, 3);
        for (int32_t i = 0; i < 5; ++i) {
            if (c.spy == DictFind) CharDictionary_charDictAdd(d, std::to_string(i).c_str(), m[i]);
            else IntDictionary_intDictAdd(d, i, m[i]);
        }
        spyCalls[c.spy] = 0;
        Dictionary_dictClear(d);
        EXPECT_EQ(spyCalls[c.spy], c.calls) << spyRows[c.spy].name;
        EXPECT_EQ(kupContainer_count(d), 0) << spyRows[c.spy].name;
        release(d);
    }
}

TEST_F(FastPathTest, TypedLookupsReachAnOverriddenDictFind) {
    tevWord d = newSpy(DictFind);
    tevWord x = own(makeNum(1));
    CharDictionary_charDictAdd(d, "k", x);
    spyCalls[DictFind] = 0;
    EXPECT_EQ(CharDictionary_charDictFind(d, "k"), x);
    EXPECT_EQ(CharDictionary_charDictRemove(d, "k"), x);
    EXPECT_EQ(spyCalls[DictFind], 2);
    release(d);
}

TEST_F(FastPathTest, KeysOfClientClassesAreComparedThroughTheirMethods) {
    tevWord x = own(makeNum(1));
    // A lookup key of a client class: its own dictCompare against each stored key.
    tevWord cd = TEVClass_tevNew(CharDictionaryNewClass(2, 1));
    CharDictionary_charDictAdd(cd, "ab", x);
    CharDictionary_charDictAdd(cd, "ba", x);  // same bucket: the byte sum
    tevWord probe = newSpy(CharKeyCompare);
    dictKeyChar_dictSetCharKey(probe, "ab");
    EXPECT_EQ(Dictionary_dictFind(cd, probe), x);
    EXPECT_EQ(spyCalls[CharKeyCompare], 2);  // "ba" first: the newest heads the chain
    release(probe);
    release(cd);
    // Stored keys of a client class: the library's lookup key reads them by their getter.
    tevWord id = TEVClass_tevNew(IntDictionaryNewClass(2, 1));
    tevWord stored = newSpy(IntKeyGet);
    dictKeyInt_dictSetIntKey(stored, 5);
    ASSERT_EQ(Dictionary_dictAdd(id, stored, x), x);
    spyCalls[IntKeyGet] = 0;
    EXPECT_EQ(IntDictionary_intDictFind(id, 5), x);
    EXPECT_EQ(spyCalls[IntKeyGet], 1);
    release(id);
}

// Clearing removes what repeated dictRemoveAny removes, in the same order,
// and stops at the same member 0; the keys' releases show the order.
TEST_F(FastPathTest, DictClearRemovesInTheOrderOfRepeatedRemoveAny) {
    std::vector<tevWord> m = nums(20);
    auto fill = [&](tevWord d) {
        Dictionary_dictSetSize(d, 7);
        for (int32_t i = 0; i < 20; ++i) {
            tevWord k = newSpy(RecordedKey);
            dictKeyInt_dictSetIntKey(k, (i * 5) % 23);
            Dictionary_dictAdd(d, k, i == 13 ? 0 : m[i]);  // key 19, bucket 5: member 0
        }
    };
    tevWord cleared = TEVClass_tevNew(DictionaryNewClass(2, 1));
    tevWord drained = TEVClass_tevNew(DictionaryNewClass(2, 1));
    fill(cleared);
    fill(drained);
    releasedKeys.clear();
    Dictionary_dictClear(cleared);
    std::vector<int32_t> byClear = releasedKeys;
    releasedKeys.clear();
    while (Dictionary_dictRemoveAny(drained)) {
    }
    EXPECT_EQ(byClear, releasedKeys);
    EXPECT_GT(byClear.size(), 10u);
    EXPECT_LT(byClear.size(), 19u);  // stopped at the member 0
    EXPECT_EQ(kupContainer_count(cleared), kupContainer_count(drained));
    releasedKeys.clear();
    release(cleared);
    byClear = releasedKeys;
    releasedKeys.clear();
    release(drained);
    EXPECT_EQ(byClear, releasedKeys);
    EXPECT_EQ(spyCalls[RecordedKey], 40);  // every key released once
}

}  // namespace
