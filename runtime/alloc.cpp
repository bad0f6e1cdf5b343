// The default allocator behind tevMemAlloc, tevMemRealloc and tevMemFree.
// It never answers null: exhaustion prints one line and aborts.

#include <cstdio>
#include <cstdlib>

#include "tev.h"
#include "tevimpl.h"

namespace {

void *defaultAlloc(size_t bytes) {
    void *p = std::malloc(bytes ? bytes : 1);
    if (!p) tev::outOfMemory(bytes);
    return p;
}

void *defaultRealloc(void *block, size_t bytes) {
    void *p = std::realloc(block, bytes ? bytes : 1);
    if (!p) tev::outOfMemory(bytes);
    return p;
}

}  // namespace

void tev::defaultFree(void *block) { std::free(block); }

#define TEV_DATA TEV_EXPORT
extern "C" {
TEV_DATA void *(*tevMemAlloc)(size_t) = defaultAlloc;
TEV_DATA void *(*tevMemRealloc)(void *, size_t) = defaultRealloc;
TEV_DATA void (*tevMemFree)(void *) = tev::defaultFree;
}
