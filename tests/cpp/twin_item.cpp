// A second file with a member type named Item in an unnamed namespace, as
// kaldo_hpp_test.cpp has: the same spelling, another type.
#include <kaldo/kaldo.hpp>

namespace {

struct Item {
    static inline int destroyed = 0;
    int n = 0;
    explicit Item(int v) : n(v) {}
    ~Item() { ++destroyed; }
    bool operator==(const Item &o) const { return n == o.n; }
};

}  // namespace

namespace twin {

kaldo::Word itemClass() { return kaldo::Member<Item>::classObject(); }
kaldo::Owned<> makeItem(int n) { return kaldo::Member<Item>::make(n); }
int itemValue(kaldo::Object o) { return o.as<kaldo::Member<Item>>()->n; }
int itemsDestroyed() { return Item::destroyed; }

}  // namespace twin
