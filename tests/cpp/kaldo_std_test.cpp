// kaldo.hpp as std code uses it: handles that do not hide their object's
// methods, iterators for <algorithm> and std::ranges, members compared by
// their operators, ownership spelled in the results. Built as C++17 and as
// C++20 (the ranges cases), without exceptions.
#include <kaldo/kaldo.hpp>

#include <algorithm>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>
#if __cplusplus >= 202002L
#include <ranges>
// clang before 15 cannot compile libstdc++'s views (not even over a
// std::vector); the range concepts and algorithms it compiles.
#if !defined(__clang__) || __clang_major__ >= 15 || defined(_LIBCPP_VERSION)
#define KALDO_TEST_VIEWS 1
#endif
#endif

#include "destroyed.h"
#include "harness.h"

namespace {

using namespace kaldo::test;
using kaldo::Object;
using kaldo::Owned;
using kaldo::Token;

// An aggregate member type: no constructor, no isSame or compare of its
// own; same by operator==, ordered by operator<. Destructions are counted
// by id.
struct Val {
    int n = 0;
    int id = -1;
    bool operator==(const Val &o) const { return n == o.n; }
    bool operator<(const Val &o) const { return n < o.n; }
    Val() = default;
    Val(int n_, int id_) : n(n_), id(id_) {}
    Val(const Val &) = default;
    ~Val() {
        if (id >= 0) ++destroyed()[id];
    }
};
using V = kaldo::Member<Val>;

// A plain aggregate, made with make(1, 2) as a struct with a constructor is.
struct Pair {
    int a;
    int b;
    bool operator==(const Pair &o) const { return a == o.a && b == o.b; }
};
std::ostream &operator<<(std::ostream &os, const Pair &p) { return os << p.a << ':' << p.b; }

class StdTest : public Fixture {
protected:
    void SetUp() override {
        Fixture::SetUp();
        V::classObject();
        kaldo::Member<Pair>::classObject();
        kaldo::StringKey::classObject();
        adoptPermanentBlocks();
        destroyed().clear();
    }
    // Members with the values given, ids 0..n-1.
    static std::vector<Owned<V>> vals(std::vector<int> ns) {
        std::vector<Owned<V>> v;
        for (int n : ns) v.push_back(V::make(n, static_cast<int>(v.size())));
        return v;
    }
    template <class C> static std::vector<int> ns(const C &c) {
        std::vector<int> out;
        for (V m : c) out.push_back(m ? m->n : -1);
        return out;
    }
};

using Ints = std::vector<int>;

// An Owned Iterator is the Iterator: reset rewinds the walk; nothing of
// the handle's hides it, and the handle keeps the object.
TEST_F(StdTest, OwnedHandleDoesNotHideItsObjectsMethods) {
    auto m = vals({1, 2});
    auto list = kaldo::List<V>::make({m[0], m[1]});
    auto it = kaldo::Iterator<V>::make(list);
    EXPECT_EQ(it.next(), m[0]);
    EXPECT_EQ(it.next(), m[1]);
    it.reset();
    ASSERT_TRUE(it);
    EXPECT_EQ(it.position(), 0u);
    EXPECT_EQ(it.next(), m[0]);
    // Every class of the library can be held: none has a handle's name.
    static_assert(
        kaldo::detail::handleNamesFree<kaldo::Iterator<>> && kaldo::detail::handleNamesFree<kaldo::Array<>> &&
        kaldo::detail::handleNamesFree<kaldo::List<>> && kaldo::detail::handleNamesFree<kaldo::SortedList<>> &&
        kaldo::detail::handleNamesFree<kaldo::Set<>> && kaldo::detail::handleNamesFree<kaldo::IIntDictionary<>> &&
        kaldo::detail::handleNamesFree<kaldo::ICharDictionary<>> && kaldo::detail::handleNamesFree<kaldo::CharKey> &&
        kaldo::detail::handleNamesFree<kaldo::IntKey> && kaldo::detail::handleNamesFree<kaldo::Link> &&
        kaldo::detail::handleNamesFree<kaldo::Entry<>> && kaldo::detail::handleNamesFree<V>);
    struct WithRelease : Object {
        void release() {}
    };
    static_assert(!kaldo::detail::handleNamesFree<WithRelease>);
}

// The std questions of a read-only view are there; what changes it is not
// on a const reference (the refusal itself is a compile test).
TEST_F(StdTest, ConstViewsAnswerQueries) {
    auto m = vals({3, 1});
    auto set = kaldo::Set<V>::make({m[0], m[1]});
    const kaldo::Set<V> &view = set;
    EXPECT_EQ(view.count(), 2);
    EXPECT_TRUE(view.contains(m[1]));
    EXPECT_EQ(view.memberAt(view.find(m[0])), m[0]);
    EXPECT_EQ(std::count_if(view.begin(), view.end(), [](V v) { return v->n > 2; }), 1);
}

// Set::add of a member given over: taken (empty handle back, released by
// the Set's erase methods) or refused (handed back, still owned).
TEST_F(StdTest, SetAddOfAnOwnedMemberHandsBackTheRefusedOne) {
    auto set = kaldo::Set<V>::make();
    Owned<V> back = set.add(V::make(1, 0));
    EXPECT_FALSE(back);
    back = set.add(V::make(1, 1));  // equal to the first: refused
    ASSERT_TRUE(back);
    EXPECT_EQ(back->id, 1);
    EXPECT_EQ(set.count(), 1);
    back = nullptr;
    EXPECT_EQ(destroyed()[1], 1);
    EXPECT_EQ(destroyed()[0], 0);
    set.eraseAll();
    EXPECT_EQ(destroyed()[0], 1);
}

// The cursor of every container works with <algorithm>: find_if, count_if,
// copy into a vector, postfix ++, iterator_traits.
TEST_F(StdTest, CursorsServeStdAlgorithms) {
    auto m = vals({5, 7, 9, 7});
    auto list = kaldo::List<V>::make({m[0], m[1], m[2], m[3]});
    using It = decltype(list.begin());
    static_assert(std::is_same_v<std::iterator_traits<It>::value_type, V>);
    static_assert(std::is_same_v<It, decltype(list.end())>);
    auto seven = [](V v) { return v->n == 7; };
    auto found = std::find_if(list.begin(), list.end(), seven);
    ASSERT_NE(found, list.end());
    EXPECT_EQ(*found, m[1]);
    EXPECT_EQ(std::count_if(list.begin(), list.end(), seven), 2);
    std::vector<V> out;
    std::copy(list.begin(), list.end(), std::back_inserter(out));
    EXPECT_EQ(out, (std::vector<V>{m[0], m[1], m[2], m[3]}));
    auto c = list.begin();
    EXPECT_EQ(*c++, m[0]);
    EXPECT_EQ(*c, m[1]);
    EXPECT_EQ(std::distance(list.begin(), list.end()), 4);
    std::vector<V> back(list.rbegin(), list.rend());
    EXPECT_EQ(back, (std::vector<V>{m[3], m[2], m[1], m[0]}));

    // The same over a Set, a SortedList and a dictionary.
    auto sorted = kaldo::SortedList<V>::make({m[2], m[0], m[1]});
    EXPECT_EQ(ns(sorted), (Ints{5, 7, 9}));
    EXPECT_TRUE(std::is_sorted(sorted.begin(), sorted.end(), [](V a, V b) { return a->n < b->n; }));
    auto dict = kaldo::IntDictionary<V>::make();
    for (int i = 0; i < 3; ++i) dict.add(i, m[i]);
    EXPECT_EQ(*std::find_if(dict.begin(), dict.end(), [](V v) { return v->n == 9; }), m[2]);
}

// An Array is random access: a[i] reads and reorders its slots, std::sort
// orders it by a caller's comparator and every member is left as owned.
TEST_F(StdTest, ArrayIsRandomAccessAndSorts) {
    auto array = kaldo::Array<V>::make(5);
    const int order[] = {4, 1, 3, 0, 2};
    for (int i = 0; i < 5; ++i) array.put(V::make(order[i] * 10, i), i);
    using It = decltype(array.begin());
    static_assert(std::is_same_v<std::iterator_traits<It>::iterator_category, std::random_access_iterator_tag>);
    EXPECT_EQ(array[2]->n, 30);
    EXPECT_EQ(array.end() - array.begin(), 5);
    std::sort(array.begin(), array.end(), [](V a, V b) { return a->n < b->n; });
    EXPECT_EQ(ns(array), (Ints{0, 10, 20, 30, 40}));
    std::sort(array.begin(), array.end(), [](const V &a, const V &b) { return a->n > b->n; });
    EXPECT_EQ(ns(array), (Ints{40, 30, 20, 10, 0}));
    std::reverse(array.begin() + 1, array.end());
    EXPECT_EQ(ns(array), (Ints{40, 0, 10, 20, 30}));
    using std::swap;
    swap(array[0], array[4]);
    EXPECT_EQ(ns(array), (Ints{30, 0, 10, 20, 40}));
    EXPECT_EQ(array.count(), 5);
    EXPECT_TRUE(destroyed().empty());
#if __cplusplus >= 202002L
    static_assert(std::random_access_iterator<It>);
    static_assert(std::sortable<It, std::ranges::less, decltype([](V v) { return v->n; })>);
    std::ranges::sort(array, std::ranges::less{}, [](V v) { return v->n; });
    EXPECT_EQ(ns(array), (Ints{0, 10, 20, 30, 40}));
#endif
    array = nullptr;
    for (int i = 0; i < 5; ++i) EXPECT_EQ(destroyed()[i], 1) << i;
}

// An empty slot is walked the same by range-for and by forEach: visited,
// as a null member.
TEST_F(StdTest, EmptyArraySlotsAreWalkedAlikeByRangeForAndForEach) {
    auto array = kaldo::Array<V>::make(4);
    array.put(V::make(1, 0), 1);
    array.put(V::make(3, 1), 3);
    Ints walked, applied;
    for (V v : array) walked.push_back(v ? v->n : -1);
    array.forEach([&](V v) { applied.push_back(v ? v->n : -1); });
    EXPECT_EQ(walked, (Ints{-1, 1, -1, 3}));
    EXPECT_EQ(applied, walked);
}

#if __cplusplus >= 202002L
// Every container is a std::ranges::input_range (its cursor a forward
// iterator), so views compose over it.
TEST_F(StdTest, ContainersAreRangesThatViewsCompose) {
    auto m = vals({1, 2, 3, 4, 5, 6});
    auto list = kaldo::List<V>::make({m[0], m[1], m[2], m[3], m[4], m[5]});
    auto set = kaldo::Set<V>::make({m[0], m[1], m[2]});
    auto dict = kaldo::CharDictionary<V>::make();
    dict.add("a", m[0]);
    static_assert(std::forward_iterator<decltype(list.begin())>);
    static_assert(std::ranges::input_range<decltype(list)> && std::ranges::input_range<kaldo::Set<V>> &&
                  std::ranges::input_range<kaldo::CharDictionary<V>> && std::ranges::input_range<kaldo::Array<V>> &&
                  std::ranges::input_range<decltype(list.reversed())> &&
                  std::ranges::input_range<decltype(dict.items())>);
    auto even = [](V v) { return v->n % 2 == 0; };
    auto square = [](V v) { return v->n * v->n; };
    EXPECT_EQ(std::ranges::count_if(set, even), 1);
    EXPECT_EQ(std::ranges::distance(list.reversed()), 6);
#ifdef KALDO_TEST_VIEWS
    Ints got;
    for (int x : list | std::views::filter(even) | std::views::transform(square)) got.push_back(x);
    EXPECT_EQ(got, (Ints{4, 16, 36}));
    EXPECT_EQ(std::ranges::distance(list.reversed() | std::views::take(2)), 2);
#else
    (void)square;
#endif
}
#endif

// items() of every dictionary class gives key and member together, the key
// as the class spells it.
TEST_F(StdTest, ItemsOfEveryDictionaryGiveKeyAndMember) {
    auto m = vals({10, 20});
    auto chars = kaldo::CharDictionary<V>::make();
    auto ichars = kaldo::ICharDictionary<V>::make();
    auto ints = kaldo::IntDictionary<V>::make();
    auto iints = kaldo::IIntDictionary<V>::make();
    auto keyed = kaldo::Dictionary<V>::make();
    for (int i = 0; i < 2; ++i) {
        std::string k = "k" + std::to_string(i);
        chars.add(k, m[i]);
        ichars.add(k, m[i]);
        ints.add(i * 7, m[i]);
        iints.add(i * 7, m[i]);
        keyed.add(kaldo::IntKey::make(i * 3), m[i]);
    }
    std::map<std::string, int> byString;
    for (auto [key, v] : chars.items()) byString[key] = v->n;
    for (auto [key, v] : ichars.items()) byString[std::string("i") + key] = v->n;
    EXPECT_EQ(byString, (std::map<std::string, int>{{"k0", 10}, {"k1", 20}, {"ik0", 10}, {"ik1", 20}}));
    std::map<int, int> byInt;
    for (auto [key, v] : ints.items()) byInt[key] = v->n;
    for (auto [key, v] : iints.items()) byInt[100 + key] = v->n;
    for (auto [key, v] : keyed.items()) byInt[200 + kaldo::IntKey(key.get()).value()] = v->n;
    EXPECT_EQ(byInt, (std::map<int, int>{{0, 10}, {7, 20}, {100, 10}, {107, 20}, {200, 10}, {203, 20}}));
    // keyAt takes a token or a cursor in both kinds.
    Token t = ints.next(0);
    EXPECT_EQ(ints.keyAt(t), ints.keyAt(ints.begin()));
    EXPECT_STREQ(chars.keyAt(chars.next(0)), chars.keyAt(chars.begin()));
}

// Emptying says what becomes of the members; erase(key) releases.
TEST_F(StdTest, EmptyingAndErasingByKeySayWhatIsReleased) {
    auto m = vals({1, 2, 3, 4});
    auto chars = kaldo::CharDictionary<V>::make();
    auto ints = kaldo::IntDictionary<V>::make();
    chars.add("a", m[0]);
    chars.add("b", m[1]);
    ints.add(5, m[2]);
    ints.add(6, m[3]);
    chars.removeAll();  // members kept
    EXPECT_TRUE(chars.empty());
    EXPECT_EQ(destroyed()[0] + destroyed()[1], 0);
    for (int i : {2, 3}) m[i].release();
    EXPECT_TRUE(ints.erase(5));
    EXPECT_FALSE(ints.erase(5));
    EXPECT_EQ(destroyed()[2], 1);
    chars.add("c", m[0]);
    m[0].release();
    EXPECT_TRUE(chars.erase(std::string("c")));
    EXPECT_FALSE(chars.erase("c"));
    EXPECT_EQ(destroyed()[0], 1);
    EXPECT_EQ(ints.count(), 1);
    ints.eraseIf([](V) { return true; });
    EXPECT_EQ(destroyed()[3], 1);
}

// Member<T> of an aggregate compares by T's operators: == for isSame, <
// for compare (three-way), so a Set and a SortedList use them.
TEST_F(StdTest, MemberUsesTheOperatorsOfItsType) {
    auto a = V::make(1, 0), b = V::make(1, 1), c = V::make(2, 2);
    EXPECT_TRUE(a.isSame(b));
    EXPECT_FALSE(a.isSame(c));
    EXPECT_EQ(a.compare(c), -1);
    EXPECT_EQ(c.compare(a), 1);
    EXPECT_EQ(a.compare(b), 0);
    auto p = kaldo::Member<Pair>::make(1, 2);  // aggregate: Pair{1, 2}
    EXPECT_EQ(p->a, 1);
    EXPECT_EQ(p->b, 2);
}

#if __cplusplus >= 202002L
struct Spaceship {
    int n;
    auto operator<=>(const Spaceship &) const = default;
};
TEST_F(StdTest, MemberOrdersByThreeWayComparison) {
    using S = kaldo::Member<Spaceship>;
    S::classObject();
    adoptPermanentBlocks();
    auto x = S::make(3), y = S::make(1), z = S::make(2);
    auto sorted = kaldo::SortedList<S>::make({x, y, z});
    Ints got;
    for (S s : sorted) got.push_back(s->n);
    EXPECT_EQ(got, (Ints{1, 2, 3}));
    EXPECT_TRUE(x.isSame(S::make(3)));  // the defaulted == of a defaulted <=>
}
#endif

// Logging: a container as class, count and members; a Member by its T when
// T can be written; std::hash by word.
TEST_F(StdTest, ObjectsAndContainersAreWrittenAndHashed) {
    using P = kaldo::Member<Pair>;
    auto p = P::make(1, 2), q = P::make(3, 4);
    auto list = kaldo::List<P>::make({p, q});
    auto outer = kaldo::List<>::make({list, p});
    std::ostringstream os;
    os << list << ' ' << outer << ' ' << Object() << ' ' << V::make(1, 5);
    EXPECT_EQ(os.str(), "List(2)[1:2, 3:4] List(2)[List(2)[kaldo::Member<(anonymous namespace)::Pair>, "
                        "kaldo::Member<(anonymous namespace)::Pair>], kaldo::Member<(anonymous namespace)::Pair>] null "
                        "kaldo::Member<(anonymous namespace)::Val>");
    std::unordered_set<Object> seen{p, q, p};
    EXPECT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen.count(q), 1u);
}

}  // namespace

namespace {

// StringMap: keys of any bytes, found by a borrowed probe, spread over the
// table; its keys are its own, its members are not.
TEST_F(StdTest, StringMapKeysHashWellAndAreItsOwn) {
    kaldo::StringMap<V>::make(1).find("");  // builds StringKey, a class of the process
    adoptPermanentBlocks();
    auto map = kaldo::StringMap<V>::make(1009);
    auto m = vals({1, 2, 3});
    std::string raw("a\0b", 3), longKey(100, 'x');
    EXPECT_TRUE(map.add(raw, m[0]));
    EXPECT_TRUE(map.add(longKey, m[1]));
    EXPECT_FALSE(map.add(std::string_view(longKey), m[2]));  // the key is there
    EXPECT_FALSE(map.add("null", V()));
    std::string buf("a\0bc", 4);
    EXPECT_EQ(map.find(std::string_view(buf).substr(0, 3)), m[0]);  // not terminated there
    EXPECT_FALSE(map.find("a"));
    EXPECT_EQ(map.count(), 2);
    std::map<std::string, int> seen;
    for (auto [key, v] : map.items()) seen[std::string(key)] = v->n;
    EXPECT_EQ(seen, (std::map<std::string, int>{{raw, 1}, {longKey, 2}}));
    EXPECT_EQ(map.remove(raw), m[0]);
    EXPECT_FALSE(map.remove(raw));
    m[1].release();
    EXPECT_TRUE(map.erase(longKey));
    EXPECT_EQ(destroyed()[1], 1);
    EXPECT_TRUE(map.empty());

    // 8-letter keys of the same letters, which a byte sum puts in one
    // bucket, fill the table as random hashing would (about 1 - 1/e).
    auto chars = kaldo::CharDictionary<V>::make();
    chars.setBucketCount(1009);
    std::string word = "abcdefgh";
    int n = 0;
    do {
        map.add(word, m[2]);
        chars.add(word, m[2]);
    } while (++n < 1009 && std::next_permutation(word.begin(), word.end()));
    auto used = [](const kaldo::Dictionary<V> &d) {
        const Token *b = reinterpret_cast<const Token *>(*d.bucketArray());
        return std::count_if(b, b + d.capacity(), [](Token e) { return e != 0; });
    };
    EXPECT_GT(used(map), 1009 * 55 / 100);
    EXPECT_EQ(used(chars), 1);
    EXPECT_EQ(map.find(word), m[2]);
    map.removeAll();
    chars.removeAll();
    EXPECT_EQ(destroyed()[2], 0);
}

// Lookups from several threads at once: each on a probe key on its own
// stack.
TEST_F(StdTest, StringMapLookupsFromThreadsEachUseTheirOwnProbe) {
    auto m = vals({0, 1, 2, 3});
    auto map = kaldo::StringMap<V>::make(101);
    for (int i = 0; i < 4; ++i) map.add("key" + std::to_string(i), m[i]);
    int wrong[4] = {};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 2000; ++round) {
                int i = (round + t) % 4;
                V found = map.find("key" + std::to_string(i));
                wrong[t] += !found || found->n != i;
            }
        });
    for (std::thread &th : threads) th.join();
    EXPECT_EQ(wrong[0] + wrong[1] + wrong[2] + wrong[3], 0);
    map.removeAll();
}

}  // namespace

namespace {

// The faces of the library's helper classes: contLink, dictObject (an
// entry, also its dictionary's token) and contObject.
TEST_F(StdTest, HelperClassesHaveTheirFaces) {
    auto m = vals({4});
    auto a = kaldo::Link::make(), b = kaldo::Link::make();
    a.set(kaldo::Link(), b, m[0]);
    b.setPrevious(a);
    b.setCurrent(m[0]);
    EXPECT_EQ(a.next(), b);
    EXPECT_EQ(b.previous(), a);
    EXPECT_FALSE(a.previous());
    EXPECT_EQ(V(b.current().get()), m[0]);

    auto dict = kaldo::IntDictionary<V>::make();
    dict.add(9, m[0]);
    kaldo::Entry<V> e = dict.entryAt(dict.next(0));
    EXPECT_TRUE(e.is<kaldo::Entry<V>>());
    EXPECT_EQ(e.member(), m[0]);
    EXPECT_EQ(kaldo::IntKey(e.key().get()).value(), 9);
    EXPECT_FALSE(e.next());

    kaldo::ContObject c = m[0];
    EXPECT_TRUE(c.is<kaldo::ContObject>());
    EXPECT_TRUE(c.isSame(V::make(4, 10)));
    EXPECT_EQ(c.compare(V::make(5, 11)), -1);
}

}  // namespace
