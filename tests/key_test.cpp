// Dictionary keys (dictKey, dictKeyChar, dictKeyInt) and the entry
// (dictObject): hashes, comparisons, string ownership, dictMatch.
#include <cstdint>
#include <cstring>
#include <string>

#include <kaldo/dicto.h>
#include <kaldo/key.h>
#include <kaldo/keyc.h>
#include <kaldo/keyi.h>

#include "harness.h"

namespace {

using kaldo::test::allocStats;
using kaldo::test::Fixture;

// Checks how keys hash, compare and keep their strings, and how an entry matches a sought key.
// Most tests run a table of cases through dictKey_dictHash or dictKey_dictCompare, where the class
// of the first key decides which method runs. dictMatch builds on the same comparison, so the
// Entry tests rest on the rules shown by the Keys tests. An entry does not own its key, and each
// test releases every key and entry it makes.
tevWord charKey(const char *s) { return dictKeyCharNew(s); }
tevWord intKey(int32_t v) { return dictKeyIntNew(v); }

// The key is released before the hash is returned, so a call leaves no block behind, even with the
// very long strings below.
int32_t charHash(const std::string &s, int32_t size) {
    tevWord k = charKey(s.c_str());
    int32_t h = dictKey_dictHash(k, size);
    TEVObject_tevFree(k);
    return h;
}

class Keys : public Fixture {};

// Size 1000 leaves the sum 294 whole, while size 1 sends any sum to bucket 0. In the last case 97
// + 255 = 352, and 352 - 3 * 101 = 49.
TEST_F(Keys, StringHashIsByteSumModuloSize) {
    struct Case {
        const char *s;
        int32_t size, bucket;
    } cases[] = {
        {"abc", 101, 92},                      // 97 + 98 + 99 = 294 = 2 * 101 + 92
        {"cba", 101, 92},   {"bca", 101, 92},  // anagrams share a bucket
        {"abc", 1000, 294}, {"abc", 1, 0},
        {"", 101, 0},       {"", 1, 0},
        {"", 7, 0},         {"\xe9", 256, 233},  // the byte 233 adds 233, not -23
        {"\xe9", 101, 31},  {"a\xff", 101, 352 % 101},
    };
    for (const Case &c : cases) EXPECT_EQ(charHash(c.s, c.size), c.bucket) << '"' << c.s << "\" size " << c.size;
}

TEST_F(Keys, StringHashOfWrappedSumsStaysInTheTable) {
    // 8421504 bytes of 255 and one of 128 sum to exactly 2^31: as a signed
    // 32-bit sum that is -2^31, whose negation does not fit.
    std::string s(8421504, '\xff');
    // 8421504 * 255 = 2147483520, and 128 more makes 2147483648. No byte is zero, so the key's
    // string does not end early.
    s += '\x80';
    EXPECT_EQ(charHash(s, 101), 34);       // 2^31 mod 101
    EXPECT_EQ(charHash(s, INT32_MAX), 1);  // 2^31 mod (2^31 - 1)
    EXPECT_EQ(charHash(s, 1), 0);
    s += '\x01';  // -2^31 + 1, negated 2^31 - 1
    // 2^31 - 1 is 21262214 * 101 + 33. Taken as unsigned, the sum 2^31 + 1 would land in bucket
    // 35, so this case tells the two readings apart.
    EXPECT_EQ(charHash(s, 101), 33);
    EXPECT_EQ(charHash(s, INT32_MAX), 0);
}

// A key and its negation share a bucket: 250 and -250 both give 250 - 2 * 101 = 48. INT32_MIN has
// no positive counterpart in 32 bits, yet it must hash as 2^31 would, to 34 with size 101, one
// bucket after INT32_MAX. A size of 0 or less gives bucket 0.
TEST_F(Keys, IntHashNegatesThenTakesTheRemainder) {
    struct Case {
        int32_t key, size, bucket;
    } cases[] = {
        {250, 101, 48},
        {-250, 101, 48},
        {0, 101, 0},
        {0, 1, 0},
        {7, 101, 7},
        {-7, 101, 7},
        {101, 101, 0},
        {-1, 101, 1},
        {INT32_MAX, 101, 33},
        {INT32_MAX, INT32_MAX, 0},
        {INT32_MIN, 101, 34},
        {INT32_MIN, INT32_MAX, 1},
        {INT32_MIN, 2, 0},
        {INT32_MIN + 1, 101, 33},
        {5, 0, 0},
        {5, -3, 0},  // no table has fewer than one bucket
    };
    for (const Case &c : cases) {
        tevWord k = intKey(c.key);
        EXPECT_EQ(dictKey_dictHash(k, c.size), c.bucket) << c.key << " size " << c.size;
        TEVObject_tevFree(k);
    }
}

// The result is the difference of the first two bytes that differ, the closing zero included, and
// not just a sign. "\x80x" against "\x7fx" gives 128 - 127 = 1, where signed bytes would give
// -255.
TEST_F(Keys, StringCompareIsByteWiseUnsigned) {
    struct Case {
        const char *a, *b;
        int32_t result;
    } cases[] = {
        {"abc", "abc", 0},       {"", "", 0},
        {"ab", "abc", -99},      {"abc", "ab", 99},  // the shorter one's zero meets 'c'
        {"B", "a", 66 - 97},     {"abc", "abd", -1},
        {"Abc", "abc", 65 - 97}, {"\xe9", "a", 233 - 97},
        {"a", "\xe9", 97 - 233},  // above 127: unsigned
        {"\x80x", "\x7fx", 1},
    };
    for (const Case &c : cases) {
        tevWord a = charKey(c.a), b = charKey(c.b);
        EXPECT_EQ(dictKey_dictCompare(a, b), c.result) << '"' << c.a << "\" vs \"" << c.b << '"';
        TEVObject_tevFree(a);
        TEVObject_tevFree(b);
    }
}

// The answers are just -1, 0 and 1. A plain subtraction would not do: INT32_MIN - 1 wraps to
// 2147483647, which has the wrong sign. 7 and -7 share a bucket, so the comparison is what keeps
// them apart.
TEST_F(Keys, IntCompareIsSignedWithoutOverflow) {
    struct Case {
        int32_t a, b, result;
    } cases[] = {
        {5, 7, -1},
        {7, 5, 1},
        {-1, 1, -1},
        {3, 3, 0},
        {-7, 7, -1},
        {INT32_MIN, 1, -1},
        {INT32_MIN, INT32_MAX, -1},
        {INT32_MAX, INT32_MIN, 1},
        {0, INT32_MIN, 1},
        {INT32_MIN, INT32_MIN, 0},
    };
    for (const Case &c : cases) {
        tevWord a = intKey(c.a), b = intKey(c.b);
        EXPECT_EQ(dictKey_dictCompare(a, b), c.result) << c.a << " vs " << c.b;
        TEVObject_tevFree(a);
        TEVObject_tevFree(b);
    }
}

TEST_F(Keys, StringKeyOwnsOneCopy) {
    // A writable array, so that the test can change the caller's text after the key was set from
    // it.
    char buffer[] = "abc";
    tevWord k = TEVClass_tevNew(dictKeyCharClassData[0]);
    EXPECT_EQ(dictKeyChar_dictGetCharKey(k), nullptr);
    // Read when the key object already exists, so any difference from here on is the string copy
    // alone.
    long before = allocStats().live;

    dictKeyChar_dictSetCharKey(k, buffer);
    const char *copy = dictKeyChar_dictGetCharKey(k);
    EXPECT_NE(copy, buffer);
    EXPECT_EQ(dictKeyChar_dictGetCharKey(k), copy);  // the copy itself, not a new one
    EXPECT_EQ(allocStats().live, before + 1);
    // The new text has the same length and so fits the buffer. The key must still read "abc", as
    // it holds its own copy.
    std::strcpy(buffer, "xyz");
    EXPECT_STREQ(dictKeyChar_dictGetCharKey(k), "abc");

    dictKeyChar_dictSetCharKey(k, "longer string");  // the first copy goes back
    EXPECT_EQ(allocStats().live, before + 1);
    EXPECT_STREQ(dictKeyChar_dictGetCharKey(k), "longer string");

    // Set from its own copy: copied before the old copy is released.
    dictKeyChar_dictSetCharKey(k, dictKeyChar_dictGetCharKey(k));
    EXPECT_STREQ(dictKeyChar_dictGetCharKey(k), "longer string");
    EXPECT_EQ(allocStats().live, before + 1);

    dictKeyChar_dictSetCharKey(k, nullptr);  // no string again, copy released
    EXPECT_EQ(dictKeyChar_dictGetCharKey(k), nullptr);
    EXPECT_EQ(allocStats().live, before);
    TEVObject_tevFree(k);
}

TEST_F(Keys, UninitReleasesTheCopyOnce) {
    tevWord k = charKey("abc");
    TEVObject_tevUninit(k);  // releases the copy and forgets it
    EXPECT_EQ(dictKeyChar_dictGetCharKey(k), nullptr);
    TEVObject_tevFree(k);  // runs tevUninit again: finds 0
}  // the fixture fails a double or stray free

TEST_F(Keys, KeyWithoutStringReadsAsEmpty) {
    // tevNew leaves this key with no string, whereas charKey("") gives one of length 0. Hash and
    // comparison must treat the two alike, so against "a" the missing string counts as a closing
    // zero: 97 - 0 = 97.
    tevWord none = TEVClass_tevNew(dictKeyCharClassData[0]);
    tevWord empty = charKey(""), a = charKey("a");
    EXPECT_EQ(dictKey_dictHash(none, 101), 0);
    EXPECT_EQ(dictKey_dictCompare(none, empty), 0);
    EXPECT_EQ(dictKey_dictCompare(a, none), 97);
    EXPECT_LT(dictKey_dictCompare(none, a), 0);
    for (tevWord k : {none, empty, a}) TEVObject_tevFree(k);
}

// The base class tells no two keys apart. Both orders are compared, because the first key is the
// one that answers.
TEST_F(Keys, PlainKeysAreAllEqualInBucketZero) {
    tevWord a = TEVClass_tevNew(dictKeyClassData[0]), b = TEVClass_tevNew(dictKeyClassData[0]);
    for (int32_t size : {1, 7, 101}) EXPECT_EQ(dictKey_dictHash(a, size), 0);
    EXPECT_EQ(dictKey_dictCompare(a, b), 0);
    EXPECT_EQ(dictKey_dictCompare(b, a), 0);
    TEVObject_tevFree(a);
    TEVObject_tevFree(b);
}

// Only inequality is checked; the sign of the answer is left open. The plain key is never put
// first, since it would call any other key equal.
TEST_F(Keys, KeyOfAnotherClassIsNeverReadAndNeverEqual) {
    tevWord s = charKey("abc"), i = intKey(0), plain = TEVClass_tevNew(dictKeyClassData[0]);
    for (tevWord other : {i, plain, tevWord{0}}) EXPECT_NE(dictKey_dictCompare(s, other), 0);
    for (tevWord other : {s, plain, tevWord{0}}) EXPECT_NE(dictKey_dictCompare(i, other), 0);
    for (tevWord k : {s, i, plain}) TEVObject_tevFree(k);
}

// ---- dictObject -----------------------------------------------------------

class Entry : public Fixture {
protected:
    // The entry gets no object, which dictMatch does not need. Releasing the entry leaves the key
    // with the caller.
    tevWord entryUnder(tevWord key) {
        tevWord e = TEVClass_tevNew(dictObjectClassData[0]);
        dictObject_dictSetKey(e, key);
        return e;
    }
    // The whole result word of dictMatch, as a client reading it raw sees it.
    static tevWord matchWord(tevWord entry, tevWord key) { return tevCall(dictObjectClassData[7], entry, key, 0, 0); }
};

TEST_F(Entry, StoresItsThreeWordsAndOwnsNone) {
    tevWord e = TEVClass_tevNew(dictObjectClassData[0]);
    EXPECT_EQ(dictObject_dictGetObject(e), 0u);
    EXPECT_EQ(dictObject_dictGetKey(e), 0u);
    EXPECT_EQ(dictObject_dictGetNext(e), 0u);

    tevWord member = kaldo::test::makeNum(1), key = charKey("abc");
    // A second entry serves as the link target, so that the release of e can be seen not to run
    // down the chain.
    tevWord next = TEVClass_tevNew(dictObjectClassData[0]);
    dictObject_dictSetObject(e, member);
    dictObject_dictSetKey(e, key);
    dictObject_dictSetNext(e, next);
    EXPECT_EQ(dictObject_dictGetObject(e), member);
    EXPECT_EQ(dictObject_dictGetKey(e), key);
    EXPECT_EQ(dictObject_dictGetNext(e), next);

    TEVObject_tevFree(e);  // neither member, key nor next go with it
    EXPECT_TRUE(kaldo::test::alive(member));
    EXPECT_STREQ(dictKeyChar_dictGetCharKey(key), "abc");
    // next can still be read after e is gone, and its own link is untouched.
    EXPECT_EQ(dictObject_dictGetNext(next), 0u);
    for (tevWord o : {member, key, next}) TEVObject_tevFree(o);
}

TEST_F(Entry, MatchAsksTheSoughtKeyAndGivesOneByte) {
    struct Case {
        // stored is the key set in the entry, sought the one passed to dictMatch. The two are not
        // interchangeable, as the cases with the plain key show.
        tevWord stored, sought;
        tevWord match;
        const char *what;
    };
    tevWord abc = charKey("abc"), abc2 = charKey("abc"), abd = charKey("abd");
    tevWord seven = intKey(7), seven2 = intKey(7), minus7 = intKey(-7);
    tevWord plain = TEVClass_tevNew(dictKeyClassData[0]);
    // If 7 and -7 did not share a bucket, the case further down would not show that dictMatch
    // compares the keys themselves.
    ASSERT_EQ(dictKey_dictHash(seven, 101), dictKey_dictHash(minus7, 101));
    const Case cases[] = {
        {abc, abc2, 1, "abc / another abc"},
        {abc, abc, 1, "abc / the stored key itself"},
        {abc, abd, 0, "abc / abd"},
        {seven, seven2, 1, "7 / another 7"},
        {seven, minus7, 0, "7 / -7, same bucket"},
        // The comparison that runs is the sought key's: a plain key says equal
        // to anything, a string key says a plain key is not its equal.
        {abc, plain, 1, "abc / plain dictKey"},
        {plain, abc, 0, "plain dictKey / abc"},
        {abc, 0, 0, "abc / key 0"},
        {0, abc, 0, "no key / abc"},
        {0, 0, 0, "no key / key 0"},
    };
    for (const Case &c : cases) {
        tevWord e = entryUnder(c.stored);
        // The raw word must be exactly 0 or 1. The typed call on the next line could hide stray
        // upper bytes.
        EXPECT_EQ(matchWord(e, c.sought), c.match) << c.what;  // other bytes 0
        EXPECT_EQ(dictObject_dictMatch(e, c.sought), static_cast<int>(c.match)) << c.what;
        TEVObject_tevFree(e);
    }
    // Released after the loop and not within it, because several cases share the same keys.
    for (tevWord k : {abc, abc2, abd, seven, seven2, minus7, plain}) TEVObject_tevFree(k);
}

TEST_F(Entry, MatchIsDescribedAsTheOneByteMethod) {
    tevWord cls = dictObjectClassData[0];
    const char *name = nullptr, *descriptor = nullptr;
    // Slot 7 is the one matchWord calls, so this also ties that number to the method's name.
    ASSERT_EQ(tevClassMethod(cls, 7, &name, &descriptor), 1);
    EXPECT_STREQ(name, "dictMatch");
    EXPECT_STREQ(descriptor, "::dictObject::dictMatch");
    // Element 0 of the class data is the class itself; methods are numbered from 1 up to and
    // including the count.
    for (int32_t slot = 1; slot <= tevClassMethodCount(cls); ++slot) {
        const tevMethodInfo *info = tevClassMethodInfo(cls, slot);
        if (slot == 7) {
            // An ASSERT, since the lines after it read through the pointer.
            ASSERT_NE(info, nullptr);
            EXPECT_EQ(info->resultKind, 10);
            EXPECT_EQ(info->argumentBytes, 8);
        } else {
            // The other methods of the class have no such description, and asking for one gives a
            // null pointer.
            EXPECT_EQ(info, nullptr) << "slot " << slot;
        }
    }
}

}  // namespace
