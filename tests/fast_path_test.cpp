// The library does the work of its own procedures directly where the
// receiver's class runs them (Iterator steps over Array and List, the nodes
// of List and Set, dictionary entries and keys, dictClear). Client subclasses
// that override one of those methods must still have it called.

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "harness.h"

#include <kaldo/array.h>
#include <kaldo/contain.h>
#include <kaldo/contobj.h>
#include <kaldo/dict.h>
#include <kaldo/dictchar.h>
#include <kaldo/dictint.h>
#include <kaldo/dicto.h>
#include <kaldo/id.h>
#include <kaldo/idictchr.h>
#include <kaldo/idictint.h>
#include <kaldo/iterator.h>
#include <kaldo/key.h>
#include <kaldo/keyc.h>
#include <kaldo/keyi.h>
#include <kaldo/link.h>
#include <kaldo/list.h>
#include <kaldo/set.h>
#include <kaldo/sort.h>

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
    ArrayNext,
    ArrayValue,
    ListPrevious,
    SortedValue,
    SetNext,
    DictAny,
    DictRemove,
    DictFind,
    IntDictFind,
    EntryMatch,
    CharKeyCompare,
    IntKeyGet,
    CharKeyGet,
    IntKeyHash,
    LinkCurrent,
    RecordedKey,
    SameProbe,
    SetFind,
    SetIsMember,
    SetRemoveAny,
    ListAddAt,
    ListDelete,
    ListEmpty,
    ObjectInit,
    ObjectUninit,
    ObjectFree,
    spyCount  // the root's three last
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
    {"FpIntDictFind", "IntDictionary", "Dictionary::dictFind", DictionaryClassData, 9},
    {"FpEntryMatch", "dictObject", "dictObject::dictMatch", dictObjectClassData, 7},
    {"FpCharKeyCompare", "dictKeyChar", "dictKey::dictCompare", dictKeyClassData, 2},
    {"FpIntKeyGet", "dictKeyInt", "dictKeyInt::dictGetIntKey", dictKeyIntClassData, 2},
    {"FpCharKeyGet", "dictKeyChar", "dictKeyChar::dictGetCharKey", dictKeyCharClassData, 2},
    {"FpIntKeyHash", "dictKeyInt", "dictKey::dictHash", dictKeyClassData, 1},
    {"FpLinkCurrent", "contLink", "contLink::getCurrent", contLinkClassData, 5},
    {"FpRecordedKey", "dictKeyInt", "TEVObject::tevUninit", TEVObjectClassData, 2},
    {"FpSameProbe", "TestNum", "contObject::isSame", contObjectClassData, 1},
    {"FpSetFind", "Set", "Set::setFind", SetClassData, 11},
    {"FpSetIsMember", "Set", "kupContainer::isMember", kupContainerClassData, 3},
    {"FpSetRemoveAny", "Set", "Set::setRemoveAny", SetClassData, 3},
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
std::vector<int32_t> compared;      // numbers an FpSameProbe was asked about, in order

template <int I> tevWord spy(tevWord self, tevWord a1, tevWord a2, tevWord a3) {
    ++spyCalls[I];
    if (I == RecordedKey) releasedKeys.push_back(dictKeyInt_dictGetIntKey(self));
    if (I == SameProbe) compared.push_back(numValue(a1));
    const SpyRow &r = spyRows[I];
    return tevResolveParent(spyCData[I][0], 1, r.introducer[r.slot])(self, a1, a2, a3);
}

template <int... I> constexpr std::array<tevProc, sizeof...(I)> spyProcs(std::integer_sequence<int, I...>) {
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
// clang-format off
const tevClassDescription linkingDescription = {
    4, "FpLinkingList", "List", 1, 0, 0, 0, 0, linkingData, linkingCData, 0, nullptr, 1, linkingOverrides};
// clang-format on

// A Set whose own setAdd keeps the member numbered 2 in a node of
// FpLinkCurrent, linked first as Set links its contLinks (through the
// Set's data: firstLink, lastLink), and hands the others to Set's.
tevWord linkingSetData[1], linkingSetCData[2];
tevWord linkingSetAdd(tevWord self, tevWord obj, tevWord, tevWord) {
    if (numValue(obj) != 2) return tevResolveParent(linkingSetCData[0], 1, SetClassData[2])(self, obj, 0, 0);
    auto *ends = static_cast<tevWord *>(tevData(SetCClassData, self));
    tevWord node = newSpy(LinkCurrent);
    contLink_setLink(node, 0, ends[0], obj);
    if (ends[0]) contLink_setPrevious(ends[0], node);
    else ends[1] = node;
    ends[0] = node;
    return node;
}
const tevOverrideDescription linkingSetOverrides[] = {{"Set::setAdd", linkingSetAdd}};
// clang-format off
const tevClassDescription linkingSetDescription = {
    4, "FpLinkingSet", "Set", 1, 0, 0, 0, 0, linkingSetData, linkingSetCData, 0, nullptr, 1, linkingSetOverrides};
// clang-format on

class FastPathTest : public Fixture {
protected:
    void SetUp() override {
        Fixture::SetUp();
        for (int i = 0; i < spyCount; ++i) {
            const SpyRow &r = spyRows[i];
            spyOverrides[i] = {r.method, spyProc[i]};
            spyDescriptions[i] = {4, r.name,     r.parent,    1, 0,       0, 0,
                                  0, spyData[i], spyCData[i], 0, nullptr, 1, &spyOverrides[i]};
            ASSERT_NE(tevBuildClass(1, &spyDescriptions[i], 1, 0), 0u) << r.name;
            spyCalls[i] = 0;
        }
        ASSERT_NE(tevBuildClass(1, &linkingDescription, 1, 0), 0u);
        ASSERT_NE(tevBuildClass(1, &linkingSetDescription, 1, 0), 0u);
        for (int i = 0; i < rootSpies; ++i) {
            heirDescriptions[i] = {
                4, heirNames[i], spyRows[firstRootSpy + i].name, 1, 0, 0, 0, 0, heirData[i], heirCData[i], 0, nullptr,
                0, nullptr};
            ASSERT_NE(tevBuildClass(1, &heirDescriptions[i], 1, 0), 0u) << heirNames[i];
        }
        releasedKeys.clear();
        compared.clear();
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
    struct {
        Spy spy;
        bool forward;
        long calls;
    } cases[] = {
        {ArrayNext, true, 4},  // three members, then the end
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
        else List_seqRemoveFirstN(s, 3);  // the members stay alive
        release(s);
    }
}

// The Iterator's own forward step over an exact Array must agree with the
// Array's doNext and tokenValue for whatever token it holds: a client may
// set it through the instance data, and the step tests bounds and alignment
// by arithmetic of its own.
TEST_F(FastPathTest, TheArrayStepAgreesWithDoNextForAnyToken) {
#if KALDO_CHECKED
    GTEST_SKIP() << "the checked build stops at tokens that the Array did not give out";
#endif
    std::vector<tevWord> m = nums(3);
    const int32_t sizes[] = {4, 1, 0, 2};  // the 4th slot of the first holds 0
    tevWord arrays[4];
    for (int k = 0; k < 4; ++k) {
        arrays[k] = TEVClass_tevNew(ArrayClassData[0]);
        if (sizes[k]) Array_seqAlloc(arrays[k], sizes[k]);
        for (int32_t i = 0; i < sizes[k] && i < 3; ++i) Array_seqPut(arrays[k], m[i], i);
    }
    tevWord other = kupContainer_doNext(arrays[3], 0);  // a slot of another Array
    constexpr tevWord w = sizeof(tevWord);
    tevWord it = TEVClass_tevNew(IteratorClassData[0]);
    auto *itData = static_cast<tevWord *>(((tevDataAccessor)IteratorCClassData[1])(it));  // token, container
    for (tevWord a : {arrays[0], arrays[1], arrays[2]}) {
        tevWord base = kupContainer_doNext(a, 0);  // 0 without slots
        const tevWord tokens[] = {0,        base,     base + w,     base + 2 * w, base + 3 * w, base + 4 * w,
                                  base - w, base + 1, base + w + 2, other,        other + w,    ~tevWord{0} - w + 1};
        for (tevWord token : tokens) {
            tevWord expectedToken = kupContainer_doNext(a, token);
            tevWord expectedValue = expectedToken ? kupContainer_tokenValue(a, expectedToken) : 0;
            Iterator_associate(it, a);
            itData[0] = token;
            EXPECT_EQ(Iterator_next(it), expectedValue) << "token " << token - base << " from the first slot";
            EXPECT_EQ(Iterator_getState(it), expectedToken) << "token " << token - base << " from the first slot";
        }
    }
    release(it);
    for (int k = 0; k < 4; ++k) {
        for (int32_t i = 0; i < sizes[k] && i < 3; ++i) Array_seqPut(arrays[k], 0, i);  // the members stay alive
        release(arrays[k]);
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

    // A plain List, walked by the Iterator's own step, with a client node
    // spliced in after its first node.
    tevWord plain = TEVClass_tevNew(ListNewClass(2, 1));
    std::vector<tevWord> m = nums(3);
    List_seqAddLast(plain, m[0]);
    List_seqAddLast(plain, m[1]);
    linkingAdd(plain, m[2], kupContainer_doNext(plain, 0), 0);
    spyCalls[LinkCurrent] = 0;
    EXPECT_EQ(walk(plain, true), (std::vector<int32_t>{1, 3, 2}));
    EXPECT_EQ(spyCalls[LinkCurrent], 1);
    // Its ends, taken inline, read the client node through its method too.
    EXPECT_EQ(List_seqRemoveFirst(plain), m[0]);
    EXPECT_EQ(List_seqRemoveFirst(plain), m[2]);
    EXPECT_EQ(spyCalls[LinkCurrent], 2);
    List_seqAddLast(plain, m[0]);
    EXPECT_EQ(walk(plain, true), (std::vector<int32_t>{2, 1}));
    release(plain);  // its nodes, the client's one included
}

// A List's end operations run its own primitives inline; a subclass that
// overrides one of them, or isEmpty, gets every call.
TEST_F(FastPathTest, ListEndsReachOverriddenPrimitivesAndIsEmpty) {
    struct {
        Spy spy;
        long calls;
    } cases[] = {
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

// setAdd asks isMember, isMember asks setFind, and tevUninit empties the Set
// by setRemoveAny: each Set's own procedure is run directly only where the
// receiver's table holds it.
TEST_F(FastPathTest, SetsReachOverridesOfTheirOwnSearchesAndRemovals) {
    Spy cases[] = {SetFind, SetIsMember, SetRemoveAny};
    std::vector<tevWord> m = nums(2);
    for (Spy c : cases) {
        tevWord s = newSpy(c);
        Set_setAdd(s, m[0]);
        Set_setAdd(s, m[1]);
        EXPECT_EQ(kupContainer_isMember(s, m[0]), 1);
        release(s);
        // setFind: two adds and the isMember; isMember: the same three;
        // setRemoveAny: two members, then the 0 that ends the loop.
        EXPECT_EQ(spyCalls[c], 3) << spyRows[c].name;
    }
}

// A scan reads the library's own nodes in place and asks the object given
// through its class's isSame: the probe's override hears every member in
// order, and a client node in the chain is read by its getCurrent.
TEST_F(FastPathTest, SetScansAskTheProbesIsSameAndReadClientNodesThroughTheirMethods) {
#if KALDO_CHECKED
    GTEST_SKIP() << "the checked build stops at nodes that the Set did not make";
#endif
    tevWord s = TEVClass_tevNew(linkingSetData[0]);
    std::vector<tevWord> m = nums(3);
    std::vector<tevWord> tokens;
    for (tevWord x : m) tokens.push_back(Set_setAdd(s, x));  // the chain: 3, 2 (client node), 1
    tevWord probe = own(newSpy(SameProbe));                  // number 0: the same as none
    spyCalls[LinkCurrent] = 0;
    EXPECT_EQ(Set_setFind(s, probe), 0u);
    EXPECT_EQ(compared, (std::vector<int32_t>{3, 2, 1}));
    EXPECT_EQ(spyCalls[LinkCurrent], 1);
    EXPECT_EQ(Set_setFind(s, m[1]), tokens[1]);
    EXPECT_EQ(Set_setFind(s, m[0]), tokens[0]);  // behind the client node
    EXPECT_EQ(spyCalls[LinkCurrent], 3);
    release(s);
}

// ---- Dictionaries --------------------------------------------------------

TEST_F(FastPathTest, DictClearReachesOverriddenRemovalsAndLookups) {
    struct {
        Spy spy;
        long calls;
    } cases[] = {
        {DictAny, 5 + 1},  // until it answers 0
        {DictRemove, 5},
        {DictFind, 5},  // through Dictionary's dictRemove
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

// A typed find or removal runs without a key object only in a receiver
// that runs Dictionary's own dictFind (and dictRemove, for a removal).
TEST_F(FastPathTest, TypedLookupsReachAnOverriddenDictFindOrDictRemove) {
    struct {
        Spy spy;
        long byFind, byRemove;
    } cases[] = {
        {DictFind, 1, 1},  // CharDictionary; dictRemove finds through dictFind
        {IntDictFind, 1, 1},
        {DictRemove, 0, 1},  // IntDictionary
    };
    tevWord x = own(makeNum(1));
    for (auto &c : cases) {
        tevWord d = newSpy(c.spy);
        bool chars = c.spy == DictFind;
        auto find = [&] { return chars ? CharDictionary_charDictFind(d, "k") : IntDictionary_intDictFind(d, 7); };
        auto remove = [&] { return chars ? CharDictionary_charDictRemove(d, "k") : IntDictionary_intDictRemove(d, 7); };
        if (chars) CharDictionary_charDictAdd(d, "k", x);
        else IntDictionary_intDictAdd(d, 7, x);
        spyCalls[c.spy] = 0;
        EXPECT_EQ(find(), x) << spyRows[c.spy].name;
        EXPECT_EQ(spyCalls[c.spy], c.byFind) << spyRows[c.spy].name;
        EXPECT_EQ(remove(), x) << spyRows[c.spy].name;
        EXPECT_EQ(spyCalls[c.spy], c.byFind + c.byRemove) << spyRows[c.spy].name;
        EXPECT_EQ(find(), 0u) << spyRows[c.spy].name;
        release(d);
    }
}

// Lookups search by value over the library's own entries and keys only: an
// entry of a client class in the chain gets its dictMatch, as many times as
// the search with a key object asks it (dictRemove searches twice).
// The typed operations take each of the library's dictionary classes, by
// its kind alone, for one that runs Dictionary's own dictAdd, dictFind and
// dictRemove: none of them may replace one. Each class's procedure is
// read through a client subclass that overrides nothing.
TEST_F(FastPathTest, NoLibraryDictionaryReplacesTheKeyedMethods) {
    const struct {
        const char *parent;
        tevWord (*make)(int32_t, int32_t);
    } classes[] = {
        {"Dictionary", DictionaryNewClass},           {"CharDictionary", CharDictionaryNewClass},
        {"IntDictionary", IntDictionaryNewClass},     {"IdentityDict", IdentityDictNewClass},
        {"ICharDictionary", ICharDictionaryNewClass}, {"IIntDictionary", IIntDictionaryNewClass},
    };
    static tevWord data[std::size(classes)][1], cdata[std::size(classes)][2];
    static tevClassDescription heirs[std::size(classes)];
    const char *const names[] = {"FpHeir0", "FpHeir1", "FpHeir2", "FpHeir3", "FpHeir4", "FpHeir5"};
    const int slots[] = {4, 6, 9};  // dictAdd, dictRemove, dictFind
    for (size_t i = 0; i < std::size(classes); ++i) {
        ASSERT_NE(classes[i].make(2, 1), 0u) << classes[i].parent;
        heirs[i] = {4, names[i], classes[i].parent, 1, 0, 0, 0, 0, data[i], cdata[i], 0, nullptr, 0, nullptr};
        ASSERT_NE(tevBuildClass(1, &heirs[i], 1, 0), 0u) << classes[i].parent;
        for (int slot : slots)
            EXPECT_EQ(tevResolveParent(cdata[i][0], 1, DictionaryClassData[slot]),
                      tevResolveParent(cdata[0][0], 1, DictionaryClassData[slot]))
                << classes[i].parent << " slot " << slot;
    }
    kaldo::test::adoptPermanentBlocks();
}

TEST_F(FastPathTest, LookupsAskClientEntriesInTheChain) {
    tevWord d = TEVClass_tevNew(IntDictionaryNewClass(2, 1));
    ASSERT_EQ(Dictionary_dictSetSize(d, 7), 0);
    tevWord x = own(makeNum(1)), y = own(makeNum(2));
    auto fileClientEntry = [&] {  // key 5, bucket 5, behind what the bucket holds
        tevWord *buckets = reinterpret_cast<tevWord *>(*Dictionary_get_a(d));
        tevWord e = newSpy(EntryMatch);
        dictObject_dictSetKey(e, dictKeyIntNew(5));
        dictObject_dictSetObject(e, x);
        dictObject_dictSetNext(e, buckets[5]);
        buckets[5] = e;
    };
    fileClientEntry();
    ASSERT_EQ(IntDictionary_intDictAdd(d, 12, y), y);  // bucket 5 too, at the head
    tevWord five = dictKeyIntNew(5), nineteen = dictKeyIntNew(19);
    struct {
        const char *what;
        std::function<tevWord()> op;
        tevWord answer;
        long matches;
    } cases[] = {
        {"find 12, the head", [&] { return IntDictionary_intDictFind(d, 12); }, y, 0},
        {"find 5", [&] { return IntDictionary_intDictFind(d, 5); }, x, 1},
        {"find 19, absent", [&] { return IntDictionary_intDictFind(d, 19); }, 0, 1},
        {"dictFind key 5", [&] { return Dictionary_dictFind(d, five); }, x, 1},
        {"remove 19", [&] { return IntDictionary_intDictRemove(d, 19); }, 0, 1},
        {"dictRemove key 19", [&] { return Dictionary_dictRemove(d, nineteen); }, 0, 1},
        {"add 5, filed", [&] { return IntDictionary_intDictAdd(d, 5, y); }, 0, 1},
        {"add 26, new", [&] { return IntDictionary_intDictAdd(d, 26, y); }, y, 1},  // bucket 5, the head
        {"remove 5", [&] { return IntDictionary_intDictRemove(d, 5); }, x, 2},
        {"find 5, removed", [&] { return IntDictionary_intDictFind(d, 5); }, 0, 0},
    };
    for (auto &c : cases) {
        spyCalls[EntryMatch] = 0;
        EXPECT_EQ(c.op(), c.answer) << c.what;
        EXPECT_EQ(spyCalls[EntryMatch], c.matches) << c.what;
    }
    fileClientEntry();
    spyCalls[EntryMatch] = 0;
    EXPECT_EQ(Dictionary_dictRemove(d, five), x);
    EXPECT_EQ(spyCalls[EntryMatch], 2);
    release(five);
    release(nineteen);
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
    // Stored keys of a client class: the library's lookup key reads them by
    // their getter, once per search (dictRemove searches twice).
    tevWord id = TEVClass_tevNew(IntDictionaryNewClass(2, 1));
    tevWord stored = newSpy(IntKeyGet);
    dictKeyInt_dictSetIntKey(stored, 5);
    ASSERT_EQ(Dictionary_dictAdd(id, stored, x), x);
    spyCalls[IntKeyGet] = 0;
    EXPECT_EQ(IntDictionary_intDictFind(id, 5), x);
    EXPECT_EQ(spyCalls[IntKeyGet], 1);
    EXPECT_EQ(IntDictionary_intDictRemove(id, 5), x);
    EXPECT_EQ(spyCalls[IntKeyGet], 3);
    release(id);
    cd = TEVClass_tevNew(CharDictionaryNewClass(2, 1));
    stored = newSpy(CharKeyGet);
    dictKeyChar_dictSetCharKey(stored, "ab");
    ASSERT_EQ(Dictionary_dictAdd(cd, stored, x), x);
    spyCalls[CharKeyGet] = 0;
    EXPECT_EQ(CharDictionary_charDictFind(cd, "ab"), x);
    EXPECT_EQ(spyCalls[CharKeyGet], 1);
    EXPECT_EQ(CharDictionary_charDictRemove(cd, "ab"), x);
    EXPECT_EQ(spyCalls[CharKeyGet], 3);
    release(cd);
}

// The library's keys are hashed without the call; a client key class's
// dictHash is asked once per search.
TEST_F(FastPathTest, KeysOfClientClassesAreHashedThroughTheirMethods) {
    tevWord x = own(makeNum(1));
    tevWord d = TEVClass_tevNew(IntDictionaryNewClass(2, 1));
    ASSERT_EQ(Dictionary_dictSetSize(d, 7), 0);
    tevWord stored = newSpy(IntKeyHash), probe = newSpy(IntKeyHash);
    dictKeyInt_dictSetIntKey(stored, 3);
    dictKeyInt_dictSetIntKey(probe, 3);
    ASSERT_EQ(Dictionary_dictAdd(d, stored, x), x);
    EXPECT_EQ(spyCalls[IntKeyHash], 1);
    EXPECT_EQ(Dictionary_dictFind(d, probe), x);
    EXPECT_EQ(spyCalls[IntKeyHash], 2);
    EXPECT_EQ(Dictionary_dictRemove(d, probe), x);
    EXPECT_EQ(spyCalls[IntKeyHash], 4);  // dictRemove's dictFind, then its own search
    release(probe);
    release(d);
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
            if (i == 13) kaldo::test::fileMemberZero(d, k);  // key 19, bucket 5: member 0
            else Dictionary_dictAdd(d, k, m[i]);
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
    while (Dictionary_dictRemoveAny(drained)) {}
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

// ---- Clearing chains of mixed kinds ------------------------------------------
//
// dictClear takes out the library's own entries and keys itself; every
// other head goes through dictRemove. The blocks given back, named by what
// they held, show that a clear releases what repeated dictRemoveAny
// releases, in the same order, and stops where it stops.
std::map<uintptr_t, std::string> blockNames;
std::vector<std::string> freedBlocks;
void (*countingFree)(void *);
void namingFree(void *block) {
    auto it = blockNames.find(reinterpret_cast<uintptr_t>(block));
    if (it != blockNames.end()) freedBlocks.push_back(it->second);
    countingFree(block);
}

std::string keyName(tevWord key) {
    if (tevIsA(key, dictKeyIntClassData[0])) return std::to_string(dictKeyInt_dictGetIntKey(key));
    return dictKeyChar_dictGetCharKey(key);
}
// Names d's table, entries, keys and key strings, read from the buckets.
void nameBlocks(tevWord d) {
    blockNames.clear();
    auto *buckets = reinterpret_cast<tevWord *>(*Dictionary_get_a(d));
    blockNames[reinterpret_cast<uintptr_t>(buckets)] = "table";
    for (tevWord i = 0; i < *Dictionary_get_hashTableSize(d); ++i)
        for (tevWord e = buckets[i]; e; e = dictObject_dictGetNext(e)) {
            tevWord key = dictObject_dictGetKey(e);
            std::string name = keyName(key);
            blockNames[e] = "entry " + name;
            blockNames[key] = "key " + name;
            if (!tevIsA(key, dictKeyIntClassData[0]))
                blockNames[reinterpret_cast<uintptr_t>(dictKeyChar_dictGetCharKey(key))] = "chars " + name;
        }
}
// What op does: the names of the blocks it gives back, in order, and its
// calls of each spy.
struct Effects {
    std::vector<std::string> freed;
    std::vector<long> calls;
};
Effects effectsOf(tevWord d, const std::function<void()> &op) {
    nameBlocks(d);
    freedBlocks.clear();
    std::fill(std::begin(spyCalls), std::end(spyCalls), 0);
    countingFree = tevMemFree;
    tevMemFree = namingFree;
    op();
    tevMemFree = countingFree;
    return {freedBlocks, std::vector<long>(std::begin(spyCalls), std::end(spyCalls))};
}

tevWord walkedDict;
void (*opUnderWalk)(tevWord);
void runOnce(tevWord) {
    if (opUnderWalk) opUnderWalk(walkedDict);
    opUnderWalk = nullptr;
}

TEST_F(FastPathTest, DictClearReleasesAsRepeatedRemoveAnyOverMixedChains) {
    // The checked build walks only entries that a dictionary made itself.
    if (!kaldo::test::answersMisuse) GTEST_SKIP() << "entries filed by hand";
    enum Extra { Nothing, MemberZero, Misfiled };
    struct {
        const char *what;
        Extra extra;
        bool underWalk;
        size_t clearedFrees;  // entries and keys (and key strings) the clear gives back
    } cases[] = {
        {"library and client entries and keys", Nothing, false, 3 * 2 + 3 + 14 * 2 + 2 * 2 + 2 * 2},
        {"member 0 in bucket 5", MemberZero, false, 4 + 7 + 4 + 6 + 6},  // buckets 0 to 4
        {"key 6 filed in bucket 0 too", Misfiled, false, 2},             // takes bucket 6's 6, then stops
        {"under a walk", Nothing, true, 3 * 2 + 3 + 14 * 2 + 2 * 2 + 2 * 2},
    };
    std::vector<tevWord> m = nums(24);
    auto fill = [&](tevWord d, Extra extra) {
        ASSERT_EQ(Dictionary_dictSetSize(d, 7), 0);
        auto *buckets = reinterpret_cast<tevWord *>(*Dictionary_get_a(d));
        // Files entry e at the head of bucket b, or behind that head.
        auto link = [&](tevWord e, tevWord key, tevWord member, int32_t b, bool behindHead) {
            dictObject_dictSetKey(e, key);
            dictObject_dictSetObject(e, member);
            tevWord *head = &buckets[b];
            dictObject_dictSetNext(e, behindHead ? dictObject_dictGetNext(*head) : *head);
            if (behindHead) dictObject_dictSetNext(*head, e);
            else *head = e;
        };
        for (int32_t i = 0; i < 14; ++i) ASSERT_EQ(Dictionary_dictAdd(d, dictKeyIntNew(i), m[i]), m[i]);
        const char *strings[] = {"a", "bc", "xyz"};  // buckets 6, 1 and 6
        for (int i = 0; i < 3; ++i) ASSERT_EQ(Dictionary_dictAdd(d, dictKeyCharNew(strings[i]), m[14 + i]), m[14 + i]);
        for (int32_t v : {20, 27}) {  // bucket 6, keys of client classes
            tevWord k = newSpy(v == 20 ? RecordedKey : IntKeyHash);
            dictKeyInt_dictSetIntKey(k, v);
            ASSERT_EQ(Dictionary_dictAdd(d, k, m[17 + v % 2]), m[17 + v % 2]);
        }
        // Entries of a client class: the head of bucket 3, behind the head of bucket 4.
        link(newSpy(EntryMatch), dictKeyIntNew(31), m[19], 3, false);
        link(newSpy(EntryMatch), dictKeyIntNew(32), m[20], 4, true);
        if (extra == MemberZero) { ASSERT_NE(kaldo::test::fileMemberZero(d, dictKeyIntNew(40)), 0u); }
        if (extra == Misfiled) link(TEVClass_tevNew(dictObjectNewClass(2, 1)), dictKeyIntNew(6), m[21], 0, false);
    };
    for (auto &c : cases) {
        tevWord cleared = TEVClass_tevNew(DictionaryNewClass(2, 1));
        tevWord drained = TEVClass_tevNew(DictionaryNewClass(2, 1));
        fill(cleared, c.extra);
        fill(drained, c.extra);
        auto run = [&](tevWord d, void (*op)(tevWord)) {
            if (!c.underWalk) return op(d);
            walkedDict = d;
            opUnderWalk = op;
            Dictionary_dictApply(d, runOnce);
        };
        Effects byClear = effectsOf(cleared, [&] { run(cleared, Dictionary_dictClear); });
        Effects byDrain = effectsOf(drained, [&] {
            run(drained, [](tevWord d) {
                while (Dictionary_dictRemoveAny(d)) {}
            });
        });
        EXPECT_EQ(byClear.freed, byDrain.freed) << c.what;
        EXPECT_EQ(byClear.calls, byDrain.calls) << c.what;
        EXPECT_EQ(byClear.freed.size(), c.clearedFrees) << c.what;
        EXPECT_EQ(kupContainer_count(cleared), kupContainer_count(drained)) << c.what;
        byClear = effectsOf(cleared, [&] { release(cleared); });
        byDrain = effectsOf(drained, [&] { release(drained); });
        EXPECT_EQ(byClear.freed, byDrain.freed) << c.what;
        EXPECT_EQ(byClear.calls, byDrain.calls) << c.what;
        EXPECT_EQ(byClear.freed.back(), "table") << c.what;
    }
    for (tevWord x : m) EXPECT_EQ(kaldo::test::releases(x), 0) << "members stay";
}

}  // namespace
