// A program that carries its C++ run time (-static-libstdc++, and with it
// -static-libgcc, or on Windows -static), throwing through the libraries.
#include <cstdio>

extern "C" {
#include "counting.h"
}
#include "throw_rows.h"
#include <kaldo/tev.h>

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s apply|sorted|build\n", argv[0]);
        return 2;
    }
    countingInstall(&tevMemAlloc, &tevMemRealloc, &tevMemFree);
    int status = kaldoThrowRow(argv[1], countingLive);
    if (countingBadFrees()) {
        std::fprintf(stderr, "%ld frees of blocks not live\n", countingBadFrees());
        status = 1;
    }
    return status;
}
