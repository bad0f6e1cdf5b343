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
inline void sysFree(void *block) { mi_free(block); }
#else
inline void *sysAlloc(size_t bytes) { return std::malloc(bytes); }
inline void *sysRealloc(void *block, size_t bytes) { return std::realloc(block, bytes); }
inline void sysFree(void *block) { std::free(block); }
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

void tev::defaultFree(void *block) { sysFree(block); }

#define TEV_DATA TEV_EXPORT
extern "C" {
TEV_DATA void *(*tevMemAlloc)(size_t) = defaultAlloc;
TEV_DATA void *(*tevMemRealloc)(void *, size_t) = defaultRealloc;
TEV_DATA void (*tevMemFree)(void *) = tev::defaultFree;
}
