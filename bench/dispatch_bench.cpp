// The cost of a call through a method entry, against its peers measured in
// the same run: a direct call of a function the compiler cannot inline and
// a C++ virtual call. Ratios: entry / direct and entry / virtual.
#include <benchmark/benchmark.h>

#include "contain.h"
#include "iterator.h"

namespace {

__attribute__((noipa)) int32_t directCount(tevWord) { return 0; }

struct Container {
    virtual ~Container() = default;
    virtual int32_t count() const = 0;
};
struct Empty : Container {
    __attribute__((noipa)) int32_t count() const override { return 0; }
};

void BM_DirectCall(benchmark::State &state) {
    tevWord c = 1;
    for (auto _ : state) {
        benchmark::DoNotOptimize(c);
        benchmark::DoNotOptimize(directCount(c));
    }
}
BENCHMARK(BM_DirectCall);

void BM_VirtualCall(benchmark::State &state) {
    Empty e;
    Container *c = &e;
    for (auto _ : state) {
        benchmark::DoNotOptimize(c);
        benchmark::DoNotOptimize(c->count());
    }
}
BENCHMARK(BM_VirtualCall);

void BM_EntryCall(benchmark::State &state) {
    tevWord c = TEVClass_tevNew(kupContainerNewClass(2, 1));
    for (auto _ : state) {
        benchmark::DoNotOptimize(c);
        benchmark::DoNotOptimize(kupContainer_count(c));
    }
    TEVObject_tevFree(c);
}
BENCHMARK(BM_EntryCall);

// Making and releasing an object: the allocator plus tevInit and tevUninit.
void BM_NewAndFree(benchmark::State &state) {
    tevWord cls = IteratorNewClass(2, 1);
    for (auto _ : state) {
        tevWord it = TEVClass_tevNew(cls);
        benchmark::DoNotOptimize(it);
        TEVObject_tevFree(it);
    }
}
BENCHMARK(BM_NewAndFree);

void BM_CxxNewAndDelete(benchmark::State &state) {
    for (auto _ : state) {
        auto *e = new Empty;
        benchmark::DoNotOptimize(e);
        delete e;
    }
}
BENCHMARK(BM_CxxNewAndDelete);

}  // namespace
