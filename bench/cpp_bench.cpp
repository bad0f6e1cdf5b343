// kaldo.hpp against the C calls it wraps, measured in the same run: a
// method call through a typed reference costs the method-entry call, and
// a range-for walk the Iterator walk written in C.
#include <benchmark/benchmark.h>

#include <kaldo/kaldo.hpp>

namespace {

void BM_CCall_Count(benchmark::State &state) {
    tevWord c = TEVClass_tevNew(kupContainerNewClass(2, 1));
    for (auto _ : state) {
        benchmark::DoNotOptimize(c);
        benchmark::DoNotOptimize(kupContainer_count(c));
    }
    TEVObject_tevFree(c);
}
BENCHMARK(BM_CCall_Count);

void BM_CppCall_Count(benchmark::State &state) {
    auto c = kaldo::Container<>::make();
    for (auto _ : state) {
        kaldo::Container<> view = c;
        benchmark::DoNotOptimize(view);
        benchmark::DoNotOptimize(view.count());
    }
}
BENCHMARK(BM_CppCall_Count);

// A List of 1000 members (the list itself, 1000 times), walked once.
constexpr int walkLength = 1000;

void BM_CCall_Walk(benchmark::State &state) {
    tevWord list = TEVClass_tevNew(ListNewClass(2, 1));
    for (int i = 0; i < walkLength; ++i) List_seqAddLast(list, list);
    for (auto _ : state) {
        tevWord it = TEVClass_tevNew(IteratorNewClass(2, 1));
        Iterator_associate(it, list);
        for (tevWord m = Iterator_next(it); Iterator_getState(it); m = Iterator_next(it)) benchmark::DoNotOptimize(m);
        TEVObject_tevFree(it);
    }
    TEVObject_tevFree(list);
}
BENCHMARK(BM_CCall_Walk);

void BM_CppCall_Walk(benchmark::State &state) {
    auto list = kaldo::List<>::make();
    for (int i = 0; i < walkLength; ++i) list.pushBack(list);
    for (auto _ : state)
        for (kaldo::Object m : list) benchmark::DoNotOptimize(m);
}
BENCHMARK(BM_CppCall_Walk);

// An Array of 1000 slots (the array itself in each, emptied before the
// release), walked once: the C Iterator loop, range-for, and its index loop.
template <class F> void arrayWalk(benchmark::State &state, F walk) {
    auto array = kaldo::Array<>::make(walkLength);
    for (int i = 0; i < walkLength; ++i) Array_seqPut(array.get(), array.get(), i);
    for (auto _ : state) walk(array.ref());
    for (int i = 0; i < walkLength; ++i) Array_seqPut(array.get(), 0, i);
}
void BM_CCall_ArrayWalk(benchmark::State &state) {
    arrayWalk(state, [](kaldo::Array<> a) {
        tevWord it = TEVClass_tevNew(IteratorNewClass(2, 1));
        Iterator_associate(it, a.get());
        for (tevWord m = Iterator_next(it); Iterator_getState(it); m = Iterator_next(it)) benchmark::DoNotOptimize(m);
        TEVObject_tevFree(it);
    });
}
BENCHMARK(BM_CCall_ArrayWalk);
void BM_CppCall_ArrayWalk(benchmark::State &state) {
    arrayWalk(state, [](kaldo::Array<> a) {
        for (kaldo::Object m : a) benchmark::DoNotOptimize(m);
    });
}
BENCHMARK(BM_CppCall_ArrayWalk);

}  // namespace
