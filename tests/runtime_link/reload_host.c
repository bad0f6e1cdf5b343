/* A host that loads libkaldo, uses a List, unloads the library and loads
   it again: the List class answered then must work (its tables filled),
   never a class object whose tables are empty. With "held" the host keeps
   its own handle on libtev throughout, so the runtime, which knows the
   classes built, stays while libkaldo goes. The host links neither
   library; it calls through the tables it looks up. */
#include <string.h>

#include "host.h"

/* The calls of the headers, through the tables looked up here (a tevWord
   is a uintptr_t). */
#include <stdint.h>
static uintptr_t *ListTable, *SequenceTable, *kupContainerTable, *TEVClassTable, *TEVObjectTable;
#define TEV_CALL_(C, s, self, a1, a2, a3) tevCall(C##Table[s], self, a1, a2, a3)
#include <kaldo/list.h>

static void *need(Lib l, const char *name) {
    void *p = libSym(l, name);
    if (!p) fprintf(stderr, "%s: %s\n", name, libError());
    return p;
}

/* One use of a List, with the library at kaldoPath: built, filled and
   emptied through its table, released. */
static int useList(Lib kaldo, Lib tev) {
    tevWord (*listNewClass)(int32_t, int32_t) = (tevWord(*)(int32_t, int32_t))need(kaldo, "ListNewClass");
    ListTable = (tevWord *)need(kaldo, "ListClassData");
    TEVClassTable = (tevWord *)need(tev, "TEVClassClassData");
    TEVObjectTable = (tevWord *)need(tev, "TEVObjectClassData");
    kupContainerTable = (tevWord *)need(kaldo, "kupContainerClassData");
    if (!listNewClass || !ListTable || !TEVClassTable || !TEVObjectTable || !kupContainerTable) return 0;
    tevWord cls = listNewClass(2, 1);
    CHECK(cls != 0);
    CHECK(ListTable[0] == cls);
    for (int slot = 1; slot < 26; ++slot)
        if (!ListTable[slot]) {
            fprintf(stderr, "ListClassData[%d] is 0 while the class object is 0x%lx\n", slot, (unsigned long)cls);
            ++failures;
            return 0;
        }
    if (!cls) return 0;
    tevWord list = TEVClass_tevNew(cls), other = TEVClass_tevNew(cls);
    CHECK(list && other);
    if (!list || !other) return 0;
    List_seqAddLast(list, other);
    List_seqAddLast(list, other);
    CHECK(kupContainer_count(list) == 2);
    CHECK(List_seqRemoveFirst(list) == other);
    CHECK(List_seqRemoveFirst(list) == other);
    TEVObject_tevFree(list);
    TEVObject_tevFree(other);
    return 1;
}

int main(int argc, char **argv) {
    if (argc != 4 || (strcmp(argv[1], "held") && strcmp(argv[1], "alone"))) {
        fprintf(stderr, "usage: %s held|alone LIBTEV LIBKALDO\n", argv[0]);
        return 2;
    }
    Lib tev = 0;
    if (!strcmp(argv[1], "held") && !(tev = libOpen(argv[2]))) {
        fprintf(stderr, "%s: %s\n", argv[2], libError());
        return 1;
    }
    for (int round = 1; round <= 3; ++round) {
        Lib kaldo = libOpen(argv[3]);
        if (!kaldo) {
            fprintf(stderr, "%s: %s\n", argv[3], libError());
            return 1;
        }
#ifdef _WIN32
        Lib runtime = tev ? tev : GetModuleHandleA("tev.dll");
#else
        Lib runtime = tev ? tev : kaldo; /* dlsym searches the library's dependencies */
#endif
        if (!useList(kaldo, runtime)) {
            fprintf(stderr, "round %d: the List does not work\n", round);
            return 1;
        }
        libClose(kaldo);
    }
    if (tev) libClose(tev);
    printf("%d failed\n", failures);
    return failures != 0;
}
