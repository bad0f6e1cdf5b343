/* A client written in C against the binary interface alone: it declares
   the runtime's names and the library's exports itself and includes no
   header of the project. It builds a member class derived from contObject,
   and calls every method of kupContainer, contObject and Iterator through
   the exported tables, and an Array through its slots, tokens and release.
   Prints "N passed, M failed"; exits non-zero on a
   failure or a block left allocated. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

typedef uintptr_t tevWord;
typedef tevWord (*tevProc)(tevWord self, tevWord a1, tevWord a2, tevWord a3);
typedef void *(*tevDataAccessor)(tevWord obj);

typedef struct tevMethodInfo { int32_t resultKind, argumentBytes; } tevMethodInfo;
typedef struct tevMethodDescription {
    int32_t slot; const char *name; const char *descriptor;
    tevProc procedure; const tevMethodInfo *info;
} tevMethodDescription;
typedef struct tevOverrideDescription { const char *method; tevProc procedure; } tevOverrideDescription;
typedef struct tevClassDescription {
    int32_t layout; const char *className; const char *parentName;
    int32_t majorVersion, minorVersion, dataSize, dataAlignment, maxMethods;
    tevWord *classData; tevWord *cclassData;
    int32_t methodCount; const tevMethodDescription *methods;
    int32_t overrideCount; const tevOverrideDescription *overrides;
} tevClassDescription;

extern tevWord TEVObjectClassData[4];
extern tevWord TEVClassClassData[2];
extern void *(*tevMemAlloc)(size_t);
extern void (*tevMemFree)(void *);
tevWord TEVObjectNewClass(int32_t major, int32_t minor);
tevWord tevBuildClass(int32_t flags, const tevClassDescription *d, int32_t major, int32_t minor);

tevWord kupContainerNewClass(int32_t, int32_t);
extern tevWord kupContainerClassData[13];
extern tevWord kupContainerCClassData[2];
tevWord contObjectNewClass(int32_t, int32_t);
extern tevWord contObjectClassData[3];
extern tevWord contObjectCClassData[2];
tevWord IteratorNewClass(int32_t, int32_t);
extern tevWord IteratorClassData[11];
extern tevWord IteratorCClassData[2];
extern tevWord SequenceClassData[16];
tevWord ArrayNewClass(int32_t, int32_t);
extern tevWord ArrayClassData[6];

#define CALL(table, slot, self, a1, a2) \
    ((tevProc)(table)[slot])((self), (tevWord)(intptr_t)(a1), (tevWord)(intptr_t)(a2), 0)
#define NEW(cls) CALL(TEVClassClassData, 1, (cls), 0, 0)
#define FREE(obj) CALL(TEVObjectClassData, 3, (obj), 0, 0)

static int passed, failed;
static void check(int ok, const char *what)
{
    if (ok) { ++passed; } else { ++failed; printf("FAILED: %s\n", what); }
}
#define CHECK(e) check((e), #e)

/* Counting allocator over the runtime's pointers. */
static long live;
static void *(*prevAlloc)(size_t);
static void (*prevFree)(void *);
static void *countAlloc(size_t n) { ++live; return prevAlloc(n); }
static void countFree(void *p) { if (p) --live; prevFree(p); }

/* CNum: a contObject with a number; counts its releases. */
static tevWord cnumClassData[1], cnumCClassData[2];
static int cnumReleases;
static int32_t number(tevWord o) { return *(int32_t *)((tevDataAccessor)cnumCClassData[1])(o); }
static tevWord cnumIsSame(tevWord self, tevWord other, tevWord a2, tevWord a3)
{
    (void)a2; (void)a3;
    return number(self) == number(other);
}
static tevWord cnumCompare(tevWord self, tevWord other, tevWord a2, tevWord a3)
{
    (void)a2; (void)a3;
    return (tevWord)(intptr_t)(number(self) - number(other));
}
static tevWord cnumUninit(tevWord self, tevWord a1, tevWord a2, tevWord a3)
{
    (void)self; (void)a1; (void)a2; (void)a3;
    ++cnumReleases;
    return 0;
}
static const tevOverrideDescription cnumOverrides[] = {
    {"contObject::isSame", cnumIsSame},
    {"contObject::compare", cnumCompare},
    {"TEVObject::tevUninit", cnumUninit},
};
static const tevClassDescription cnumDescription = {
    4, "CNum", "contObject", 1, 0, sizeof(tevWord), sizeof(tevWord), 0,
    cnumClassData, cnumCClassData, 0, NULL, 3, cnumOverrides};

static tevWord makeNum(int32_t n)
{
    tevWord o = NEW(cnumClassData[0]);
    *(tevWord *)((tevDataAccessor)cnumCClassData[1])(o) = (tevWord)(intptr_t)n;
    return o;
}

int main(void)
{
    prevAlloc = tevMemAlloc; prevFree = tevMemFree;
    tevMemAlloc = countAlloc; tevMemFree = countFree;

    /* Classes: parents first, then the client's own. */
    TEVObjectNewClass(1, 4);
    tevWord cls = contObjectNewClass(2, 1);
    CHECK(cls != 0 && cls == contObjectClassData[0]);
    cls = kupContainerNewClass(2, 1);
    CHECK(cls != 0 && cls == kupContainerClassData[0]);
    cls = IteratorNewClass(2, 1);
    CHECK(cls != 0 && cls == IteratorClassData[0]);
    cls = ArrayNewClass(2, 1);
    CHECK(cls != 0 && cls == ArrayClassData[0]);
    cls = tevBuildClass(1, &cnumDescription, 1, 0);
    CHECK(cls != 0 && cls == cnumClassData[0]);
    long permanent = live;

    /* contObject: its defaults, and the client's overrides reached through
       contObject's entries. */
    tevWord plain = NEW(contObjectClassData[0]);
    tevWord three = makeNum(3), other3 = makeNum(3), five = makeNum(5);
    CHECK(CALL(contObjectClassData, 1, plain, plain, 0) == 0);
    CHECK(CALL(contObjectClassData, 2, plain, three, 0) == 0);
    CHECK(CALL(contObjectClassData, 1, three, other3, 0) != 0);
    CHECK(CALL(contObjectClassData, 1, three, five, 0) == 0);
    CHECK((int32_t)CALL(contObjectClassData, 2, five, three, 0) > 0);
    CHECK((int32_t)CALL(contObjectClassData, 2, three, five, 0) < 0);

    /* kupContainer's twelve methods: the fixed answers. */
    tevWord box = NEW(kupContainerClassData[0]);
    CHECK((int32_t)CALL(kupContainerClassData, 1, box, 0, 0) == 0);
    CHECK((int32_t)CALL(kupContainerClassData, 2, box, 0, 0) == -1);
    CHECK((int32_t)CALL(kupContainerClassData, 3, box, three, 0) == -1);
    CHECK((int32_t)CALL(kupContainerClassData, 4, box, 0, 0) == 0);
    CHECK((int32_t)CALL(kupContainerClassData, 5, box, three, 0) == -1);
    for (int slot = 6; slot <= 12; ++slot)
        check(CALL(kupContainerClassData, slot, box, 1, 0) == 0, "token method answers 0");

    /* Iterator's ten methods over the empty container. */
    tevWord it = NEW(IteratorClassData[0]);
    CALL(IteratorClassData, 1, it, box, 0);             /* associate */
    CALL(IteratorClassData, 2, it, 0, 0);               /* reset */
    for (int slot = 3; slot <= 10; ++slot)
        check(CALL(IteratorClassData, slot, it, 0, 0) == 0, "iterator answers 0");
    CHECK(((tevWord *)((tevDataAccessor)IteratorCClassData[1])(it))[1] == box);

    /* Array: slots p, 0, q; tokens one word apart; -1 is the whole word;
       releasing the Array releases its two members. */
    tevWord array = NEW(ArrayClassData[0]);
    tevWord p = makeNum(1), q = makeNum(2);
    int before = cnumReleases;
    CHECK(CALL(ArrayClassData, 3, array, 3, 0) == 0);             /* seqAlloc */
    CHECK(CALL(ArrayClassData, 1, array, p, 0) == 0);             /* seqPut */
    CHECK(CALL(ArrayClassData, 1, array, q, 2) == 0);
    CHECK(CALL(ArrayClassData, 1, array, q, 3) == (tevWord)-1);
    CHECK(CALL(SequenceClassData, 10, array, 3, 0) == (tevWord)-1); /* seqAt */
    CHECK(CALL(SequenceClassData, 10, array, 2, 0) == q);
    CHECK((int32_t)CALL(kupContainerClassData, 4, array, 0, 0) == 2);  /* count */
    tevWord t = CALL(kupContainerClassData, 6, array, 0, 0);      /* doNext */
    CHECK(CALL(kupContainerClassData, 6, array, t, 0) == t + sizeof(tevWord));
    CHECK(CALL(kupContainerClassData, 8, array, t + 2 * sizeof(tevWord), 0) == q);
    CALL(IteratorClassData, 1, it, array, 0);
    CHECK(CALL(IteratorClassData, 3, it, 0, 0) == p);             /* next */
    CHECK(CALL(IteratorClassData, 3, it, 0, 0) == 0);             /* the empty slot */
    FREE(array);
    CHECK(cnumReleases == before + 2);

    /* A stray 0 is harmless. */
    CHECK(CALL(kupContainerClassData, 4, 0, 0, 0) == 0);
    FREE(0);

    FREE(it); FREE(box); FREE(plain);
    FREE(three); FREE(other3); FREE(five);
    CHECK(cnumReleases == 5);
    CHECK(live == permanent);

    printf("%d passed, %d failed\n", passed, failed);
    return failed ? 1 : 0;
}
