// CharDictionary and ICharDictionary: string-keyed adds, finds, removes and
// the key reader, run alike on both classes.
#include <cstring>
#include <map>
#include <string>

#include <kaldo/contain.h>
#include <kaldo/dictchar.h>
#include <kaldo/dictint.h>
#include <kaldo/idictchr.h>
#include <kaldo/iterator.h>

#include "harness.h"

namespace {

using kaldo::test::alive;
using kaldo::test::allocStats;
using kaldo::test::makeNum;

void release(tevWord obj) { TEVObject_tevFree(obj); }

// The four typed methods of one string-keyed class.
struct CharClass {
    const char *name;
    tevWord *classData;
    tevWord (*add)(tevWord, const char *, tevWord);
    tevWord (*remove)(tevWord, const char *);
    tevWord (*find)(tevWord, const char *);
    const char *(*getKey)(tevWord, tevWord);
};

void PrintTo(const CharClass &c, std::ostream *os) { *os << c.name; }

const CharClass charClasses[] = {
    {"CharDictionary", CharDictionaryClassData, CharDictionary_charDictAdd, CharDictionary_charDictRemove,
     CharDictionary_charDictFind, CharDictionary_charDictGetKey},
    {"ICharDictionary", ICharDictionaryClassData, ICharDictionary_iCharDictAdd, ICharDictionary_iCharDictRemove,
     ICharDictionary_iCharDictFind, ICharDictionary_iCharDictGetKey},
};

class CharDict : public kaldo::test::InstanceFixture<CharClass> {
protected:
    const CharClass &c = row;
    const tevWord &d = obj;
};

TEST_P(CharDict, SecondAddOfAStringIsRefusedAndItsKeyReleased) {
    tevWord first = makeNum(1), second = makeNum(2);
    EXPECT_EQ(c.add(d, "abc", first), first);
    long live = allocStats().live;
    EXPECT_EQ(c.add(d, "abc", second), 0u);
    EXPECT_EQ(allocStats().live, live);  // no key, copy or entry kept
    EXPECT_EQ(c.find(d, "abc"), first);
    EXPECT_TRUE(alive(second));
    release(first);
    release(second);
}

TEST_P(CharDict, TheStringIsCopied) {
    tevWord m = makeNum(1);
    char buffer[] = "abc";
    c.add(d, buffer, m);
    std::strcpy(buffer, "xyz");
    EXPECT_EQ(c.find(d, "abc"), m);
    EXPECT_EQ(c.find(d, buffer), 0u);
    char other[] = "abc";  // another buffer with the same characters
    EXPECT_EQ(c.find(d, other), m);
    release(m);
}

TEST_P(CharDict, FindAndRemoveLeaveNoKeyBehind) {
    tevWord m = makeNum(1);
    EXPECT_EQ(c.find(d, "abc"), 0u);  // no table yet
    EXPECT_EQ(c.remove(d, "abc"), 0u);
    EXPECT_EQ(kupContainer_size(d), 0);
    c.add(d, "abc", m);
    long live = allocStats().live;
    EXPECT_EQ(c.find(d, "abc"), m);
    EXPECT_EQ(c.find(d, "cba"), 0u);  // same bucket, another key
    EXPECT_EQ(c.remove(d, "abd"), 0u);
    EXPECT_EQ(allocStats().live, live);
    release(m);
}

TEST_P(CharDict, RemoveGivesTheMemberBackAlive) {
    tevWord m = makeNum(1), keep = makeNum(2);
    c.add(d, "abc", m);
    c.add(d, "cba", keep);
    long live = allocStats().live;
    EXPECT_EQ(c.remove(d, "abc"), m);
    EXPECT_EQ(allocStats().live, live - 3);  // the entry, its key, the key's copy
    EXPECT_TRUE(alive(m));
    EXPECT_EQ(c.find(d, "abc"), 0u);
    EXPECT_EQ(c.remove(d, "abc"), 0u);
    EXPECT_EQ(c.find(d, "cba"), keep);
    release(m);
    release(keep);
}

TEST_P(CharDict, StringZeroIsRefused) {
    tevWord m = makeNum(1);
    long live = allocStats().live;
    EXPECT_EQ(c.add(d, nullptr, m), 0u);
    EXPECT_EQ(c.find(d, nullptr), 0u);
    EXPECT_EQ(c.remove(d, nullptr), 0u);
    EXPECT_EQ(kupContainer_size(d), 0);  // no table made
    EXPECT_EQ(allocStats().live, live);
    c.add(d, "", m);  // the empty string is a key like any
    EXPECT_EQ(c.find(d, nullptr), 0u);
    EXPECT_EQ(c.find(d, ""), m);
    release(m);
}

TEST_P(CharDict, GetKeyReadsTheKeyAtTheIterator) {
    const char *strings[] = {"abc", "cba", "x", "", "\xe9t\xe9"};
    std::map<tevWord, std::string> under;
    for (const char *s : strings) {
        tevWord m = makeNum(static_cast<int32_t>(under.size()));
        under[m] = s;
        ASSERT_EQ(c.add(d, s, m), m);
    }
    tevWord elsewhere = TEVClass_tevNew(c.classData[0]);
    tevWord it = TEVClass_tevNew(IteratorClassData[0]);
    Iterator_associate(it, d);
    EXPECT_EQ(c.getKey(d, it), nullptr);  // position 0
    size_t visited = 0;
    for (tevWord m; (m = Iterator_next(it)) != 0; ++visited) {
        const char *key = c.getKey(d, it);
        ASSERT_NE(key, nullptr);
        EXPECT_EQ(key, under[m]);
        EXPECT_EQ(c.getKey(d, it), key);          // the key's own copy, not a new one
        EXPECT_EQ(c.getKey(elsewhere, it), key);  // the receiver plays no part
    }
    EXPECT_EQ(visited, under.size());
    EXPECT_EQ(c.getKey(d, it), nullptr);  // past the end: position 0 again
    EXPECT_EQ(c.getKey(d, 0), nullptr);
    EXPECT_EQ(c.getKey(d, d), nullptr);  // not an Iterator
    release(it);
    release(elsewhere);
    for (auto &[m, s] : under) release(m);
}

TEST_P(CharDict, GetKeyOfAnIntegerKeyIsZero) {
    tevWord ints = TEVClass_tevNew(IntDictionaryClassData[0]), m = makeNum(1);
    IntDictionary_intDictAdd(ints, 97, m);
    tevWord it = TEVClass_tevNew(IteratorClassData[0]);
    Iterator_associate(it, ints);
    ASSERT_EQ(Iterator_next(it), m);
    EXPECT_EQ(c.getKey(d, it), nullptr);  // never read as a string
    release(it);
    release(ints);
    release(m);
}

// A key of another class through the inherited methods: the default build
// files it, no string finds it, a key of its own class does. (The checked
// build stops at it.)
TEST_P(CharDict, AKeyOfAnotherClassIsFiledButNoStringFindsIt) {
    if (!kaldo::test::answersMisuse) GTEST_SKIP() << "the checked build stops at a key of another class";
    tevWord m = makeNum(1), key = dictKeyIntNew(97), probe = dictKeyIntNew(97);
    EXPECT_EQ(Dictionary_dictAdd(d, key, m), m);
    EXPECT_EQ(c.find(d, "a"), 0u);  // "a" is byte 97: the same bucket, never equal
    EXPECT_EQ(c.add(d, "a", m), m);
    EXPECT_EQ(kupContainer_count(d), 2);
    EXPECT_EQ(Dictionary_dictFind(d, probe), m);
    EXPECT_EQ(Dictionary_dictRemove(d, probe), m);
    EXPECT_EQ(c.remove(d, "a"), m);
    // Poured from an IntDictionary, the copies are dictKeyInts too.
    tevWord ints = TEVClass_tevNew(IntDictionaryClassData[0]);
    IntDictionary_intDictAdd(ints, 97, m);
    Dictionary_dictPour(d, ints);
    EXPECT_EQ(c.find(d, "a"), 0u);
    EXPECT_EQ(Dictionary_dictRemove(d, probe), m);
    release(ints);
    release(probe);
    release(m);
}

TEST_P(CharDict, InheritedMethodsTakeStringKeys) {
    tevWord m = makeNum(1);
    tevWord key = dictKeyCharNew("abc");
    EXPECT_EQ(Dictionary_dictAdd(d, key, m), m);  // now the dictionary's
    tevWord probe = dictKeyCharNew("abc");
    EXPECT_EQ(Dictionary_dictFind(d, probe), m);
    release(probe);
    EXPECT_EQ(c.find(d, "abc"), m);
    EXPECT_EQ(c.remove(d, "abc"), m);  // releases key with its entry
    release(m);
}

TEST_P(CharDict, PouredKeysAreTheReceiversOwn) {
    tevWord a = makeNum(1), x = makeNum(2), mine = makeNum(3);
    c.add(d, "abc", a);
    c.add(d, "x", x);
    tevWord target = TEVClass_tevNew(c.classData[0]);
    c.add(target, "abc", mine);
    EXPECT_EQ(Dictionary_dictPour(target, d), 0);
    EXPECT_EQ(c.find(target, "abc"), mine);  // present: not taken over
    EXPECT_EQ(c.remove(d, "x"), x);          // releases the source's key
    EXPECT_EQ(c.find(target, "x"), x);
    EXPECT_EQ(kupContainer_count(target), 2);
    release(target);
    for (tevWord m : {a, x, mine}) {
        EXPECT_TRUE(alive(m));
        release(m);
    }
}

INSTANTIATE_TEST_SUITE_P(Both, CharDict, ::testing::ValuesIn(charClasses),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
