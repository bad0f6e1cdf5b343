// What the benchmarks share: the member objects every peer holds, the
// deterministic inputs, and the byte counting behind the memory rows.
//
// Every peer holds heap objects of the same size as members: KALDO holds
// instances of BenchNum (a contObject with one word, its number), the C++
// and GLib peers hold Obj (a vtable pointer and the number).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include <kaldo/tev.h>

namespace bench {

// ---- Members -------------------------------------------------------------

struct Obj {
    explicit Obj(int32_t n) : n(n) {}
    virtual ~Obj() = default;
    int32_t n;
};
struct ObjHash {
    size_t operator()(const Obj *o) const { return static_cast<size_t>(o->n); }
};
struct ObjEq {
    bool operator()(const Obj *a, const Obj *b) const { return a->n == b->n; }
};

tevWord numClass();  // BenchNum: isSame when the numbers agree
tevWord makeNum(int32_t n);
int32_t &numberOf(tevWord num);

std::vector<tevWord> makeNums(size_t n);  // numbers 0..n-1
void freeNums(const std::vector<tevWord> &nums);
std::vector<Obj *> makeObjs(size_t n);
void freeObjs(const std::vector<Obj *> &objs);

// ---- Inputs --------------------------------------------------------------

// n distinct positive keys in a scrambled order (a bijection of 0..2^31-1).
std::vector<int32_t> intKeys(size_t n);
// n distinct lower-case words of 3 to `longest` letters.
std::vector<std::string> charKeys(size_t n, size_t longest);
// About 20 MB of words drawn from a Zipf-like vocabulary, one space or
// newline between words; the same text in every run.
const std::string &wordText();

// ---- Allocators -----------------------------------------------------------

// Installs glibc's malloc or mimalloc behind tevMemAlloc while it lives, so
// that one process compares them. Only for a benchmark that releases every
// block it makes before it ends (class objects, never released, may be
// built meanwhile).
enum class Allocator { Malloc, Mimalloc };
class UseAllocator {
public:
    explicit UseAllocator(Allocator a);
    ~UseAllocator();

private:
    void *(*alloc_)(size_t);
    void *(*realloc_)(void *, size_t);
    void (*free_)(void *);
    Allocator was_;
};

template <Allocator A, void (*F)(benchmark::State &)> void onAllocator(benchmark::State &state) {
    UseAllocator use(A);
    F(state);
}

// Registers a KALDO benchmark BM_x_Kaldo with the library's default
// allocator, and as BM_x_KaldoMalloc and BM_x_KaldoMimalloc with each.
#define KALDO_BENCH_ALLOCATORS(F, ...)                                                                          \
    BENCHMARK(F) __VA_ARGS__;                                                                                   \
    [[maybe_unused]] benchmark::internal::Benchmark *F##Malloc =                                                \
        benchmark::RegisterBenchmark(#F "Malloc", bench::onAllocator<bench::Allocator::Malloc, F>) __VA_ARGS__; \
    [[maybe_unused]] benchmark::internal::Benchmark *F##Mimalloc =                                              \
        benchmark::RegisterBenchmark(#F "Mimalloc", bench::onAllocator<bench::Allocator::Mimalloc, F>) __VA_ARGS__

// ---- Bytes ---------------------------------------------------------------

// Bytes an allocator really takes for its block p: for mimalloc the usable
// size (no header), for glibc's malloc the usable size plus the chunk's
// header word.
size_t realBytes(void *p, Allocator a);

// Counts the real bytes of the blocks that go through tevMemAlloc,
// tevMemRealloc and tevMemFree while it lives. It wraps the installed
// functions and forwards to them, so blocks made before or after may be
// released through either.
class TevBytes {
public:
    TevBytes();
    ~TevBytes();
    static long long live();

private:
    void *(*alloc_)(size_t);
    void *(*realloc_)(void *, size_t);
    void (*free_)(void *);
};

// The same count for the C++ peers, as a std allocator.
long long &stdLive();
template <class T> struct CountingAllocator {
    using value_type = T;
    CountingAllocator() = default;
    template <class U> CountingAllocator(const CountingAllocator<U> &) {}
    T *allocate(size_t n) {
        T *p = static_cast<T *>(::operator new(n * sizeof(T)));
        stdLive() += static_cast<long long>(realBytes(p, Allocator::Malloc));
        return p;
    }
    void deallocate(T *p, size_t) {
        stdLive() -= static_cast<long long>(realBytes(p, Allocator::Malloc));
        ::operator delete(p);
    }
    template <class U> bool operator==(const CountingAllocator<U> &) const { return true; }
};

// Bytes in use in glibc's heap (arenas and mapped chunks), for GLib.
long long mallocInUse();

}  // namespace bench
