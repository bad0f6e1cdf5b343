/* A counting allocator for C clients, the C counterpart of the test
   fixture's: it wraps the runtime's three allocator pointers, keeps the set
   of live blocks, and counts frees and reallocations of blocks that are not
   live (never given, or given back already; such a block is not passed on).
   Install it before the first class is built. It takes the pointers'
   addresses, so it needs no declaration of the runtime's. */
#ifndef KALDO_TEST_COUNTING_H
#define KALDO_TEST_COUNTING_H

#include <stddef.h>

void countingInstall(void *(**alloc)(size_t), void *(**resize)(void *, size_t), void (**release)(void *));
long countingLive(void);     /* blocks given and not yet given back */
long countingBadFrees(void); /* frees or reallocations of blocks not live */

#endif
