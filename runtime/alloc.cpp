// The default allocator behind tevMemAlloc, tevMemRealloc and tevMemFree.
// It never answers null: exhaustion prints one line and aborts.
//
// Built with TEV_MIMALLOC (CMake option KALDO_MIMALLOC) it is mimalloc's
// mi_malloc family: size classes without a header per block, so a small
// object takes its rounded size and no more, and blocks may be released by
// any thread. Only these pointers use it; the process's malloc stays the C
// library's. Otherwise, as under the sanitizers (which must see every
// block), it is the C library's malloc. mimalloc maps large blocks without
// reserving swap, so it refuses a request only when the address space
// cannot hold it; malloc also refuses what the kernel's overcommit rule
// would not back.

#include <cstdio>
#include <cstdlib>

#include "tev.h"
#include "tevimpl.h"

#ifdef TEV_MIMALLOC
#include <mimalloc.h>
#endif

namespace {

#ifdef TEV_MIMALLOC
inline void *sysAlloc(size_t bytes) { return mi_malloc(bytes); }
inline void *sysRealloc(void *block, size_t bytes) { return mi_realloc(block, bytes); }
constexpr void (*sysFree)(void *) = mi_free;
#else
inline void *sysAlloc(size_t bytes) { return std::malloc(bytes); }
inline void *sysRealloc(void *block, size_t bytes) { return std::realloc(block, bytes); }
constexpr void (*sysFree)(void *) = ::free;
#endif

// Size 0 asks for a block of 1, so that no answer is null.
void *defaultAlloc(size_t bytes) {
    void *p = sysAlloc(bytes ? bytes : 1);
    if (!p) tev::outOfMemory(bytes);
    return p;
}

void *defaultRealloc(void *block, size_t bytes) {
    void *p = sysRealloc(block, bytes ? bytes : 1);
    if (!p) tev::outOfMemory(bytes);
    return p;
}

}  // namespace

// Releasing cannot fail: no wrapper between the pointer and the allocator.
void (*const tev::defaultFree)(void *) = sysFree;

#define TEV_DATA TEV_EXPORT
extern "C" {
TEV_DATA void *(*tevMemAlloc)(size_t) = defaultAlloc;
TEV_DATA void *(*tevMemRealloc)(void *, size_t) = defaultRealloc;
TEV_DATA void (*tevMemFree)(void *) = sysFree;
}
