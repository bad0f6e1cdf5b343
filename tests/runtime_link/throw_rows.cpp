// Exceptions from a client's code through the libraries, in a client that
// brings its C++ run time its own way: linked statically into a program,
// or in a module a C host loads with RTLD_LOCAL, or a Windows program with
// either MinGW run time. Each row throws once through the library, catches,
// then checks what a cleanup that did not run would have left behind: the
// thread's walk record (the next walk or removal reads a dead frame), the
// search record, the build lock (the next build waits for ever), a block.
#include <kaldo/kaldo.hpp>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <memory>
#include <new>
#include <thread>

#include "throw_rows.h"

namespace {

struct Boom {};

int callsLeft = 0;  // the call that throws, counted down; 0: none
void hit() {
    if (callsLeft > 0 && --callsLeft == 0) throw Boom{};
}

// A member whose comparison throws when armed.
struct RowNum {
    int v = 0;
    RowNum() = default;
    explicit RowNum(int x) : v(x) {}
    bool operator<(const RowNum &o) const {
        hit();
        return v < o.v;
    }
};
using Num = kaldo::Member<RowNum>;

int failures = 0;
#define ROW_CHECK(cond)                                                             \
    do {                                                                            \
        if (!(cond)) {                                                              \
            std::fprintf(stderr, "%s:%d: failed: %s\n", __FILE__, __LINE__, #cond); \
            ++failures;                                                             \
        }                                                                           \
    } while (0)

long applied = 0;
extern "C" void countAndThrow(tevWord) {
    ++applied;
    hit();
}

// Overwrites the stack below the caller, where a dead walk's frame lay, so
// that a record left pointing there reads garbage at once.
[[gnu::noinline]] void scribble() {
    volatile unsigned char junk[16384];
    for (unsigned i = 0; i < sizeof junk; ++i) junk[i] = 0xA5;
}

// seqApply's function throws at the third member; the list then walks,
// removes and releases as if nothing had happened.
void applyRow() {
    auto list = kaldo::List<Num>::make();
    kaldo::Owned<Num> m[5] = {Num::make(1), Num::make(2), Num::make(3), Num::make(4), Num::make(5)};
    for (auto &x : m) list.pushBack(x);
    bool caught = false;
    callsLeft = 3;
    try {
        Sequence_seqApply(list.get(), countAndThrow);
    } catch (const Boom &) { caught = true; }
    ROW_CHECK(caught);
    scribble();
    applied = 0;
    Sequence_seqApply(list.get(), countAndThrow);
    ROW_CHECK(applied == 5);
    for (int i = 0; i < 5; ++i) ROW_CHECK(list.popFront().get() == m[i].get());
    ROW_CHECK(list.count() == 0);
}

// A SortedList add whose comparison throws: the member is not filed, the
// search is closed, the next adds and finds work.
void sortedRow() {
    auto sorted = kaldo::SortedList<Num>::make();
    auto a = Num::make(10), b = Num::make(30), c = Num::make(20), d = Num::make(40);
    sorted.add(a);
    sorted.add(b);
    bool caught = false;
    callsLeft = 2;
    try {
        sorted.add(c);
    } catch (const Boom &) { caught = true; }
    ROW_CHECK(caught);
    ROW_CHECK(sorted.count() == 2);
    scribble();
    sorted.add(d);
    sorted.add(c);
    int expect[] = {10, 20, 30, 40}, i = 0;
    for (Num x : sorted) ROW_CHECK(i < 4 && x->v == expect[i++]);
    ROW_CHECK(i == 4);
    while (sorted.count()) sorted.popFront();
}

// A class built while the allocator throws std::bad_alloc: the build makes
// nothing and leaves the lock free, so another thread builds a class.
void *(*innerAlloc)(size_t);
void *throwingAlloc(size_t n) {
    if (callsLeft > 0 && --callsLeft == 0) throw std::bad_alloc();
    return innerAlloc(n);
}
tevWord freshData[2][1], freshCData[2][2];
const tevClassDescription fresh[2] = {
    {4, "RowFreshA", "contObject", 1, 0, 0, 0, 0, freshData[0], freshCData[0], 0, nullptr, 0, nullptr},
    {4, "RowFreshB", "contObject", 1, 0, 0, 0, 0, freshData[1], freshCData[1], 0, nullptr, 0, nullptr}};

void buildRow(long (*live)()) {
    long before = live();
    innerAlloc = tevMemAlloc;
    tevMemAlloc = throwingAlloc;
    bool caught = false;
    callsLeft = 1;
    try {
        tevBuildClass(1, &fresh[0], 1, 0);
    } catch (const std::bad_alloc &) { caught = true; }
    tevMemAlloc = innerAlloc;
    ROW_CHECK(caught);
    ROW_CHECK(freshData[0][0] == 0);
    ROW_CHECK(live() == before);
    // A lock left held keeps the other thread waiting: give it ten seconds.
    auto built = std::make_shared<std::promise<bool>>();
    std::future<bool> answer = built->get_future();
    std::thread([built] { built->set_value(tevBuildClass(1, &fresh[1], 1, 0) != 0); }).detach();
    if (answer.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        std::fprintf(stderr, "the build lock is held: a build waits for ever\n");
        std::fflush(stderr);
        std::_Exit(3);
    }
    ROW_CHECK(answer.get());
}

}  // namespace

extern "C" KALDO_ROWS_EXPORT int kaldoThrowRow(const char *row, long (*live)(void)) {
    // The classes the rows use, built before the first count.
    contObjectNewClass(2, 1);
    kaldo::List<Num>::make();
    kaldo::SortedList<Num>::make();
    Num::make(0);
    long permanent = live();
    if (!std::strcmp(row, "apply")) applyRow();
    else if (!std::strcmp(row, "sorted")) sortedRow();
    else if (!std::strcmp(row, "build")) buildRow(live);
    else {
        std::fprintf(stderr, "no row %s (apply, sorted, build)\n", row);
        return 2;
    }
    // The build row leaves its second class, built for good.
    long left = live() - permanent;
    if (std::strcmp(row, "build") && left != 0) {
        std::fprintf(stderr, "%ld blocks left\n", left);
        ++failures;
    }
    std::printf("row %s: %s\n", row, failures ? "FAILED" : "passed");
    return failures ? 1 : 0;
}
