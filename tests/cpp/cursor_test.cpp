// Cursors walk both ways (std::prev, std::reverse_iterator, the C++20
// bidirectional concept), stay valid across the changes their header
// names, and Array::resize gives the slots asked for.
#include <kaldo/kaldo.hpp>

#include <iterator>
#include <vector>

#include "harness.h"

namespace {

using namespace kaldo::test;
using kaldo::Owned;

struct Num {
    int v = 0;
    bool operator==(const Num &o) const { return v == o.v; }
    bool operator<(const Num &o) const { return v < o.v; }
};
using N = kaldo::Member<Num>;

#if __cplusplus >= 202002L
static_assert(std::bidirectional_iterator<kaldo::List<N>::iterator>);
static_assert(std::bidirectional_iterator<decltype(std::declval<kaldo::List<N> &>().rbegin())>);
static_assert(std::bidirectional_iterator<kaldo::Set<N>::iterator>);
static_assert(std::bidirectional_iterator<kaldo::IntDictionary<N>::iterator>);
static_assert(std::ranges::bidirectional_range<kaldo::SortedList<N>>);
#endif

class CursorTest : public Fixture {
protected:
    void SetUp() override {
        Fixture::SetUp();
        N::classObject();
        adoptPermanentBlocks();
        for (int i = 0; i < 5; ++i) m.push_back(N::make(Num{i}));
    }
    void TearDown() override {
        m.clear();
        Fixture::TearDown();
    }
    std::vector<Owned<N>> m;
};

// std::prev(end()), std::reverse_iterator and -- over every container
// class that walks backward: the last member first.
TEST_F(CursorTest, CursorsOfEveryContainerWalkBothWays) {
    auto list = kaldo::List<N>::make({m[0], m[1], m[2]});
    auto sorted = kaldo::SortedList<N>::make({m[2], m[0], m[1]});
    auto set = kaldo::Set<N>::make({m[0], m[1], m[2]});
    auto check = [](const auto &c, std::vector<int> forward) {
        std::vector<int> back(forward.rbegin(), forward.rend());
        ASSERT_NE(c.begin(), c.end());
        EXPECT_EQ((*std::prev(c.end()))->v, forward.back());
        std::vector<int> got;
        for (auto it = std::make_reverse_iterator(c.end()); it != std::make_reverse_iterator(c.begin()); ++it)
            got.push_back((*it)->v);
        EXPECT_EQ(got, back);
        auto it = c.begin();
        ++it;
        --it;
        EXPECT_EQ(it, c.begin());
        EXPECT_EQ(std::distance(c.begin(), c.end()), static_cast<long>(forward.size()));
        // A backward cursor's -- steps forward.
        auto r = c.rbegin();
        EXPECT_EQ((*r)->v, forward.back());
        --r;
        EXPECT_EQ(r, c.rend());
    };
    check(list, {0, 1, 2});
    check(sorted, {0, 1, 2});
    std::vector<int> setOrder;
    for (N x : set) setOrder.push_back(x->v);
    check(set, setOrder);
    list.removeFront(3);
    sorted.removeFront(3);
    while (set.removeAny()) {}
}

// A List cursor stays valid while its member stays: other members added
// and taken out around it, the step from it follows the List as it is.
TEST_F(CursorTest, AListCursorOutlivesChangesAroundIt) {
    auto list = kaldo::List<N>::make({m[0], m[1], m[2]});
    auto at1 = std::next(list.begin());
    auto end = list.end();
    list.popFront();
    list.insertAfter(m[3], m[1]);
    list.pushBack(m[4]);
    EXPECT_EQ((*at1)->v, 1);
    EXPECT_EQ((*std::next(at1))->v, 3);
    EXPECT_EQ(std::prev(at1), list.end());  // 1 is the first now: the step back ends
    EXPECT_EQ((*std::prev(end))->v, 4);
    list.removeFront(list.count());
}

// resize gives n slots with and without slots before; the members stay,
// the new slots are empty; fewer is refused and changes nothing.
TEST_F(CursorTest, ArrayResizeGivesTheSlotsAskedFor) {
    auto a = kaldo::Array<N>::make();
    EXPECT_EQ(a.size(), 0);
    a[0] = m[0];  // no slot yet: nothing stored
    EXPECT_FALSE(a.at(0));
    EXPECT_TRUE(a.resize(0));
    EXPECT_TRUE(a.resize(2));
    EXPECT_EQ(a.size(), 2);
    a[1] = m[1];
    EXPECT_TRUE(a.resize(4));
    EXPECT_EQ(a.size(), 4);
    EXPECT_EQ(a[1], m[1]);
    EXPECT_FALSE(a[3].get());
    EXPECT_FALSE(a.resize(3));
    EXPECT_FALSE(a.resize(-1));
    EXPECT_EQ(a.size(), 4);
    EXPECT_TRUE(a.resize(4));
    a[1] = N();
}

}  // namespace
