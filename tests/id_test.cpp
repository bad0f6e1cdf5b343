// Membership by isSame (Dictionary and the typed dictionaries) against
// membership by reference (IdentityDict and its typed subclasses).
#include <string>

#include <kaldo/contain.h>
#include <kaldo/contobj.h>
#include <kaldo/dictchar.h>
#include <kaldo/dictint.h>
#include <kaldo/id.h>
#include <kaldo/idictchr.h>
#include <kaldo/idictint.h>

#include "harness.h"

namespace {

using kaldo::test::alive;
using kaldo::test::isSameCalls;
using kaldo::test::makeNum;

// Asks the same membership questions of six dictionary classes, three that compare members by
// isSame and three that compare references. A row of dictClasses supplies the class data, the
// class's own way of adding and the kind of answer to expect; the Membership tests read it through
// InstanceFixture. The Identity tests build their dictionaries themselves. A dictionary does not
// own its members, so each test releases them by hand, except one that dictPurge has already
// released.
void release(tevWord obj) { TEVObject_tevFree(obj); }

// Files obj under a key made from n, by the class's own way of adding.
tevWord addByKeyObject(tevWord d, int32_t n, tevWord obj) { return Dictionary_dictAdd(d, dictKeyIntNew(n), obj); }
// The temporary string lives until the call returns, so the pointer is valid during the add and
// not after it.
tevWord addByString(tevWord d, int32_t n, tevWord obj) {
    return CharDictionary_charDictAdd(d, std::to_string(n).c_str(), obj);
}
tevWord addByInt(tevWord d, int32_t n, tevWord obj) { return IntDictionary_intDictAdd(d, n, obj); }
tevWord addByIString(tevWord d, int32_t n, tevWord obj) {
    return ICharDictionary_iCharDictAdd(d, std::to_string(n).c_str(), obj);
}
tevWord addByIInt(tevWord d, int32_t n, tevWord obj) { return IIntDictionary_iIntDictAdd(d, n, obj); }

// The common signature of add lets one test file a member without knowing whether the class takes
// a key object, a string or an integer.
struct DictClass {
    const char *name;
    tevWord *classData;
    tevWord (*add)(tevWord, int32_t, tevWord);
    bool identity;
};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of DictClass.
void PrintTo(const DictClass &c, std::ostream *os) { *os << c.name; }

const DictClass dictClasses[] = {
    {"Dictionary", DictionaryClassData, addByKeyObject, false},
    {"CharDictionary", CharDictionaryClassData, addByString, false},
    {"IntDictionary", IntDictionaryClassData, addByInt, false},
    {"IdentityDict", IdentityDictClassData, addByKeyObject, true},
    {"ICharDictionary", ICharDictionaryClassData, addByIString, true},
    {"IIntDictionary", IIntDictionaryClassData, addByIInt, true},
};

class Membership : public kaldo::test::InstanceFixture<DictClass> {
protected:
    const DictClass &c = row;
    // A reference, not a copy: it shows what obj holds at the time of use, even if obj is assigned
    // after construction.
    const tevWord &d = obj;
};

TEST_P(Membership, SameValueOrSameReference) {
    // filed and twin are distinct objects of equal value, and twin is never added, so it is the
    // one that tells the two kinds of membership apart.
    tevWord filed = makeNum(1), twin = makeNum(1), stranger = makeNum(2);
    ASSERT_EQ(c.add(d, 10, filed), filed);
    ASSERT_EQ(c.add(d, 20, stranger), stranger);
    // Reset after the adds, so that the count read below covers the three membership calls alone.
    kaldo::test::resetCallCounts();
    EXPECT_EQ(kupContainer_isMember(d, filed), 1);
    EXPECT_EQ(kupContainer_isMember(d, twin), c.identity ? 0 : 1);
    EXPECT_EQ(kupContainer_numberOf(d, twin), c.identity ? 0 : 1);
    if (c.identity) {
        EXPECT_EQ(isSameCalls(), 0);
    }  // no method of a member runs
    else {
        EXPECT_GT(isSameCalls(), 0);
    }
    for (tevWord m : {filed, twin, stranger}) release(m);
}

TEST_P(Membership, OneObjectUnderTwoKeysCountsTwice) {
    tevWord m = makeNum(1), other = makeNum(2);
    c.add(d, 1, m);
    c.add(d, 2, other);
    c.add(d, 3, m);
    // numberOf counts entries, not distinct objects: m sits under keys 1 and 3, and other differs
    // in both value and reference.
    EXPECT_EQ(kupContainer_numberOf(d, m), 2);
    EXPECT_EQ(kupContainer_count(d), 3);
    release(m);
    release(other);
}

TEST_P(Membership, ZeroIsNeverAMember) {
    tevWord m = makeNum(1);
    EXPECT_EQ(kupContainer_isMember(d, 0), 0);  // no table
    c.add(d, 1, m);
    EXPECT_EQ(kupContainer_isMember(d, 0), 0);
    EXPECT_EQ(kupContainer_numberOf(d, 0), 0);
    EXPECT_TRUE(alive(m));
    release(m);
}

// The row's name becomes part of the test name, so it must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(All, Membership, ::testing::ValuesIn(dictClasses),
                         [](const auto &info) { return std::string(info.param.name); });

class Identity : public kaldo::test::Fixture {};

TEST_F(Identity, MembersNeedNotCompareThemselves) {
    // A key object and a plain contObject as members: no isSame to ask.
    tevWord d = TEVClass_tevNew(IIntDictionaryClassData[0]);
    // Filed as a member here, not as a key, so it stays the test's to release.
    tevWord notContObject = dictKeyIntNew(5);
    tevWord plain = TEVClass_tevNew(contObjectClassData[0]);
    IIntDictionary_iIntDictAdd(d, 1, notContObject);
    IIntDictionary_iIntDictAdd(d, 2, plain);
    EXPECT_EQ(kupContainer_isMember(d, notContObject), 1);
    EXPECT_EQ(kupContainer_isMember(d, plain), 1);  // its isSame would say 0
    EXPECT_EQ(kupContainer_numberOf(d, plain), 1);
    // The dictionary goes first, while its members are still alive, and leaves both of them for
    // the two releases below.
    release(d);
    release(notContObject);
    release(plain);
}

TEST_F(Identity, EverythingElseIsDictionarys) {
    tevWord d = TEVClass_tevNew(IdentityDictClassData[0]);
    EXPECT_EQ(kupContainer_isEmpty(d), 1);
    tevWord a = makeNum(1), b = makeNum(2);
    Dictionary_dictAdd(d, dictKeyIntNew(1), a);
    Dictionary_dictAdd(d, dictKeyIntNew(2), b);
    EXPECT_EQ(kupContainer_isEmpty(d), 0);
    // No size was set, so the first add made the default table. size gives its buckets, count its
    // entries.
    EXPECT_EQ(kupContainer_size(d), 101);
    EXPECT_EQ(kupContainer_count(d), 2);
    // The lambda captures nothing and so converts to a plain function pointer. It selects a, which
    // the purge takes out and releases; a second release below would be one too many.
    Dictionary_dictPurge(d, [](tevWord m) -> int32_t { return kaldo::test::numValue(m) == 1; });
    EXPECT_FALSE(alive(a));
    EXPECT_EQ(kupContainer_count(d), 1);
    release(d);
    EXPECT_TRUE(alive(b));
    release(b);
}

}  // namespace
