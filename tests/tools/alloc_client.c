/* A client of the libraries as they are built, compiled plain or with a
   sanitizer, or run under valgrind. Its argument says what it does:
     choice          prints the allocator the runtime chose at load;
     leak            leaves a List holding a member unreleased at exit;
     use-after-free  reads a List's first word after releasing it;
     handoff         threads hand Lists to each other, each released by
                     another thread than the one that made it. */
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <kaldo/list.h>
#include <kaldo/tev.h>

static tevWord newList(void) { return TEVClass_tevNew(ListNewClass(2, 1)); }

/* A List with one member; the caller forgets it. */
static __attribute__((noinline)) void leakAList(void) {
    tevWord list = newList();
    List_seqAddLast(list, TEVClass_tevNew(ListNewClass(2, 1)));
    printf("left a List unreleased\n");
}

/* One slot, handed from maker to taker under a lock. */
static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t changed = PTHREAD_COND_INITIALIZER;
static tevWord slot;
enum { rounds = 2000 };

static void *maker(void *arg) {
    (void)arg;
    for (int i = 0; i < rounds; ++i) {
        tevWord list = newList();
        List_seqAddLast(list, newList());
        pthread_mutex_lock(&lock);
        while (slot) pthread_cond_wait(&changed, &lock);
        slot = list;
        pthread_cond_broadcast(&changed);
        pthread_mutex_unlock(&lock);
    }
    return NULL;
}

static void *taker(void *arg) {
    long *words = arg;
    for (int i = 0; i < rounds; ++i) {
        pthread_mutex_lock(&lock);
        while (!slot) pthread_cond_wait(&changed, &lock);
        tevWord list = slot;
        slot = 0;
        pthread_cond_broadcast(&changed);
        pthread_mutex_unlock(&lock);
        *words += *(volatile tevWord *)list != 0; /* the client reads the block */
        TEVObject_tevFree(List_seqRemoveFirst(list));
        TEVObject_tevFree(list);
    }
    return NULL;
}

int main(int argc, char **argv) {
    const char *what = argc > 1 ? argv[1] : "choice";
    if (!strcmp(what, "choice")) {
        printf("allocator: %s\n", tevMemFree == free ? "malloc" : "mimalloc");
    } else if (!strcmp(what, "leak")) {
        leakAList();
    } else if (!strcmp(what, "use-after-free")) {
        tevWord list = newList();
        TEVObject_tevFree(list);
        printf("read %s\n", *(volatile tevWord *)list ? "a word" : "zero");
    } else if (!strcmp(what, "handoff")) {
        pthread_t a[2], b[2];
        long words[2] = {0, 0};
        /* The class is built first: this client may be instrumented where
           the libraries are not, and the tool does not see the atomics that
           publish a class built under a race. */
        ListNewClass(2, 1);
        for (int i = 0; i < 2; ++i) pthread_create(&a[i], NULL, maker, NULL);
        for (int i = 0; i < 2; ++i) pthread_create(&b[i], NULL, taker, &words[i]);
        for (int i = 0; i < 2; ++i) pthread_join(a[i], NULL), pthread_join(b[i], NULL);
        printf("handed %ld Lists\n", words[0] + words[1]);
    } else {
        fprintf(stderr, "alloc_client: choice, leak, use-after-free or handoff\n");
        return 2;
    }
    return 0;
}
