// Containers that own their members (List<Owned<M>>, ...), and the
// frictions of a newcomer: sized dictionaries, items() in algorithms, Set
// lookups by value. Members record each destruction of their C++ object, so
// "released once" is asserted beside the harness's leak and double-free
// checks.
#include <kaldo/kaldo.hpp>

#include <algorithm>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "destroyed.h"
#include "harness.h"

// The array forms of new and delete on malloc, program-wide, so that a test
// can make the nothrow one fail: the release of an owning container then
// finds its distinct members without the block it sorts them in.
namespace {
bool refuseNothrowArrays = false;
}
void *operator new[](std::size_t n) {
    void *p = std::malloc(n ? n : 1);
    if (!p) std::abort();
    return p;
}
void *operator new[](std::size_t n, const std::nothrow_t &) noexcept {
    return refuseNothrowArrays ? nullptr : std::malloc(n ? n : 1);
}
void operator delete[](void *p) noexcept { std::free(p); }
void operator delete[](void *p, std::size_t) noexcept { std::free(p); }
void operator delete[](void *p, const std::nothrow_t &) noexcept { std::free(p); }

namespace {

using namespace kaldo::test;
using kaldo::Given;
using kaldo::Object;
using kaldo::Owned;
using kaldo::Token;

// Tracked by id, unless it is a lookup's value (tracked false).
struct Tracked {
    int id = -1;
    bool tracked = true;
    ~Tracked() {
        if (id >= 0 && tracked) ++destroyed()[id];
    }
    bool operator==(const Tracked &o) const { return id == o.id; }
    bool operator<(const Tracked &o) const { return id < o.id; }
};
using T = kaldo::Member<Tracked>;
using OT = Owned<T>;

class OwningTest : public Fixture {
protected:
    void SetUp() override {
        Fixture::SetUp();
        T::classObject();
        kaldo::StringKey::classObject();
        kaldo::StringMap<>::make(1).find("");  // a lookup's first use, if it keeps anything
        adoptPermanentBlocks();
        destroyed().clear();
    }
};

// Each id destroyed `times` times.
void expectDestroyed(std::vector<int> ids, int times) {
    for (int id : ids) EXPECT_EQ(destroyed()[id], times) << "member " << id;
}

// How each owning class files member m at place k (a position, a key, a
// slot), and whether it can hold one object at two places.
struct ListKind {
    using C = kaldo::List<OT>;
    static constexpr bool twice = true;
    static auto make() { return C::make(); }
    static bool put(C &c, int, OT m) { return c.pushBack(std::move(m)) != 0; }
};
struct SortedKind {
    using C = kaldo::SortedList<OT>;
    static constexpr bool twice = true;
    static auto make() { return C::make(); }
    static bool put(C &c, int, OT m) { return c.add(std::move(m)) != 0; }
};
struct SetKind {
    using C = kaldo::Set<OT>;
    static constexpr bool twice = false;  // its members are the same as themselves
    static auto make() { return C::make(); }
    static bool put(C &c, int, OT m) { return !c.add(std::move(m)); }
};
struct ArrayKind {
    using C = kaldo::Array<OT>;
    static constexpr bool twice = true;
    static auto make() { return C::make(8); }
    static bool put(C &c, int k, OT m) { return c.put(std::move(m), k); }
};
struct DictionaryKind {
    using C = kaldo::Dictionary<OT>;
    static constexpr bool twice = true;
    static auto make() { return C::make(7); }
    static bool put(C &c, int k, OT m) { return !c.add(kaldo::IntKey::make(k), std::move(m)); }
};
template <class D> struct IntKeyed {
    using C = D;
    static constexpr bool twice = true;
    static auto make() { return C::make(7); }
    static bool put(C &c, int k, OT m) { return !c.add(k, std::move(m)); }
};
template <class D> struct StringKeyed {
    using C = D;
    static constexpr bool twice = true;
    static auto make() { return C::make(7); }
    static bool put(C &c, int k, OT m) { return !c.add(std::string("k") + std::to_string(k), std::move(m)); }
};
struct IdentityKind {
    using C = kaldo::IdentityDict<OT>;
    static constexpr bool twice = true;
    static auto make() { return C::make(7); }
    static bool put(C &c, int k, OT m) { return !c.add(kaldo::IntKey::make(k), std::move(m)); }
};

// Members 0..2 at places 0..2, member 3 at places 3 and 4 where the class
// can hold it twice: the container's release releases each once; so does
// eraseAll, which leaves it empty and usable.
template <class K> void releasesEachOnce() {
    destroyed().clear();
    auto fill = [](typename K::C &c, int base) {
        for (int i = 0; i < 3; ++i) EXPECT_TRUE(K::put(c, i, T::make(base + i)));
        if constexpr (K::twice) {
            kaldo::Word w = T::make(base + 3).release();
            EXPECT_TRUE(K::put(c, 3, OT::adopt(w)));
            EXPECT_TRUE(K::put(c, 4, OT::adopt(w)));
        }
    };
    std::vector<int> ids = {0, 1, 2};
    if (K::twice) ids.push_back(3);
    {
        auto c = K::make();
        fill(c, 0);
        EXPECT_EQ(c.count(), K::twice ? 5 : 3);
        EXPECT_EQ(c.classOf(), K::C::classObject());  // the library's class, as C sees it
        int sum = 0;
        for (T m : c) sum += m ? m->id : 0;  // walks yield references (an Array's empty slots: null)
        EXPECT_EQ(sum, K::twice ? 9 : 3);
        expectDestroyed(ids, 0);
    }
    expectDestroyed(ids, 1);
    destroyed().clear();
    auto c = K::make();
    fill(c, 0);
    c.eraseAll();
    expectDestroyed(ids, 1);
    EXPECT_TRUE(c.empty());
    fill(c, 10);  // usable again
    c = nullptr;
    for (int id : ids) EXPECT_EQ(destroyed()[id + 10], 1) << id;
}

// Without memory for the sort, each object is taken out of all its places
// before it goes: still released once, the container left empty.
TEST_F(OwningTest, ReleasesEachMemberOnceWithoutMemoryToSortThem) {
    refuseNothrowArrays = true;
    {
        SCOPED_TRACE("List");
        releasesEachOnce<ListKind>();
    }
    {
        SCOPED_TRACE("Array");
        releasesEachOnce<ArrayKind>();
    }
    {
        SCOPED_TRACE("Set");
        releasesEachOnce<SetKind>();
    }
    {
        SCOPED_TRACE("CharDictionary");
        releasesEachOnce<StringKeyed<kaldo::CharDictionary<OT>>>();
    }
    refuseNothrowArrays = false;
}

TEST_F(OwningTest, EveryClassReleasesEachMemberOnce) {
    {
        SCOPED_TRACE("List");
        releasesEachOnce<ListKind>();
    }
    {
        SCOPED_TRACE("SortedList");
        releasesEachOnce<SortedKind>();
    }
    {
        SCOPED_TRACE("Set");
        releasesEachOnce<SetKind>();
    }
    {
        SCOPED_TRACE("Array");
        releasesEachOnce<ArrayKind>();
    }
    {
        SCOPED_TRACE("Dictionary");
        releasesEachOnce<DictionaryKind>();
    }
    {
        SCOPED_TRACE("IntDictionary");
        releasesEachOnce<IntKeyed<kaldo::IntDictionary<OT>>>();
    }
    {
        SCOPED_TRACE("IIntDictionary");
        releasesEachOnce<IntKeyed<kaldo::IIntDictionary<OT>>>();
    }
    {
        SCOPED_TRACE("CharDictionary");
        releasesEachOnce<StringKeyed<kaldo::CharDictionary<OT>>>();
    }
    {
        SCOPED_TRACE("ICharDictionary");
        releasesEachOnce<StringKeyed<kaldo::ICharDictionary<OT>>>();
    }
    {
        SCOPED_TRACE("StringMap");
        releasesEachOnce<StringKeyed<kaldo::StringMap<OT>>>();
    }
    {
        SCOPED_TRACE("IdentityDict");
        releasesEachOnce<IdentityKind>();
    }
}

// A refused member comes back owned: an equal member in a Set, a key
// already filed; a List's refused add leaves it with the handle passed.
TEST_F(OwningTest, RefusedMembersComeBackOwned) {
    auto set = kaldo::Set<OT>::make();
    EXPECT_FALSE(set.add(T::make(1)));
    OT back = set.add(T::make(1));  // the same by value
    ASSERT_TRUE(back);
    EXPECT_EQ(set.count(), 1);
    EXPECT_EQ(destroyed()[1], 0);
    EXPECT_NE(T(set.memberAt(set.find(back))), back);  // the first one stays
    back = nullptr;
    EXPECT_EQ(destroyed()[1], 1);

    auto dict = kaldo::CharDictionary<OT>::make();
    EXPECT_FALSE(dict.add("a", T::make(2)));
    OT refused = dict.add("a", T::make(3));
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->id, 3);
    auto key = kaldo::CharKey::make("a");
    EXPECT_TRUE(dict.add(std::move(key), T::make(4)));  // a key object: it stays the caller's too
    EXPECT_TRUE(key);
    EXPECT_FALSE(dict.add("b", OT()));  // a null member is refused, nothing to hand back

    auto list = kaldo::List<OT>::make();
    OT m = T::make(5);
    EXPECT_EQ(list.insertAt(std::move(m), 7), 0u);  // no position 7
    ASSERT_TRUE(m);
    EXPECT_NE(list.insertAt(std::move(m), 1), 0u);
    EXPECT_FALSE(m);
    list = nullptr;
    dict = nullptr;
    refused = nullptr;
    expectDestroyed({2, 3, 4, 5}, 1);
}

// Taking one member out hands it back owned; erasing releases it.
TEST_F(OwningTest, RemovalsHandMembersBackOwned) {
    auto list = kaldo::List<OT>::make();
    for (int i = 0; i < 6; ++i) list.pushBack(T::make(i));
    OT first = list.popFront(), last = list.popBack(), third = list.removeAt(2);
    OT byToken = list.unlink(list.tokenAt(1));
    EXPECT_EQ(first->id, 0);
    EXPECT_EQ(last->id, 5);
    EXPECT_EQ(third->id, 2);
    EXPECT_EQ(byToken->id, 1);
    expectDestroyed({0, 1, 2, 3, 4, 5}, 0);
    list.eraseFront();
    EXPECT_EQ(destroyed()[3], 1);
    auto it = list.erase(list.begin());
    EXPECT_EQ(it, list.end());
    EXPECT_EQ(destroyed()[4], 1);
    EXPECT_FALSE(list.popFront());  // empty: an empty handle

    auto set = kaldo::Set<OT>::make();
    set.add(T::make(10));
    set.add(T::make(11));
    OT probe = T::make(10, false);
    OT eq = set.remove(probe);
    ASSERT_TRUE(eq);
    EXPECT_NE(eq, probe);                // the member, not the probe
    EXPECT_EQ(set.removeAny()->id, 11);  // a temporary handle: released at once
    EXPECT_EQ(destroyed()[11], 1);

    auto map = kaldo::StringMap<OT>::make(5);
    map.add("x", T::make(20));
    map.add("y", T::make(21));
    OT x = map.remove("x");
    EXPECT_EQ(x->id, 20);
    EXPECT_TRUE(map.erase("y"));
    EXPECT_EQ(destroyed()[21], 1);

    auto ints = kaldo::IntDictionary<OT>::make(5);
    ints.add(1, T::make(30));
    ints.add(2, T::make(31));
    EXPECT_EQ(ints.remove(1)->id, 30);
    EXPECT_EQ(ints.removeAny()->id, 31);
    expectDestroyed({30, 31}, 1);

    auto arr = kaldo::Array<OT>::make(2);
    arr.put(T::make(40), 0);
    arr.put(T::make(41), 0);  // replaces: 40 released
    EXPECT_EQ(destroyed()[40], 1);
    OT slot = arr.take(0);
    EXPECT_EQ(slot->id, 41);
    EXPECT_FALSE(arr.take(1));
    for (OT *h : {&first, &last, &third, &byToken, &eq, &x, &slot, &probe}) *h = nullptr;
    expectDestroyed({0, 1, 2, 5, 10, 20, 41}, 1);
}

// Copies are plain containers of references: releasing one releases no
// member; the owner still releases each once.
TEST_F(OwningTest, CopiesAreContainersOfReferences) {
    auto list = kaldo::List<OT>::make();
    for (int i = 0; i < 4; ++i) list.pushBack(T::make(i));
    static_assert(std::is_same_v<decltype(list.copy()), Owned<kaldo::List<T>>>);
    static_assert(std::is_same_v<decltype(list.copyFirst(1)), Owned<kaldo::List<T>>>);
    {
        auto all = list.copy();
        auto two = list.copyFirst(2);
        auto odd = kaldo::List<T>::make();
        list.copyIf([](T m) { return m->id % 2 == 1; }, odd);
        EXPECT_EQ(all.count(), 4);
        EXPECT_EQ(two.count(), 2);
        EXPECT_EQ(odd.count(), 2);
    }
    expectDestroyed({0, 1, 2, 3}, 0);
    auto arr = kaldo::Array<OT>::make(2);
    arr.put(T::make(9), 1);
    { auto copy = arr.copy(); }
    EXPECT_EQ(destroyed()[9], 0);
    list.eraseIf([](T m) { return m->id < 2; });
    expectDestroyed({0, 1}, 1);
    expectDestroyed({2, 3}, 0);
    list = nullptr;
    arr = nullptr;
    expectDestroyed({0, 1, 2, 3, 9}, 1);
}

// An owning container of owning containers (a word index): the outer
// release reaches the inner ones through their handles, so every member
// of every inner one is released once; removal hands an inner one back
// with its members.
TEST_F(OwningTest, OwningContainersNest) {
    using Inner = kaldo::List<OT>;
    auto index = kaldo::StringMap<Owned<Inner>>::make(5);
    for (int w = 0; w < 3; ++w) {
        auto places = Inner::make();
        for (int i = 0; i < 3; ++i) places.pushBack(T::make(w * 10 + i));
        EXPECT_FALSE(index.add("w" + std::to_string(w), std::move(places)));
    }
    Owned<Inner> w1 = index.remove("w1");
    EXPECT_EQ(w1.count(), 3);
    index = nullptr;
    expectDestroyed({0, 1, 2, 20, 21, 22}, 1);
    expectDestroyed({10, 11, 12}, 0);
    w1 = nullptr;
    expectDestroyed({10, 11, 12}, 1);
}

// Adding, through Given, also takes the handle of a class below M.
TEST_F(OwningTest, HandlesOfSubclassesAreTakenOver) {
    auto objects = kaldo::List<Owned<Object>>::make();
    objects.pushBack(T::make(1));
    objects.pushBack(kaldo::List<>::make());
    EXPECT_EQ(objects.count(), 2);
    objects = nullptr;
    EXPECT_EQ(destroyed()[1], 1);
}

// ---- Frictions -------------------------------------------------------------

TEST_F(OwningTest, TypedDictionariesAreMadeWithATableSize) {
    EXPECT_EQ(kaldo::IntDictionary<>::make(37).capacity(), 37);
    EXPECT_EQ(kaldo::CharDictionary<>::make(38).capacity(), 38);
    EXPECT_EQ(kaldo::IdentityDict<>::make(39).capacity(), 39);
    EXPECT_EQ(kaldo::ICharDictionary<>::make(40).capacity(), 40);
    EXPECT_EQ(kaldo::IIntDictionary<>::make(41).capacity(), 41);
    EXPECT_EQ(kaldo::IntDictionary<OT>::make(42).capacity(), 42);
    EXPECT_EQ(kaldo::IntDictionary<>::make().capacity(), 0);  // the first add makes 101
}

TEST_F(OwningTest, ItemsIteratorsReachThePair) {
    auto d = kaldo::IntDictionary<OT>::make(11);
    for (int k : {4, 9, 2}) d.add(k, T::make(k));
    auto it = d.items().begin();  // the Items is gone; the iterator walks d
    int keys = 0;
    for (; it != d.items().end(); ++it) {
        keys += it->first;
        EXPECT_EQ(it->second->id, it->first);
    }
    EXPECT_EQ(keys, 15);
#if __cplusplus >= 202002L
    static_assert(std::ranges::borrowed_range<decltype(d.items())>);
    static_assert(std::forward_iterator<decltype(d.items().begin())>);
    auto top = std::ranges::max_element(d.items(), [](auto a, auto b) { return a.first < b.first; });
    EXPECT_EQ(top->first, 9);
    EXPECT_EQ(top->second->id, 9);
    auto map = kaldo::StringMap<>::make(5);
    auto a = T::make(100);
    map.add("z", a);
    auto found = std::ranges::find_if(map.items(), [](auto p) { return p.first == "z"; });
    EXPECT_EQ(found->second, a);
#endif
}

// A client subclass of Set whose setFind counts its calls and answers Set's.
tevWord countingSetData[1], countingSetCData[2];
int setFindCalls = 0;
tevWord countingSetFind(tevWord self, tevWord obj, tevWord, tevWord) {
    ++setFindCalls;
    return tevResolveParent(countingSetCData[0], 1, SetClassData[11])(self, obj, 0, 0);
}
const tevOverrideDescription countingSetOverrides[] = {{"Set::setFind", countingSetFind}};
const tevClassDescription countingSetDescription = {
    4, "OwnCountingSet", "Set", 1, 0, 0, 0, 0, countingSetData, countingSetCData, 0, nullptr, 1, countingSetOverrides};

// A value lookup in a Set of Member<T> makes no object; a subclass's own
// setFind is still reached (with a Member made from the value).
TEST_F(OwningTest, SetLooksUpValuesWithoutAnObject) {
    kaldo::Word cls = tevClassFind("OwnCountingSet");
    if (!cls) cls = tevBuildClass(1, &countingSetDescription, 1, 0);
    ASSERT_NE(cls, 0u);
    adoptPermanentBlocks();
    auto set = kaldo::Set<OT>::make();
    for (int i = 0; i < 5; ++i) set.add(T::make(i));
    long before = allocStats().allocations;
    EXPECT_TRUE(set.contains(Tracked{3, false}));
    EXPECT_FALSE(set.contains(Tracked{7, false}));
    Token t = set.find(Tracked{2, false});
    ASSERT_NE(t, 0u);
    EXPECT_EQ(T(set.memberAt(t))->id, 2);
    EXPECT_EQ(allocStats().allocations, before);

    auto sub = Owned<kaldo::Set<OT>>::adopt(TEVClass_tevNew(cls));
    sub.add(T::make(50));
    setFindCalls = 0;
    EXPECT_TRUE(sub.contains(Tracked{50, false}));
    EXPECT_FALSE(sub.contains(Tracked{51, false}));
    EXPECT_EQ(setFindCalls, 2);
}

}  // namespace
