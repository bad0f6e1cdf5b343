// First use of kaldo.hpp's classes from many threads at once, in fresh
// processes.
//
//   first_use_cpp_test [processes [threads]]
//
// Each child (this program again, with --child) releases its threads
// together; each then makes, in an order of its own, the library's
// containers through kaldo.hpp and the instances of two client classes that
// no thread has built yet: a Member<Tally> and a ClientContainer<Shelf>.
// One thread in four makes its first Tally through the class object it
// finds by name, as another client would, while the class may still be
// being built. Every answer is checked; a class built twice shows as blocks
// that stay live (the child's must equal those of the same work done by one
// thread in this process first), and a C++ object not destroyed as a Tally
// still counted.
#include <kaldo/kaldo.hpp>

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "rerun.h"

namespace {

std::atomic<int> failures{0};
#define CHECK(cond)                                                                    \
    do {                                                                               \
        if (!(cond)) {                                                                 \
            std::fprintf(stderr, "thread %d: line %d: %s\n", thread, __LINE__, #cond); \
            ++failures;                                                                \
        }                                                                              \
    } while (0)

std::atomic<long> liveBlocks{0};
void *(*runtimeAlloc)(size_t);
void (*runtimeFree)(void *);
void *countedAlloc(size_t n) {
    ++liveBlocks;
    return runtimeAlloc(n);
}
void countedFree(void *p) {
    if (p) --liveBlocks;
    runtimeFree(p);
}

// The member type: a number; the same by number, sorted by it.
struct Tally {
    static inline std::atomic<int> alive{0};
    int n = -1;
    Tally() { ++alive; }
    explicit Tally(int v) : n(v) { ++alive; }
    ~Tally() { --alive; }
    bool operator==(const Tally &o) const { return n == o.n; }
    int compare(const Tally &o) const { return n - o.n; }
};
using TallyObj = kaldo::Member<Tally>;
// Its class's name: the spelling of the type, the same from either compiler.
constexpr const char *tallyClass = "kaldo::Member<(anonymous namespace)::Tally>";

// The client container: members in order, token i + 1 for member i.
struct Shelf {
    std::vector<kaldo::Word> v;
    int32_t count() const { return static_cast<int32_t>(v.size()); }
    kaldo::Token next(kaldo::Token t) const { return t < v.size() ? t + 1 : 0; }
    TallyObj valueAt(kaldo::Token t) const { return TallyObj(t >= 1 && t <= v.size() ? v[t - 1] : 0); }
};
using ShelfObj = kaldo::ClientContainer<Shelf, TallyObj>;

constexpr int members = 16;
using Items = std::vector<kaldo::Owned<TallyObj>>;

template <class C> std::vector<int> numbers(const C &c) {
    std::vector<int> out;
    for (TallyObj m : c) out.push_back(m ? m->n : -1);
    return out;
}
std::vector<int> upTo(int n) {
    std::vector<int> v(n);
    for (int i = 0; i < n; ++i) v[i] = i;
    return v;
}

// One use of the library's classes each; run in a shuffled order.
void useSorted(int thread, const Items &items, std::mt19937 &random) {
    std::vector<int> order = upTo(members);
    std::shuffle(order.begin(), order.end(), random);
    auto sorted = kaldo::SortedList<TallyObj>::make();
    for (int i : order) CHECK(sorted.add(items[i]) != 0);
    CHECK(numbers(sorted) == upTo(members));
    CHECK(sorted.copyRange(2, 3).count() == 2);
}
void useDictionaries(int thread, const Items &items) {
    auto chars = kaldo::CharDictionary<TallyObj>::make();
    auto ints = kaldo::IIntDictionary<TallyObj>::make();
    for (const auto &m : items) {
        CHECK(chars.add("k" + std::to_string(m->n), m));
        CHECK(ints.add(m->n, m));
    }
    CHECK(!chars.add("k4", items[5]));
    int seen = 0;
    for (auto c = chars.begin(); c != chars.end(); ++c, ++seen) CHECK(chars.keyAt(c) == "k" + std::to_string(c->n));
    CHECK(seen == members);
    CHECK(chars.find("k7") == items[7]);
    CHECK(ints.remove(3) == items[3]);
    CHECK(ints.count() == members - 1);
}
void useSet(int thread, const Items &items) {
    auto set = kaldo::Set<TallyObj>::make();
    for (const auto &m : items) CHECK(set.add(m) != 0);
    auto twin = TallyObj::make(4);
    CHECK(set.add(twin) == 0);
    CHECK(set.contains(twin));
    CHECK(set.remove(items[4]));
    CHECK(!set.contains(twin));
}
void useShelf(int thread, const Items &items) {
    auto shelf = ShelfObj::make();
    for (const auto &m : items) shelf->v.push_back(m.get());
    CHECK(numbers(shelf) == upTo(members));
    auto list = kaldo::List<TallyObj>::make();
    list.pushBackAll(shelf);
    CHECK(numbers(list) == upTo(members));
    auto array = kaldo::Array<TallyObj>::make(2);  // owns what it holds
    CHECK(array.put(TallyObj::make(members), 1));
    CHECK(array.at(1)->n == members);
}

// A Tally made through the class object found by name: default-constructed.
void makeByName(int thread) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    kaldo::Word cls = 0;
    while (!(cls = tevClassFind(tallyClass)) && std::chrono::steady_clock::now() < deadline) sched_yield();
    CHECK(cls != 0);
    if (!cls) return;
    auto m = kaldo::Owned<>::adopt(TEVClass_tevNew(cls));
    CHECK(m.is<TallyObj>());
    CHECK(m.as<TallyObj>()->n == -1);
}

std::atomic<int> waiting{0};

void work(int thread, int threads, unsigned seed) {
    std::mt19937 random(seed * 7919 + static_cast<unsigned>(thread));
    ++waiting;
    while (waiting < threads) sched_yield();
    if (threads > 1 && thread % 4 == 3) makeByName(thread);
    Items items;
    for (int i = 0; i < members; ++i) items.push_back(TallyObj::make(i));
    std::vector<std::function<void()>> uses = {
        [&] { useSorted(thread, items, random); },
        [&] { useDictionaries(thread, items); },
        [&] { useSet(thread, items); },
        [&] { useShelf(thread, items); },
    };
    std::shuffle(uses.begin(), uses.end(), random);
    for (auto &use : uses) use();
}

// The work in `threads` threads; the blocks left live.
long run(int threads, unsigned seed) {
    runtimeAlloc = tevMemAlloc;
    runtimeFree = tevMemFree;
    tevMemAlloc = countedAlloc;
    tevMemFree = countedFree;
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) pool.emplace_back(work, t, threads, seed);
    for (std::thread &t : pool) t.join();
    if (Tally::alive != 0) {
        std::fprintf(stderr, "%d Tally objects not destroyed\n", Tally::alive.load());
        ++failures;
    }
    return liveBlocks;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc == 5 && std::string(argv[1]) == "--child") {
        long live = run(std::atoi(argv[3]), static_cast<unsigned>(std::atoi(argv[2])));
        if (live != std::atol(argv[4])) {
            std::fprintf(stderr, "%ld blocks live after the work, %s when one thread does it\n", live, argv[4]);
            ++failures;
        }
        return failures ? 1 : 0;
    }
    int processes = argc > 1 ? std::atoi(argv[1]) : 50;
    std::string threads = argc > 2 ? argv[2] : "12";
    std::string expected = std::to_string(run(1, 0));
    if (failures) return 1;
    int bad = 0;
    for (int p = 0; p < processes; ++p) {
        int status = kaldo::test::rerunSelf(argv[0], {"--child", std::to_string(p), threads, expected});
        if (status < 0) return 1;
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            std::fprintf(stderr, "process %d failed (status %d)\n", p, status);
            ++bad;
        }
    }
    std::printf("first use through kaldo.hpp: %d fresh processes of %s threads, %d failed\n", processes,
                threads.c_str(), bad);
    return bad ? 1 : 0;
}
