// Dictionary: the table, keyed operations, life cycle, traversal tokens,
// container questions and bulk operations, with integer and string keys
// and a client key class.
#include <algorithm>
#include <climits>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <kaldo/contain.h>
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

#include "harness.h"
#include "letters.h"

namespace {

using kaldo::test::alive;
using kaldo::test::allocStats;
using kaldo::test::expectReleasedUnlessLeft;
using kaldo::test::fileLayout;
using kaldo::test::fileMemberZero;
using kaldo::test::Fixture;
using kaldo::test::isSameCalls;
using kaldo::test::Letters;
using kaldo::test::lettersOf;
using kaldo::test::makeNum;
using kaldo::test::numValue;
using kaldo::test::releases;
using kaldo::test::reuseFreedBlocks;

void release(tevWord obj) { TEVObject_tevFree(obj); }

// The caller owns the key that comes back. A dictAdd that files it passes it on to the dictionary,
// which releases it with its entry. A refused dictAdd, a lookup or a removal leaves it with the
// caller.
tevWord intKey(int32_t n) { return dictKeyIntNew(n); }
tevWord charKey(const char *s) { return dictKeyCharNew(s); }

tevWord newDict() { return TEVClass_tevNew(DictionaryClassData[0]); }

// Lookups with a temporary key of the caller's.
tevWord findInt(tevWord d, int32_t n) {
    tevWord k = intKey(n);
    // The temporary key is matched by value, so it need not be the object filed with the member.
    // It stays the caller's after the call, hence the release before the answer goes back.
    tevWord m = Dictionary_dictFind(d, k);
    release(k);
    return m;
}
tevWord removeInt(tevWord d, int32_t n) {
    tevWord k = intKey(n);
    // Two keys are in play here: the one filed in the dictionary, which goes with its entry, and
    // k, which only served for the comparison. Releasing k therefore does not touch what the
    // dictionary held, and the member answered stays alive for the caller.
    tevWord m = Dictionary_dictRemove(d, k);
    release(k);
    return m;
}
tevWord findChar(tevWord d, const char *s) {
    tevWord k = charKey(s);
    tevWord m = Dictionary_dictFind(d, k);
    release(k);
    return m;
}

// Files n under key n with a Num of value n; answers the Num.
tevWord addInt(tevWord d, int32_t n) {
    tevWord m = makeNum(n);
    // The new key is not kept in a variable because a successful add hands it over to the
    // dictionary. The add must succeed for this to hold: n must not be filed in d yet, or the
    // expectation fails and nobody releases the key. The Num stays the caller's and has to be
    // released by the test unless a purge or an fr removal does it.
    EXPECT_EQ(Dictionary_dictAdd(d, intKey(n), m), m);
    return m;
}

// Collects the values in visiting order with a fresh Iterator. The loop stops at the first 0
// answered, so a filed member 0 hides whatever lies behind it. The members are read through
// numValue and must still be alive.
std::vector<int32_t> walkValues(tevWord d) {
    std::vector<int32_t> out;
    tevWord it = TEVClass_tevNew(IteratorClassData[0]);
    Iterator_associate(it, d);
    while (tevWord m = Iterator_next(it)) out.push_back(numValue(m));
    release(it);
    return out;
}

int32_t hashTableSize(tevWord d) { return static_cast<int32_t>(*Dictionary_get_hashTableSize(d)); }

void releaseAll(const std::vector<tevWord> &objs) {
    for (tevWord o : objs) release(o);
}

// ---- A client key class: dictKey with a value and a hash of its own choice.
// dictHash answers the value itself, whatever the size (so it may be out of
// range); dictCompare compares values.
tevWord rawKeyData[1], rawKeyCData[2];
// Answers a reference into the key's own instance data, located through rawKeyCData, so the same
// function serves to read and to set the value. The class description reserves one tevWord per
// instance, which has room for the int32_t.
int32_t &rawValue(tevWord k) { return *static_cast<int32_t *>(tevData(rawKeyCData, k)); }
// Runs on across tests and is not reset in SetUp; a test that measures it sets it to 0 directly
// before the call in question.
long rawHashCalls;
tevWord rawHash(tevWord self, tevWord, tevWord, tevWord) {
    ++rawHashCalls;
    return TEV_ARG(rawValue(self));
}
tevWord rawCompare(tevWord self, tevWord other, tevWord, tevWord) {
    int32_t a = rawValue(self), b = rawValue(other);
    // Gives -1, 0 or 1 without subtracting the values. For a = INT_MIN and b = INT_MAX this is 0 -
    // 1 = -1, while a - b would overflow.
    return TEV_ARG((a > b) - (a < b));
}
// Each entry pairs a qualified method name with the function that replaces it. The description
// below gives the number of entries as 2, so the two must be changed together.
const tevOverrideDescription rawOverrides[] = {
    {"dictKey::dictHash", rawHash},
    {"dictKey::dictCompare", rawCompare},
};
// clang-format off
const tevClassDescription rawDescription = {
    4, "TestRawKey", "dictKey", 1, 0, sizeof(tevWord), sizeof(tevWord), 0,
    rawKeyData, rawKeyCData, 0, nullptr, 2, rawOverrides};
// clang-format on

tevWord rawKey(int32_t v) {
    // The value is written after the object is made, and before the key is filed: both the hash
    // and the comparison read it, so changing it in a filed key would leave the entry in the wrong
    // bucket.
    tevWord k = TEVClass_tevNew(rawKeyData[0]);
    rawValue(k) = v;
    return k;
}

// A client key class below dictKeyInt that changes nothing: copies of its
// keys must keep their class.
tevWord subIntData[1], subIntCData[2];
// clang-format off
const tevClassDescription subIntDescription = {
    4, "TestSubIntKey", "dictKeyInt", 1, 0, 0, 0, 0, subIntData, subIntCData, 0, nullptr, 0, nullptr};
// clang-format on

// A client Dictionary that counts the dictRemove calls reaching it, then
// runs Dictionary's: the library's own removals must call through the entry.
tevWord countingData[1], countingCData[2];
// Counts over the whole process and is set back to 0 in SetUp, so each test starts from nothing.
long removeCalls;
tevWord countingRemove(tevWord self, tevWord key, tevWord, tevWord) {
    ++removeCalls;
    // The parent's method is resolved from the counting class and called directly. Going through
    // Dictionary_dictRemove instead would arrive at this override again and never end, since that
    // call follows the object's own class.
    return tevResolveParent(countingCData[0], 1, DictionaryClassData[6])(self, key, 0, 0);
}
const tevOverrideDescription countingOverrides[] = {{"Dictionary::dictRemove", countingRemove}};
// clang-format off
const tevClassDescription countingDescription = {
    4, "TestCountingDict", "Dictionary", 1, 0, 0, 0, 0, countingData, countingCData,
    0, nullptr, 1, countingOverrides};
// clang-format on

class DictTest : public Fixture {
protected:
    void SetUp() override {
        Fixture::SetUp();
        // The key classes must exist before the client classes are built, because TestRawKey names
        // dictKey as its parent and TestSubIntKey names dictKeyInt.
        dictKeyNewClass(2, 1);
        tevBuildClass(1, &rawDescription, 1, 0);
        tevBuildClass(1, &subIntDescription, 1, 0);
        tevBuildClass(1, &countingDescription, 1, 0);
        removeCalls = 0;
        // Comes last, when the client classes are in place. The first test then counts exactly two
        // live blocks, its dictionary and its key, so what the class set-up allocated must no
        // longer count by then.
        kaldo::test::adoptPermanentBlocks();
    }
};

// ---- Table and attributes ---------------------------------------------------

TEST_F(DictTest, NewDictionaryHasNoTableAndAnswersEmpty) {
    // A new dictionary has size 0 and table address 0, and each query has to cope with that pair.
    // The live count at the end shows that none of them allocated anything on the way: a lazily
    // made table would make it more than 2.
    tevWord d = newDict();
    tevWord k = intKey(1);
    EXPECT_EQ(kupContainer_size(d), 0);
    EXPECT_EQ(*Dictionary_get_a(d), 0u);
    EXPECT_EQ(Dictionary_dictFind(d, k), 0u);
    EXPECT_EQ(Dictionary_dictRemove(d, k), 0u);
    EXPECT_EQ(Dictionary_dictRemoveAny(d), 0u);
    Dictionary_dictClear(d);
    EXPECT_EQ(kupContainer_doNext(d, 0), 0u);
    EXPECT_EQ(kupContainer_count(d), 0);
    EXPECT_EQ(kupContainer_isEmpty(d), 1);
    EXPECT_EQ(Dictionary_dictApply(d, [](tevWord) { ADD_FAILURE() << "apply on empty"; }), 0);
    EXPECT_EQ(*Dictionary_get_a(d), 0u) << "no query makes a table";
    EXPECT_EQ(kaldo::test::allocStats().live, 2) << "only the dictionary and the key";
    release(k);
    release(d);
}

TEST_F(DictTest, FirstAddMakesTheDefaultTableOf101) {
    tevWord d = newDict();
    tevWord m = addInt(d, 1);
    EXPECT_EQ(kupContainer_size(d), 101);
    EXPECT_EQ(hashTableSize(d), 101);
    EXPECT_NE(*Dictionary_get_a(d), 0u);
    // The size can be chosen only while there is no table. The add has just made one, so even a
    // valid size such as 7 is refused and 101 stays.
    EXPECT_EQ(Dictionary_dictSetSize(d, 7), -1);
    EXPECT_EQ(kupContainer_size(d), 101);
    // The dictionary goes first and the member after it. Releasing a dictionary leaves its members
    // alone, so m must still be alive here and is the test's to release.
    release(d);
    EXPECT_TRUE(alive(m));
    release(m);
}

TEST_F(DictTest, SetSize) {
    struct Case {
        int32_t size;
        int32_t answer;
    };
    // The smallest size accepted is 1; 0 and negative sizes are refused with -1. A refused
    // dictionary is left as new, so its first add falls back to 101 buckets, while after an
    // accepted size the add keeps that size.
    const Case cases[] = {{7, 0}, {1, 0}, {0, -1}, {-1, -1}, {INT_MIN, -1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.size);
        tevWord d = newDict();
        EXPECT_EQ(Dictionary_dictSetSize(d, c.size), c.answer);
        EXPECT_EQ(kupContainer_size(d), c.answer == 0 ? c.size : 0);
        EXPECT_EQ(*Dictionary_get_a(d) != 0, c.answer == 0) << "a refused size makes no table";
        tevWord m = addInt(d, 12);
        EXPECT_EQ(kupContainer_size(d), c.answer == 0 ? c.size : 101);
        // A second choice is refused in each case, whether the table came from dictSetSize or from
        // the add. Clearing takes out the entries but keeps the table, so the refusal lasts beyond
        // dictClear.
        EXPECT_EQ(Dictionary_dictSetSize(d, 5), -1);
        Dictionary_dictClear(d);
        EXPECT_EQ(Dictionary_dictSetSize(d, 5), -1) << "also after dictClear";
        release(d);
        release(m);
    }
}

TEST_F(DictTest, SetSizeRefusesATableWhoseBytesWouldWrap) {
    if (sizeof(tevWord) != 4) GTEST_SKIP() << "a 64-bit size_t does not wrap";
    tevWord d = newDict();
    // With 4-byte words 0x40000001 buckets need 0x100000004 bytes, which wraps to 4 in 32 bits. An
    // unchecked multiplication would allocate room for one bucket and believe it had over a
    // billion. INT_MAX is the largest size that can be passed.
    EXPECT_EQ(Dictionary_dictSetSize(d, 0x40000001), -1);
    EXPECT_EQ(Dictionary_dictSetSize(d, INT_MAX), -1);
    EXPECT_EQ(kupContainer_size(d), 0);
    EXPECT_EQ(*Dictionary_get_a(d), 0u);
    release(d);
}

TEST_F(DictTest, AttributesAreTheRawWords) {
    tevWord d = newDict();
    ASSERT_EQ(Dictionary_dictSetSize(d, 7), 0);
    tevWord m = addInt(d, 10);  // bucket 3
    // The attribute a holds the address of an array of words, one per bucket, each the first entry
    // of its chain or 0. With 7 buckets key 10 falls in 10 % 7 = 3, so table[3] is the one entry
    // and also the token the walk starts with.
    const tevWord *table = reinterpret_cast<const tevWord *>(*Dictionary_get_a(d));
    ASSERT_NE(table[3], 0u);
    EXPECT_EQ(dictObject_dictGetObject(table[3]), m);
    EXPECT_EQ(kupContainer_doNext(d, 0), table[3]) << "the token is the entry";

    // Move the table to another dictionary through the setters.
    tevWord e = newDict();
    const tevWord zero = 0;
    // The setters take the address of the new value and copy the word only. The order matters: e
    // must receive the table before d is set to zero, and d must be zeroed before either is
    // released, or two dictionaries would own the same table and free it twice.
    Dictionary_set_a(e, Dictionary_get_a(d));
    Dictionary_set_hashTableSize(e, Dictionary_get_hashTableSize(d));
    Dictionary_set_a(d, &zero);
    Dictionary_set_hashTableSize(d, &zero);
    Dictionary_set_a(e, nullptr);  // address 0 changes nothing
    Dictionary_set_hashTableSize(e, nullptr);
    EXPECT_EQ(kupContainer_size(d), 0);
    EXPECT_EQ(kupContainer_size(e), 7);
    EXPECT_EQ(findInt(e, 10), m);
    EXPECT_EQ(findInt(d, 10), 0u);

    // A size put in without a table is replaced by the default on dictAdd.
    const tevWord three = 3;
    // Leaves d with size 3 and table address 0. The non-zero size alone is enough for dictSetSize
    // to refuse, yet dictAdd goes by the absent table, makes one of 101 buckets and overwrites the
    // 3.
    Dictionary_set_hashTableSize(d, &three);
    EXPECT_EQ(Dictionary_dictSetSize(d, 9), -1);
    tevWord n = addInt(d, 200);
    EXPECT_EQ(kupContainer_size(d), 101);
    release(d);
    release(e);
    release(m);
    release(n);
}

// Two dictionaries exchange their tables through the setters, each left a
// consistent pair: each then walks, finds, takes out at tokens, purges and
// releases the entries of the table it holds, the ones filed before the
// exchange included.
TEST_F(DictTest, DictionariesThatExchangeTablesServeTheEntriesTheyHold) {
    tevWord d = newDict(), e = newDict();
    ASSERT_EQ(Dictionary_dictSetSize(e, 7), 0);
    std::vector<tevWord> ms{addInt(d, 1), addInt(d, 2), addInt(e, 3), addInt(e, 4), addInt(e, 5)};
    // The words are copied out before a setter runs, because the getters answer addresses inside
    // the dictionaries and the first set would change what they point to. Between the sets the
    // size and table of a dictionary do not belong together, so no other call may come in between.
    const tevWord tableD = *Dictionary_get_a(d), sizeD = *Dictionary_get_hashTableSize(d);
    const tevWord tableE = *Dictionary_get_a(e), sizeE = *Dictionary_get_hashTableSize(e);
    Dictionary_set_a(d, &tableE);
    Dictionary_set_hashTableSize(d, &sizeE);
    Dictionary_set_a(e, &tableD);
    Dictionary_set_hashTableSize(e, &sizeD);

    EXPECT_EQ(walkValues(d), (std::vector<int32_t>{3, 4, 5}));
    EXPECT_EQ(walkValues(e), (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(kupContainer_count(d), 3);
    EXPECT_EQ(findInt(d, 4), ms[3]);
    EXPECT_EQ(findInt(e, 4), 0u);
    // The table d holds now has 7 buckets, so 6 goes to bucket 6, behind 3, 4 and 5 in the walk.
    ms.push_back(addInt(d, 6));  // filed in the table d holds now
    tevWord t = kupContainer_doNext(d, 0);
    EXPECT_EQ(kupContainer_tokenValue(d, t), ms[2]);
    // Token t is the entry of 3. The call takes it out, releases the member and answers the entry
    // of 4, which followed it; t must not be used afterwards.
    EXPECT_EQ(kupContainer_tokenValue(d, kupContainer_frAndNext(d, t)), ms[3]);
    EXPECT_EQ(releases(ms[2]), 1);
    // Both tokens are fetched before the removal, as first is no longer a token after it. The
    // removal must answer second, the same entry as before, and it leaves the member of first
    // alive.
    tevWord first = kupContainer_doNext(e, 0), second = kupContainer_doNext(e, first);
    EXPECT_EQ(kupContainer_deleteAndNext(e, first), second);
    EXPECT_EQ(walkValues(e), (std::vector<int32_t>{2}));
    Dictionary_dictPurge(d, [](tevWord m) -> int32_t { return numValue(m) == 4; });
    EXPECT_EQ(walkValues(d), (std::vector<int32_t>{5, 6}));
    EXPECT_EQ(releases(ms[3]), 1);
    release(d);
    release(e);
    // Members 3 and 4 have been released by the dictionary, through frAndNext and the purge. The
    // others have had no release, so the next line gives them theirs and leaves out those two.
    for (tevWord m : ms) EXPECT_EQ(releases(m), m == ms[2] || m == ms[3] ? 1 : 0);
    for (tevWord m : {ms[0], ms[1], ms[4], ms[5]}) release(m);
}

TEST_F(DictTest, SizeAttributeHoldsASignExtendedLong) {
    tevWord d = newDict();
    // TEV_ARG widens -1 to a word with its sign, so the attribute has all bits set also where a
    // word is 64 bits wide. The size query takes it back to an int32_t of -1.
    const tevWord minusOne = TEV_ARG(-1);
    Dictionary_set_hashTableSize(d, &minusOne);
    EXPECT_EQ(kupContainer_size(d), -1);
    EXPECT_EQ(*Dictionary_get_hashTableSize(d), minusOne);
    const tevWord zero = 0;
    // Restores the pair a new dictionary has, size 0 with no table, so that the release does not
    // meet a negative size.
    Dictionary_set_hashTableSize(d, &zero);
    release(d);
}

TEST_F(DictTest, ClassDescriptionSlotsAndDescriptors) {
    struct Case {
        int32_t slot;
        const char *name;
        const char *descriptor;
    };
    // Slots 1 and 2 are the attribute getters, 14 and 15 the setters, with the methods in between.
    // Getter and setter of an attribute share one descriptor and differ in the name alone. The
    // numbers are positions, so a method inserted in the class would shift those behind it and
    // show here.
    const Case cases[] = {
        {1, "_get_a", "::Dictionary::a"},
        {2, "_get_hashTableSize", "::Dictionary::hashTableSize"},
        {3, "dictSetSize", "::Dictionary::dictSetSize"},
        {4, "dictAdd", "::Dictionary::dictAdd"},
        {9, "dictFind", "::Dictionary::dictFind"},
        {13, "dictCollect", "::Dictionary::dictCollect"},
        {14, "_set_a", "::Dictionary::a"},
        {15, "_set_hashTableSize", "::Dictionary::hashTableSize"},
    };
    tevWord cls = DictionaryClassData[0];
    EXPECT_EQ(tevClassMethodCount(cls), 15);
    for (const Case &c : cases) {
        const char *name = nullptr, *descriptor = nullptr;
        ASSERT_EQ(tevClassMethod(cls, c.slot, &name, &descriptor), 1) << c.slot;
        EXPECT_STREQ(name, c.name);
        EXPECT_STREQ(descriptor, c.descriptor);
    }
}

// ---- Keyed operations -------------------------------------------------------

TEST_F(DictTest, EqualKeyIsRefusedAndStaysTheCallers) {
    tevWord d = newDict();
    tevWord first = makeNum(1), second = makeNum(2);
    EXPECT_EQ(Dictionary_dictAdd(d, charKey("abc"), first), first);
    tevWord again = charKey("abc");
    // The key is another object with equal text, so the refusal comes from comparing values. The
    // answer 0 tells the caller two things: the first member keeps its place, and the key was not
    // taken over and still has to be released.
    EXPECT_EQ(Dictionary_dictAdd(d, again, second), 0u);
    EXPECT_EQ(findChar(d, "abc"), first);
    EXPECT_STREQ(dictKeyChar_dictGetCharKey(again), "abc") << "the refused key is alive";
    EXPECT_EQ(kupContainer_count(d), 1);
    release(again);  // the caller's: a double release would be reported
    release(d);
    EXPECT_TRUE(alive(first));
    release(first);
    release(second);
}

TEST_F(DictTest, KeyZeroIsRefusedEverywhere) {
    tevWord d = newDict();
    tevWord m = makeNum(1);
    EXPECT_EQ(Dictionary_dictAdd(d, 0, m), 0u);
    EXPECT_EQ(kupContainer_size(d), 0) << "a refused add makes no table";
    // Integer key 0 lies in bucket 0, where a null key would match it.
    EXPECT_EQ(Dictionary_dictAdd(d, intKey(0), m), m);
    EXPECT_EQ(Dictionary_dictFind(d, 0), 0u);
    EXPECT_EQ(Dictionary_dictRemove(d, 0), 0u);
    // Removing and freeing with key 0 has no answer to check. If it matched integer key 0, the
    // member would be released, which the alive check below would show.
    Dictionary_dictRemoveAndFree(d, 0);
    tevWord other = makeNum(9);
    EXPECT_EQ(Dictionary_dictAdd(d, 0, other), 0u);
    EXPECT_TRUE(alive(m));
    EXPECT_EQ(findInt(d, 0), m);
    EXPECT_EQ(kupContainer_count(d), 1);
    release(d);
    release(m);
    release(other);
}

TEST_F(DictTest, RemoveAndRemoveAndFree) {
    tevWord d = newDict();
    tevWord a = addInt(d, 1), b = addInt(d, 2);
    EXPECT_EQ(removeInt(d, 3), 0u) << "absent key";
    EXPECT_EQ(kupContainer_count(d), 2);
    EXPECT_EQ(removeInt(d, 1), a);
    EXPECT_TRUE(alive(a));
    EXPECT_EQ(findInt(d, 1), 0u);
    EXPECT_EQ(removeInt(d, 1), 0u) << "already gone";
    tevWord k = intKey(2);
    // The filed key equal to k goes with its entry and the member is released. The caller's k is a
    // separate object, so the same key can be used for the second call, which finds nothing and
    // must not release the member again.
    Dictionary_dictRemoveAndFree(d, k);
    EXPECT_EQ(releases(b), 1);
    Dictionary_dictRemoveAndFree(d, k);  // nothing left: nothing released
    EXPECT_EQ(releases(b), 1);
    EXPECT_EQ(kupContainer_isEmpty(d), 1);
    release(k);
    release(d);
    release(a);
}

TEST_F(DictTest, RemoveAnyTakesTheLowestBucketsNewestFirst) {
    tevWord d = newDict();
    // 101 buckets: 210 in bucket 8; 5 and 106 share bucket 5.
    std::vector<tevWord> ms{addInt(d, 210), addInt(d, 5), addInt(d, 106)};
    std::vector<int32_t> order;
    while (tevWord m = Dictionary_dictRemoveAny(d)) order.push_back(numValue(m));
    // Buckets are taken from the lowest up: bucket 5 gives 106 and then 5, since a new entry goes
    // to the front of its chain, and bucket 8 gives 210 last although it was filed first.
    EXPECT_EQ(order, (std::vector<int32_t>{106, 5, 210}));
    EXPECT_EQ(kupContainer_size(d), 101) << "the table stays";
    release(d);
    for (tevWord m : ms) EXPECT_TRUE(alive(m));
    releaseAll(ms);
}

TEST_F(DictTest, OutOfRangeHashesStayInsideTheTable) {
    // The client key's hash is its value, whatever the size.
    tevWord d = newDict();
    ASSERT_EQ(Dictionary_dictSetSize(d, 7), 0);
    // With 7 buckets only 3 is a valid index as it stands. INT_MIN is the hard one: it has no
    // positive counterpart in 32 bits, so making the hash positive by negating it does not work,
    // and a plain remainder of a negative hash is negative or 0.
    const int32_t values[] = {-5, 1000, INT_MIN, INT_MAX, 3};
    std::vector<tevWord> ms;
    for (int32_t v : values) {
        ms.push_back(makeNum(v));
        EXPECT_EQ(Dictionary_dictAdd(d, rawKey(v), ms.back()), ms.back());
    }
    EXPECT_EQ(kupContainer_count(d), 5);
    for (size_t i = 0; i < ms.size(); ++i) {
        // A new key object for each lookup shows that the bucket found at filing time is found
        // again from an equal value, so the reduction of the hash must be the same for adding,
        // finding and removing.
        tevWord k = rawKey(values[i]);
        EXPECT_EQ(Dictionary_dictFind(d, k), ms[i]) << values[i];
        release(k);
    }
    tevWord k = rawKey(1000);
    EXPECT_EQ(Dictionary_dictRemove(d, k), ms[1]);
    release(k);
    EXPECT_EQ(kupContainer_count(d), 4);
    release(d);
    releaseAll(ms);
}

TEST_F(DictTest, KeyedOperationsHashTheKeyOnceRemovalTwice) {
    tevWord d = newDict();
    ASSERT_EQ(Dictionary_dictSetSize(d, 7), 0);
    tevWord m = makeNum(1), refused = makeNum(2);
    // The count is zeroed before each measured call because it is shared by all of them. A refused
    // add costs one hash as well: the bucket it searches for an equal key is the one it would file
    // in.
    rawHashCalls = 0;
    EXPECT_EQ(Dictionary_dictAdd(d, rawKey(3), m), m);
    EXPECT_EQ(rawHashCalls, 1) << "dictAdd";
    tevWord k = rawKey(3);
    rawHashCalls = 0;
    EXPECT_EQ(Dictionary_dictAdd(d, k, refused), 0u);
    EXPECT_EQ(rawHashCalls, 1) << "refused dictAdd";
    rawHashCalls = 0;
    EXPECT_EQ(Dictionary_dictFind(d, k), m);
    EXPECT_EQ(rawHashCalls, 1) << "dictFind";
    rawHashCalls = 0;
    EXPECT_EQ(Dictionary_dictRemove(d, k), m);
    // The removal first calls dictFind to get the member it will answer, which hashes once, and
    // then hashes again to reach the chain and unlink the entry.
    EXPECT_EQ(rawHashCalls, 2) << "dictRemove, once inside dictFind";
    release(k);
    release(d);
    release(m);
    release(refused);
}

TEST_F(DictTest, ExtremeIntegerKeysFileAndWalk) {
    // With size 1 all three keys share the single bucket and can be told apart by comparison
    // alone. The larger sizes make the negative and extreme keys go through the reduction to a
    // bucket number.
    for (int32_t size : {101, 7, 1}) {
        SCOPED_TRACE(size);
        tevWord d = newDict();
        ASSERT_EQ(Dictionary_dictSetSize(d, size), 0);
        std::vector<tevWord> ms{addInt(d, INT_MIN), addInt(d, INT_MAX), addInt(d, -1)};
        EXPECT_EQ(findInt(d, INT_MIN), ms[0]);
        EXPECT_EQ(kupContainer_count(d), 3);
        Dictionary_dictClear(d);
        EXPECT_EQ(kupContainer_isEmpty(d), 1);
        release(d);
        releaseAll(ms);
    }
}

TEST_F(DictTest, MemberZeroBehavesAsAbsent) {
    tevWord d = newDict();
    tevWord three = addInt(d, 3);               // bucket 3
    ASSERT_TRUE(fileMemberZero(d, intKey(5)));  // bucket 5
    tevWord k106 = addInt(d, 106);              // bucket 5, ahead of it
    tevWord seven = addInt(d, 7);               // bucket 7
    // A lookup answers the member, so an entry whose member is 0 gives the same answer as no
    // entry. dictAdd looks at the key instead and still refuses 5 below.
    EXPECT_EQ(findInt(d, 5), 0u);
    EXPECT_EQ(removeInt(d, 5), 0u);
    tevWord k5 = intKey(5), refused = makeNum(50);
    EXPECT_EQ(Dictionary_dictAdd(d, k5, refused), 0u) << "still filed";
    release(k5);
    release(refused);
    // The walk meets 3 in bucket 3, then 106 in bucket 5, then the member 0, which reads as the
    // end. Member 7 in bucket 7 is filed but not counted.
    EXPECT_EQ(kupContainer_count(d), 2) << "the walk ends at the member 0";

    // dictClear removes 3 and 106, then stops at the member 0 at the head of bucket 5.
    Dictionary_dictClear(d);
    EXPECT_TRUE(alive(three));
    EXPECT_TRUE(alive(k106));
    EXPECT_EQ(findInt(d, 3), 0u);
    EXPECT_EQ(findInt(d, 106), 0u);
    EXPECT_EQ(findInt(d, 7), seven) << "behind the member 0 in bucket order";
    // Emptiness is judged by the walk, which now starts at the member 0 and ends there, so the
    // dictionary counts as empty while key 7 can still be found.
    EXPECT_EQ(kupContainer_isEmpty(d), 1);
    EXPECT_EQ(kupContainer_count(d), 0);
    EXPECT_EQ(Dictionary_dictRemoveAny(d), 0u);

    // Releasing the dictionary releases the two entries and keys left behind.
    release(d);
    EXPECT_TRUE(alive(seven));
    release(three);
    release(k106);
    release(seven);
}

// In every dictionary class, dictAdd and the typed adds refuse member 0:
// the answer is 0 and nothing is filed (no table, no entry; the typed add's
// key is released, dictAdd's stays the caller's), so every walk sees each
// member and the key stays free for a later add.
TEST_F(DictTest, MemberZeroIsRefusedByEveryDictionaryClassAndEveryAdd) {
    using Add = tevWord (*)(tevWord d, int32_t k, tevWord obj);  // files obj under k
    auto stringKey = [](int32_t k) { return charKey(std::to_string(k).c_str()); };
    // A lambda without captures converts to a plain function pointer. Naming the pointer once lets
    // the rows below use it where the Row field expects that type.
    tevWord (*const asString)(int32_t) = stringKey;
    struct Row {
        const char *name;
        tevWord *classData;
        tevWord (*key)(int32_t);  // dictAdd with this key, when typed is 0
        Add typed;
    };
    const Row rows[] = {
        {"Dictionary", DictionaryClassData, intKey, nullptr},
        {"IdentityDict", IdentityDictClassData, asString, nullptr},
        {"CharDictionary", CharDictionaryClassData, asString, nullptr},
        {"CharDictionary charDictAdd", CharDictionaryClassData, nullptr,
         [](tevWord d, int32_t k, tevWord obj) {
             return CharDictionary_charDictAdd(d, std::to_string(k).c_str(), obj);
         }},
        {"ICharDictionary", ICharDictionaryClassData, asString, nullptr},
        {"ICharDictionary iCharDictAdd", ICharDictionaryClassData, nullptr,
         [](tevWord d, int32_t k, tevWord obj) {
             return ICharDictionary_iCharDictAdd(d, std::to_string(k).c_str(), obj);
         }},
        {"IntDictionary", IntDictionaryClassData, intKey, nullptr},
        {"IntDictionary intDictAdd", IntDictionaryClassData, nullptr, IntDictionary_intDictAdd},
        {"IIntDictionary", IIntDictionaryClassData, intKey, nullptr},
        {"IIntDictionary iIntDictAdd", IIntDictionaryClassData, nullptr, IIntDictionary_iIntDictAdd},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        // Gives both ways of adding the same ownership rule towards the test: after a refusal no
        // key is left over. The typed adds make and release their own key, while for dictAdd this
        // function releases the key it made.
        auto add = [&r](tevWord d, int32_t k, tevWord obj) {
            if (r.typed) return r.typed(d, k, obj);
            tevWord key = r.key(k);
            tevWord added = Dictionary_dictAdd(d, key, obj);
            if (!added) release(key);  // refused: still the caller's
            return added;
        };
        tevWord d = TEVClass_tevNew(r.classData[0]);
        long live = allocStats().live;
        // The dictionary is still new here, so a refusal that first made the table would show up
        // in the live count and in the size.
        EXPECT_EQ(add(d, 5, 0), 0u);
        EXPECT_EQ(allocStats().live, live) << "no table, entry or key kept";
        EXPECT_EQ(kupContainer_size(d), 0);
        std::vector<tevWord> ms;
        for (int32_t k = 1; k <= 8; ++k) {
            ms.push_back(makeNum(k));
            EXPECT_EQ(add(d, k, ms.back()), ms.back());
            // Measured again in each round, since the successful add before it has allocated a
            // member, an entry and a key. The refused add that follows must then leave the count
            // unchanged.
            live = allocStats().live;
            EXPECT_EQ(add(d, 100 + k, 0), 0u);
            EXPECT_EQ(allocStats().live, live);
        }
        EXPECT_EQ(kupContainer_count(d), 8);
        ms.push_back(makeNum(9));
        // Key 105 was refused with member 0 in the round where k was 5. Had that attempt left an
        // entry behind, this add would be refused as a duplicate.
        EXPECT_EQ(add(d, 105, ms.back()), ms.back()) << "the key is free";
        EXPECT_EQ(kupContainer_count(d), 9);
        // The purge selects all nine members and releases each once, so the test must not release
        // them itself afterwards.
        Dictionary_dictPurge(d, [](tevWord) -> int32_t { return 1; });
        EXPECT_EQ(kupContainer_isEmpty(d), 1);
        for (tevWord m : ms) EXPECT_EQ(releases(m), 1) << numValue(m);
        release(d);
    }
}

TEST_F(DictTest, ReleasingReleasesKeysAndEntriesButNoMember) {
    tevWord d = newDict();
    std::vector<tevWord> ms;
    // The keys run from -500 to 299 * 37 - 500 = 10563 without repeats. With 300 entries in 101
    // buckets, chains of three or more are certain, so the release has to follow the chains and
    // not just the bucket heads.
    for (int32_t i = 0; i < 300; ++i) ms.push_back(addInt(d, i * 37 - 500));
    tevWord s = newDict();
    ms.push_back(makeNum(1));
    Dictionary_dictAdd(s, charKey("a string key"), ms.back());
    release(d);
    release(s);
    for (tevWord m : ms) EXPECT_EQ(releases(m), 0);
    releaseAll(ms);
}

TEST_F(DictTest, RemovalsCallDictRemoveThroughItsEntry) {
    tevWord d = TEVClass_tevNew(countingData[0]);
    std::vector<tevWord> ms;
    // The keys 1 to 7 lie in buckets 1 to 7, so each operation that takes the first entry takes
    // the lowest key left. The number behind each call below follows from that, and each removal
    // must raise the count by exactly one.
    for (int32_t v : {1, 2, 3, 4, 5, 6, 7}) ms.push_back(addInt(d, v));
    long expected = 0;
    EXPECT_EQ(removeInt(d, 1), ms[0]);
    EXPECT_EQ(removeCalls, ++expected);
    Dictionary_dictRemoveAny(d);  // 2
    EXPECT_EQ(removeCalls, ++expected);
    kupContainer_deleteAndNext(d, kupContainer_doNext(d, 0));  // 3
    EXPECT_EQ(removeCalls, ++expected);
    kupContainer_frAndNext(d, kupContainer_doNext(d, 0));  // 4, released
    EXPECT_EQ(removeCalls, ++expected);
    Dictionary_dictPurge(d, [](tevWord m) -> int32_t { return numValue(m) == 5; });
    EXPECT_EQ(removeCalls, ++expected);
    // The class of d is still the counting one while it is being released, so the clearing reaches
    // the override for the two entries left.
    release(d);  // clears 6 and 7 on the way
    EXPECT_EQ(removeCalls, expected + 2) << "dictClear removes 6 and 7 through the entry";
    for (tevWord m : ms)
        if (m != ms[3] && m != ms[4]) release(m);  // 4 and 5 are released
}

// ---- Traversal --------------------------------------------------------------

TEST_F(DictTest, WalkFollowsBucketsThenChains) {
    tevWord d = newDict();
    std::vector<tevWord> ms{addInt(d, 5), addInt(d, 3), addInt(d, 106)};
    EXPECT_EQ(walkValues(d), (std::vector<int32_t>{3, 106, 5}));
    // The last bucket: both visited, the newest first.
    ms.push_back(addInt(d, 100));
    // 201 - 101 = 100, so 100 and 201 share the last of the 101 buckets. A walk that stopped one
    // bucket early, or after the first entry there, would lose one or both.
    ms.push_back(addInt(d, 201));
    EXPECT_EQ(walkValues(d), (std::vector<int32_t>{3, 106, 5, 201, 100}));
    EXPECT_EQ(kupContainer_count(d), 5);
    EXPECT_EQ(kupContainer_size(d), 101);

    // By token.
    std::vector<int32_t> byToken;
    // Token 0 asks for the first entry, and an answer of 0 ends the loop. Each token is the entry
    // itself, so it stays usable only while that entry is filed.
    for (tevWord t = kupContainer_doNext(d, 0); t; t = kupContainer_doNext(d, t))
        byToken.push_back(numValue(kupContainer_tokenValue(d, t)));
    EXPECT_EQ(byToken, walkValues(d));
    release(d);
    releaseAll(ms);
}

TEST_F(DictTest, CountThreeWhileSize101) {
    tevWord d = newDict();
    std::vector<tevWord> ms{addInt(d, 5), addInt(d, 3), addInt(d, 106)};
    EXPECT_EQ(kupContainer_count(d), 3);
    // The size of a dictionary is its number of buckets, not of its members. Code that wants to
    // know how many objects are filed must use count, which walks them.
    EXPECT_EQ(kupContainer_size(d), 101);
    EXPECT_EQ(kupContainer_isEmpty(d), 0);
    release(d);
    releaseAll(ms);
}

TEST_F(DictTest, NoBackwardWalk) {
    tevWord d = newDict();
    tevWord m = addInt(d, 4);
    tevWord t = kupContainer_doNext(d, 0);
    ASSERT_NE(t, 0u);
    // Tried with the start token and with a real one. The two removing calls must do nothing at
    // all: the count of 1 and the zero releases below show that the entry and its member survive
    // them.
    for (tevWord token : {tevWord{0}, t}) {
        EXPECT_EQ(kupContainer_doPrevious(d, token), 0u);
        EXPECT_EQ(kupContainer_deleteAndPrev(d, token), 0u);
        EXPECT_EQ(kupContainer_frAndPrev(d, token), 0u);
    }
    tevWord it = TEVClass_tevNew(IteratorClassData[0]);
    Iterator_associate(it, d);
    EXPECT_EQ(Iterator_previous(it), 0u);
    release(it);
    EXPECT_EQ(kupContainer_count(d), 1);
    EXPECT_EQ(releases(m), 0);
    release(d);
    release(m);
}

TEST_F(DictTest, RemovalAtTokens) {
    for (bool fr : {false, true}) {
        SCOPED_TRACE(fr ? "frAndNext" : "deleteAndNext");
        tevWord d = newDict();
        std::vector<tevWord> ms{addInt(d, 5), addInt(d, 3), addInt(d, 106)};
        tevWord t3 = kupContainer_doNext(d, 0);
        tevWord t106 = kupContainer_doNext(d, t3);
        // All three tokens are taken before anything is removed. Unlinking 106 from the head of
        // bucket 5 must leave t5 valid, since the entry of 5 is not moved or made anew, and the
        // test goes on to use it.
        tevWord t5 = kupContainer_doNext(d, t106);
        ASSERT_EQ(numValue(kupContainer_tokenValue(d, t106)), 106);
        tevWord next = fr ? kupContainer_frAndNext(d, t106) : kupContainer_deleteAndNext(d, t106);
        EXPECT_EQ(next, t5);
        EXPECT_EQ(walkValues(d), (std::vector<int32_t>{3, 5}));
        // This is the one difference between the two calls: frAndNext releases the member it takes
        // out, deleteAndNext leaves it to the caller. The clean-up at the end follows the same
        // split, and with fr only member 3 is left to release.
        EXPECT_EQ(releases(ms[2]), fr ? 1 : 0);
        // The last position: the member goes, the answer is 0.
        next = fr ? kupContainer_frAndNext(d, t5) : kupContainer_deleteAndNext(d, t5);
        EXPECT_EQ(next, 0u);
        EXPECT_EQ(walkValues(d), (std::vector<int32_t>{3}));
        EXPECT_EQ(releases(ms[0]), fr ? 1 : 0);
        release(d);
        for (tevWord m : ms)
            if (!fr || m == ms[1]) release(m);
    }
}

TEST_F(DictTest, RemovalAtTheTokenOfMemberZeroLeavesItsEntry) {
    tevWord d = newDict();
    tevWord three = addInt(d, 3);
    ASSERT_TRUE(fileMemberZero(d, intKey(5)));
    tevWord seven = addInt(d, 7);
    tevWord t3 = kupContainer_doNext(d, 0);
    tevWord t5 = kupContainer_doNext(d, t3);
    tevWord t7 = kupContainer_doNext(d, t5);
    ASSERT_EQ(kupContainer_tokenValue(d, t5), 0u);
    // The same token serves for both removing calls because neither takes the entry out. They
    // still answer the token of 7, so a caller that removes along the walk gets past the member 0.
    EXPECT_EQ(kupContainer_deleteAndNext(d, t5), t7) << "the following token all the same";
    EXPECT_EQ(kupContainer_frAndNext(d, t5), t7);
    EXPECT_EQ(kupContainer_doNext(d, t3), t5) << "the entry stays filed";
    release(d);
    release(three);
    release(seven);
}

TEST_F(DictTest, TokenZero) {
    tevWord d = newDict();
    EXPECT_EQ(kupContainer_deleteAndNext(d, 0), 0u) << "no table";
    std::vector<tevWord> ms{addInt(d, 5), addInt(d, 3)};
    tevWord first = kupContainer_doNext(d, 0);
    EXPECT_EQ(kupContainer_tokenValue(d, 0), 0u);
    // Token 0 stands before the first entry, where there is nothing to remove, so the call only
    // steps forward and answers the first token. That makes it act like doNext with token 0.
    EXPECT_EQ(kupContainer_deleteAndNext(d, 0), first);
    EXPECT_EQ(kupContainer_frAndNext(d, 0), first);
    EXPECT_EQ(kupContainer_count(d), 2);
    for (tevWord m : ms) EXPECT_EQ(releases(m), 0);
    // An Iterator's removal before its first step is the same call.
    tevWord it = TEVClass_tevNew(IteratorClassData[0]);
    Iterator_associate(it, d);
    EXPECT_EQ(numValue(Iterator_freeAndNext(it)), 3);
    EXPECT_EQ(kupContainer_count(d), 2);
    release(it);
    release(d);
    releaseAll(ms);
}

TEST_F(DictTest, IteratorRemovalsWalkTheWholeDictionary) {
    tevWord d = newDict();
    std::vector<tevWord> ms;
    for (int32_t v : {5, 3, 106, 100, 201, 0}) ms.push_back(addInt(d, v));
    tevWord it = TEVClass_tevNew(IteratorClassData[0]);
    Iterator_associate(it, d);
    int n = 0;
    // Iterator_freeAndNext releases the member it stands on and answers the following one, so m is
    // dead once the step has run and the body may only count. The key 0 has a Num of value 0 here,
    // which is an object and does not end the loop.
    for (tevWord m = Iterator_next(it); m; m = Iterator_freeAndNext(it)) ++n;
    EXPECT_EQ(n, 6);
    EXPECT_EQ(kupContainer_isEmpty(d), 1);
    for (tevWord m : ms) EXPECT_EQ(releases(m), 1);
    release(it);
    release(d);
}

// ---- Container questions ----------------------------------------------------

TEST_F(DictTest, MembershipAsksIsSame) {
    tevWord d = newDict();
    std::vector<tevWord> ms{addInt(d, 1), addInt(d, 2), makeNum(2)};
    // Three Nums are filed, two of them with value 2 under different keys. The twin is a fourth
    // object that is not filed at all, so comparing addresses would give 0 where the container
    // must answer 2.
    Dictionary_dictAdd(d, intKey(3), ms[2]);  // another object with value 2
    tevWord twin = makeNum(2), stranger = makeNum(9);
    long before = isSameCalls();
    EXPECT_EQ(kupContainer_isMember(d, twin), 1) << "another object, same by isSame";
    EXPECT_GT(isSameCalls(), before);
    EXPECT_EQ(kupContainer_isMember(d, stranger), 0);
    EXPECT_EQ(kupContainer_numberOf(d, twin), 2);
    EXPECT_EQ(kupContainer_numberOf(d, ms[0]), 1);
    EXPECT_EQ(kupContainer_numberOf(d, stranger), 0);
    EXPECT_EQ(kupContainer_isMember(d, 0), 0);
    release(d);
    releaseAll(ms);
    release(twin);
    release(stranger);
}

// ---- Bulk operations --------------------------------------------------------

int32_t passAll(tevWord) { return 1; }
long testCalls;
// The comma operator counts the call first and then answers 1, so the answer does not depend on
// the count.
int32_t countingPassAll(tevWord) { return ++testCalls, 1; }
int32_t even(tevWord m) { return numValue(m) % 2 == 0; }
// The functions passed to the bulk operations are plain function pointers with the member as their
// only argument, so what they see is gathered in globals. A test must clear them before use.
std::vector<int32_t> applied;
void record(tevWord m) { applied.push_back(numValue(m)); }

TEST_F(DictTest, ApplyInVisitingOrder) {
    tevWord d = newDict();
    std::vector<tevWord> ms{addInt(d, 5), addInt(d, 3), addInt(d, 106)};
    applied.clear();
    EXPECT_EQ(Dictionary_dictApply(d, record), 0);
    EXPECT_EQ(applied, (std::vector<int32_t>{3, 106, 5}));
    EXPECT_EQ(Dictionary_dictApply(d, nullptr), 0);
    release(d);
    releaseAll(ms);
}

TEST_F(DictTest, PurgeTestsOnceAndReleasesEachSelected) {
    tevWord d = newDict();
    std::vector<tevWord> ms;
    for (int32_t v : {5, 3, 106, 100, 201, 4, 6}) ms.push_back(addInt(d, v));
    Dictionary_dictPurge(d, even);
    // 106, 4, 6 and 100 are even and go. In bucket 5 the removal hits the head of the chain with 5
    // behind it, and in bucket 100 the tail behind 201, so both kinds of unlinking occur in one
    // pass.
    EXPECT_EQ(walkValues(d), (std::vector<int32_t>{3, 5, 201}));
    for (tevWord m : ms) EXPECT_EQ(releases(m), even(m) ? 1 : 0);

    testCalls = 0;
    Dictionary_dictPurge(d, countingPassAll);
    // Three members were left and each was tested once, so selecting a member does not make the
    // purge start over or ask again.
    EXPECT_EQ(testCalls, 3);
    EXPECT_EQ(kupContainer_isEmpty(d), 1);
    for (tevWord m : ms) EXPECT_EQ(releases(m), 1);
    Dictionary_dictPurge(d, nullptr);
    release(d);
}

// One object filed under several keys. Entry i (from 1) of a layout holds
// the member named by its letter, 0 for '0', under a key that falls in a
// bucket of its own, the walk meeting the entries in layout order.
// Selection: the letters that the test passes, or '2' for "on the second
// sighting of the same object". With '^', when it tests y, the test files
// the member it selected first again, under a new key, and purges it with
// an inner purge, which releases it.
std::string purgeSelect;
std::vector<int32_t> tested;
// A purge test gets the member alone, so the dictionary being purged, the member selected first
// and the way to make a key reach it through these globals. They are set anew for each case; a
// refiled left over from the case before would point to a member that may be gone.
tevWord underPurge, refiled;
tevWord (*refileKey)(int);
int32_t selectRefiled(tevWord m) { return m == refiled; }
int32_t selectByLetter(tevWord m) {
    // Reading the member is a check in itself. An object filed under several keys is tested at
    // each of its entries, so a purge that released it at the first selection would pass a dead
    // object at the next.
    char letter = static_cast<char>(numValue(m));  // reads the member
    tested.push_back(letter);
    // The letter has been added to tested already, so 2 means the current sighting is the second.
    // In "xyxzyy" the x is selected at place 3 and the y at place 5; the last y makes its count 3
    // and is not selected, yet it must go too because its object was.
    if (purgeSelect == "2") return std::count(tested.begin(), tested.end(), letter) == 2;
    bool picked = purgeSelect.find(letter) != std::string::npos;
    if (letter == 'y' && refiled && purgeSelect.find('^') != std::string::npos) {
        EXPECT_EQ(Dictionary_dictAdd(underPurge, refileKey(90), refiled), refiled);
        // The inner purge uses a test of its own that compares addresses and does not add to
        // tested, so the expected order holds the outer calls only. It takes out the refiled
        // member under its old keys and the new one and releases it; the outer purge must not do
        // so again.
        Dictionary_dictPurge(underPurge, selectRefiled);
    }
    // Keeps the first selected member only. It is set after the block above, so a member selected
    // in this very call is not refiled until a later y is tested.
    if (picked && !refiled) refiled = m;
    return picked;
}

TEST_F(DictTest, PurgeTakesOutEveryEntryOfASelectedObjectAndReleasesItOnce) {
    struct Kind {
        const char *name;
        tevWord *classData;
        tevWord (*key)(int i);
    };
    const Kind kinds[] = {
        {"CharDictionary", CharDictionaryClassData,
         [](int i) { return charKey(std::string(1, static_cast<char>(32 + i)).c_str()); }},
        {"IntDictionary", IntDictionaryClassData, [](int i) { return intKey(i); }},
        {"IdentityDict", IdentityDictClassData, [](int i) { return intKey(i); }},
    };
    struct Case {
        const char *layout, *select, *left, *tested;
    };
    // The fields are the layout, the letters to select, the letters left and the order of the
    // tests. In "x0xy" with x selected, the walk tests the first x and ends at the 0, so y is
    // neither tested nor taken out. The second x behind the 0 still goes, since its object is
    // about to be released and an entry left there would point to a dead member.
    const Case cases[] = {
        {"xyxzyy", "xy", "z", "xyxzyy"},   {"xyxzyy", "xyz", "", "xyxzyy"}, {"xyxzyy", "", "xyxzyy", "xyxzyy"},
        {"yxxyzy", "x", "yyzy", "yxxyzy"}, {"xyxzyy", "2", "z", "xyxzyy"},  // the entries passed before go too
        {"x0xy", "x", "0y", "x"},                                           // past the member 0 that ends the walk
        {"zx0x", "x", "z0", "zx"},         {"xy", "x^", "y", "xy"},         // x released once, by the inner purge
        {"xyzx", "x^", "yz", "xyz"},                                        // its entry left goes with it
    };
    for (const Kind &k : kinds) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(k.name) + " " + c.layout + " select " + c.select);
            tevWord d = TEVClass_tevNew(k.classData[0]);
            Letters member = fileLayout(c.layout, [&](int place, tevWord m) {
                // member 0 cannot be added: it is filed as a client would
                if (m == 0) EXPECT_TRUE(fileMemberZero(d, k.key(place)));
                else EXPECT_EQ(Dictionary_dictAdd(d, k.key(place), m), m);
            });
            if (k.classData == IdentityDictClassData) {  // x counted up to a member 0
                // strcspn gives the length up to the first '0', or the whole length without one.
                // For "x0xy" that leaves "x" and an expected number of 1, while "xyxzyy" gives 2.
                std::string walked(c.layout, std::strcspn(c.layout, "0"));
                EXPECT_EQ(kupContainer_numberOf(d, member['x']), std::count(walked.begin(), walked.end(), 'x'));
            }
            purgeSelect = c.select;
            tested.clear();
            underPurge = d, refileKey = k.key, refiled = 0;
            Dictionary_dictPurge(d, selectByLetter);
            EXPECT_EQ(std::string(tested.begin(), tested.end()), c.tested);
            EXPECT_EQ(lettersOf(d), c.left);
            expectReleasedUnlessLeft(member, c.left);
            release(d);
        }
    }
}

// Members that the test files during the purge are tested, and kept or
// released, like the others, also at the address of a member the purge has
// just selected: here the allocator gives the block released last to the
// next object of its size, as a system allocator does.
tevWord purged;  // the dictionary under purge
std::map<int32_t, tevWord> filedDuring;
int32_t fileTwoWhenTestingTwo(tevWord m) {
    // The value is read before new members are made and kept in n, so the decision at the end
    // rests on the member as it was when passed in.
    int32_t n = numValue(m);
    tested.push_back(n);
    if (n == 2)
        for (int32_t v : {8, 9}) {
            tevWord x = makeNum(v);  // first: it may take the block of 1
            // Recorded by value and not by address, as an address alone does not identify a member
            // in this test: a new Num may get the block of a released one.
            filedDuring[v] = x;
            Dictionary_dictAdd(purged, intKey(v), x);
        }
    // Members 1, 2 and 8 are selected and 9 is kept. One of the two members filed during the purge
    // goes and one stays, so treating both the same way would fail.
    return n < 5 || n == 8;
}

TEST_F(DictTest, PurgeTreatsMembersFiledDuringItLikeTheOthers) {
    reuseFreedBlocks();
    purged = TEVClass_tevNew(IntDictionaryClassData[0]);
    ASSERT_EQ(Dictionary_dictSetSize(purged, 16), 0);  // buckets 1, 2, then 8, 9
    // The answers of these two adds are dropped on purpose, because the purge releases both
    // members. Only 9 outlives it and is released at the end.
    addInt(purged, 1);
    addInt(purged, 2);
    tested.clear();
    filedDuring.clear();
    Dictionary_dictPurge(purged, fileTwoWhenTestingTwo);
    EXPECT_EQ(tested, (std::vector<int32_t>{1, 2, 8, 9}));
    EXPECT_EQ(walkValues(purged), (std::vector<int32_t>{9}));
    EXPECT_FALSE(alive(filedDuring[8]));
    EXPECT_TRUE(alive(filedDuring[9]));
    release(purged);
    release(filedDuring[9]);
}

// Files under string keys; answers the members.
std::vector<tevWord> fill(tevWord d, std::initializer_list<const char *> keys, int32_t base) {
    std::vector<tevWord> ms;
    for (const char *k : keys) {
        // The values count up from base, so fills with different bases give members that can be
        // told apart by value.
        ms.push_back(makeNum(base++));
        EXPECT_EQ(Dictionary_dictAdd(d, charKey(k), ms.back()), ms.back());
    }
    return ms;
}

TEST_F(DictTest, PourAddsOnlyNewKeysWithKeysOfItsOwn) {
    tevWord to = newDict(), from = newDict();
    std::vector<tevWord> mine = fill(to, {"abc", "x"}, 1);
    std::vector<tevWord> theirs = fill(from, {"x", "cba", "yz"}, 10);
    EXPECT_EQ(Dictionary_dictPour(to, from), 0);
    // The receiver has "abc" and "x" and gains "cba" and "yz", which makes 4; the "x" of the
    // source is refused. "abc" and "cba" consist of the same characters, so a key may not be taken
    // as present without comparing the text in order.
    EXPECT_EQ(kupContainer_count(to), 4);
    EXPECT_EQ(findChar(to, "x"), mine[1]) << "a present key is not replaced";
    EXPECT_EQ(findChar(to, "cba"), theirs[1]);
    EXPECT_EQ(findChar(to, "yz"), theirs[2]);
    EXPECT_EQ(kupContainer_count(from), 3) << "the source is unchanged";

    // Every key of the receiver is its own object, of the source key's class.
    for (tevWord t = kupContainer_doNext(to, 0); t; t = kupContainer_doNext(to, t)) {
        tevWord key = dictObject_dictGetKey(t);
        EXPECT_EQ(tevClassOf(key), dictKeyCharClassData[0]);
        // Compares each key of the receiver with each key of the source by address. A shared key
        // would be released twice, once with each dictionary.
        for (tevWord u = kupContainer_doNext(from, 0); u; u = kupContainer_doNext(from, u))
            EXPECT_NE(dictObject_dictGetKey(u), key);
    }
    // Releasing the source first leaves the receiver's keys and strings intact.
    release(from);
    EXPECT_EQ(findChar(to, "cba"), theirs[1]);
    release(to);
    releaseAll(mine);
    releaseAll(theirs);
}

TEST_F(DictTest, PourIntegerKeysAndIntoItself) {
    tevWord to = newDict(), from = newDict();
    std::vector<tevWord> ms{addInt(from, 7), addInt(from, -7), addInt(to, 7)};
    tevWord sub = TEVClass_tevNew(subIntData[0]);
    // The key is made through its class and given its value afterwards, since intKey would make a
    // plain dictKeyInt. It then compares equal to an ordinary integer key 8, as the lookup below
    // shows.
    dictKeyInt_dictSetIntKey(sub, 8);
    ms.push_back(makeNum(8));
    Dictionary_dictAdd(from, sub, ms.back());
    Dictionary_dictPour(to, from);
    EXPECT_EQ(findInt(to, -7), ms[1]);
    EXPECT_EQ(findInt(to, 7), ms[2]);
    EXPECT_EQ(findInt(to, 8), ms[3]);
    for (tevWord t = kupContainer_doNext(to, 0); t; t = kupContainer_doNext(to, t)) {
        if (kupContainer_tokenValue(to, t) == ms[3]) {
            EXPECT_EQ(tevClassOf(dictObject_dictGetKey(t)), subIntData[0]) << "the key keeps its class";
        }
    }
    Dictionary_dictPour(to, to);  // every copy refused and released
    // The receiver holds 7, -7 and 8. Pouring it into itself finds each key present, so nothing is
    // filed during the walk and the walk comes to its end.
    EXPECT_EQ(kupContainer_count(to), 3);
    release(from);
    EXPECT_EQ(findInt(to, -7), ms[1]);
    release(to);
    releaseAll(ms);
}

TEST_F(DictTest, PourSkipsKeysItCannotCopyAndSourcesThatAreNotDictionaries) {
    tevWord to = newDict(), from = newDict();
    tevWord m = makeNum(1), n = makeNum(2);
    // Neither key is of a kind the pour can copy: one is of the client class directly below
    // dictKey, the other a bare dictKey. Filing the source's own key instead would give it two
    // owners, so the entry is passed over while the answer stays 0.
    Dictionary_dictAdd(from, rawKey(4), m);
    Dictionary_dictAdd(from, TEVClass_tevNew(dictKeyClassData[0]), n);
    EXPECT_EQ(Dictionary_dictPour(to, from), 0);
    EXPECT_EQ(kupContainer_count(to), 0) << "never shared, so not filed";
    EXPECT_EQ(kupContainer_count(from), 2);

    tevWord box = kaldo::test::makeBox();
    kaldo::test::boxAdd(box, m);
    // The box is a container that holds an object but has no keys to pour from. It and the null
    // source both leave the receiver empty and answer 0.
    EXPECT_EQ(Dictionary_dictPour(to, box), 0);
    EXPECT_EQ(Dictionary_dictPour(to, 0), 0);
    EXPECT_EQ(kupContainer_count(to), 0);
    release(box);
    release(from);
    release(to);
    EXPECT_TRUE(alive(m));
    release(m);
    release(n);
}

TEST_F(DictTest, CollectAddsSelectedToTheTarget) {
    tevWord d = newDict(), target = newDict();
    std::vector<tevWord> ms;
    for (int32_t v : {1, 2, 3, 4}) ms.push_back(addInt(d, v));
    tevWord present = addInt(target, 4);
    Dictionary_dictCollect(d, even, target);
    EXPECT_EQ(walkValues(d), (std::vector<int32_t>{1, 2, 3, 4})) << "the receiver is unchanged";
    // Of the selected 2 and 4 only 2 is new to the target. Key 4 is present with another object of
    // the same value, so the walk cannot tell which one is filed; the lookup by address below
    // does.
    EXPECT_EQ(walkValues(target), (std::vector<int32_t>{2, 4}));
    EXPECT_EQ(findInt(target, 4), present);
    EXPECT_EQ(findInt(target, 2), ms[1]);

    Dictionary_dictCollect(d, passAll, 0);  // no target: nothing, nothing leaks
    tevWord box = kaldo::test::makeBox();
    // With a target that is not a dictionary, or no test function, the call files nothing. The
    // target's count of 2 below also covers the null test.
    Dictionary_dictCollect(d, passAll, box);
    Dictionary_dictCollect(d, nullptr, target);
    EXPECT_EQ(kupContainer_count(target), 2);
    release(box);
    // The source goes first, so the lookup after it would meet a released key if the target had
    // taken over the source's keys. The members survive both dictionaries and are released last.
    release(d);
    EXPECT_EQ(findInt(target, 2), ms[1]) << "the target's keys are its own";
    release(target);
    releaseAll(ms);
    release(present);
}

}  // namespace
