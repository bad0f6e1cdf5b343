/* Windows only, part of the C client: kaldo.dll's exports bound by ordinal.
   Each name of the class table resolves by its ordinal to the address that
   its name gives, the ordinals are exactly 1 to 57, and the tables are 0
   after LoadLibrary until the first NewClass, which fills its own class's
   tables and not those of a class outside its chain. Loading allocates
   nothing. Runs first, before the client builds any class. */
#include <windows.h>

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "counting.h"

typedef uintptr_t tevWord;
typedef tevWord (*NewClass)(int32_t major, int32_t minor);

static const struct Row {
    const char *cls;
    size_t methods;
    WORD ordinal[3]; /* NewClass, ClassData, CClassData */
} rows[] = {
#define KALDO_CLASS_ROW(cls, parent, file, words, methods, o1, o2, o3) {#cls, methods, {o1, o2, o3}},
#include "kaldo_classes.inc"
#undef KALDO_CLASS_ROW
};
enum { rowCount = sizeof rows / sizeof rows[0], exportCount = 3 * rowCount };
static const char *const suffix[3] = {"NewClass", "ClassData", "CClassData"};

static void *byOrdinal(HMODULE m, WORD ordinal) { return (void *)GetProcAddress(m, MAKEINTRESOURCEA(ordinal)); }

static int allZero(const tevWord *table, size_t words)
{
    for (size_t i = 0; i < words; ++i)
        if (table[i]) return 0;
    return 1;
}

static size_t tableWords(const struct Row *r, int k) { return k == 1 ? 1 + r->methods : 2; }

static void (*report)(int ok, const char *what);
static int passed, failed;
static void check(int ok, const char *what)
{
    ++*(ok ? &passed : &failed);
    report(ok, what);
}

void byOrdinalTest(void (*clientCheck)(int ok, const char *what))
{
    report = clientCheck;
    passed = failed = 0;
    char what[128];
    long before = countingLive();
    HMODULE m = LoadLibraryA("kaldo.dll");
    check(m != NULL, "LoadLibrary(\"kaldo.dll\")");
    if (!m) return;

    int seen[exportCount + 1] = {0};
    const struct Row *iterator = NULL, *container = NULL;
    for (int i = 0; i < rowCount; ++i) {
        const struct Row *r = &rows[i];
        for (int k = 0; k < 3; ++k) {
            char name[64];
            snprintf(name, sizeof name, "%s%s", r->cls, suffix[k]);
            void *named = (void *)GetProcAddress(m, name);
            snprintf(what, sizeof what, "%s is ordinal %u", name, (unsigned)r->ordinal[k]);
            check(named != NULL && named == byOrdinal(m, r->ordinal[k]), what);
            if (r->ordinal[k] >= 1 && r->ordinal[k] <= exportCount) ++seen[r->ordinal[k]];
            if (k > 0 && named) {
                snprintf(what, sizeof what, "%s is 0 after LoadLibrary", name);
                check(allZero(named, tableWords(r, k)), what);
            }
        }
        if (!strcmp(r->cls, "Iterator")) iterator = r;
        if (!strcmp(r->cls, "kupContainer")) container = r;
    }
    for (int ord = 1; ord <= exportCount; ++ord) {
        snprintf(what, sizeof what, "ordinal %d names one export", ord);
        check(seen[ord] == 1, what);
    }
    check(byOrdinal(m, exportCount + 1) == NULL, "no export past the last ordinal");
    check(countingLive() == before, "loading kaldo.dll allocates nothing");

    /* The first NewClass, called by ordinal: Iterator's parent is the root,
       so kupContainer stays unbuilt. */
    check(iterator && container, "Iterator and kupContainer in the class table");
    if (iterator && container) {
        NewClass newIterator = (NewClass)(void (*)(void))byOrdinal(m, iterator->ordinal[0]);
        const tevWord *data = byOrdinal(m, iterator->ordinal[1]);
        const tevWord *cdata = byOrdinal(m, iterator->ordinal[2]);
        tevWord cls = newIterator(2, 1);
        check(cls != 0 && data[0] == cls, "IteratorNewClass by ordinal gives IteratorClassData[0]");
        int entries = 1;
        for (size_t s = 1; s <= iterator->methods; ++s) entries = entries && data[s] != 0;
        check(entries && cdata[1] != 0, "IteratorNewClass fills Iterator's tables");
        const tevWord *other = byOrdinal(m, container->ordinal[1]);
        check(allZero(other, tableWords(container, 1)), "kupContainerClassData still 0");
    }
    FreeLibrary(m);
    printf("by ordinal: %d exports bound, each the address of its name; %d passed, %d failed\n", exportCount, passed,
           failed);
}
