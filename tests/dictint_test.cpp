// IntDictionary and IIntDictionary: integer-keyed adds, finds and removes,
// run alike on both classes.
#include <cstdint>
#include <string>

#include <kaldo/contain.h>
#include <kaldo/dictint.h>
#include <kaldo/idictint.h>

#include "harness.h"

namespace {

using kaldo::test::alive;
using kaldo::test::allocStats;
using kaldo::test::makeNum;

void release(tevWord obj) { TEVObject_tevFree(obj); }

// One row per class: the tests call through these pointers, so a single test body covers both
// classes.
struct IntClass {
    const char *name;
    tevWord *classData;
    tevWord (*add)(tevWord, int32_t, tevWord);
    tevWord (*remove)(tevWord, int32_t);
    tevWord (*find)(tevWord, int32_t);
};

// googletest finds this by argument-dependent lookup and prints the class name for a row instead
// of its raw bytes.
void PrintTo(const IntClass &c, std::ostream *os) { *os << c.name; }

const IntClass intClasses[] = {
    {"IntDictionary", IntDictionaryClassData, IntDictionary_intDictAdd, IntDictionary_intDictRemove,
     IntDictionary_intDictFind},
    {"IIntDictionary", IIntDictionaryClassData, IIntDictionary_iIntDictAdd, IIntDictionary_iIntDictRemove,
     IIntDictionary_iIntDictFind},
};

class IntDict : public kaldo::test::InstanceFixture<IntClass> {
protected:
    // Both are references, so they show what the fixture's row and obj hold at the time of use,
    // not at construction.
    const IntClass &c = row;
    const tevWord &d = obj;
};

TEST_P(IntDict, KeyAndItsNegationAreTwoKeys) {
    tevWord plus = makeNum(7), minus = makeNum(-7);
    EXPECT_EQ(c.add(d, 7, plus), plus);
    EXPECT_EQ(c.add(d, -7, minus), minus);  // same bucket, another key
    EXPECT_EQ(c.find(d, -7), minus);
    EXPECT_EQ(c.find(d, 7), plus);
    // Unlinking 7 must leave the other entry of the shared bucket reachable.
    EXPECT_EQ(c.remove(d, 7), plus);
    EXPECT_EQ(c.find(d, -7), minus);
    release(plus);
    release(minus);
}

TEST_P(IntDict, ExtremeKeys) {
    // INT32_MIN has no positive counterpart in int32_t, so negating it would overflow.
    tevWord low = makeNum(1), high = makeNum(2), zero = makeNum(3);
    EXPECT_EQ(c.add(d, INT32_MIN, low), low);
    EXPECT_EQ(c.add(d, INT32_MAX, high), high);
    EXPECT_EQ(c.add(d, 0, zero), zero);
    EXPECT_EQ(c.find(d, INT32_MIN), low);
    // This is -INT32_MAX, the negation of a key held at this point, and must not match it.
    EXPECT_EQ(c.find(d, INT32_MIN + 1), 0u);
    EXPECT_EQ(c.remove(d, INT32_MAX), high);
    EXPECT_EQ(c.find(d, 0), zero);
    for (tevWord m : {low, high, zero}) release(m);
}

TEST_P(IntDict, RefusedAddReleasesItsKey) {
    tevWord first = makeNum(1), second = makeNum(2);
    EXPECT_EQ(c.add(d, 5, first), first);
    // Counted after the first add, so the table and first entry are already included.
    long live = allocStats().live;
    EXPECT_EQ(c.add(d, 5, second), 0u);
    // An accepted member 0 would also return 0, so the block count below is what proves the
    // refusal.
    EXPECT_EQ(c.add(d, 5, 0), 0u);  // refused although the member is 0
    EXPECT_EQ(allocStats().live, live);
    EXPECT_EQ(c.find(d, 5), first);
    EXPECT_TRUE(alive(second));
    release(first);
    release(second);
}

TEST_P(IntDict, FindAndRemoveLeaveNoKeyBehind) {
    tevWord m = makeNum(1);
    EXPECT_EQ(c.find(d, 1), 0u);
    EXPECT_EQ(c.remove(d, 1), 0u);
    EXPECT_EQ(kupContainer_size(d), 0);
    c.add(d, 1, m);
    long live = allocStats().live;
    EXPECT_EQ(c.find(d, 1), m);
    // 102 % 101 = 1, so the search meets key 1 and must reject it by comparison.
    EXPECT_EQ(c.find(d, 102), 0u);  // same bucket of 101
    EXPECT_EQ(c.remove(d, -1), 0u);
    EXPECT_EQ(allocStats().live, live);
    EXPECT_EQ(c.remove(d, 1), m);
    EXPECT_EQ(allocStats().live, live - 2);  // the entry and its key
    EXPECT_TRUE(alive(m));
    release(m);
}

// The generated suffix must be unique and hold only letters, digits or underscores, as the class
// names do.
INSTANTIATE_TEST_SUITE_P(Both, IntDict, ::testing::ValuesIn(intClasses),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
