/* A C program that links the libraries and loads a C++ module with
   RTLD_LOCAL: the module's C++ run time is not visible to the process
   (nor to the libraries) by name. The module's callbacks throw through the
   library; the module catches. */
#include <dlfcn.h>
#include <stdio.h>

#include "counting.h"
#include <kaldo/list.h>

int main(int argc, char **argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: %s MODULE apply|sorted|build\n", argv[0]);
        return 2;
    }
    countingInstall(&tevMemAlloc, &tevMemRealloc, &tevMemFree);
    if (!ListNewClass(2, 1)) {
        fputs("no List class\n", stderr);
        return 1;
    }
    void *module = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        fprintf(stderr, "%s\n", dlerror());
        return 1;
    }
    int (*row)(const char *, long (*)(void));
    *(void **)&row = dlsym(module, "kaldoThrowRow");
    if (!row) {
        fprintf(stderr, "%s\n", dlerror());
        return 1;
    }
    int status = row(argv[2], countingLive);
    if (countingBadFrees()) {
        fprintf(stderr, "%ld frees of blocks not live\n", countingBadFrees());
        status = 1;
    }
    /* The module stays: the classes it built live in it. */
    return status;
}
