/* The live blocks are an open-addressed set of addresses (linear probing,
   at most half full, deletion by shifting back), kept in the C library's
   own storage so that the bookkeeping is never counted. */
#include "counting.h"

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

static void *(*prevAlloc)(size_t);
static void *(*prevResize)(void *, size_t);
static void (*prevRelease)(void *);
static void **slots;
static size_t capacity, used;
static long badFrees;

static size_t home(const void *p) { return ((uintptr_t)p >> 4) * 2654435761u & (capacity - 1); }

static size_t find(const void *p) /* p's slot, or the empty slot where it belongs */
{
    size_t i = home(p);
    while (slots[i] && slots[i] != p) i = (i + 1) & (capacity - 1);
    return i;
}

static void insert(void *p);
static void grow(void)
{
    void **old = slots;
    size_t oldCapacity = capacity;
    capacity = capacity ? capacity * 2 : 64;
    slots = calloc(capacity, sizeof *slots);
    if (!slots) {
        fputs("counting: out of memory\n", stderr);
        abort();
    }
    used = 0;
    for (size_t i = 0; i < oldCapacity; ++i)
        if (old[i]) insert(old[i]);
    free(old);
}

static void insert(void *p)
{
    if (2 * (used + 1) > capacity) grow();
    slots[find(p)] = p;
    ++used;
}

static int removeLive(void *p) /* 1 when p was live */
{
    if (!capacity) return 0;
    size_t i = find(p);
    if (!slots[i]) return 0;
    slots[i] = NULL;
    --used;
    /* Shift back the entries of the run after i that may no longer be
       reached past the emptied slot. */
    for (size_t j = (i + 1) & (capacity - 1); slots[j]; j = (j + 1) & (capacity - 1)) {
        size_t h = home(slots[j]);
        if (((j - h) & (capacity - 1)) >= ((j - i) & (capacity - 1))) {
            slots[i] = slots[j];
            slots[j] = NULL;
            i = j;
        }
    }
    return 1;
}

static void *countAlloc(size_t n)
{
    void *p = prevAlloc(n);
    insert(p);
    return p;
}

static void *countResize(void *p, size_t n)
{
    if (p && !removeLive(p)) { /* nothing sound to answer: stop here */
        fprintf(stderr, "counting: reallocation of a block not live (%p)\n", p);
        abort();
    }
    void *q = prevResize(p, n);
    insert(q);
    return q;
}

static void countRelease(void *p)
{
    if (!p) return;
    if (!removeLive(p)) {
        ++badFrees;
        return;
    }
    prevRelease(p);
}

void countingInstall(void *(**alloc)(size_t), void *(**resize)(void *, size_t), void (**release)(void *))
{
    prevAlloc = *alloc;
    prevResize = *resize;
    prevRelease = *release;
    *alloc = countAlloc;
    *resize = countResize;
    *release = countRelease;
}

long countingLive(void) { return (long)used; }
long countingBadFrees(void) { return badFrees; }
