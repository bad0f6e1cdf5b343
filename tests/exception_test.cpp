// A C++ exception thrown by a client's code through the libraries: by a
// comparison, isSame, a key's hash or dictCompare, a walk's, purge's or
// collect's function, the allocator, a C++ container's method. After each,
// the container holds every member it held (less what the operation had
// released, each once), the thread's walk and search state is clean (a
// removal releases its node at once, a walk works), a class can be built
// (the build lock is free) and no block is left.
#include <kaldo/kaldo.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <future>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "harness.h"

namespace {

using namespace kaldo::test;
using kaldo::Owned;
using kaldo::Token;
using kaldo::Word;

struct Boom {};

// The kind of call that throws next, at its n-th call from arming.
enum class From { None, Compare, Same, Hash, KeyCompare, Callback, Alloc, Method };
From armedAt = From::None;
int callsLeft = 0;
void arm(From f, int n) {
    armedAt = f;
    callsLeft = n;
}
void hit(From f) {
    if (armedAt == f && --callsLeft == 0) {
        armedAt = From::None;
        if (f == From::Alloc) throw std::bad_alloc();
        throw Boom{};
    }
}

std::map<int, int> &destroyed() {
    static std::map<int, int> d;
    return d;
}

// A member: a value, compared and told the same through operators that
// throw when armed; its destruction is counted by value.
struct Spiky {
    int v = 0;
    Spiky() = default;
    explicit Spiky(int x) : v(x) {}
    ~Spiky() { ++destroyed()[v]; }
    bool operator==(const Spiky &o) const {
        hit(From::Same);
        return v == o.v;
    }
    bool operator>(const Spiky &o) const {
        hit(From::Compare);
        return v > o.v;
    }
};
using M = kaldo::Member<Spiky>;

// An integer key whose dictHash and dictCompare throw when armed.
tevWord keyData[1], keyCData[2];
tevWord keyHash(tevWord self, tevWord size, tevWord, tevWord) {
    hit(From::Hash);
    return tevResolveParent(keyCData[0], 1, dictKeyClassData[1])(self, size, 0, 0);
}
tevWord keyCompare(tevWord self, tevWord other, tevWord, tevWord) {
    hit(From::KeyCompare);
    return tevResolveParent(keyCData[0], 1, dictKeyClassData[2])(self, other, 0, 0);
}
const tevOverrideDescription keyOverrides[] = {{"dictKey::dictHash", keyHash}, {"dictKey::dictCompare", keyCompare}};
// clang-format off
const tevClassDescription keyDescription = {
    4, "ExcKey", "dictKeyInt", 1, 0, 0, 0, 0, keyData, keyCData, 0, nullptr, 2, keyOverrides};
// clang-format on
Owned<kaldo::Key> key(int n) {
    tevWord k = TEVClass_tevNew(keyData[0]);
    dictKeyInt_dictSetIntKey(k, n);
    return Owned<kaldo::Key>::adopt(k);
}

// A C++ container of member words whose valueAt throws when armed.
struct Vec {
    std::vector<Word> v;
    int32_t count() const { return static_cast<int32_t>(v.size()); }
    Token next(Token t) const { return t < v.size() ? t + 1 : 0; }
    kaldo::Object valueAt(Token t) const {
        hit(From::Method);
        return kaldo::Object(t >= 1 && t <= v.size() ? v[t - 1] : 0);
    }
};
using VecC = kaldo::ClientContainer<Vec, M>;

// The allocator, throwing std::bad_alloc when armed, over the fixture's.
void *(*innerAlloc)(size_t);
void *(*innerRealloc)(void *, size_t);
void *throwingAlloc(size_t n) {
    hit(From::Alloc);
    return innerAlloc(n);
}
void *throwingRealloc(void *b, size_t n) {
    hit(From::Alloc);
    return innerRealloc(b, n);
}

// A class of a name never built before (no methods, below contObject).
bool buildsAFreshClass() {
    struct Fresh {
        tevWord data[1], cdata[2];
        char name[32];
        tevClassDescription d;
    };
    static Fresh fresh[64];
    static int used;
    Fresh &f = fresh[used++ % 64];
    std::snprintf(f.name, sizeof f.name, "ExcFresh%d", used);
    f.d = {4, f.name, "contObject", 1, 0, 0, 0, 0, f.data, f.cdata, 0, nullptr, 0, nullptr};
    return tevBuildClass(1, &f.d, 1, 0) != 0;
}

// Whether another thread builds a class within ten seconds: a build lock
// left held would keep it waiting for ever.
bool buildLockIsFree() {
    auto built = std::make_shared<std::promise<bool>>();
    std::future<bool> answer = built->get_future();
    std::thread([built] { built->set_value(buildsAFreshClass()); }).detach();
    return answer.wait_for(std::chrono::seconds(10)) == std::future_status::ready && answer.get();
}

enum class Kind { List, Sorted, Set, Dict };

// One row's container, holding members 1..5 (the dictionary under keys
// 1..5 in one bucket, so that every search compares every key), and the
// members the row makes besides.
struct Ctx {
    Kind kind;
    Word c = 0;
    std::vector<std::pair<Word, int>> made;  // each with its value

    Word member(int v) {
        Word m = M::make(v).release();
        made.emplace_back(m, v);
        return m;
    }
    kaldo::List<M> list() const { return kaldo::List<M>(c); }
    kaldo::SortedList<M> sorted() const { return kaldo::SortedList<M>(c); }
    kaldo::Set<M> set() const { return kaldo::Set<M>(c); }
    kaldo::Dictionary<M> dict() const { return kaldo::Dictionary<M>(c); }
    kaldo::Container<M> any() const { return kaldo::Container<M>(c); }
};

struct Row {
    const char *name;
    Kind kind;
    void (*run)(Ctx &);  // arms, then makes the call that throws
    int count;           // members the container holds after it
    int released;        // members the call released before the throw
};

void sortedAdd(Ctx &x) {
    Word m = x.member(9);
    arm(From::Compare, 3);
    x.sorted().add(M(m));
}
void sortedSort(Ctx &x) {
    List_seqAddFirst(x.c, List_seqRemoveLast(x.c));  // 5 1 2 3 4: the sort moves 1
    arm(From::Compare, 2);
    x.sorted().sort();
}
void setAdd(Ctx &x) {
    Word m = x.member(9);
    arm(From::Same, 3);
    x.set().add(M(m));
}
void setFind(Ctx &x) {
    Word m = x.member(9);
    arm(From::Same, 2);
    x.set().find(M(m));
}
void dictAddHash(Ctx &x) {
    Word m = x.member(9);
    arm(From::Hash, 1);
    x.dict().add(key(9), M(m));  // the key stays the caller's: released as the Owned goes
}
void dictFindCompare(Ctx &x) {
    auto k = key(3);
    arm(From::KeyCompare, 2);
    x.dict().find(k);
}
template <class Ops> void forEach(Ctx &x) {
    arm(From::Callback, 3);
    Ops(x.c).forEach([](M) { hit(From::Callback); });
}
template <class Ops> void eraseIf(Ctx &x) {
    arm(From::Callback, 3);
    Ops(x.c).eraseIf([](M) {
        hit(From::Callback);
        return true;
    });
}
void listCopyIf(Ctx &x) {
    auto target = kaldo::List<M>::make();
    arm(From::Callback, 3);
    x.list().copyIf(
        [](M) {
            hit(From::Callback);
            return true;
        },
        target);
}
void dictCopyIfHash(Ctx &x) {
    auto target = kaldo::Dictionary<M>::make();
    arm(From::Hash, 2);  // the target's add of the second copied key
    x.dict().copyIf([](M) { return true; }, target);
}
void buildTable(Ctx &) {
    arm(From::Alloc, 1);
    buildsAFreshClass();
}
void buildRecord(Ctx &) {
    arm(From::Alloc, 2);
    buildsAFreshClass();
}
void listAddNode(Ctx &x) {
    Word m = x.member(9);
    arm(From::Alloc, 1);
    x.list().pushBack(M(m));
}
// seqCopy: the List block, its two end nodes, a node per member.
void listCopyEndNode(Ctx &x) {
    arm(From::Alloc, 3);
    x.list().copy();
}
void listCopyNode(Ctx &x) {
    arm(From::Alloc, 5);
    x.list().copy();
}
void listReverse(Ctx &x) {
    arm(From::Alloc, 3 + 5 + 3);  // the copy, then the third new node
    x.list().reverse();
}
void dictAddEntry(Ctx &x) {
    Word m = x.member(9);
    arm(From::Alloc, 1);
    x.dict().add(key(9), M(m));
}
// A walk's function takes a member out: the node it unlinks is kept until
// the walk ends, and keeping it is what allocates.
Word takeOneOut(const Ctx &x);
template <class Ops> void removeUnderWalk(Ctx &x) {
    Ops(x.c).forEach([&x](M) {
        arm(From::Alloc, 1);
        takeOneOut(x);
    });
}
void clientMethod(Ctx &x) {
    auto vec = VecC::make();
    for (int v = 6; v <= 8; ++v) vec->v.push_back(x.member(v));
    arm(From::Method, 3);
    x.list().pushBackAll(vec);
}

const Row rows[] = {
    {"compare in SortedList seqAdd", Kind::Sorted, sortedAdd, 5, 0},
    {"compare in SortedList seqSort", Kind::Sorted, sortedSort, 5, 0},
    {"isSame in Set setAdd", Kind::Set, setAdd, 5, 0},
    {"isSame in Set setFind", Kind::Set, setFind, 5, 0},
    {"hash in dictAdd", Kind::Dict, dictAddHash, 5, 0},
    {"dictCompare in dictFind", Kind::Dict, dictFindCompare, 5, 0},
    {"walk function in seqApply", Kind::List, forEach<kaldo::List<M>>, 5, 0},
    {"walk function in setApply", Kind::Set, forEach<kaldo::Set<M>>, 5, 0},
    {"walk function in dictApply", Kind::Dict, forEach<kaldo::Dictionary<M>>, 5, 0},
    {"purge test in seqPurge", Kind::List, eraseIf<kaldo::List<M>>, 3, 2},
    {"purge test in setPurge", Kind::Set, eraseIf<kaldo::Set<M>>, 3, 2},
    {"purge test in dictPurge", Kind::Dict, eraseIf<kaldo::Dictionary<M>>, 3, 2},
    {"collect test in seqCollect", Kind::List, listCopyIf, 5, 0},
    {"hash in dictCollect's add to the target", Kind::Dict, dictCopyIfHash, 5, 0},
    {"allocator in tevBuildClass: the table", Kind::List, buildTable, 5, 0},
    {"allocator in tevBuildClass: the record", Kind::List, buildRecord, 5, 0},
    {"allocator in seqAddLast", Kind::List, listAddNode, 5, 0},
    {"allocator in a new List's tevInit", Kind::List, listCopyEndNode, 5, 0},
    {"allocator in seqCopy", Kind::List, listCopyNode, 5, 0},
    {"allocator in seqReverse", Kind::List, listReverse, 5, 0},
    {"allocator in dictAdd", Kind::Dict, dictAddEntry, 5, 0},
    {"allocator keeping a List node a walk's function unlinks", Kind::List, removeUnderWalk<kaldo::List<M>>, 5, 0},
    {"allocator keeping a Set node a walk's function unlinks", Kind::Set, removeUnderWalk<kaldo::Set<M>>, 5, 0},
    {"allocator keeping a dictionary entry a walk's function unlinks", Kind::Dict,
     removeUnderWalk<kaldo::Dictionary<M>>, 5, 0},
    {"C++ container's valueAt in seqAddAllLast", Kind::List, clientMethod, 7, 0},
};

class Exceptions : public Fixture, public testing::WithParamInterface<Row> {
protected:
    void SetUp() override {
        Fixture::SetUp();
        M::classObject();
        VecC::classObject();
        tevBuildClass(1, &keyDescription, 1, 0);
        adoptPermanentBlocks();
        destroyed().clear();
        armedAt = From::None;
        innerAlloc = tevMemAlloc;
        innerRealloc = tevMemRealloc;
        tevMemAlloc = throwingAlloc;
        tevMemRealloc = throwingRealloc;
    }
    void TearDown() override {
        tevMemAlloc = innerAlloc;
        tevMemRealloc = innerRealloc;
        Fixture::TearDown();
    }
};

Word make(Kind kind) {
    switch (kind) {
    case Kind::List: return kaldo::List<M>::make().release();
    case Kind::Sorted: return kaldo::SortedList<M>::make().release();
    case Kind::Set: return kaldo::Set<M>::make().release();
    case Kind::Dict: {
        auto d = kaldo::Dictionary<M>::make();
        d.setBucketCount(1);
        return d.release();
    }
    }
    return 0;
}

std::vector<int> values(const kaldo::Container<M> &c) {
    std::vector<int> out;
    for (M m : c) out.push_back(m ? m->v : -1);
    std::sort(out.begin(), out.end());
    return out;
}

// One member out through the container's own removal.
Word takeOneOut(const Ctx &x) {
    switch (x.kind) {
    case Kind::List:
    case Kind::Sorted: return List_seqRemoveLast(x.c);
    case Kind::Set: return Set_setRemoveAny(x.c);
    case Kind::Dict: return Dictionary_dictRemoveAny(x.c);
    }
    return 0;
}

TEST_P(Exceptions, LeaveEverythingConsistent) {
    const Row &row = GetParam();
    const long liveBefore = allocStats().live;
    Ctx x{row.kind, make(row.kind), {}};
    for (int v = 1; v <= 5; ++v) {
        Word m = x.member(v);
        if (row.kind == Kind::Dict) x.dict().add(key(v), M(m));
        else if (row.kind == Kind::Set) x.set().add(M(m));
        else List_seqAddLast(x.c, m);
    }

    bool thrown = false;
    try {
        row.run(x);
    } catch (const Boom &) { thrown = true; } catch (const std::bad_alloc &) {
        thrown = true;
    }
    EXPECT_TRUE(thrown) << "the armed call was not reached";
    armedAt = From::None;

    // Every member is in the container or was released once by the call.
    std::vector<int> held = values(x.any());
    EXPECT_EQ(static_cast<int>(held.size()), row.count);
    EXPECT_EQ(x.any().count(), row.count);
    int released = 0;
    for (int v = 1; v <= 9; ++v) {
        bool in = std::find(held.begin(), held.end(), v) != held.end();
        int gone = destroyed()[v];
        EXPECT_LE(gone, 1) << "member " << v << " released twice";
        EXPECT_FALSE(in && gone) << "member " << v << " released but still held";
        released += gone;
    }
    EXPECT_EQ(released, row.released);
    for (int v = 1; v <= 5; ++v) {
        bool in = std::find(held.begin(), held.end(), v) != held.end();
        EXPECT_TRUE(in || destroyed()[v]) << "member " << v << " lost";
    }

    // No walk or search of the container is left on this thread: what a
    // removal unlinks goes at once, and a new walk sees the rest.
    long live = allocStats().live;
    EXPECT_NE(takeOneOut(x), Word(0));
    EXPECT_LT(allocStats().live, live) << "the removal's node was kept, as under a walk";
    EXPECT_EQ(static_cast<int>(values(x.any()).size()), row.count - 1);

    TEVObject_tevFree(x.c);
    for (auto [m, v] : x.made)
        if (!destroyed()[v]) TEVObject_tevFree(m);
    EXPECT_EQ(allocStats().live, liveBefore) << "blocks left";

    EXPECT_TRUE(buildLockIsFree()) << "the build lock is held";
    adoptPermanentBlocks();  // the class just built lives as long as the process
}

// make(args...) whose allocator throws leaves no record of its call: the
// thread's next instance made through the class object holds T().
class ThrowingAllocator : public Exceptions {};
TEST_F(ThrowingAllocator, MakeLeavesTheNextInstanceToTheDefaultConstructor) {
    arm(From::Alloc, 1);
    EXPECT_THROW(M::make(42), std::bad_alloc);
    Word obj = TEVClass_tevNew(M::classObject());
    EXPECT_EQ(M(obj)->v, 0);
    TEVObject_tevFree(obj);
}

INSTANTIATE_TEST_SUITE_P(EachCallback, Exceptions, testing::ValuesIn(rows), [](const auto &info) {
    std::string name = info.param.name;
    for (char &ch : name)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return name;
});

}  // namespace
