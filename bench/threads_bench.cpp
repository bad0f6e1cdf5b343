// A short thread's whole life (start, a few instances made and released,
// end) against the same thread using new/delete over the C library's
// malloc. Wall-clock time; items are thread lifetimes. (The Make row's
// churn on 1 and 8 threads, BM_Churn_*, is registered beside the row.)
#include <benchmark/benchmark.h>

#include <thread>

#include "peers.h"

namespace {

using namespace bench;
using benchmark::DoNotOptimize;

constexpr int kInstancesPerThread = 4;

void BM_ThreadLife_Kaldo(benchmark::State &state) {
    tevWord cls = numClass();
    for (auto _ : state) {
        std::thread t([cls] {
            tevWord made[kInstancesPerThread];
            for (tevWord &o : made) DoNotOptimize(o = TEVClass_tevNew(cls));
            for (tevWord o : made) TEVObject_tevFree(o);
        });
        t.join();
    }
    state.SetItemsProcessed(state.iterations());
}
void BM_ThreadLife_Std(benchmark::State &state) {
    for (auto _ : state) {
        std::thread t([] {
            Obj *made[kInstancesPerThread];
            for (Obj *&o : made) DoNotOptimize(o = new Obj(0));
            for (Obj *o : made) delete o;
        });
        t.join();
    }
    state.SetItemsProcessed(state.iterations());
}
// Kaldo under each allocator installed (no kept blocks then), beside the
// default.
KALDO_BENCH_ALLOCATORS(BM_ThreadLife_Kaldo, ->UseRealTime());
BENCHMARK(BM_ThreadLife_Std)->UseRealTime();

}  // namespace
