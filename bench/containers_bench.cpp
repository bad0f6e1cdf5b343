// The containers against their C++ peers, measured in the same run. Each
// KALDO benchmark has a peer of the same name with Std in place of Kaldo;
// bench/ratios prints KALDO time / peer time for each pair.
#include <benchmark/benchmark.h>

#include <list>
#include <unordered_map>
#include <vector>

#include "contain.h"
#include "iterator.h"
#if __has_include("array.h")
#include "array.h"
#endif
#if __has_include("list.h")
#include "list.h"
#endif
#if __has_include("dictint.h")
#include "dictint.h"
#endif

namespace {

// ArgsProduct turns these into two runs of each benchmark below, with state.range(0) at 16 in one
// and 1024 in the other. The times are per iteration, not per member.
constexpr int64_t kSizes[] = {16, 1024};

// Members: plain contObject instances are enough for reference containers.
std::vector<tevWord> makeMembers(int64_t n) {
    tevWord cls = IteratorNewClass(2, 1);  // any class will do as a member
    std::vector<tevWord> m(static_cast<size_t>(n));
    for (auto &o : m) o = TEVClass_tevNew(cls);
    return m;
}
// The members belong to the benchmark, which calls this once per makeMembers, after a KALDO
// container holding them has been emptied or released.
void freeMembers(const std::vector<tevWord> &m) {
    for (tevWord o : m) TEVObject_tevFree(o);
}

// Walks any container with an Iterator, as every bulk operation does.
int64_t iteratorWalk(tevWord it, tevWord c) {
    int64_t n = 0;
    // Associating again starts a new walk, so one iterator serves the whole benchmark. The loop
    // ends at the first zero, so the count is complete only for a container without empty slots.
    Iterator_associate(it, c);
    while (Iterator_next(it)) ++n;
    return n;
}

#ifdef KALDO_ARRAY_H
// The array is allocated once, so an iteration times n seqPut calls and then n seqAt calls: 2048
// calls for 1024 members. From the second iteration on, the puts overwrite the same members.
void BM_Kaldo_ArrayPutAt(benchmark::State &state) {
    auto m = makeMembers(state.range(0));
    tevWord a = TEVClass_tevNew(ArrayNewClass(2, 1));
    Array_seqAlloc(a, static_cast<int32_t>(m.size()));
    for (auto _ : state) {
        for (int32_t i = 0; i < static_cast<int32_t>(m.size()); ++i) Array_seqPut(a, m[i], i);
        for (int32_t i = 0; i < static_cast<int32_t>(m.size()); ++i)
            benchmark::DoNotOptimize(Sequence_seqAt(a, i));
    }
    // An Array releases the members it still holds when it is freed. Emptying the slots first
    // leaves them to freeMembers, which would otherwise free them a second time.
    for (int32_t i = 0; i < static_cast<int32_t>(m.size()); ++i) Array_seqPut(a, 0, i);
    TEVObject_tevFree(a);
    freeMembers(m);
}
BENCHMARK(BM_Kaldo_ArrayPutAt)->ArgsProduct({{kSizes[0], kSizes[1]}});

void BM_Kaldo_ArrayWalk(benchmark::State &state) {
    auto m = makeMembers(state.range(0));
    tevWord a = TEVClass_tevNew(ArrayNewClass(2, 1));
    Array_seqAlloc(a, static_cast<int32_t>(m.size()));
    for (int32_t i = 0; i < static_cast<int32_t>(m.size()); ++i) Array_seqPut(a, m[i], i);
    tevWord it = TEVClass_tevNew(IteratorNewClass(2, 1));
    for (auto _ : state) benchmark::DoNotOptimize(iteratorWalk(it, a));
    // The iterator is still associated with the array, so it is released first.
    TEVObject_tevFree(it);
    for (int32_t i = 0; i < static_cast<int32_t>(m.size()); ++i) Array_seqPut(a, 0, i);
    TEVObject_tevFree(a);
    freeMembers(m);
}
BENCHMARK(BM_Kaldo_ArrayWalk)->ArgsProduct({{kSizes[0], kSizes[1]}});
#endif

void BM_Std_ArrayPutAt(benchmark::State &state) {
    auto m = makeMembers(state.range(0));
    std::vector<tevWord> v(m.size());
    for (auto _ : state) {
        for (size_t i = 0; i < m.size(); ++i) v[i] = m[i];
        // Makes the compiler assume that memory is read and changed here, so that the stores are
        // not folded into the reads that follow.
        benchmark::ClobberMemory();
        for (size_t i = 0; i < m.size(); ++i) benchmark::DoNotOptimize(v[i]);
    }
    freeMembers(m);
}
BENCHMARK(BM_Std_ArrayPutAt)->ArgsProduct({{kSizes[0], kSizes[1]}});

void BM_Std_ArrayWalk(benchmark::State &state) {
    auto m = makeMembers(state.range(0));
    std::vector<tevWord> v(m.begin(), m.end());
    for (auto _ : state) {
        int64_t n = 0;
        for (tevWord o : v) n += o != 0;
        benchmark::DoNotOptimize(n);
    }
    freeMembers(m);
}
BENCHMARK(BM_Std_ArrayWalk)->ArgsProduct({{kSizes[0], kSizes[1]}});

#ifdef KALDO_LIST_H
// The class and the iterator are made before the loop. An iteration times one new list, n adds,
// one walk and the release of the list, which leaves the members for the next iteration.
void BM_Kaldo_ListAddWalkFree(benchmark::State &state) {
    auto m = makeMembers(state.range(0));
    tevWord it = TEVClass_tevNew(IteratorNewClass(2, 1));
    tevWord cls = ListNewClass(2, 1);
    for (auto _ : state) {
        tevWord l = TEVClass_tevNew(cls);
        for (tevWord o : m) List_seqAddLast(l, o);
        benchmark::DoNotOptimize(iteratorWalk(it, l));
        TEVObject_tevFree(l);
    }
    TEVObject_tevFree(it);
    freeMembers(m);
}
BENCHMARK(BM_Kaldo_ListAddWalkFree)->ArgsProduct({{kSizes[0], kSizes[1]}});
#endif

// The list is declared inside the loop, so its nodes are freed within the timed iteration, as the
// KALDO list's are.
void BM_Std_ListAddWalkFree(benchmark::State &state) {
    auto m = makeMembers(state.range(0));
    for (auto _ : state) {
        std::list<tevWord> l;
        for (tevWord o : m) l.push_back(o);
        int64_t n = 0;
        for (tevWord o : l) n += o != 0;
        benchmark::DoNotOptimize(n);
    }
    freeMembers(m);
}
BENCHMARK(BM_Std_ListAddWalkFree)->ArgsProduct({{kSizes[0], kSizes[1]}});

#ifdef KALDO_DICTINT_H
void BM_Kaldo_IntDictAddFind(benchmark::State &state) {
    auto m = makeMembers(state.range(0));
    tevWord cls = IntDictionaryNewClass(2, 1);
    for (auto _ : state) {
        tevWord d = TEVClass_tevNew(cls);
        // Setting the lowest bit makes the bucket count odd: 16 members get 17 buckets and 1024
        // get 1025.
        Dictionary_dictSetSize(d, static_cast<int32_t>(m.size()) | 1);
        for (int32_t i = 0; i < static_cast<int32_t>(m.size()); ++i) IntDictionary_intDictAdd(d, i, m[i]);
        for (int32_t i = 0; i < static_cast<int32_t>(m.size()); ++i)
            benchmark::DoNotOptimize(IntDictionary_intDictFind(d, i));
        // The entries are still in the dictionary, so the time includes releasing them. The
        // members survive and are added again in the next iteration.
        TEVObject_tevFree(d);
    }
    freeMembers(m);
}
BENCHMARK(BM_Kaldo_IntDictAddFind)->ArgsProduct({{kSizes[0], kSizes[1]}});
#endif

void BM_Std_IntDictAddFind(benchmark::State &state) {
    auto m = makeMembers(state.range(0));
    for (auto _ : state) {
        std::unordered_map<int32_t, tevWord> d;
        // Makes room for n entries up front, the counterpart of dictSetSize, so that no rehash
        // falls into the adds.
        d.reserve(m.size());
        for (int32_t i = 0; i < static_cast<int32_t>(m.size()); ++i) d.emplace(i, m[i]);
        for (int32_t i = 0; i < static_cast<int32_t>(m.size()); ++i) benchmark::DoNotOptimize(d.find(i));
    }
    freeMembers(m);
}
BENCHMARK(BM_Std_IntDictAddFind)->ArgsProduct({{kSizes[0], kSizes[1]}});

}  // namespace
