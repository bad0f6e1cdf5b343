// Dictionary's calls of its own methods: client subclasses of Dictionary and
// CharDictionary log the calls that reach their overrides, so the library's
// internal calls are seen to go through Dictionary's entries, in the order
// of the operations, and a release is seen to clear, release the table and
// only then run tevUninit.
#include <string>
#include <vector>

#include <kaldo/contain.h>
#include <kaldo/dict.h>
#include <kaldo/dictchar.h>
#include <kaldo/keyi.h>

#include "harness.h"

namespace {

using kaldo::test::alive;
using kaldo::test::allocStats;
using kaldo::test::makeNum;
using Log = std::vector<std::string>;

void release(tevWord obj) { TEVObject_tevFree(obj); }

Log logged;
// Live block counts at two moments of a release: when the inherited dictClear has returned and
// when tevUninit is entered. Their difference shows what was released in between.
long liveAfterClear, liveAtUninit;

// Indexed by the slot number in DictionaryClassData, the same number logDict takes as Slot. There
// is no range check, so slot must be 0 to 9; the first four are blank because no override here
// logs them.
const char *dictMethodName(int slot) {
    static const char *const names[] = {
        "", "", "", "", "dictAdd", "dictClear", "dictRemove", "dictRemoveAndFree", "dictRemoveAny", "dictFind"};
    return names[slot];
}

// Logs the call, then runs the inherited implementation.
template <tevWord *CData, int Slot> tevWord logDict(tevWord self, tevWord a1, tevWord a2, tevWord a3) {
    // Logged before the inherited code runs, so an outer call stands ahead of the calls it makes:
    // dictRemove, then dictFind.
    logged.push_back(dictMethodName(Slot));
    // Looks the method up from the parent of the class in CData[0]. A call through the object's
    // own entry would come back to this override without end, and each logging class needs its own
    // instance because its CData differs.
    tevWord r = tevResolveParent(CData[0], 1, DictionaryClassData[Slot])(self, a1, a2, a3);
    if (Slot == 5) liveAfterClear = allocStats().live;
    return r;
}

template <tevWord *CData> tevWord logUninit(tevWord self, tevWord, tevWord, tevWord) {
    logged.push_back("tevUninit");
    // Read before the inherited tevUninit, so whatever that releases does not enter the count.
    liveAtUninit = allocStats().live;
    return tevResolveParent(CData[0], 1, TEVObjectClassData[2])(self, 0, 0, 0);
}

tevWord logData[1], logCData[2];
// The slot number in each logDict must match the method named beside it, and the 7 in
// logDescription must match the number of entries.
const tevOverrideDescription logOverrides[] = {
    {"Dictionary::dictAdd", logDict<logCData, 4>},       {"Dictionary::dictClear", logDict<logCData, 5>},
    {"Dictionary::dictRemove", logDict<logCData, 6>},    {"Dictionary::dictRemoveAndFree", logDict<logCData, 7>},
    {"Dictionary::dictRemoveAny", logDict<logCData, 8>}, {"Dictionary::dictFind", logDict<logCData, 9>},
    {"TEVObject::tevUninit", logUninit<logCData>},
};
// clang-format off
const tevClassDescription logDescription = {
    4, "TestLoggingDict", "Dictionary", 1, 0, 0, 0, 0, logData, logCData,
    0, nullptr, 7, logOverrides};
// clang-format on

tevWord logCharData[1], logCharCData[2];
// dictClear, dictRemoveAny and tevUninit are not overridden here, so calls to them leave no trace
// in the log.
const tevOverrideDescription logCharOverrides[] = {
    {"Dictionary::dictAdd", logDict<logCharCData, 4>},
    {"Dictionary::dictRemove", logDict<logCharCData, 6>},
    {"Dictionary::dictFind", logDict<logCharCData, 9>},
};
// clang-format off
const tevClassDescription logCharDescription = {
    4, "TestLoggingCharDict", "CharDictionary", 1, 0, 0, 0, 0, logCharData, logCharCData,
    0, nullptr, 3, logCharOverrides};
// clang-format on

// The calls logged since the last take.
Log take() {
    Log out;
    out.swap(logged);
    return out;
}

// The key made here is left to the dictionary, whereas a key made for a dictRemove stays the
// caller's to release.
tevWord addInt(tevWord d, int32_t n, tevWord m) { return Dictionary_dictAdd(d, dictKeyIntNew(n), m); }

// Accepts every member, so a purge or collect applies to all entries.
int32_t passAll(tevWord) { return 1; }

class DictCalls : public kaldo::test::Fixture {
protected:
    void SetUp() override {
        Fixture::SetUp();
        tevBuildClass(1, &logDescription, 1, 0);
        tevBuildClass(1, &logCharDescription, 1, 0);
        kaldo::test::adoptPermanentBlocks();
        // Cleared last, so that a test's first take() holds only its own calls.
        logged.clear();
    }
};

TEST_F(DictCalls, RemovalsClearAndBulkOperationsCallThroughTheEntries) {
    tevWord d = TEVClass_tevNew(logData[0]);
    tevWord one = makeNum(1), two = makeNum(2), three = makeNum(3);
    addInt(d, 1, one);
    addInt(d, 2, two);
    addInt(d, 3, three);
    EXPECT_EQ(take(), (Log{"dictAdd", "dictAdd", "dictAdd"}));

    tevWord k = dictKeyIntNew(1);
    EXPECT_EQ(Dictionary_dictRemove(d, k), one);
    release(k);
    EXPECT_EQ(take(), (Log{"dictRemove", "dictFind"})) << "dictRemove searches through dictFind";

    kupContainer_frAndNext(d, kupContainer_doNext(d, 0));  // 2, released
    EXPECT_EQ(take(), (Log{"dictRemove", "dictFind"}));
    Dictionary_dictPurge(d, passAll);  // 3, released once no entry holds it
    EXPECT_EQ(take(), (Log{"dictRemove", "dictFind"}));
    EXPECT_FALSE(alive(two));
    EXPECT_FALSE(alive(three));

    addInt(d, 4, one);
    addInt(d, 5, one);
    // Drops the two dictAdd calls, so the next take() shows the clear alone.
    take();
    Dictionary_dictClear(d);
    // Keys 4 and 5 each cost a dictRemoveAny, dictRemove and dictFind; the third dictRemoveAny
    // finds nothing and ends the loop.
    EXPECT_EQ(take(), (Log{"dictClear", "dictRemoveAny", "dictRemove", "dictFind", "dictRemoveAny", "dictRemove",
                           "dictFind", "dictRemoveAny"}));

    // The receiving dictionary's dictAdd files poured and collected members.
    tevWord other = TEVClass_tevNew(DictionaryClassData[0]);
    // other is a plain Dictionary, so this add is not logged. The single dictAdd expected next is
    // d's, for the one entry poured.
    addInt(other, 6, one);
    EXPECT_EQ(Dictionary_dictPour(d, other), 0);
    EXPECT_EQ(take(), (Log{"dictAdd"}));
    Dictionary_dictCollect(other, passAll, d);  // refused: 6 is present
    EXPECT_EQ(take(), (Log{"dictAdd"}));
    release(other);
    release(d);
    // Both dictionaries held this member and both are gone: neither releasing nor clearing a
    // dictionary frees its members.
    EXPECT_TRUE(alive(one));
    release(one);
}

TEST_F(DictCalls, ReleaseClearsThenReleasesTheTableThenRunsUninit) {
    tevWord d = TEVClass_tevNew(logData[0]);
    // Gives the dictionary its table before the first add, so the release has a bucket array to
    // give back.
    ASSERT_EQ(Dictionary_dictSetSize(d, 7), 0);
    tevWord m = makeNum(1);
    addInt(d, 1, m);
    take();
    release(d);
    EXPECT_EQ(take(), (Log{"dictClear", "dictRemoveAny", "dictRemove", "dictFind", "dictRemoveAny", "tevUninit"}));
    // The entry went during the clear, so one block is left to account for: 10 live after the
    // clear would mean 9 here.
    EXPECT_EQ(liveAtUninit, liveAfterClear - 1) << "the bucket array goes between the two";
    EXPECT_TRUE(alive(m));
    release(m);
}

TEST_F(DictCalls, TypedOperationsCallThroughDictionarysEntries) {
    tevWord d = TEVClass_tevNew(logCharData[0]);
    tevWord m = makeNum(1);
    EXPECT_EQ(CharDictionary_charDictAdd(d, "abc", m), m);
    EXPECT_EQ(take(), (Log{"dictAdd"}));
    EXPECT_EQ(CharDictionary_charDictFind(d, "abc"), m);
    EXPECT_EQ(take(), (Log{"dictFind"}));
    // The typed call makes the same nested pair as a direct Dictionary_dictRemove, with the search
    // again reaching the dictFind override.
    EXPECT_EQ(CharDictionary_charDictRemove(d, "abc"), m);
    EXPECT_EQ(take(), (Log{"dictRemove", "dictFind"}));
    release(d);
    release(m);
}

}  // namespace
