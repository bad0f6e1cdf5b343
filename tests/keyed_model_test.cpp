// Keyed containers against a plain model: Set, Dictionary (integer and
// string keys), IntDictionary, CharDictionary and the identity dictionaries
// each run a fixed-seed random mix of adds, finds, removals (by value or key,
// at an Iterator's position, with and without release), removeAny, purge,
// pour and clear. After every step the container must agree with the model:
// count, the find of every key or value, isMember/numberOf, and a full walk
// in the container's order (for a Dictionary: bucket by bucket, newest
// first, the bucket from the keys' documented hash). At the end every member
// the container released was released once and every other one is alive.
#include <climits>
#include <cstring>
#include <random>
#include <set>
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
#include <kaldo/set.h>

#include "harness.h"

namespace {

using namespace kaldo::test;
using Members = std::vector<tevWord>;

constexpr tevWord minusOne = ~tevWord{0};

void release(tevWord obj) { TEVObject_tevFree(obj); }

// Every Num a run made, and those a container was to release.
struct Pool {
    Members made;
    std::set<tevWord> freed;
    tevWord num(int v) {
        tevWord m = makeNum(v);
        made.push_back(m);
        return m;
    }
    void wasFreed(tevWord m) {
        EXPECT_EQ(releases(m), 1) << "member " << numValue(m);
        freed.insert(m);
    }
    // After the container is gone: released once, or alive and released here.
    void finish() {
        for (tevWord m : made) {
            if (freed.count(m)) {
                EXPECT_EQ(releases(m), 1);
            } else {
                EXPECT_TRUE(alive(m));
                if (alive(m)) release(m);
            }
        }
    }
};

// Purge selects the members whose value modulo 3 is purgePhase.
int purgePhase;
int32_t purgeTest(tevWord m) { return numValue(m) % 3 == purgePhase; }

Members walk(tevWord c, bool backwards = false) {
    Members out;
    tevWord it = TEVClass_tevNew(IteratorClassData[0]);
    Iterator_associate(it, c);
    while (tevWord m = backwards ? Iterator_previous(it) : Iterator_next(it)) out.push_back(m);
    release(it);
    return out;
}

// An Iterator standing at member p of c (p == count: at position 0).
tevWord iteratorAt(tevWord c, size_t p, size_t n) {
    tevWord it = TEVClass_tevNew(IteratorClassData[0]);
    Iterator_associate(it, c);
    if (p < n)
        for (size_t i = 0; i <= p; ++i) Iterator_next(it);
    return it;
}

tevWord at(const Members &v, size_t i) { return i < v.size() ? v[i] : 0; }

// ---- Set -------------------------------------------------------------------

class SetModel : public Fixture {
protected:
    static constexpr int values = 16;
    Pool pool;
    Members probes;  // one Num per value, never added
    Members model;   // newest first
    std::mt19937 rng;

    int rand(int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); }
    int indexOf(int v) const {
        for (size_t i = 0; i < model.size(); ++i)
            if (numValue(model[i]) == v) return static_cast<int>(i);
        return -1;
    }
    void check(tevWord s) {
        EXPECT_EQ(kupContainer_count(s), static_cast<int32_t>(model.size()));
        EXPECT_EQ(kupContainer_isEmpty(s), model.empty() ? 1 : 0);
        EXPECT_EQ(walk(s), model);
        EXPECT_EQ(walk(s, true), Members(model.rbegin(), model.rend()));
        for (int v = 0; v < values; ++v) {
            int i = indexOf(v);
            EXPECT_EQ(Set_setGetMember(s, Set_setFind(s, probes[v])), i < 0 ? 0 : model[i]) << "value " << v;
            EXPECT_EQ(kupContainer_isMember(s, probes[v]), i < 0 ? 0 : 1);
            EXPECT_EQ(kupContainer_numberOf(s, probes[v]), i < 0 ? 0 : 1);
        }
    }
    void takeOut(size_t i) { model.erase(model.begin() + static_cast<long>(i)); }
    void step(tevWord s, int op);
    void run(unsigned seed, int steps);
};

void SetModel::step(tevWord s, int op) {
    int v = rand(values);
    int i = indexOf(v);
    switch (op) {
    case 0:
    case 1:
    case 2: {  // add, also an equal but distinct Num
        tevWord m = pool.num(v);
        tevWord t = Set_setAdd(s, m);
        if (i >= 0) {
            EXPECT_EQ(t, minusOne);
        } else {
            EXPECT_EQ(kupContainer_tokenValue(s, t), m);
            model.insert(model.begin(), m);
        }
        break;
    }
    case 3:  // add a member itself again
        if (!model.empty()) { EXPECT_EQ(Set_setAdd(s, model[rand(static_cast<int>(model.size()))]), minusOne); }
        break;
    case 4:  // remove by value, not released
        EXPECT_EQ(Set_setRemove(s, probes[v]), i < 0 ? -1 : 0);
        if (i >= 0) takeOut(i);
        break;
    case 5:  // remove-and-free of the member itself
        if (i >= 0) {
            tevWord m = model[i];
            Set_setRemoveAndFree(s, m);
            takeOut(i);
            pool.wasFreed(m);
        }
        break;
    case 6: {  // remove-and-free of an equal Num: the member leaves unreleased
        tevWord m = pool.num(v);
        Set_setRemoveAndFree(s, m);
        if (i >= 0) takeOut(i);
        pool.wasFreed(m);
        break;
    }
    case 7:
    case 8: {  // at an Iterator's position, out or out and released
        size_t n = model.size(), p = static_cast<size_t>(rand(static_cast<int>(n) + 1));
        bool next = rand(2), free = rand(2);
        tevWord it = iteratorAt(s, p, n);
        tevWord got = next ? (free ? Iterator_freeAndNext(it) : Iterator_removeAndNext(it))
                           : (free ? Iterator_freeAndPrev(it) : Iterator_removeAndPrev(it));
        release(it);
        if (p == n) {  // position 0: nothing out, the first (last) answered
            EXPECT_EQ(got, next ? at(model, 0) : at(model, n - 1));
            break;
        }
        EXPECT_EQ(got, next ? at(model, p + 1) : (p ? model[p - 1] : 0));
        tevWord m = model[p];
        takeOut(p);
        if (free) pool.wasFreed(m);
        break;
    }
    case 9:  // the newest out
        EXPECT_EQ(Set_setRemoveAny(s), at(model, 0));
        if (!model.empty()) takeOut(0);
        break;
    case 10: {  // purge, now and then
        if (rand(3)) break;
        purgePhase = rand(3);
        Members kept, selected;  // chosen before the purge releases them
        for (tevWord m : model) (purgeTest(m) ? selected : kept).push_back(m);
        Set_setPurge(s, purgeTest);
        for (tevWord m : selected) pool.wasFreed(m);
        model = kept;
        break;
    }
    case 11: {  // pour another Set in: its walk order, equal members refused
        tevWord other = TEVClass_tevNew(SetClassData[0]);
        for (int k = rand(6); k > 0; --k) Set_setAdd(other, pool.num(rand(values)));
        Members from = walk(other);
        EXPECT_EQ(Set_setPour(s, other), 1);
        for (tevWord m : from)
            if (indexOf(numValue(m)) < 0) model.insert(model.begin(), m);
        release(other);  // its nodes only; refused members stay the pool's
        break;
    }
    case 12:  // clear, rarely
        if (rand(8) == 0) {
            Set_setClear(s);
            for (tevWord m : model) pool.wasFreed(m);
            model.clear();
        }
        break;
    }
}

void SetModel::run(unsigned seed, int steps) {
    rng.seed(seed);
    for (int v = 0; v < values; ++v) probes.push_back(makeNum(v));
    tevWord s = TEVClass_tevNew(SetClassData[0]);
    for (int n = 0; n < steps && !HasFailure(); ++n) {
        int op = rand(20);
        if (op >= 13) op = 0;  // mostly adds, so that chains grow long
        step(s, op);
        check(s);
        if (HasFailure()) ADD_FAILURE() << "seed " << seed << ", step " << n << ", operation " << op;
    }
    release(s);
    pool.finish();
    for (tevWord p : probes) release(p);
}

TEST_F(SetModel, Seed1) { run(1, 1500); }
TEST_F(SetModel, Seed2) { run(2, 1500); }
TEST_F(SetModel, Seed3) { run(3, 1500); }

// ---- The dictionaries --------------------------------------------------------

// Key k of a run is intKeys[k] or charKeys[k]: negations, extremes, anagrams
// and sums that meet in one bucket.
constexpr int32_t intKeys[] = {0,       1,       -1,          2, -2, 7, -7,  14,  101, -101, 250, -250,
                               INT_MAX, INT_MIN, INT_MIN + 1, 3, 5,  8, 100, 202, 13,  49,   -49, 6};
const char *const charKeys[] = {"",  "a",   "b",        "ab",   "ba",       "abc",  "bca", "cab",          "A",
                                "B", "aa",  "zz",       "\xff", "\xfe\x01", "key",  "yek", "a longer key", "q",
                                "Z", "ab ", "\x80\x80", "0",    "00",       "b\xff"};
constexpr int numKeys = 24;
static_assert(sizeof intKeys / sizeof intKeys[0] == numKeys);
static_assert(sizeof charKeys / sizeof charKeys[0] == numKeys);

int32_t charHash(const char *s) {
    uint32_t sum = 0;
    for (; *s; ++s) sum += static_cast<unsigned char>(*s);
    return static_cast<int32_t>(sum);
}

using AddFn = tevWord (*)(tevWord, int, tevWord);
using KeyFn = tevWord (*)(tevWord, int);
using GetKeyFn = const char *(*)(tevWord, tevWord);

struct DictRow {
    const char *name;
    tevWord *classData;
    bool charKeyed;
    bool identity;  // isMember and numberOf by reference
    AddFn add;      // the typed calls, or 0 where the class has none
    KeyFn find, remove;
    GetKeyFn getKey;  // the string key at an Iterator, or 0
};
void PrintTo(const DictRow &row, std::ostream *os) { *os << row.name; }

const DictRow dictRows[] = {
    {"DictionaryIntKeys", DictionaryClassData, false, false, nullptr, nullptr, nullptr, nullptr},
    {"DictionaryCharKeys", DictionaryClassData, true, false, nullptr, nullptr, nullptr, nullptr},
    {"IntDictionary", IntDictionaryClassData, false, false,
     [](tevWord d, int k, tevWord o) { return IntDictionary_intDictAdd(d, intKeys[k], o); },
     [](tevWord d, int k) { return IntDictionary_intDictFind(d, intKeys[k]); },
     [](tevWord d, int k) { return IntDictionary_intDictRemove(d, intKeys[k]); }, nullptr},
    {"CharDictionary", CharDictionaryClassData, true, false,
     [](tevWord d, int k, tevWord o) { return CharDictionary_charDictAdd(d, charKeys[k], o); },
     [](tevWord d, int k) { return CharDictionary_charDictFind(d, charKeys[k]); },
     [](tevWord d, int k) { return CharDictionary_charDictRemove(d, charKeys[k]); },
     [](tevWord d, tevWord it) { return CharDictionary_charDictGetKey(d, it); }},
    {"IdentityDictIntKeys", IdentityDictClassData, false, true, nullptr, nullptr, nullptr, nullptr},
    {"IdentityDictCharKeys", IdentityDictClassData, true, true, nullptr, nullptr, nullptr, nullptr},
    {"IIntDictionary", IIntDictionaryClassData, false, true,
     [](tevWord d, int k, tevWord o) { return IIntDictionary_iIntDictAdd(d, intKeys[k], o); },
     [](tevWord d, int k) { return IIntDictionary_iIntDictFind(d, intKeys[k]); },
     [](tevWord d, int k) { return IIntDictionary_iIntDictRemove(d, intKeys[k]); }, nullptr},
    {"ICharDictionary", ICharDictionaryClassData, true, true,
     [](tevWord d, int k, tevWord o) { return ICharDictionary_iCharDictAdd(d, charKeys[k], o); },
     [](tevWord d, int k) { return ICharDictionary_iCharDictFind(d, charKeys[k]); },
     [](tevWord d, int k) { return ICharDictionary_iCharDictRemove(d, charKeys[k]); },
     [](tevWord d, tevWord it) { return ICharDictionary_iCharDictGetKey(d, it); }},
};

struct Entry {
    int key;
    tevWord member;
};

// The table as the documentation gives it: buckets, each newest first.
struct DictModel {
    int32_t size = 0;  // 0: no table yet
    std::vector<std::vector<Entry>> buckets;
    bool charKeyed = false;

    void makeTable(int32_t n) {
        if (size) return;
        size = n;
        buckets.assign(static_cast<size_t>(n), {});
    }
    int32_t bucketOf(int k) const { return dictKeyBucketOf(charKeyed ? charHash(charKeys[k]) : intKeys[k], size); }
    const Entry *find(int k) const {
        if (!size) return nullptr;
        for (const Entry &e : buckets[static_cast<size_t>(bucketOf(k))])
            if (e.key == k) return &e;
        return nullptr;
    }
    bool add(int k, tevWord m) {
        makeTable(101);
        if (find(k)) return false;
        auto &b = buckets[static_cast<size_t>(bucketOf(k))];
        b.insert(b.begin(), Entry{k, m});
        return true;
    }
    tevWord remove(int k) {
        if (!size) return 0;
        auto &b = buckets[static_cast<size_t>(bucketOf(k))];
        for (size_t i = 0; i < b.size(); ++i) {
            if (b[i].key != k) continue;
            tevWord m = b[i].member;
            b.erase(b.begin() + static_cast<long>(i));
            return m;
        }
        return 0;
    }
    std::vector<Entry> flat() const {
        std::vector<Entry> out;
        for (const auto &b : buckets) out.insert(out.end(), b.begin(), b.end());
        return out;
    }
};

class DictModelTest : public Fixture, public ::testing::WithParamInterface<DictRow> {
protected:
    static constexpr int values = 8;
    const DictRow &row = GetParam();
    Pool pool;
    Members probes;
    DictModel model;
    std::mt19937 rng;

    int rand(int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); }
    tevWord newDict() const { return TEVClass_tevNew(row.classData[0]); }
    tevWord keyOf(int k) const { return row.charKeyed ? dictKeyCharNew(charKeys[k]) : dictKeyIntNew(intKeys[k]); }

    // Through the typed call or Dictionary's with a key object, at random.
    bool typed() { return row.add && rand(2); }
    tevWord add(tevWord d, int k, tevWord m) {
        if (typed()) return row.add(d, k, m);
        tevWord key = keyOf(k);
        tevWord got = Dictionary_dictAdd(d, key, m);
        if (!got) release(key);  // refused: the key stays ours
        return got;
    }
    tevWord byKey(tevWord d, int k, bool remove) {
        if (typed()) return (remove ? row.remove : row.find)(d, k);
        tevWord key = keyOf(k);
        tevWord got = remove ? Dictionary_dictRemove(d, key) : Dictionary_dictFind(d, key);
        release(key);
        return got;
    }
    // The key of the entry at the Iterator's position, as a key index.
    int keyAt(tevWord it) const {
        tevWord key = dictObject_dictGetKey(Iterator_getState(it));
        for (int k = 0; k < numKeys; ++k) {
            if (row.charKeyed ? std::strcmp(dictKeyChar_dictGetCharKey(key), charKeys[k]) == 0
                              : dictKeyInt_dictGetIntKey(key) == intKeys[k])
                return k;
        }
        return -1;
    }
    int32_t sameValue(const std::vector<Entry> &all, tevWord obj) const {
        int32_t n = 0;
        for (const Entry &e : all) n += numValue(e.member) == numValue(obj);
        return n;
    }
    void check(tevWord d, const DictModel &m) {
        std::vector<Entry> all = m.flat();
        EXPECT_EQ(kupContainer_count(d), static_cast<int32_t>(all.size()));
        EXPECT_EQ(kupContainer_isEmpty(d), all.empty() ? 1 : 0);
        EXPECT_EQ(kupContainer_size(d), m.size);
        tevWord it = TEVClass_tevNew(IteratorClassData[0]);
        Iterator_associate(it, d);
        for (const Entry &e : all) {
            EXPECT_EQ(Iterator_next(it), e.member);
            EXPECT_EQ(keyAt(it), e.key);
            if (row.getKey) { EXPECT_STREQ(row.getKey(d, it), charKeys[e.key]); }
        }
        EXPECT_EQ(Iterator_next(it), 0u);
        release(it);
        for (int k = 0; k < numKeys; ++k) {
            const Entry *e = m.find(k);
            EXPECT_EQ(byKey(d, k, false), e ? e->member : 0) << "key " << k;
        }
        for (tevWord p : probes) {  // equal values, never members
            EXPECT_EQ(kupContainer_numberOf(d, p), row.identity ? 0 : sameValue(all, p));
            EXPECT_EQ(kupContainer_isMember(d, p), row.identity ? 0 : sameValue(all, p) > 0);
        }
        for (const Entry &e : all) {
            EXPECT_EQ(kupContainer_numberOf(d, e.member), row.identity ? 1 : sameValue(all, e.member));
            EXPECT_EQ(kupContainer_isMember(d, e.member), 1);
        }
    }
    void step(tevWord d, int op);
    void run(unsigned seed, int32_t tableSize, int steps);
};

void DictModelTest::step(tevWord d, int op) {
    int k = rand(numKeys);
    switch (op) {
    case 0:
    case 1:
    case 2:
    case 3: {  // add; a present key is refused
        tevWord m = pool.num(rand(values));
        bool added = model.add(k, m);
        EXPECT_EQ(add(d, k, m), added ? m : 0);
        break;
    }
    case 4:  // find, besides the finds of every check
        EXPECT_EQ(byKey(d, k, false), model.find(k) ? model.find(k)->member : 0);
        break;
    case 5:
    case 6:  // remove by key, the member not released
        EXPECT_EQ(byKey(d, k, true), model.remove(k));
        break;
    case 7: {  // remove-and-free by key
        tevWord key = keyOf(k);
        Dictionary_dictRemoveAndFree(d, key);
        release(key);
        if (tevWord m = model.remove(k)) pool.wasFreed(m);
        break;
    }
    case 8:
    case 9: {  // at an Iterator's position; backwards changes nothing
        std::vector<Entry> all = model.flat();
        size_t n = all.size(), p = static_cast<size_t>(rand(static_cast<int>(n) + 1));
        int how = rand(4);
        tevWord it = iteratorAt(d, p, n);
        tevWord got = how == 0   ? Iterator_removeAndNext(it)
                      : how == 1 ? Iterator_freeAndNext(it)
                      : how == 2 ? Iterator_removeAndPrev(it)
                                 : Iterator_freeAndPrev(it);
        release(it);
        if (how >= 2) {
            EXPECT_EQ(got, 0u);
        } else if (p == n) {  // position 0: nothing out, the first answered
            EXPECT_EQ(got, n ? all[0].member : 0);
        } else {
            EXPECT_EQ(got, p + 1 < n ? all[p + 1].member : 0);
            model.remove(all[p].key);
            if (how == 1) pool.wasFreed(all[p].member);
        }
        break;
    }
    case 10: {  // the head of the lowest bucket out
        std::vector<Entry> all = model.flat();
        EXPECT_EQ(Dictionary_dictRemoveAny(d), all.empty() ? 0 : all[0].member);
        if (!all.empty()) model.remove(all[0].key);
        break;
    }
    case 11: {  // purge, now and then
        if (rand(3)) break;
        purgePhase = rand(3);
        std::vector<Entry> selected;  // chosen before the purge releases them
        for (const Entry &e : model.flat())
            if (purgeTest(e.member)) selected.push_back(e);
        Dictionary_dictPurge(d, purgeTest);
        for (const Entry &e : selected) {
            model.remove(e.key);
            pool.wasFreed(e.member);
        }
        break;
    }
    case 12: {  // pour a dictionary of the same class in, in its walk order
        tevWord src = newDict();
        DictModel from;
        from.charKeyed = row.charKeyed;
        if (rand(2)) {
            int32_t n = 1 + rand(7);
            EXPECT_EQ(Dictionary_dictSetSize(src, n), 0);
            from.makeTable(n);
        }
        for (int j = rand(6); j > 0; --j) {
            int sk = rand(numKeys);
            tevWord m = pool.num(rand(values));
            EXPECT_EQ(add(src, sk, m), from.add(sk, m) ? m : 0);
        }
        check(src, from);
        EXPECT_EQ(Dictionary_dictPour(d, src), 0);
        for (const Entry &e : from.flat()) model.add(e.key, e.member);
        Dictionary_dictClear(src);  // the members are d's now, or the pool's
        release(src);
        break;
    }
    case 13:  // clear, rarely: members stay
        if (rand(8) == 0) {
            Dictionary_dictClear(d);
            for (auto &b : model.buckets) b.clear();
        }
        break;
    case 14:  // a table is never remade
        if (model.size) { EXPECT_EQ(Dictionary_dictSetSize(d, 1 + rand(7)), -1); }
        break;
    }
}

// tableSize 0: the first add makes the default table.
void DictModelTest::run(unsigned seed, int32_t tableSize, int steps) {
    rng.seed(seed);
    model.charKeyed = row.charKeyed;
    for (int v = 0; v < values; ++v) probes.push_back(makeNum(v));
    tevWord d = newDict();
    if (tableSize) {
        ASSERT_EQ(Dictionary_dictSetSize(d, tableSize), 0);
        model.makeTable(tableSize);
    }
    for (int n = 0; n < steps && !HasFailure(); ++n) {
        int op = rand(22);
        if (op >= 15) op = 0;  // mostly adds, so that chains grow long
        step(d, op);
        check(d, model);
        if (HasFailure()) ADD_FAILURE() << "seed " << seed << ", step " << n << ", operation " << op;
    }
    release(d);  // entries and keys; no member
    pool.finish();
    for (tevWord p : probes) release(p);
}

TEST_P(DictModelTest, OneBucket) { run(11, 1, 1000); }
TEST_P(DictModelTest, TwoBuckets) { run(12, 2, 1000); }
TEST_P(DictModelTest, SevenBuckets) { run(13, 7, 1000); }
TEST_P(DictModelTest, DefaultTable) { run(14, 0, 1000); }

INSTANTIATE_TEST_SUITE_P(Keyed, DictModelTest, ::testing::ValuesIn(dictRows),
                         [](const ::testing::TestParamInfo<DictRow> &info) { return std::string(info.param.name); });

}  // namespace
