// The program that gdb_check.sh stops in paused() and looks into: every
// container class of the library filled, an Iterator standing in a List,
// a released object's word and a word that is no object. It is built
// without optimization so that main's handles stay in its frame.
#include <kaldo/kaldo.hpp>

#include <vector>

namespace probe {

struct Point {
    static constexpr const char *kaldoClassName = "Point";
    int x = 0, y = 0;
    Point() = default;
    Point(int px, int py) : x(px), y(py) {}
    bool operator==(const Point &o) const { return x == o.x && y == o.y; }
    bool operator>(const Point &o) const { return x > o.x; }
};

// A client's container: its walk is its own code.
struct Box {
    static constexpr const char *kaldoClassName = "Box";
    int32_t count() const { return 0; }
};

}  // namespace probe

using PointObj = kaldo::Member<probe::Point>;

extern "C" __attribute__((noinline)) void paused() { __asm__ volatile(""); }

int main() {
    // Points 1 to 6, owned here: every container but the Array holds references.
    std::vector<kaldo::Owned<PointObj>> points;
    for (int i = 1; i <= 6; ++i) points.push_back(PointObj::make(i, 10 * i));
    PointObj first = points[0].ref();

    auto array = kaldo::Array<PointObj>::make(4);  // slots 1 and 3 stay empty
    array.put(PointObj::make(7, 70), 0);
    array.put(PointObj::make(8, 80), 2);

    auto list = kaldo::List<>::make();
    auto key = kaldo::CharKey::make("member key");
    for (int i = 0; i < 3; ++i) list.pushBack(points[i]);
    list.pushBack(key);

    auto sorted = kaldo::SortedList<PointObj>::make();  // by x: 1, 2, 3
    sorted.add(points[2]);
    sorted.add(points[0]);
    sorted.add(points[1]);

    auto set = kaldo::Set<PointObj>::make();  // walked newest first: 5, 4
    set.add(points[3]);
    set.add(points[4]);

    auto dict = kaldo::Dictionary<PointObj>::make();
    dict.add(kaldo::CharKey::make("alpha"), points[0]);
    dict.add(kaldo::IntKey::make(42), points[1]);
    auto chars = kaldo::CharDictionary<PointObj>::make();
    chars.add("apple", points[0]);
    chars.add("pear", points[1]);
    auto ints = kaldo::IntDictionary<PointObj>::make();
    ints.add(7, points[2]);
    ints.add(-3, points[3]);
    auto ident = kaldo::IdentityDict<PointObj>::make();
    ident.add(kaldo::IntKey::make(1), points[4]);
    auto ichars = kaldo::ICharDictionary<PointObj>::make();
    ichars.add("fig", points[5]);
    auto iints = kaldo::IIntDictionary<PointObj>::make();
    iints.add(99, points[5]);
    auto strings = kaldo::StringMap<PointObj>::make(1);  // walked newest first
    strings.add("a key longer than sixteen bytes", points[0]);
    strings.add("short", points[1]);

    auto iter = kaldo::Iterator<>::make(list);  // on the list's second member
    iter.next();
    iter.next();

    auto box = kaldo::ClientContainer<probe::Box>::make();

    // A C client's view: bare words, tokens among them.
    tevWord listWord = list.get();
    tevWord node = list.tokenAt(1);
    tevWord entry = ints.next(0);
    static tevWord notAnObject[4] = {1, 2, 3, 4};
    tevWord foreign = reinterpret_cast<tevWord>(notAnObject);
    // A list that the live session bends into a cycle.
    auto ring = kaldo::List<PointObj>::make();
    for (int i = 0; i < 3; ++i) ring.pushBack(points[i]);
    // Released just before the stop, so that no later block takes its place.
    tevWord released = PointObj::make(9, 90).release();

    // Stopped inside two walks, each of which has just taken out the member
    // under an Iterator of the program's: the Set's node and the
    // dictionary's entry stay dead (unlinked, not yet released) until their
    // walk ends, and the Iterators stand on them.
    auto walkedSet = kaldo::Set<PointObj>::make();  // walked 3, 2, 1
    for (int i = 0; i < 3; ++i) walkedSet.add(points[i]);
    auto walkedDict = kaldo::IntDictionary<PointObj>::make();  // one bucket: 207, 106, 5
    walkedDict.add(5, points[0]);
    walkedDict.add(106, points[1]);
    walkedDict.add(207, points[2]);
    auto setIter = kaldo::Iterator<>::make(walkedSet);  // on 2
    setIter.next();
    setIter.next();
    auto dictIter = kaldo::Iterator<>::make(walkedDict);  // on 106
    dictIter.next();
    dictIter.next();
    bool stopped = false;
    walkedDict.forEach([&](PointObj) {
        if (stopped) return;
        walkedDict.remove(106);
        walkedSet.forEach([&](PointObj) {
            if (stopped) return;
            stopped = true;
            walkedSet.remove(points[1]);
            TEVObject_tevFree(released);
            paused();
        });
    });
    (void)listWord;
    (void)node;
    (void)entry;
    (void)foreign;
    (void)first;
    return 0;
}
