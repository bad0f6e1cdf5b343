// std algorithms that reorder an Array, interrupted by a comparison or a
// predicate that throws: whatever call throws, the Array still holds each
// member it held before exactly once, and releasing it releases each once.
// Built as C++17 and C++20 (the std::ranges rows), with exceptions.
#include <kaldo/kaldo.hpp>

#include <algorithm>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>
#if __cplusplus >= 202002L
#include <ranges>
#endif

#include "destroyed.h"
#include "harness.h"

namespace {

using namespace kaldo::test;

// A member whose value is its id: each destruction is counted by it.
struct Val {
    int n = -1;
    ~Val() {
        if (n >= 0) ++destroyed()[n];
    }
};
using V = kaldo::Member<Val>;
using A = kaldo::Array<V>;

struct Thrown {};

// A strict weak order on members, empty slots first, that throws at its
// call number `at` (0: never) and counts its calls.
struct Order {
    long *calls;
    long at;
    bool operator()(V a, V b) const {
        if (++*calls == at) throw Thrown{};
        return (a ? a->n : -1) < (b ? b->n : -1);
    }
    // As a predicate: empty slots and members below 4.
    bool operator()(V m) const {
        if (++*calls == at) throw Thrown{};
        return !m || m->n < 4;
    }
};

// The algorithms as they are called on an Array, each with the order (the
// predicate of a partition is the order against a member of value 3).
struct Algorithm {
    const char *name;
    bool sorts;  // orders the whole Array
    std::function<void(A &, Order)> run;
};
const auto rows = std::vector<Algorithm> {
    {"sort", true, [](A &a, Order o) { std::sort(a.begin(), a.end(), o); }},
        {"stable_sort", true, [](A &a, Order o) { std::stable_sort(a.begin(), a.end(), o); }},
        {"partial_sort", false,
         [](A &a, Order o) { std::partial_sort(a.begin(), a.begin() + a.size() / 2, a.end(), o); }},
        {"nth_element", false,
         [](A &a, Order o) { std::nth_element(a.begin(), a.begin() + a.size() / 2, a.end(), o); }},
        {"partition", false, [](A &a, Order o) { std::partition(a.begin(), a.end(), o); }},
        {"stable_partition", false, [](A &a, Order o) { std::stable_partition(a.begin(), a.end(), o); }},
#if __cplusplus >= 202002L
        {"ranges::sort", true, [](A &a, Order o) { std::ranges::sort(a, o); }},
        {"ranges::sort by projection", true,
         [](A &a, Order o) {
             std::ranges::sort(
                 a, [o](int x, int y) { return o(V(), V()) || x < y; }, [](V m) { return m ? m->n : -1; });
         }},
        {"ranges::stable_sort", true, [](A &a, Order o) { std::ranges::stable_sort(a, o); }},
        {"ranges::partial_sort", false,
         [](A &a, Order o) { std::ranges::partial_sort(a, a.begin() + a.size() / 2, o); }},
        {"ranges::nth_element", false, [](A &a, Order o) { std::ranges::nth_element(a, a.begin() + a.size() / 2, o); }},
// clang before 15 cannot compile libstdc++'s subrange, which these answer
// (not even over a std::vector).
#if !defined(__clang__) || __clang_major__ >= 15 || defined(_LIBCPP_VERSION)
        {"ranges::partition", false, [](A &a, Order o) { std::ranges::partition(a, o); }},
        {"ranges::stable_partition", false, [](A &a, Order o) { std::ranges::stable_partition(a, o); }},
#endif
#endif
};

// The Arrays sorted: members of distinct values, ids 0.., in slots by a
// permutation; -1 is an empty slot. Sizes reach past the 16 below which
// std::sort only runs its insertion sort.
const std::vector<std::vector<int>> shapes = {
    {3, 0, 5, 2, 7, 4, 1, 6},
    {5, -1, 3, 0, -1, 4, 1, 2},
    {20, 3, 17, 8, 11, 0, 14, 5, 19, 2, 9, 16, 1, 12, 7, 18, 4, 13, 6, 15, 10},
};

class ArrayAlgorithmsTest : public Fixture {
protected:
    void SetUp() override {
        Fixture::SetUp();
        V::classObject();
        adoptPermanentBlocks();
        destroyed().clear();
    }
    static kaldo::Owned<A> filled(const std::vector<int> &shape) {
        auto a = A::make(static_cast<int32_t>(shape.size()));
        for (size_t i = 0; i < shape.size(); ++i)
            if (shape[i] >= 0) a.put(V::make(shape[i]), static_cast<int32_t>(i));
        return a;
    }
    // The ids held, in slot order, -1 for an empty slot.
    static std::vector<int> held(const A &a) {
        std::vector<int> out;
        for (int32_t i = 0; i < a.size(); ++i) out.push_back(a.at(i) ? a.at(i)->n : -1);
        return out;
    }
};

// Every call index of every algorithm over every shape: after the throw the
// slots hold the same members as before, each once (empty slots as many),
// and the Array's release releases each member once.
TEST_F(ArrayAlgorithmsTest, AThrowingComparisonLeavesEveryMemberHeldOnce) {
    for (const Algorithm &alg : rows) {
        for (const std::vector<int> &shape : shapes) {
            std::vector<int> before = shape;
            std::sort(before.begin(), before.end());
            long calls = 0;
            {
                auto a = filled(shape);
                alg.run(a, Order{&calls, 0});
                std::vector<int> after = held(a);
                if (alg.sorts) { EXPECT_TRUE(std::is_sorted(after.begin(), after.end())) << alg.name; }
                std::sort(after.begin(), after.end());
                EXPECT_EQ(after, before) << alg.name << " without a throw";
            }
            for (long at = 1; at <= calls; ++at) {
                destroyed().clear();
                {
                    auto a = filled(shape);
                    long n = 0;
                    bool threw = false;
                    try {
                        alg.run(a, Order{&n, at});
                    } catch (const Thrown &) { threw = true; }
                    EXPECT_TRUE(threw) << alg.name << " call " << at;
                    std::vector<int> after = held(a);
                    std::sort(after.begin(), after.end());
                    EXPECT_EQ(after, before) << alg.name << " thrown at call " << at << " of " << calls;
                    EXPECT_TRUE(destroyed().empty()) << alg.name << " thrown at call " << at;
                }
                for (int id : before) {
                    if (id >= 0) { EXPECT_EQ(destroyed()[id], 1) << alg.name << " call " << at << " member " << id; }
                }
                if (HasFailure()) return;  // one case shows the fault; the rest would repeat it
            }
        }
    }
}

// Reading does not change an Array, also when the reader's callable
// throws: the values a search or a minimum holds put nothing back. The
// Array holds one member twice here (allowed for reordering), which a
// repair would have to undo.
TEST_F(ArrayAlgorithmsTest, ReadsThatThrowLeaveTheArrayAsItWas) {
    auto a = A::make(5);
    auto x = V::make(0), y = V::make(1);
    a[0] = x;
    a[1] = y;
    a[3] = x;
    a[4] = y;
    std::vector<int> before = held(a);
    long calls = 0;
    try {
        (void)std::min_element(a.begin(), a.end(), Order{&calls, 3});
    } catch (const Thrown &) {}
    EXPECT_EQ(held(a), before);
    calls = 0;
#if __cplusplus >= 202002L
    try {
        V least = std::ranges::min(a, Order{&calls, 2});
        (void)least;
    } catch (const Thrown &) {}
    EXPECT_EQ(held(a), before);
    V least = std::ranges::min(a, Order{&calls, 0});
    EXPECT_EQ(least, V());
#endif
    try {
        (void)std::find_if(a.begin(), a.end(), [](V m) -> bool {
            if (m && m->n == 1) throw Thrown{};
            return false;
        });
    } catch (const Thrown &) {}
    EXPECT_EQ(held(a), before);
    V copy = a[1];
    for (V m : a) (void)m;
    EXPECT_EQ(copy, y);
    EXPECT_EQ(held(a), before);
    for (int i : {0, 1, 3, 4}) {
        a[i] = V();  // the members stay x's and y's
    }
}

#if __cplusplus >= 202002L
static_assert(std::random_access_iterator<A::iterator>);
static_assert(std::sortable<A::iterator, Order>);
static_assert(std::permutable<A::iterator>);
static_assert(std::ranges::random_access_range<A>);
#endif

}  // namespace
