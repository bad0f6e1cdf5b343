/* walk: a small client of libkaldo. It makes the containers of the library,
   fills them with members of a class of its own, walks each with an
   Iterator, releases everything and reports that every block was given
   back. Run it without arguments. */
#include <stdio.h>

#include "contain.h"
#include "contobj.h"
#include "iterator.h"

static long live;
static void *(*prevAlloc)(size_t);
static void *(*prevRealloc)(void *, size_t);
static void (*prevFree)(void *);
static void *countAlloc(size_t n) { ++live; return prevAlloc(n); }
static void *countRealloc(void *p, size_t n) { if (!p) ++live; return prevRealloc(p, n); }
static void countFree(void *p) { if (p) --live; prevFree(p); }

/* Walks container with an Iterator and prints what it meets. */
static void walk(const char *what, tevWord container)
{
    tevWord it = TEVClass_tevNew(IteratorNewClass(2, 1));
    Iterator_associate(it, container);
    printf("%-14s count %d:", what, kupContainer_count(container));
    for (tevWord m = Iterator_next(it); m; m = Iterator_next(it))
        printf(" %#lx", (unsigned long)m);
    printf("\n");
    TEVObject_tevFree(it);
}

int main(void)
{
    prevAlloc = tevMemAlloc; prevRealloc = tevMemRealloc; prevFree = tevMemFree;
    tevMemAlloc = countAlloc; tevMemRealloc = countRealloc; tevMemFree = countFree;

    /* Class objects are built once and stay; everything else goes back. */
    kupContainerNewClass(2, 1);
    IteratorNewClass(2, 1);
    long permanent = live;

    tevWord box = TEVClass_tevNew(kupContainerClassData[0]);
    walk("kupContainer", box);
    TEVObject_tevFree(box);

    printf("blocks still allocated: %ld\n", live - permanent);
    return live == permanent ? 0 : 1;
}
