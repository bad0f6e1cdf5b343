/* What the C hosts that load libraries and modules share: opening,
   closing and looking into a module (dlopen or LoadLibrary), and CHECK,
   which counts the failures it prints. */
#ifndef KALDO_TEST_HOST_H
#define KALDO_TEST_HOST_H

#include <stdio.h>

#ifdef _WIN32
#include <windows.h>
typedef HMODULE Lib;
static Lib libOpen(const char *path) { return LoadLibraryA(path); }
static void libClose(Lib l) { FreeLibrary(l); }
static void *libSym(Lib l, const char *name) { return (void *)GetProcAddress(l, name); }
static const char *libError(void) { return "LoadLibrary or GetProcAddress failed"; }
#else
#include <dlfcn.h>
typedef void *Lib;
static Lib libOpen(const char *path) { return dlopen(path, RTLD_NOW | RTLD_LOCAL); }
static void libClose(Lib l) { dlclose(l); }
static void *libSym(Lib l, const char *name) { return dlsym(l, name); }
static const char *libError(void) { return dlerror(); }
#endif

static int failures;
#define CHECK(cond)                                                            \
    do {                                                                       \
        if (!(cond)) {                                                         \
            fprintf(stderr, "%s:%d: failed: %s\n", __FILE__, __LINE__, #cond); \
            ++failures;                                                        \
        }                                                                      \
    } while (0)

#endif
