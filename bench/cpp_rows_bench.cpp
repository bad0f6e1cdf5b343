// kaldo.hpp's Array and List against std::vector and std::list, as a C++
// programmer would write either: members are heap objects of a client
// class (kaldo::Member<Item>, Item *), and each step reads the member's
// value. The rows of docs/performance.md's kaldo.hpp table; run them with
// --benchmark_filter=CppRow.
#include <benchmark/benchmark.h>

#include <kaldo/kaldo.hpp>

#include <algorithm>
#include <list>
#include <memory>
#include <vector>

namespace {

struct Item {
    long v = 0;
};
using M = kaldo::Member<Item>;

constexpr int32_t count = 1 << 20;
constexpr int passes = 10;

// The members, made once for every row: 1M of each kind, in order.
struct Members {
    std::vector<kaldo::Owned<M>> kaldo;
    std::vector<std::unique_ptr<Item>> std;
    Members() {
        for (int32_t i = 0; i < count; ++i) {
            kaldo.push_back(M::make(Item{i}));
            std.push_back(std::make_unique<Item>(Item{i}));
        }
    }
    static Members &get() {
        static Members m;
        return m;
    }
};

// An Array holding the members (its slots emptied before its release: the
// Members own them).
struct FilledArray {
    kaldo::Owned<kaldo::Array<M>> a = kaldo::Array<M>::make(count);
    FilledArray() {
        for (int32_t i = 0; i < count; ++i) a[i] = Members::get().kaldo[static_cast<size_t>(i)];
    }
    ~FilledArray() {
        for (int32_t i = 0; i < count; ++i) a[i] = M();
    }
};
std::vector<Item *> filledVector() {
    std::vector<Item *> v;
    for (auto &p : Members::get().std) v.push_back(p.get());
    return v;
}

void BM_CppRow_ArrayWrite_Kaldo(benchmark::State &state) {
    auto &ms = Members::get().kaldo;
    auto a = kaldo::Array<M>::make(count);
    for (auto _ : state) {
        for (int32_t i = 0; i < count; ++i) a[i] = ms[static_cast<size_t>(i)];
        benchmark::ClobberMemory();
    }
    for (int32_t i = 0; i < count; ++i) a[i] = M();
}
BENCHMARK(BM_CppRow_ArrayWrite_Kaldo)->Unit(benchmark::kMicrosecond);

void BM_CppRow_ArrayWrite_Std(benchmark::State &state) {
    auto &ms = Members::get().std;
    std::vector<Item *> v(count);
    for (auto _ : state) {
        for (int32_t i = 0; i < count; ++i) v[static_cast<size_t>(i)] = ms[static_cast<size_t>(i)].get();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_CppRow_ArrayWrite_Std)->Unit(benchmark::kMicrosecond);

// The same writes through the Array's iterator, which keeps the slot
// vector from begin() (not a row with a goal: what a[i] is measured
// against).
void BM_CppRow_ArrayWriteIterator_Kaldo(benchmark::State &state) {
    auto &ms = Members::get().kaldo;
    auto a = kaldo::Array<M>::make(count);
    for (auto _ : state) {
        std::copy(ms.begin(), ms.end(), a.begin());
        benchmark::ClobberMemory();
    }
    for (int32_t i = 0; i < count; ++i) a[i] = M();
}
BENCHMARK(BM_CppRow_ArrayWriteIterator_Kaldo)->Unit(benchmark::kMicrosecond);

void BM_CppRow_ArrayRead_Kaldo(benchmark::State &state) {
    FilledArray f;
    const kaldo::Array<M> &a = f.a;
    for (auto _ : state) {
        long sum = 0;
        for (int32_t i = 0; i < count; ++i) sum += a[i]->v;
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_CppRow_ArrayRead_Kaldo)->Unit(benchmark::kMicrosecond);

void BM_CppRow_ArrayRead_Std(benchmark::State &state) {
    std::vector<Item *> v = filledVector();
    for (auto _ : state) {
        long sum = 0;
        for (int32_t i = 0; i < count; ++i) sum += v[static_cast<size_t>(i)]->v;
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_CppRow_ArrayRead_Std)->Unit(benchmark::kMicrosecond);

void BM_CppRow_ArrayRangeFor_Kaldo(benchmark::State &state) {
    FilledArray f;
    const kaldo::Array<M> &a = f.a;
    for (auto _ : state) {
        long sum = 0;
        for (int p = 0; p < passes; ++p)
            for (M m : a) sum += m->v;
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_CppRow_ArrayRangeFor_Kaldo)->Unit(benchmark::kMicrosecond);

void BM_CppRow_ArrayRangeFor_Std(benchmark::State &state) {
    std::vector<Item *> v = filledVector();
    for (auto _ : state) {
        long sum = 0;
        for (int p = 0; p < passes; ++p)
            for (Item *m : v) sum += m->v;
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_CppRow_ArrayRangeFor_Std)->Unit(benchmark::kMicrosecond);

void BM_CppRow_ListRangeFor_Kaldo(benchmark::State &state) {
    auto l = kaldo::List<M>::make();
    for (auto &m : Members::get().kaldo) l.pushBack(m);
    for (auto _ : state) {
        long sum = 0;
        for (int p = 0; p < passes; ++p)
            for (M m : l) sum += m->v;
        benchmark::DoNotOptimize(sum);
    }
    l.removeFront(count);
}
BENCHMARK(BM_CppRow_ListRangeFor_Kaldo)->Unit(benchmark::kMicrosecond);

void BM_CppRow_ListRangeFor_Std(benchmark::State &state) {
    std::list<Item *> l;
    for (auto &m : Members::get().std) l.push_back(m.get());
    for (auto _ : state) {
        long sum = 0;
        for (int p = 0; p < passes; ++p)
            for (Item *m : l) sum += m->v;
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_CppRow_ListRangeFor_Std)->Unit(benchmark::kMicrosecond);

// A new List, 1M pushBack, 1M popFront (each member's value read), released.
void BM_CppRow_ListEnds_Kaldo(benchmark::State &state) {
    auto &ms = Members::get().kaldo;
    for (auto _ : state) {
        auto l = kaldo::List<M>::make();
        for (auto &m : ms) l.pushBack(m);
        long sum = 0;
        for (int32_t i = 0; i < count; ++i) sum += l.popFront()->v;
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_CppRow_ListEnds_Kaldo)->Unit(benchmark::kMicrosecond);

void BM_CppRow_ListEnds_Std(benchmark::State &state) {
    auto &ms = Members::get().std;
    for (auto _ : state) {
        std::list<Item *> l;
        for (auto &m : ms) l.push_back(m.get());
        long sum = 0;
        for (int32_t i = 0; i < count; ++i) {
            sum += l.front()->v;
            l.pop_front();
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_CppRow_ListEnds_Std)->Unit(benchmark::kMicrosecond);

}  // namespace
