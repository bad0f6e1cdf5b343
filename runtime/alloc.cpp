// The default allocator behind tevMemAlloc, tevMemRealloc and tevMemFree.
// It never answers null: exhaustion prints one line and aborts.
//
// Built with TEV_MIMALLOC (CMake option KALDO_MIMALLOC) it is mimalloc's
// mi_malloc family: size classes without a header per block, so a small
// object takes its rounded size and no more, and blocks may be released by
// any thread. Only these pointers use it; the process's malloc stays the C
// library's. Otherwise it is the C library's malloc. mimalloc maps large
// blocks without reserving swap, so it refuses a request only when the
// address space cannot hold it; malloc also refuses what the kernel's
// overcommit rule would not back.
//
// The choice is made once, when libtev loads, before any block (chooseAtLoad,
// below): a process under AddressSanitizer, LeakSanitizer, ThreadSanitizer,
// MemorySanitizer, HWASan or valgrind gets the C library's malloc, which
// those tools track (mimalloc's blocks they would not see, and TSan would
// report the reuse of a block inside mimalloc as a race); the environment
// variable KALDO_ALLOCATOR (malloc, mimalloc) overrides that either way.
// The pointers and tev::defaultAlloc / defaultFree then hold the choice.
//
// With mimalloc chosen, tevNew and tevFree also keep released instance
// blocks per thread (tevimpl.h, instanceBlock): mimalloc puts a released
// block on its page's local list, so the next allocation of a make-one,
// release-one churn finds the free list empty and takes its slow path every
// time. Each thread keeps up to keptDepth blocks of each size up to
// keptWords words, linked through their first word, in a record of its own
// made at its first kept release; it hands them back to mimalloc when it
// ends, before mimalloc tears the thread's heap down (atThreadEnd, below).
// Kept blocks are mimalloc's, so they are used only while both pointers
// are still mimalloc's: with malloc chosen nothing is kept, and a tool
// sees each release when it happens. (The checked build holds released
// instances back instead.)

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <kaldo/tev.h>

#include "tevimpl.h"

#ifdef TEV_MIMALLOC
#include <mimalloc.h>
#endif
#ifndef _WIN32
#include <pthread.h>
#endif

namespace {

// Size 0 asks for a block of 1, so that no answer is null.
template <void *(*Alloc)(size_t)> void *allocOrAbort(size_t bytes) {
    void *p = Alloc(bytes ? bytes : 1);
    if (!p) tev::outOfMemory(bytes);
    return p;
}
template <void *(*Realloc)(void *, size_t)> void *reallocOrAbort(void *block, size_t bytes) {
    void *p = Realloc(block, bytes ? bytes : 1);
    if (!p) tev::outOfMemory(bytes);
    return p;
}

void *cAlloc(size_t bytes) { return std::malloc(bytes); }
void *cRealloc(void *block, size_t bytes) { return std::realloc(block, bytes); }
constexpr auto mallocAlloc = allocOrAbort<cAlloc>;
constexpr auto mallocRealloc = reallocOrAbort<cRealloc>;
constexpr void (*mallocFree)(void *) = ::free;

#ifdef TEV_MIMALLOC
constexpr auto miAlloc = allocOrAbort<mi_malloc>;
constexpr auto miRealloc = reallocOrAbort<mi_realloc>;
constexpr void (*miFree)(void *) = mi_free;
#define TEV_INITIAL(name) mi##name
#else
#define TEV_INITIAL(name) malloc##name
#endif

}  // namespace

void *(*tev::defaultAlloc)(size_t) = TEV_INITIAL(Alloc);
// Releasing cannot fail: no wrapper between the pointer and the allocator.
void (*tev::defaultFree)(void *) = TEV_INITIAL(Free);

#define TEV_DATA TEV_EXPORT
extern "C" {
TEV_DATA void *(*tevMemAlloc)(size_t) = TEV_INITIAL(Alloc);
TEV_DATA void *(*tevMemRealloc)(void *, size_t) = TEV_INITIAL(Realloc);
TEV_DATA void (*tevMemFree)(void *) = TEV_INITIAL(Free);
}

// ---- The choice at load -------------------------------------------------------

#ifndef _WIN32

#ifdef TEV_MIMALLOC

#if __has_include(<valgrind/valgrind.h>)
#include <valgrind/valgrind.h>
#endif

// Each sanitizer's run time defines its entry point for the whole process
// (the executable's, or the shared run time loaded first): a weak
// reference is non-null exactly when it is there.
extern "C" {
[[gnu::weak]] void __asan_init();
[[gnu::weak]] void __lsan_do_leak_check();
[[gnu::weak]] void __hwasan_init();
[[gnu::weak]] void __tsan_init();
[[gnu::weak]] void __msan_init();
}

namespace {
bool underATool() {
    if (__asan_init || __lsan_do_leak_check || __hwasan_init || __tsan_init || __msan_init) return true;
#ifdef RUNNING_ON_VALGRIND
    if (RUNNING_ON_VALGRIND) return true;
#endif
    // valgrind's tools preload their vgpreload_*.so into the process.
    const char *preload = std::getenv("LD_PRELOAD");
    return preload && std::strstr(preload, "vgpreload");
}
}  // namespace

#endif

namespace {

// Before the other constructors of libtev, which run before any library or
// program that uses it: no block is made before the choice. A build
// without mimalloc has malloc only, and says so when asked for mimalloc.
[[gnu::constructor(101)]] void chooseAtLoad() {
    const char *v = std::getenv("KALDO_ALLOCATOR");
    bool askedMalloc = v && !std::strcmp(v, "malloc"), askedMimalloc = v && !std::strcmp(v, "mimalloc");
    if (v && *v && !askedMalloc && !askedMimalloc)
        std::fprintf(stderr, "tev: KALDO_ALLOCATOR=%s is neither malloc nor mimalloc; ignored\n", v);
#ifdef TEV_MIMALLOC
    if (askedMimalloc || !(askedMalloc || underATool())) return;
    tevMemAlloc = tev::defaultAlloc = mallocAlloc;
    tevMemRealloc = mallocRealloc;
    tevMemFree = tev::defaultFree = mallocFree;
#else
    if (askedMimalloc)
        std::fprintf(stderr, "tev: KALDO_ALLOCATOR=mimalloc: this libtev has no mimalloc; it uses malloc\n");
#endif
}

}  // namespace

#endif

// ---- A thread's end ---------------------------------------------------------
//
// glibc ends a thread by running, in this order, the exit hooks of C++
// thread_local objects (__cxa_thread_atexit_impl, glibc's own: libtev has
// no C++ run time), then the destructors of thread-specific keys in the
// order the keys were made. mimalloc's key is made when it loads, before
// any of libtev's, so a record handed back from a key's destructor would
// reach a heap already torn down, through mimalloc's slow path. A record is
// handed back from the exit hook instead; libtev's key is there only for a
// thread that registers once the hooks have run (its first record made in
// some key's destructor), and the hook clears it. The C library does not
// unload a library whose hooks are pending, so no hook is left pointing
// into an unloaded libtev. (A thread registered too late keeps its hook
// pending, and libtev loaded, for good.)

#ifndef _WIN32

extern "C" int __cxa_thread_atexit_impl(void (*hook)(void *), void *arg, void *dso);
extern "C" void *__dso_handle;

namespace {

pthread_key_t endKey;
bool endKeyMade;
pthread_once_t endKeyOnce = PTHREAD_ONCE_INIT;

void endByKey(void *r) {
    auto *record = static_cast<tev::ThreadRecord *>(r);
    record->end(record);
}
void endByHook(void *r) {
    pthread_setspecific(endKey, nullptr);
    endByKey(r);
}
void makeEndKey() { endKeyMade = pthread_key_create(&endKey, endByKey) == 0; }
// Unloaded (no hook pending, so no thread holds a record), libtev gives
// its key back.
[[gnu::destructor]] void dropEndKey() {
    if (endKeyMade) pthread_key_delete(endKey);
}

}  // namespace

bool tev::atThreadEnd(ThreadRecord *record) {
    pthread_once(&endKeyOnce, makeEndKey);
    if (!endKeyMade || pthread_setspecific(endKey, record) != 0) return false;
    __cxa_thread_atexit_impl(endByHook, record, &__dso_handle);
    return true;
}

#else

bool tev::atThreadEnd(ThreadRecord *) { return false; }

#endif

#if defined(TEV_MIMALLOC) && !KALDO_CHECKED

namespace {

constexpr size_t keptWords = 16;    // 128 bytes on x86-64, 64 on i386
constexpr uint32_t keptDepth = 32;  // per size and thread

struct Kept : tev::ThreadRecord {  // ends in handBack
    void *top[keptWords + 1];      // by size in words; a kept block's word 0 is the next
    uint32_t count[keptWords + 1];
};
// Each thread's, made at its first kept release. Only a pointer is static
// TLS, so that loading libtev with dlopen takes little of the static TLS
// that the C library keeps for such libraries; initial-exec: a fixed
// offset from the thread pointer, no lookup call.
[[gnu::tls_model("initial-exec")]] thread_local Kept *kept;
// Keeps nothing and takes nothing (every stack full and empty): for a
// thread whose blocks went back, or that could not have its own.
constinit Kept none = [] {
    Kept k{};
    for (uint32_t &n : k.count) n = keptDepth;
    return k;
}();

// A thread's end: its kept blocks go back, and releases later in the same
// end (other hooks, keys' destructors) go straight to mimalloc.
void handBack(tev::ThreadRecord *r) {
    auto *t = static_cast<Kept *>(r);
    for (void *b : t->top)
        while (b) {
            void *next = *static_cast<void **>(b);
            miFree(b);
            b = next;
        }
    miFree(t);
    kept = &none;
}

// This thread's Kept, made at its first kept release, or none.
[[gnu::noinline]] Kept *makeKept() {
    auto *k = static_cast<Kept *>(mi_malloc(sizeof(Kept)));
    if (k) {
        *k = Kept{};
        k->end = handBack;
        if (!tev::atThreadEnd(k)) miFree(k), k = nullptr;
    }
    return kept = k ? k : &none;
}

// Both pointers are mimalloc's: chosen at load and not replaced since.
bool defaults() { return tevMemAlloc == miAlloc && tevMemFree == miFree; }

}  // namespace

void *tev::instanceBlock(size_t words) {
    Kept *k = kept;
    if (words <= keptWords && k && k->top[words] && defaults()) {
        void *b = k->top[words];
        k->top[words] = *static_cast<void **>(b);
        --k->count[words];
        return b;
    }
    return memAlloc(words * sizeof(tevWord));
}

void tev::releaseBlock(void *block, size_t words) {
    if (words <= keptWords && defaults()) {
        Kept *k = kept;
        if (!k) [[unlikely]]
            k = makeKept();
        if (k->count[words] < keptDepth) {
            *static_cast<void **>(block) = k->top[words];
            k->top[words] = block;
            ++k->count[words];
            return;
        }
    }
    memFree(block);
}

#else

void *tev::instanceBlock(size_t words) { return memAlloc(words * sizeof(tevWord)); }
void tev::releaseBlock(void *block, size_t) { memFree(block); }

#endif
