// What a call between the executable and a shared library costs, beside
// the call row: the row's KALDO call (BM_Call_Kaldo, through a method
// entry) against the same procedure called directly; the row's C++ virtual
// call (BM_Call_Std, its class in the executable) against the same call
// with its class in a shared library; that library calling a procedure of
// the executable (per call: the time over 1000); and on x86-64 the same
// call by the distance of its target. bench/ratios prints them as the
// table of calls.
#include <benchmark/benchmark.h>

#include <cstring>

#if defined(__x86_64__) && defined(__linux__)
#include <sys/mman.h>
#endif

#include <kaldo/iterator.h>

#include "shared_peer.h"

namespace {

using benchmark::DoNotOptimize;

// A subclass of Iterator adding nothing, so that tevResolveParent gives
// Iterator's getState procedure as a client subclass would get it.
tevWord subClassData[1];
tevWord subCClassData[2];
// clang-format off
const tevClassDescription subDescription = {
    4, "BenchIterator", "Iterator", 1, 0, 0, 0, 0, subClassData, subCClassData, 0, nullptr, 0, nullptr};
// clang-format on

tevProc getStateProcedure() {
    IteratorNewClass(2, 1);
    if (!subClassData[0]) tevBuildClass(1, &subDescription, 1, 0);
    return tevResolveParent(subCClassData[0], 1, IteratorClassData[6]);
}

void BM_CallInto_KaldoProc(benchmark::State &state) {
    tevWord it = TEVClass_tevNew(IteratorNewClass(2, 1));
    tevProc getState = getStateProcedure();
    for (auto _ : state) {
        DoNotOptimize(it);
        DoNotOptimize(getState(it, 0, 0, 0));
    }
    TEVObject_tevFree(it);
}
BENCHMARK(BM_CallInto_KaldoProc);

void BM_CallInto_StdShared(benchmark::State &state) {
    bench::SharedCounted *c = bench::makeSharedCounted(0);
    for (auto _ : state) {
        DoNotOptimize(c);
        DoNotOptimize(c->get());
    }
    bench::freeSharedCounted(c);
}
BENCHMARK(BM_CallInto_StdShared);

// The other way: the shared library calling a procedure of the executable.
__attribute__((noipa)) int32_t readNumber(const void *obj) { return *static_cast<const int32_t *>(obj); }

void BM_CallInto_StdBack(benchmark::State &state) {
    int32_t number = 1;
    constexpr int64_t kCalls = 1000;
    for (auto _ : state) DoNotOptimize(bench::callBackFromShared(readNumber, &number, kCalls));
    state.SetItemsProcessed(state.iterations() * kCalls);
}
BENCHMARK(BM_CallInto_StdBack);

#if defined(__x86_64__) && defined(__linux__)
// A call to a procedure 2^Shift bytes from the calling code: a page mapped
// there holding `mov 8(%rdi), %rax; ret`, getState's work. One function per
// distance, so each call site only ever sees its one target.
template <int Shift> void BM_CallAt(benchmark::State &state) {
    static const unsigned char readWord[] = {0x48, 0x8b, 0x47, 0x08, 0xc3};
    uintptr_t here = reinterpret_cast<uintptr_t>(&BM_CallAt<Shift>) & ~uintptr_t{0xfff};
    void *want = reinterpret_cast<void *>(here + (uintptr_t{1} << Shift));
    void *page = mmap(want, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
    if (page == MAP_FAILED || page != want) {
        if (page != MAP_FAILED) munmap(page, 4096);
        state.SkipWithError("the address is taken");
        return;
    }
    std::memcpy(page, readWord, sizeof readWord);
    if (mprotect(page, 4096, PROT_READ | PROT_EXEC) != 0) {
        munmap(page, 4096);
        state.SkipWithError("the page cannot be made executable");
        return;
    }
    auto read = reinterpret_cast<tevWord (*)(const tevWord *)>(page);
    const tevWord obj[2] = {0, 7};
    const tevWord *p = obj;
    for (auto _ : state) {
        DoNotOptimize(p);
        DoNotOptimize(read(p));
    }
    munmap(page, 4096);
}
BENCHMARK(BM_CallAt<24>);  // 16 MB
BENCHMARK(BM_CallAt<30>);  // 1 GB
BENCHMARK(BM_CallAt<34>);  // 16 GB
BENCHMARK(BM_CallAt<35>);  // 32 GB
BENCHMARK(BM_CallAt<36>);  // 64 GB
BENCHMARK(BM_CallAt<37>);  // 128 GB
BENCHMARK(BM_CallAt<40>);  // 1 TB
#endif

}  // namespace
