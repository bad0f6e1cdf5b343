/* walk: a small client of libkaldo. It defines a member class of its own
   (Num, derived from contObject), fills each container of the library with
   Nums, walks every container with one Iterator, releases everything and
   reports that every block was given back. Run it without arguments. */
#include <stdio.h>

#include <kaldo/array.h>
#include <kaldo/contain.h>
#include <kaldo/contobj.h>
#include <kaldo/dictchar.h>
#include <kaldo/dicto.h>
#include <kaldo/iterator.h>
#include <kaldo/link.h>
#include <kaldo/list.h>
#include <kaldo/set.h>
#include <kaldo/sort.h>

/* ---- Counting every block of the libraries ---------------------------- */

static long live;
static void *(*prevAlloc)(size_t);
static void *(*prevRealloc)(void *, size_t);
static void (*prevFree)(void *);
static void *countAlloc(size_t n) {
    ++live;
    return prevAlloc(n);
}
static void *countRealloc(void *p, size_t n) {
    if (!p) ++live;
    return prevRealloc(p, n);
}
static void countFree(void *p) {
    if (p) --live;
    prevFree(p);
}

/* ---- Num: a member that compares itself by its number ---------------- */

static tevWord numClassData[1], numCClassData[2];

/* The number is kept as a whole word (TEV_ARG) and read back as one: its
   first four bytes are its high half on a big-endian machine. */
static int32_t number(tevWord o) { return (int32_t)(*(tevWord *)tevData(numCClassData, o)); }

static tevWord numIsSame(tevWord self, tevWord other, tevWord a2, tevWord a3) {
    (void)a2;
    (void)a3;
    return other && number(self) == number(other);
}

static tevWord numCompare(tevWord self, tevWord other, tevWord a2, tevWord a3) {
    (void)a2;
    (void)a3;
    return TEV_ARG(number(self) > number(other) ? 1 : number(self) < number(other) ? -1 : 0);
}

static const tevOverrideDescription numOverrides[] = {
    {"contObject::isSame", numIsSame},
    {"contObject::compare", numCompare},
};
/* clang-format off */
static const tevClassDescription numDescription = {
    4, "Num", "contObject", 1, 0, sizeof(tevWord), sizeof(tevWord), 0,
    numClassData, numCClassData, 0, NULL, 2, numOverrides};
/* clang-format on */

static tevWord makeNum(int32_t n) {
    tevWord o = TEVClass_tevNew(numClassData[0]);
    *(tevWord *)tevData(numCClassData, o) = TEV_ARG(n);
    return o;
}

/* ---- Walking any container ------------------------------------------- */

/* Walks container and prints its members; answers whether they are the n
   numbers of expected: in that order, or in any order where the container
   keeps none of its own (a Set). */
static int walk(tevWord it, const char *what, tevWord container, const int32_t *expected, int n, int inOrder) {
    int i = 0, same = 1;
    int32_t sum = 0, expectedSum = 0;
    Iterator_associate(it, container);
    printf("%-16s count %d:", what, kupContainer_count(container));
    for (tevWord m = Iterator_next(it); m; m = Iterator_next(it), ++i) {
        int32_t v = number(m);
        printf(" %d", v);
        sum += v;
        if (inOrder) same = same && i < n && v == expected[i];
    }
    printf("\n");
    for (int k = 0; k < n; ++k) expectedSum += expected[k];
    return same && i == n && sum == expectedSum && kupContainer_count(container) == n;
}

static const int32_t input[] = {5, 3, 8, 3, 1};
static const char *const names[] = {"five", "three", "eight", "three", "one"};
enum { inputCount = sizeof input / sizeof input[0] };

int main(void) {
    prevAlloc = tevMemAlloc;
    prevRealloc = tevMemRealloc;
    prevFree = tevMemFree;
    tevMemAlloc = countAlloc;
    tevMemRealloc = countRealloc;
    tevMemFree = countFree;

    /* Class objects are built once and stay; everything else goes back. */
    contObjectNewClass(2, 1);
    tevBuildClass(1, &numDescription, 1, 0);
    IteratorNewClass(2, 1);
    ArrayNewClass(2, 1);
    ListNewClass(2, 1);
    SortedListNewClass(2, 1);
    SetNewClass(2, 1);
    contLinkNewClass(2, 1);
    CharDictionaryNewClass(2, 1);
    dictObjectNewClass(2, 1);
    dictKeyCharNewClass(2, 1);
    long permanent = live;

    tevWord nums[inputCount];
    for (int i = 0; i < inputCount; ++i) nums[i] = makeNum(input[i]);

    tevWord it = TEVClass_tevNew(IteratorClassData[0]);
    tevWord array = TEVClass_tevNew(ArrayClassData[0]);
    tevWord list = TEVClass_tevNew(ListClassData[0]);
    tevWord sorted = TEVClass_tevNew(SortedListClassData[0]);
    tevWord set = TEVClass_tevNew(SetClassData[0]);
    tevWord dict = TEVClass_tevNew(CharDictionaryClassData[0]);
    Array_seqAlloc(array, inputCount);
    for (int i = 0; i < inputCount; ++i) {
        Array_seqPut(array, nums[i], inputCount - 1 - i);
        List_seqAddLast(list, nums[i]);
        SortedList_seqAdd(sorted, nums[i]);
        Set_setAdd(set, nums[i]);                            /* the second 3 is refused */
        CharDictionary_charDictAdd(dict, names[i], nums[i]); /* "three" again: refused */
    }

    printf("input           ");
    for (int i = 0; i < inputCount; ++i) printf(" %d", input[i]);
    printf("\n");
    static const int32_t reversed[] = {1, 3, 8, 3, 5}, ascending[] = {1, 3, 3, 5, 8}, distinct[] = {5, 3, 8, 1};
    int right = walk(it, "Array reversed", array, reversed, inputCount, 1);
    right &= walk(it, "List", list, input, inputCount, 1);
    right &= walk(it, "SortedList", sorted, ascending, inputCount, 1);
    right &= walk(it, "Set", set, distinct, 4, 0);

    /* A dictionary walk: the Iterator stands on an entry, which gives the key. */
    printf("%-16s count %d:", "CharDictionary", kupContainer_count(dict));
    Iterator_associate(it, dict);
    for (tevWord m = Iterator_next(it); m; m = Iterator_next(it))
        printf(" %s=%d", CharDictionary_charDictGetKey(dict, it), number(m));
    printf("\n");
    tevWord eight = CharDictionary_charDictFind(dict, "eight");
    printf("%-16s \"eight\" -> %d\n", "charDictFind", number(eight));
    right &= eight == nums[2] && kupContainer_count(dict) == 4;

    /* Lists, Sets and dictionaries leave their members alive when released; an Array
       releases what its slots hold, so its slots are emptied first. */
    for (int i = 0; i < inputCount; ++i) Array_seqPut(array, 0, i);
    TEVObject_tevFree(array);
    TEVObject_tevFree(it);
    TEVObject_tevFree(list);
    TEVObject_tevFree(sorted);
    TEVObject_tevFree(set);
    TEVObject_tevFree(dict); /* releases its entries and keys, not its members */
    for (int i = 0; i < inputCount; ++i) TEVObject_tevFree(nums[i]);

    printf("blocks still allocated: %ld\n", live - permanent);
    if (!right) printf("a walk or a search answered wrongly\n");
    return right && live == permanent ? 0 : 1;
}
