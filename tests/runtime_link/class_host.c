/* A host that loads a plugin building a class of its own (class_module.c),
   makes Lists of it, unloads the plugin, and goes on using them: the
   class's procedures are the plugin's, so the plugin must stay loaded
   (libtev keeps it). Loaded again, the plugin is the same copy: it answers
   the class it built and counts on. */
#include "counting.h"
#include "host.h"

#include <kaldo/contain.h>
#include <kaldo/list.h>

int main(int argc, char **argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s PLUGIN\n", argv[0]);
        return 2;
    }
    countingInstall(&tevMemAlloc, &tevMemRealloc, &tevMemFree);
    tevWord kept[3], cls = 0, member = 0;
    long classBlocks = 0; /* the classes' blocks, kept for the process's life */
    for (int round = 0; round < 3; ++round) {
        Lib plugin = libOpen(argv[1]);
        if (!plugin) {
            fprintf(stderr, "%s: %s\n", argv[1], libError());
            return 1;
        }
        tevWord (*moduleClass)(void) = (tevWord(*)(void))libSym(plugin, "moduleClass");
        long (*moduleAdds)(void) = (long (*)(void))libSym(plugin, "moduleAdds");
        if (!moduleClass || !moduleAdds) return 1;
        tevWord built = moduleClass();
        CHECK(built != 0);
        CHECK(round == 0 || built == cls);
        cls = built;
        if (round == 0) {
            classBlocks = countingLive();
            member = TEVClass_tevNew(ListNewClass(2, 1));
        }
        CHECK(moduleAdds() == round * (round + 1) / 2); /* the same copy: its count goes on */
        kept[round] = TEVClass_tevNew(cls);
        libClose(plugin);
        /* The plugin's procedure runs after the dlclose. */
        for (int i = 0; i <= round; ++i) List_seqAddLast(kept[i], member);
        CHECK(kupContainer_count(kept[round]) == 1);
    }
    CHECK(tevClassFind("CrCountingList") == cls);
    for (int i = 0; i < 3; ++i) {
        CHECK(kupContainer_count(kept[i]) == 3 - i);
        CHECK(List_seqRemoveFirstN(kept[i], 3 - i) == 0);
        TEVObject_tevFree(kept[i]);
    }
    TEVObject_tevFree(member);
    CHECK(countingLive() == classBlocks);
    CHECK(countingBadFrees() == 0);
    printf("%d failed\n", failures);
    return failures != 0;
}
