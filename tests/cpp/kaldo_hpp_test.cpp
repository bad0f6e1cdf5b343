// The C++ interface (kaldo.hpp), built as C++17 without exceptions or RTTI.
// Client members record each destruction of their C++ object, so "released
// once" and "still alive" are asserted.
#include <kaldo/kaldo.hpp>

#include <map>
#include <string>
#include <vector>

#include "destroyed.h"
#include "harness.h"

// twin_item.cpp has a member type Item in an unnamed namespace, as this file.
namespace twin {
kaldo::Word itemClass();
kaldo::Owned<> makeItem(int n);
int itemValue(kaldo::Object o);
int itemsDestroyed();
}  // namespace twin

namespace {

using namespace kaldo::test;
using kaldo::Object;
using kaldo::Owned;
using kaldo::Token;

// A member type with a std::string: same by name, sorted by rank, then name.
struct Named {
    std::string name;
    int rank = 0;
    int id = -1;  // -1: not tracked
    Named() = default;
    Named(std::string n, int r, int i) : name(std::move(n)), rank(r), id(i) {}
    Named(const Named &) = default;
    ~Named() {
        if (id >= 0) ++destroyed()[id];
    }
    bool isSame(const Named &o) const { return name == o.name; }
    int compare(const Named &o) const { return rank != o.rank ? rank - o.rank : name.compare(o.name); }
};
using NamedObj = kaldo::Member<Named>;

// A member type compared through its operators instead, aligned beyond a
// word so that its place in the instance data must be aligned for it.
struct Pt {
    alignas(16) int x = 0;
    bool operator==(const Pt &o) const { return x == o.x; }
    bool operator>(const Pt &o) const { return x > o.x; }
};
using PtObj = kaldo::Member<Pt>;

// A member type whose class name is taken already: its build is refused.
struct Clash {
    static constexpr const char *kaldoClassName = "Array";
    bool operator==(const Clash &) const { return true; }
};

class CppTest : public Fixture {
protected:
    void SetUp() override {
        Fixture::SetUp();
        NamedObj::classObject();
        PtObj::classObject();
        adoptPermanentBlocks();
        destroyed().clear();
    }
    // n tracked members "m0".. with ranks given, ids 0..n-1
    std::vector<Owned<NamedObj>> named(std::vector<int> ranks) {
        std::vector<Owned<NamedObj>> v;
        for (int r : ranks) {
            int id = static_cast<int>(v.size());
            v.push_back(NamedObj::make("m" + std::to_string(id), r, id));
        }
        return v;
    }
    static std::vector<std::string> names(const kaldo::Container<NamedObj> &c, bool backward = false) {
        std::vector<std::string> out;
        if (backward)
            for (NamedObj m : c.reversed()) out.push_back(m ? m->name : "-");
        else
            for (NamedObj m : c) out.push_back(m ? m->name : "-");
        return out;
    }
};

using Names = std::vector<std::string>;

TEST_F(CppTest, OwnedReleasesOnceAndHandsOwnershipOn) {
    {
        Owned<NamedObj> a = NamedObj::make("a", 1, 0);
        Owned<NamedObj> b = std::move(a);
        EXPECT_FALSE(a);
        EXPECT_EQ(b->name, "a");
        Owned<Object> up = std::move(b);  // to a handle of a class above
        NamedObj view = up.as<NamedObj>();
        EXPECT_EQ(view->rank, 1);
        EXPECT_FALSE(up.as<kaldo::List<>>());
        EXPECT_EQ(destroyed()[0], 0);
    }
    EXPECT_EQ(destroyed()[0], 1);

    Owned<NamedObj> c = NamedObj::make("c", 2, 1);
    kaldo::Word w = c.release();
    EXPECT_FALSE(c);
    EXPECT_EQ(destroyed()[1], 0);
    c = Owned<NamedObj>::adopt(w);  // taken back
    c = nullptr;                    // released here
    EXPECT_EQ(destroyed()[1], 1);
    c = NamedObj::make("d", 3, 2);
    c = NamedObj::make("e", 4, 3);  // assignment releases what it held
    EXPECT_EQ(destroyed()[2], 1);
    EXPECT_EQ(destroyed()[3], 0);
}

// The one object held by a SortedList, a Set and a CharDictionary at once:
// each finds it by its C++ value, none releases it, its handle does, once.
TEST_F(CppTest, StringMemberHeldBySortedListSetAndCharDictionary) {
    auto m = named({3, 1, 2});
    auto list = kaldo::SortedList<NamedObj>::make();
    auto set = kaldo::Set<NamedObj>::make();
    auto dict = kaldo::CharDictionary<NamedObj>::make();
    for (auto &o : m) {
        list.add(o);
        EXPECT_NE(set.add(o), 0u);
        EXPECT_TRUE(dict.add(o->name, o));
    }
    EXPECT_EQ(names(list), (Names{"m1", "m2", "m0"}));
    {
        auto twin = NamedObj::make("m2", 9, 10);  // the same name: isSame holds
        EXPECT_EQ(set.add(twin), 0u);
        EXPECT_TRUE(set.contains(twin));
        EXPECT_EQ(NamedObj(set.memberAt(set.find(twin))), m[2]);
        EXPECT_FALSE(dict.add("m2", twin));
    }
    EXPECT_EQ(destroyed()[10], 1);
    std::string buf = "m1m0";
    EXPECT_EQ(dict.find(std::string_view(buf).substr(0, 2)), m[1]);  // not terminated there
    EXPECT_EQ(dict.find(std::string_view(buf).substr(2)), m[0]);
    EXPECT_FALSE(dict.find("m"));
    EXPECT_EQ(dict.remove("m0"), m[0]);
    EXPECT_EQ(dict.count(), 2);
    list = nullptr;
    set = nullptr;
    dict = nullptr;
    for (int id = 0; id < 3; ++id) EXPECT_EQ(destroyed()[id], 0) << id;
    m.clear();
    for (int id = 0; id < 3; ++id) EXPECT_EQ(destroyed()[id], 1) << id;
}

// Made through the class object by any client, the C++ object is the
// default one; it is destroyed on release either way.
TEST_F(CppTest, MemberObjectLivesInTheInstance) {
    kaldo::Word w = TEVClass_tevNew(NamedObj::classObject());
    NamedObj raw(w);
    EXPECT_EQ(raw->name, "");
    raw->name = std::string(1000, 'x');  // heap storage inside the instance
    raw->id = 7;
    TEVObject_tevFree(w);
    EXPECT_EQ(destroyed()[7], 1);
    EXPECT_STREQ(tevClassName(PtObj::classObject()), "kaldo::Member<(anonymous namespace)::Pt>");

    auto a = PtObj::make(Pt{4}), b = PtObj::make(Pt{4}), c = PtObj::make(Pt{5});
    EXPECT_EQ(reinterpret_cast<uintptr_t>(&*a) % 16, 0u);
    EXPECT_EQ(b->x, 4);
    EXPECT_TRUE(a.isSame(b));
    EXPECT_FALSE(a.isSame(c));
    EXPECT_EQ(c.compare(a), 1);
    EXPECT_EQ(a.compare(c), -1);          // three-way, from operator> both ways
    auto n = Owned<>::adopt(makeNum(4));  // another class is never the same
    EXPECT_FALSE(a.isSame(n));
    EXPECT_EQ(a.compare(n), 0);
}

struct Item {
    std::string text;
    bool operator==(const Item &o) const { return text == o.text; }
};
using ItemObj = kaldo::Member<Item>;

// Two types of one spelling get a class each, the later one's name marked
// with a number; each instance holds its own type and is released as one.
TEST_F(CppTest, TypesOfOneSpellingInTwoFilesGetAClassEach) {
    kaldo::Word mine = ItemObj::classObject(), theirs = twin::itemClass();
    adoptPermanentBlocks();
    ASSERT_NE(theirs, 0u);
    EXPECT_NE(theirs, mine);
    EXPECT_STREQ(tevClassName(mine), "kaldo::Member<(anonymous namespace)::Item>");
    EXPECT_STREQ(tevClassName(theirs), "kaldo::Member<(anonymous namespace)::Item>#2");
    EXPECT_EQ(twin::itemClass(), theirs);  // built once

    auto a = ItemObj::make(Item{std::string(100, 'a')});
    Owned<> b = twin::makeItem(7), c = twin::makeItem(7);
    ASSERT_TRUE(b);
    EXPECT_EQ(twin::itemValue(b), 7);
    EXPECT_FALSE(b.is<ItemObj>());
    EXPECT_TRUE(contObject_isSame(b.get(), c.get()));  // the twin's own operator==
    EXPECT_FALSE(a.isSame(b));
    auto set = kaldo::Set<>::make();
    for (Object o : {Object(a), Object(b), Object(c)}) set.add(o);
    EXPECT_EQ(set.count(), 2);
    set = nullptr;
    b = nullptr;
    c = nullptr;
    EXPECT_EQ(twin::itemsDestroyed(), 2);
}

TEST_F(CppTest, ARefusedClientClassStopsTheProgramNamingTheType) {
    kaldo::test::useFreshProcessDeathTests();
    EXPECT_DEATH(kaldo::Member<Clash>::make(),
                 "^kaldo.hpp: the class Array of the C\\+\\+ type \\(anonymous namespace\\)::Clash was refused "
                 "\\(another class has its name\\)\n" +
                     kaldo::test::endOfStderr());
}

// Range-for forward and backward over every container kind, against the
// container's own token walk.
TEST_F(CppTest, EveryContainerWalksBothWays) {
    auto m = named({1, 2, 3});
    auto array = kaldo::Array<NamedObj>::make(4);
    auto list = kaldo::List<NamedObj>::make();
    auto sorted = kaldo::SortedList<NamedObj>::make();
    auto set = kaldo::Set<NamedObj>::make();
    auto dict = kaldo::CharDictionary<NamedObj>::make();
    auto idict = kaldo::ICharDictionary<NamedObj>::make();
    auto ints = kaldo::IntDictionary<NamedObj>::make();
    auto iints = kaldo::IIntDictionary<NamedObj>::make();
    for (int i = 0; i < 3; ++i) {
        list.pushBack(m[i]);
        sorted.add(m[i]);
        set.add(m[i]);
        dict.add(m[i]->name, m[i]);
        idict.add(m[i]->name, m[i]);
        ints.add(i, m[i]);
        iints.add(i, m[i]);
    }
    array.put(NamedObj::make("a0", 0, 20), 0);
    array.put(NamedObj::make("a2", 0, 22), 2);
    struct Row {
        const char *what;
        kaldo::Container<NamedObj> c;
        bool backward;
    } rows[] = {{"Array", array, true},          {"List", list, true},
                {"SortedList", sorted, true},    {"Set", set, true},
                {"CharDictionary", dict, false}, {"ICharDictionary", idict, false},
                {"IntDictionary", ints, false},  {"IIntDictionary", iints, false}};
    for (const Row &r : rows) {
        Names tokens;
        for (Token t = r.c.next(0); t; t = r.c.next(t)) {
            NamedObj v = r.c.valueAt(t);
            tokens.push_back(v ? v->name : "-");
        }
        EXPECT_EQ(names(r.c), tokens) << r.what;
        Names back(tokens.rbegin(), tokens.rend());
        EXPECT_EQ(names(r.c, true), r.backward ? back : Names{}) << r.what;
    }
    EXPECT_EQ(names(array), (Names{"a0", "-", "a2", "-"}));  // empty slots are visited
    EXPECT_EQ(names(set), (Names{"m2", "m1", "m0"}));
}

// erase releases the member under the cursor, remove hands it back; both
// answer the next position in the walk's direction.
TEST_F(CppTest, EraseAndRemoveDuringAWalk) {
    auto m = named({1, 2, 3, 4, 5});
    auto list = kaldo::List<NamedObj>::make();
    std::vector<kaldo::Word> loose;  // members whose handles let go
    for (auto &o : m) list.pushBack(o);
    for (int i : {1, 3}) loose.push_back(m[i].release());
    for (auto it = list.begin(); it != list.end();) {
        if (it->id == 1 || it->id == 3) it = list.erase(it);
        else ++it;
    }
    EXPECT_EQ(names(list), (Names{"m0", "m2", "m4"}));
    EXPECT_EQ(destroyed()[1], 1);
    EXPECT_EQ(destroyed()[3], 1);
    auto it = list.rbegin();
    it = list.remove(it);  // m4 out, not released
    EXPECT_EQ(*it, m[2]);
    EXPECT_EQ(names(list), (Names{"m0", "m2"}));
    EXPECT_EQ(destroyed()[4], 0);

    // An Array owns its members: erase releases, put over a member releases it.
    auto array = kaldo::Array<NamedObj>::make(3);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(array.put(NamedObj::make("a", 0, 30 + i), i));
    auto spare = NamedObj::make("b", 0, 40);
    EXPECT_FALSE(array.put(std::move(spare), 3));  // outside: the handle keeps it
    EXPECT_TRUE(spare);
    EXPECT_TRUE(array.put(std::move(spare), 1));
    EXPECT_EQ(destroyed()[31], 1);
    for (auto a = array.begin(); a != array.end();) a = a->id == 30 ? array.erase(a) : std::next(a);
    EXPECT_EQ(destroyed()[30], 1);
    Owned<NamedObj> taken = array.take(2);
    EXPECT_EQ(taken->id, 32);
    EXPECT_FALSE(array.at(2));
    EXPECT_FALSE(array.at(9));  // outside: null, not -1
    array = nullptr;
    EXPECT_EQ(destroyed()[40], 1);
    EXPECT_EQ(destroyed()[32], 0);
}

// Copies of an Array hold the same members; their handle empties the slots
// before the release, so the members stay the original's.
TEST_F(CppTest, ArrayCopyLeavesTheMembersToTheOriginal) {
    auto array = kaldo::Array<NamedObj>::make(2);
    array.put(NamedObj::make("a", 0, 0), 0);
    array.put(NamedObj::make("b", 0, 1), 1);
    {
        auto copy = array.copy();
        EXPECT_EQ(names(copy), (Names{"a", "b"}));
        auto part = array.copyRange(1, 1);
        EXPECT_EQ(names(part), (Names{"b"}));
    }
    EXPECT_EQ(destroyed()[0] + destroyed()[1], 0);
    array.eraseAll();
    EXPECT_EQ(destroyed()[0] + destroyed()[1], 2);
}

// The bulk operations with C++ callables, captures included, nested.
TEST_F(CppTest, BulkOperationsTakeCallables) {
    auto m = named({1, 2, 3, 4});
    auto set = kaldo::Set<NamedObj>::make();
    auto other = kaldo::Set<NamedObj>::make();
    for (auto &o : m) set.add(o);
    int sum = 0, pairs = 0;
    set.forEach([&](NamedObj a) {
        sum += a->rank;
        other.forEach([&](NamedObj) { ++pairs; });  // nested: its own callable
    });
    EXPECT_EQ(sum, 10);
    EXPECT_EQ(pairs, 0);
    set.copyIf([](NamedObj a) { return a->rank % 2 == 0; }, other);
    EXPECT_EQ(names(other), (Names{"m1", "m3"}));
    other = nullptr;
    for (int i : {0, 2}) m[i].release();
    set.eraseIf([](NamedObj a) { return a->rank % 2 == 1; });  // releases m0, m2
    EXPECT_EQ(destroyed()[0] + destroyed()[2], 2);
    EXPECT_EQ(set.count(), 2);

    auto list = kaldo::List<NamedObj>::make();
    list.append(set);
    std::string seen;
    list.forEach([&](NamedObj a) { seen += a->name; });
    EXPECT_EQ(seen, "m3m1");
    auto dict = kaldo::IntDictionary<NamedObj>::make();
    dict.add(1, m[1]);
    dict.add(3, m[3]);
    int n = 0;
    dict.forEach([&](NamedObj) { ++n; });
    EXPECT_EQ(n, 2);
}

// A C++ class with the token protocol becomes a kupContainer subclass that
// Iterator, the walks and the bulk operations of the library walk.
struct Vec {
    std::vector<kaldo::Word> v;
    ~Vec() { ++destroyed()[100]; }
    int32_t count() const { return static_cast<int32_t>(v.size()); }
    bool empty() const { return v.empty(); }
    Token next(Token t) const { return t < v.size() ? t + 1 : 0; }
    Token previous(Token t) const { return t == 0 ? v.size() : t - 1; }
    Object valueAt(Token t) const { return Object(t >= 1 && t <= v.size() ? v[t - 1] : 0); }
    Token removeAndNext(Token t) {
        if (t < 1 || t > v.size()) return 0;
        v.erase(v.begin() + static_cast<long>(t - 1));
        return t <= v.size() ? t : 0;
    }
    Token eraseAndNext(Token t) {
        kaldo::Word m = valueAt(t).get();
        Token n = removeAndNext(t);
        TEVObject_tevFree(m);
        return n;
    }
};

TEST_F(CppTest, ClientContainerFromACppClass) {
    kaldo::ClientContainer<Vec, NamedObj>::classObject();
    adoptPermanentBlocks();  // the class lives as long as the process
    auto m = named({3, 1, 2});
    {
        auto vec = kaldo::ClientContainer<Vec, NamedObj>::make();
        for (auto &o : m) vec->v.push_back(o.get());
        EXPECT_EQ(vec.count(), 3);
        EXPECT_FALSE(vec.empty());
        EXPECT_EQ(vec.capacity(), 0);  // left to kupContainer
        EXPECT_EQ(names(vec), (Names{"m0", "m1", "m2"}));
        EXPECT_EQ(names(vec, true), (Names{"m2", "m1", "m0"}));

        auto it = kaldo::Iterator<NamedObj>::make(vec);
        EXPECT_EQ(it.next(), m[0]);
        EXPECT_EQ(it.previous(), NamedObj());

        auto list = kaldo::List<NamedObj>::make();
        auto sorted = kaldo::SortedList<NamedObj>::make();
        auto set = kaldo::Set<NamedObj>::make();
        list.pushBackAll(vec);
        sorted.addAll(vec);
        set.insertAll(vec);
        list.append(vec);
        EXPECT_EQ(list.count(), 6);
        EXPECT_EQ(names(sorted), (Names{"m1", "m2", "m0"}));
        EXPECT_EQ(set.count(), 3);

        m[1].release();
        for (auto c = vec.begin(); c != vec.end();) c = c->id == 1 ? vec.erase(c) : std::next(c);
        EXPECT_EQ(destroyed()[1], 1);
        EXPECT_EQ(names(vec), (Names{"m0", "m2"}));
        EXPECT_EQ(destroyed()[100], 0);
    }
    EXPECT_EQ(destroyed()[100], 1);
}

// Each class's own typed methods, with the ownership their types spell.
TEST_F(CppTest, TypedMethodsKeepTheLibrarysAnswers) {
    auto m = named({1, 2, 3});
    auto list = kaldo::List<NamedObj>::make();
    list.pushBack(m[1]);
    list.pushFront(m[0]);
    list.insertAfter(m[2], m[1]);
    EXPECT_EQ(list.at(2), m[1]);
    EXPECT_EQ(list.first(), m[0]);
    EXPECT_EQ(list.after(m[0]), m[1]);
    EXPECT_EQ(list.valueAt(list.find(m[2])), m[2]);
    EXPECT_EQ(list.removeFront(5), -1);  // all or nothing
    EXPECT_EQ(list.popBack(), m[2]);
    list.insertAfterToken(m[2], list.headToken());
    EXPECT_EQ(list.unlink(list.tokenAt(1)), m[2]);
    auto copy = list.copy();
    list.reverse();
    EXPECT_EQ(names(copy), (Names{"m0", "m1"}));
    EXPECT_EQ(names(list), (Names{"m1", "m0"}));

    auto ints = kaldo::IntDictionary<NamedObj>::make();
    EXPECT_TRUE(ints.setBucketCount(7));
    EXPECT_FALSE(ints.setBucketCount(9));
    EXPECT_TRUE(ints.add(-250, m[0]));
    EXPECT_FALSE(ints.add(-250, m[1]));
    EXPECT_EQ(ints.capacity(), 7);
    EXPECT_EQ(ints.keyAt(ints.begin()), -250);
    EXPECT_EQ(ints.find(-250), m[0]);
    EXPECT_FALSE(ints.find(250));

    // Dictionary with key objects: the key is taken over only when filed.
    auto dict = kaldo::Dictionary<NamedObj>::make();
    EXPECT_TRUE(dict.add(kaldo::CharKey::make("k"), m[0]));
    auto key = kaldo::CharKey::make(std::string_view("kx", 1));
    EXPECT_STREQ(key.text(), "k");
    EXPECT_FALSE(dict.add(std::move(key), m[1]));
    EXPECT_TRUE(key);  // refused: still ours
    EXPECT_EQ(dict.find(key), m[0]);
    EXPECT_EQ(dict.entryAt(dict.next(0)).member(), m[0]);
    EXPECT_EQ(kaldo::CharKey(dict.entryAt(dict.next(0)).key().get()).text(), std::string("k"));
    EXPECT_EQ(dict.remove(key), m[0]);
    EXPECT_TRUE(dict.empty());

    // Identity dictionaries tell members apart by reference.
    auto id = kaldo::ICharDictionary<NamedObj>::make();
    auto twin = NamedObj::make("m0", 0, 50);
    id.add("a", m[0]);
    EXPECT_TRUE(id.contains(m[0]));
    EXPECT_FALSE(id.contains(twin));
    auto cd = kaldo::CharDictionary<NamedObj>::make();
    cd.add("a", m[0]);
    EXPECT_TRUE(cd.contains(twin));
    EXPECT_STREQ(id.keyAt(id.begin()), "a");

    // Set::erase(probe) takes out and releases the member equal to the
    // probe; the probe stays the caller's.
    auto set = kaldo::Set<NamedObj>::make();
    set.add(m[0]);
    m[0].release();
    EXPECT_TRUE(set.erase(twin));
    EXPECT_EQ(destroyed()[0], 1);
    EXPECT_EQ(destroyed()[50], 0);
    EXPECT_TRUE(set.empty());
    EXPECT_FALSE(set.erase(twin));
}

}  // namespace
