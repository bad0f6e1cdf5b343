/* A client written in C against the binary interface alone: it declares
   the runtime's names and the library's exports itself and includes no
   header of the project. It builds a member class derived from contObject
   and reaches each of the nineteen classes through its own exported
   tables: a call or two per method family, with the exact words that a
   32-bit-era client expects (longs sign-extended, -1 as the whole word,
   tokens non-zero, the one-byte dictMatch), and the releases of members
   counted by the member class. Every block goes through the counting
   allocator of counting.h. On Windows it first binds kaldo.dll's exports
   by ordinal (tests/windows/by_ordinal.c). Prints "N passed, M failed";
   exits non-zero on a failure, a block left allocated or a bad free. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "counting.h"

typedef uintptr_t tevWord;
typedef tevWord (*tevProc)(tevWord self, tevWord a1, tevWord a2, tevWord a3);
typedef void *(*tevDataAccessor)(tevWord obj);

/* clang-format off */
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
/* clang-format on */

extern tevWord TEVObjectClassData[4];
extern tevWord TEVClassClassData[2];
extern void *(*tevMemAlloc)(size_t);
extern void *(*tevMemRealloc)(void *, size_t);
extern void (*tevMemFree)(void *);
tevWord TEVObjectNewClass(int32_t major, int32_t minor);
tevWord tevBuildClass(int32_t flags, const tevClassDescription *d, int32_t major, int32_t minor);

/* The 57 exports of the library: NewClass, ClassData (class object and
   one entry per introduced method), CClassData. */
#define KALDO_CLASS(X, n)                  \
    tevWord X##NewClass(int32_t, int32_t); \
    extern tevWord X##ClassData[n];        \
    extern tevWord X##CClassData[2];
KALDO_CLASS(kupContainer, 13)
KALDO_CLASS(contObject, 3)
KALDO_CLASS(Iterator, 11)
KALDO_CLASS(Sequence, 16)
KALDO_CLASS(Array, 6)
KALDO_CLASS(contLink, 8)
KALDO_CLASS(List, 26)
KALDO_CLASS(SortedList, 4)
KALDO_CLASS(Set, 13)
KALDO_CLASS(dictKey, 3)
KALDO_CLASS(dictKeyChar, 3)
KALDO_CLASS(dictKeyInt, 3)
KALDO_CLASS(dictObject, 8)
KALDO_CLASS(Dictionary, 16)
KALDO_CLASS(CharDictionary, 5)
KALDO_CLASS(IntDictionary, 4)
KALDO_CLASS(IdentityDict, 1)
KALDO_CLASS(ICharDictionary, 5)
KALDO_CLASS(IIntDictionary, 4)

#define W(v) ((tevWord)(intptr_t)(v))
#define CALL3(table, slot, self, a1, a2, a3) ((tevProc)(table)[slot])((self), W(a1), W(a2), W(a3))
#define CALL(table, slot, self, a1, a2) CALL3(table, slot, self, a1, a2, 0)
#define NEW(cls) CALL(TEVClassClassData, 1, (cls), 0, 0)
#define FREE(obj) CALL(TEVObjectClassData, 3, (obj), 0, 0)
/* A long result: exactly v, sign-extended to the whole word. */
#define IS_LONG(w, v) ((w) == W((int32_t)(v)))
#define STR(w) ((const char *)(w))

static int passed, failed;
static void check(int ok, const char *what)
{
    if (ok) {
        ++passed;
    } else {
        ++failed;
        printf("FAILED: %s\n", what);
    }
}
#define CHECK(e) check((e), #e)

#ifdef _WIN32
void byOrdinalTest(void (*check)(int ok, const char *what));
#endif

/* CNum: a contObject with a number; counts its releases and compares. */
static tevWord cnumClassData[1], cnumCClassData[2];
static int cnumMade, cnumReleases, cnumCompares;
/* Written as a whole word (makeNum), read back as one: on a big-endian
   machine its first four bytes are the high half. */
static int32_t number(tevWord o) { return (int32_t)(*(tevWord *)((tevDataAccessor)cnumCClassData[1])(o)); }
static tevWord cnumIsSame(tevWord self, tevWord other, tevWord a2, tevWord a3)
{
    (void)a2;
    (void)a3;
    return number(self) == number(other);
}
static tevWord cnumCompare(tevWord self, tevWord other, tevWord a2, tevWord a3)
{
    (void)a2;
    (void)a3;
    ++cnumCompares;
    return (tevWord)(intptr_t)(number(self) - number(other));
}
static tevWord cnumUninit(tevWord self, tevWord a1, tevWord a2, tevWord a3)
{
    (void)self;
    (void)a1;
    (void)a2;
    (void)a3;
    ++cnumReleases;
    return 0;
}
static const tevOverrideDescription cnumOverrides[] = {
    {"contObject::isSame", cnumIsSame},
    {"contObject::compare", cnumCompare},
    {"TEVObject::tevUninit", cnumUninit},
};
/* clang-format off */
static const tevClassDescription cnumDescription = {
    4, "CNum", "contObject", 1, 0, sizeof(tevWord), sizeof(tevWord), 0,
    cnumClassData, cnumCClassData, 0, NULL, 3, cnumOverrides};
/* clang-format on */

static tevWord makeNum(int32_t n)
{
    tevWord o = NEW(cnumClassData[0]);
    ++cnumMade;
    *(tevWord *)((tevDataAccessor)cnumCClassData[1])(o) = (tevWord)(intptr_t)n;
    return o;
}

/* Apply and test functions handed to the bulk operations, as words. */
static int applied;
static void countApply(tevWord obj)
{
    (void)obj;
    ++applied;
}
static int32_t isThree(tevWord obj) { return number(obj) == 3; }

/* A dictKeyInt / dictKeyChar made by the client, for the plain Dictionary. */
static tevWord intKey(int32_t k)
{
    tevWord key = NEW(dictKeyIntClassData[0]);
    CALL(dictKeyIntClassData, 1, key, k, 0); /* dictSetIntKey */
    return key;
}
static tevWord charKey(const char *s)
{
    tevWord key = NEW(dictKeyCharClassData[0]);
    CALL(dictKeyCharClassData, 1, key, s, 0); /* dictSetCharKey */
    return key;
}

int main(void)
{
    countingInstall(&tevMemAlloc, &tevMemRealloc, &tevMemFree);
#ifdef _WIN32
    byOrdinalTest(check);
#endif

    /* Classes: the root, the nineteen (each builds its parents), then the
       client's own. */
    /* clang-format off */
    struct { const char *name; tevWord (*newClass)(int32_t, int32_t); tevWord *cd, *ccd; } classes[] = {
#define ROW(X) {#X, X##NewClass, X##ClassData, X##CClassData}
        ROW(kupContainer), ROW(contObject), ROW(Iterator), ROW(Sequence), ROW(Array),
        ROW(contLink), ROW(List), ROW(SortedList), ROW(Set), ROW(dictKey),
        ROW(dictKeyChar), ROW(dictKeyInt), ROW(dictObject), ROW(Dictionary),
        ROW(CharDictionary), ROW(IntDictionary), ROW(IdentityDict),
        ROW(ICharDictionary), ROW(IIntDictionary),
#undef ROW
    };
    /* clang-format on */
    TEVObjectNewClass(1, 4);
    for (size_t i = 0; i < sizeof classes / sizeof classes[0]; ++i) {
        tevWord c = classes[i].newClass(2, 1);
        check(c != 0 && c == classes[i].cd[0] && classes[i].ccd[1] != 0, classes[i].name);
    }
    CHECK(IdentityDictNewClass(2, 1) == IdentityDictClassData[0]); /* again: the same */
    tevWord cls = tevBuildClass(1, &cnumDescription, 1, 0);
    CHECK(cls != 0 && cls == cnumClassData[0]);
    long permanent = countingLive();

    /* contObject: its defaults, and the client's overrides reached through
       contObject's entries. */
    tevWord plain = NEW(contObjectClassData[0]);
    tevWord three = makeNum(3), other3 = makeNum(3), five = makeNum(5);
    CHECK(CALL(contObjectClassData, 1, plain, plain, 0) == 0);
    CHECK(CALL(contObjectClassData, 2, plain, three, 0) == 0);
    CHECK(CALL(contObjectClassData, 1, three, other3, 0) != 0);
    CHECK(CALL(contObjectClassData, 1, three, five, 0) == 0);
    CHECK((int32_t)CALL(contObjectClassData, 2, five, three, 0) > 0);
    CHECK(IS_LONG(CALL(contObjectClassData, 2, three, five, 0), -2));

    /* kupContainer's twelve methods: the fixed answers. */
    tevWord box = NEW(kupContainerClassData[0]);
    CHECK(IS_LONG(CALL(kupContainerClassData, 1, box, 0, 0), 0));
    CHECK(IS_LONG(CALL(kupContainerClassData, 2, box, 0, 0), -1));
    CHECK(IS_LONG(CALL(kupContainerClassData, 3, box, three, 0), -1));
    CHECK(IS_LONG(CALL(kupContainerClassData, 4, box, 0, 0), 0));
    CHECK(IS_LONG(CALL(kupContainerClassData, 5, box, three, 0), -1));
    for (int slot = 6; slot <= 12; ++slot)
        check(CALL(kupContainerClassData, slot, box, 1, 0) == 0, "token method answers 0");

    /* Iterator's ten methods over the empty container. */
    tevWord it = NEW(IteratorClassData[0]);
    CALL(IteratorClassData, 1, it, box, 0); /* associate */
    CALL(IteratorClassData, 2, it, 0, 0);   /* reset */
    for (int slot = 3; slot <= 10; ++slot) check(CALL(IteratorClassData, slot, it, 0, 0) == 0, "iterator answers 0");
    CHECK(((tevWord *)((tevDataAccessor)IteratorCClassData[1])(it))[1] == box);

    /* Sequence itself: always empty, its own methods answer 0 and its
       container methods the kupContainer defaults (-1 as the whole word). */
    tevWord seq = NEW(SequenceClassData[0]);
    CHECK(CALL(SequenceClassData, 2, seq, 0, 0) == 0);             /* seqCopy */
    CHECK(CALL(SequenceClassData, 10, seq, 1, 0) == 0);            /* seqAt */
    CHECK(CALL(SequenceClassData, 12, seq, box, 0) == 0);          /* seqPour */
    CHECK(IS_LONG(CALL(kupContainerClassData, 2, seq, 0, 0), -1)); /* isEmpty */
    FREE(seq);

    /* Array: slots p, 0, q; tokens one word apart; -1 is the whole word;
       releasing the Array releases its two members. */
    tevWord array = NEW(ArrayClassData[0]);
    tevWord p = makeNum(1), q = makeNum(2);
    int before = cnumReleases;
    CHECK(CALL(ArrayClassData, 3, array, 3, 0) == 0); /* seqAlloc */
    CHECK(CALL(ArrayClassData, 1, array, p, 0) == 0); /* seqPut */
    CHECK(CALL(ArrayClassData, 1, array, q, 2) == 0);
    CHECK(CALL(ArrayClassData, 1, array, q, 3) == (tevWord)-1);
    CHECK(CALL(SequenceClassData, 10, array, 3, 0) == (tevWord)-1); /* seqAt */
    CHECK(CALL(SequenceClassData, 10, array, 2, 0) == q);
    CHECK(IS_LONG(CALL(ArrayClassData, 5, array, q, 0), 2));        /* seqFindIndex */
    CHECK(IS_LONG(CALL(kupContainerClassData, 4, array, 0, 0), 2)); /* count */
    tevWord t = CALL(kupContainerClassData, 6, array, 0, 0);        /* doNext */
    CHECK(CALL(kupContainerClassData, 6, array, t, 0) == t + sizeof(tevWord));
    CHECK(CALL(kupContainerClassData, 8, array, t + 2 * sizeof(tevWord), 0) == q);
    CALL(IteratorClassData, 1, it, array, 0);
    CHECK(CALL(IteratorClassData, 3, it, 0, 0) == p); /* next */
    CHECK(CALL(IteratorClassData, 3, it, 0, 0) == 0); /* the empty slot */
    FREE(array);
    CHECK(cnumReleases == before + 2);

    /* contLink: the three-argument setLink and the getters; releasing a
       node releases nothing else. */
    tevWord n1 = NEW(contLinkClassData[0]), n2 = NEW(contLinkClassData[0]);
    CALL3(contLinkClassData, 4, n1, n2, 0, three);        /* setLink(prev, next, obj) */
    CHECK(CALL(contLinkClassData, 5, n1, 0, 0) == three); /* getCurrent */
    CHECK(CALL(contLinkClassData, 6, n1, 0, 0) == n2);    /* getPrevious */
    CHECK(CALL(contLinkClassData, 7, n1, 0, 0) == 0);     /* getNext */
    CALL(contLinkClassData, 3, n2, n1, 0);                /* setNext */
    CALL(contLinkClassData, 1, n2, five, 0);              /* setCurrent */
    CALL(contLinkClassData, 2, n2, n1, 0);                /* setPrevious */
    CHECK(CALL(contLinkClassData, 7, n2, 0, 0) == n1);
    CHECK(CALL(contLinkClassData, 5, n2, 0, 0) == five);
    CHECK(CALL(contLinkClassData, 6, n2, 0, 0) == n1);
    before = cnumReleases;
    FREE(n1);
    FREE(n2);
    CHECK(cnumReleases == before);

    /* List: adds give tokens, refusals 0 or -1 as the whole word; the
       Sequence and kupContainer entries reach List's overrides; a copy
       shares the members; seqFree releases one, releasing the list none. */
    tevWord list = NEW(ListClassData[0]);
    p = makeNum(1);
    q = makeNum(2);
    tevWord tp = CALL(ListClassData, 2, list, p, 0); /* seqAddLast */
    tevWord tq = CALL(ListClassData, 1, list, q, 0); /* seqAddFirst */
    CHECK(tp != 0 && tq != 0 && tp != tq);
    CHECK(CALL(ListClassData, 5, list, five, 4) == 0);       /* seqAddAt outside */
    CHECK(IS_LONG(CALL(ListClassData, 11, list, 3, 0), -1)); /* seqRemoveFirstN */
    CHECK(CALL(ListClassData, 24, list, p, 0) == tp);        /* seqFindToken */
    CHECK(CALL(ListClassData, 25, list, 1, 0) == tq);        /* seqTokenAt */
    CHECK(IS_LONG(CALL(kupContainerClassData, 4, list, 0, 0), 2));
    CHECK(CALL(kupContainerClassData, 6, list, 0, 0) == tq); /* doNext */
    CHECK(CALL(kupContainerClassData, 8, list, tp, 0) == p); /* tokenValue */
    CHECK(CALL(SequenceClassData, 6, list, 0, 0) == q);      /* seqFirst */
    CHECK(CALL(SequenceClassData, 10, list, 2, 0) == p);     /* seqAt */
    tevWord copy = CALL(SequenceClassData, 2, list, 0, 0);   /* seqCopy */
    CHECK(copy != 0 && CALL(SequenceClassData, 7, copy, 0, 0) == p);
    before = cnumReleases;
    FREE(copy);
    CHECK(cnumReleases == before);
    CHECK(CALL(ListClassData, 9, list, 0, 0) == q); /* seqRemoveFirst */
    CALL(ListClassData, 15, list, 0, 0);            /* seqFreeFirst: p */
    CHECK(cnumReleases == before + 1);
    CHECK(IS_LONG(CALL(kupContainerClassData, 2, list, 0, 0), 1));
    CHECK(CALL(ListClassData, 2, list, five, 0) != 0);
    FREE(list);
    CHECK(cnumReleases == before + 1);
    FREE(q);

    /* SortedList: seqAdd and seqSort order by the member class's compare,
       reached through contObject's entry. */
    tevWord sorted = NEW(SortedListClassData[0]);
    tevWord nine = makeNum(9);
    int compares = cnumCompares;
    CHECK(CALL(SortedListClassData, 1, sorted, five, 0) != 0); /* seqAdd */
    CHECK(CALL(SortedListClassData, 1, sorted, three, 0) != 0);
    CHECK(cnumCompares > compares);
    CHECK(CALL(ListClassData, 1, sorted, nine, 0) != 0); /* out of order */
    CALL(SortedListClassData, 3, sorted, 0, 0);          /* seqSort */
    CHECK(CALL(SequenceClassData, 6, sorted, 0, 0) == three);
    CHECK(CALL(SequenceClassData, 7, sorted, 0, 0) == nine);
    tevWord sorted2 = NEW(SortedListClassData[0]);
    tevWord last = CALL(SortedListClassData, 2, sorted2, sorted, 0); /* seqAddAll */
    CHECK(last != 0 && CALL(kupContainerClassData, 8, sorted2, last, 0) == nine);
    FREE(sorted2);
    before = cnumReleases;
    CHECK(IS_LONG(CALL(ListClassData, 17, sorted, 3, 0), 0)); /* seqFreeFirstN */
    CHECK(cnumReleases == before + 3);
    FREE(sorted);
    three = makeNum(3);
    five = makeNum(5);

    /* Set: equality by the member class's isSame; refusals -1 as the
       whole word; setClear releases the members. */
    tevWord set = NEW(SetClassData[0]);
    tevWord ts = CALL(SetClassData, 2, set, three, 0); /* setAdd */
    CHECK(ts != 0 && ts != (tevWord)-1);
    CHECK(CALL(SetClassData, 2, set, other3, 0) == (tevWord)-1);
    CHECK(IS_LONG(CALL(kupContainerClassData, 3, set, other3, 0), 1)); /* isMember */
    CHECK(IS_LONG(CALL(SetClassData, 4, set, five, 0), -1));           /* setRemove */
    CHECK(CALL(SetClassData, 11, set, other3, 0) == ts);               /* setFind */
    CHECK(CALL(SetClassData, 10, set, ts, 0) == three);                /* setGetMember */
    CHECK(CALL(SetClassData, 2, set, five, 0) != 0);
    CHECK(IS_LONG(CALL(kupContainerClassData, 4, set, 0, 0), 2));
    CHECK(IS_LONG(CALL(kupContainerClassData, 1, set, 0, 0), 0)); /* size */
    applied = 0;
    CALL(SetClassData, 7, set, countApply, 0); /* setApply */
    CHECK(applied == 2);
    tevWord set2 = NEW(SetClassData[0]);
    CALL(SetClassData, 9, set, isThree, set2);         /* setCollect */
    CHECK(CALL(SetClassData, 3, set2, 0, 0) == three); /* setRemoveAny */
    FREE(set2);
    before = cnumReleases;
    CALL(SetClassData, 1, set, 0, 0); /* setClear */
    CHECK(cnumReleases == before + 2);
    CHECK(IS_LONG(CALL(kupContainerClassData, 2, set, 0, 0), 1));
    FREE(set);
    three = makeNum(3);
    five = makeNum(5);

    /* dictKey: the constant answers. */
    tevWord k0 = NEW(dictKeyClassData[0]), k1 = NEW(dictKeyClassData[0]);
    CHECK(IS_LONG(CALL(dictKeyClassData, 1, k0, 101, 0), 0)); /* dictHash */
    CHECK(IS_LONG(CALL(dictKeyClassData, 2, k0, k1, 0), 0));  /* dictCompare */
    FREE(k0);
    FREE(k1);

    /* dictKeyChar: keeps its own copy of the string; hash and comparison
       through dictKey's entries; the comparison is a signed long. */
    char buffer[4] = "abc";
    tevWord kc = NEW(dictKeyCharClassData[0]);
    CHECK(CALL(dictKeyCharClassData, 2, kc, 0, 0) == 0); /* dictGetCharKey */
    CALL(dictKeyCharClassData, 1, kc, buffer, 0);        /* dictSetCharKey */
    buffer[2] = 'd';
    tevWord kd = charKey(buffer);
    CHECK(strcmp(STR(CALL(dictKeyCharClassData, 2, kc, 0, 0)), "abc") == 0);
    CHECK(STR(CALL(dictKeyCharClassData, 2, kc, 0, 0)) != buffer);
    CHECK(IS_LONG(CALL(dictKeyClassData, 1, kc, 101, 0), 92));
    CHECK(IS_LONG(CALL(dictKeyClassData, 2, kc, kd, 0), -1)); /* 'c' - 'd' */
    CHECK(IS_LONG(CALL(dictKeyClassData, 2, kd, kc, 0), 1));

    /* dictKeyInt: a long stored and given back sign-extended. */
    tevWord ki = intKey(-250), k7 = intKey(7);
    CHECK(IS_LONG(CALL(dictKeyIntClassData, 2, ki, 0, 0), -250)); /* dictGetIntKey */
    CHECK(IS_LONG(CALL(dictKeyClassData, 1, ki, 101, 0), 48));
    CHECK(IS_LONG(CALL(dictKeyClassData, 2, ki, k7, 0), -1));
    CHECK(IS_LONG(CALL(dictKeyClassData, 2, k7, ki, 0), 1));
    FREE(ki);
    FREE(k7);

    /* dictObject: the setters and getters; dictMatch's one-byte result is
       read by its low byte, and the word is exactly 1 or 0. Releasing an
       entry leaves its key and member alone. */
    tevWord entry = NEW(dictObjectClassData[0]);
    CHECK(CALL(dictObjectClassData, 4, entry, 0, 0) == 0);
    CHECK(CALL(dictObjectClassData, 5, entry, 0, 0) == 0);
    CHECK(CALL(dictObjectClassData, 6, entry, 0, 0) == 0);
    CALL(dictObjectClassData, 1, entry, three, 0); /* dictSetObject */
    CALL(dictObjectClassData, 2, entry, kc, 0);    /* dictSetKey */
    CALL(dictObjectClassData, 3, entry, entry, 0); /* dictSetNext */
    CHECK(CALL(dictObjectClassData, 4, entry, 0, 0) == three);
    CHECK(CALL(dictObjectClassData, 5, entry, 0, 0) == kc);
    CHECK(CALL(dictObjectClassData, 6, entry, 0, 0) == entry);
    tevWord kabc = charKey("abc");
    tevWord match = CALL(dictObjectClassData, 7, entry, kabc, 0);
    CHECK((match & 0xff) == 1 && match == 1);
    match = CALL(dictObjectClassData, 7, entry, kd, 0);
    CHECK((match & 0xff) == 0 && match == 0);
    before = cnumReleases;
    FREE(entry);
    CHECK(cnumReleases == before);
    CHECK(strcmp(STR(CALL(dictKeyCharClassData, 2, kc, 0, 0)), "abc") == 0);
    FREE(kc);
    FREE(kd);
    FREE(kabc);

    /* Dictionary: the attributes give word addresses (the size is a long in
       its word); keys are the client's until added; a walk's Iterator state
       is the entry; releasing the dictionary releases keys and entries but
       no member. */
    tevWord dict = NEW(DictionaryClassData[0]);
    CHECK(IS_LONG(CALL(kupContainerClassData, 1, dict, 0, 0), 0)); /* size */
    CHECK(IS_LONG(CALL(DictionaryClassData, 3, dict, 7, 0), 0));   /* dictSetSize */
    CHECK(IS_LONG(CALL(DictionaryClassData, 3, dict, 7, 0), -1));
    tevWord *aWord = (tevWord *)CALL(DictionaryClassData, 1, dict, 0, 0);    /* _get_a */
    tevWord *sizeWord = (tevWord *)CALL(DictionaryClassData, 2, dict, 0, 0); /* _get_hashTableSize */
    CHECK(aWord != NULL && *aWord != 0 && sizeWord != NULL && IS_LONG(*sizeWord, 7));
    tevWord saved = *sizeWord;
    CALL(DictionaryClassData, 15, dict, &saved, 0); /* _set_hashTableSize */
    saved = *aWord;
    CALL(DictionaryClassData, 14, dict, &saved, 0); /* _set_a */
    CHECK(IS_LONG(CALL(kupContainerClassData, 1, dict, 0, 0), 7));
    tevWord key3 = intKey(3), key5 = intKey(5), again = intKey(3);
    CHECK(CALL(DictionaryClassData, 4, dict, key3, three) == three); /* dictAdd */
    CHECK(CALL(DictionaryClassData, 4, dict, key5, five) == five);
    CHECK(CALL(DictionaryClassData, 4, dict, again, other3) == 0); /* the key stays ours */
    CHECK(CALL(DictionaryClassData, 9, dict, again, 0) == three);  /* dictFind */
    CHECK(IS_LONG(CALL(kupContainerClassData, 4, dict, 0, 0), 2));
    CHECK(IS_LONG(CALL(kupContainerClassData, 3, dict, other3, 0), 1)); /* isMember: isSame */
    CALL(IteratorClassData, 1, it, dict, 0);
    tevWord member = CALL(IteratorClassData, 3, it, 0, 0);
    tevWord state = CALL(IteratorClassData, 6, it, 0, 0); /* getState */
    CHECK(member == three || member == five);
    CHECK(state == CALL(kupContainerClassData, 6, dict, 0, 0));
    CHECK(CALL(dictObjectClassData, 4, state, 0, 0) == member);
    CHECK(CALL(dictObjectClassData, 5, state, 0, 0) == (member == three ? key3 : key5));
    applied = 0;
    CHECK(IS_LONG(CALL(DictionaryClassData, 11, dict, countApply, 0), 0)); /* dictApply */
    CHECK(applied == 2);
    CHECK(CALL(DictionaryClassData, 6, dict, again, 0) == three); /* dictRemove */
    FREE(again);
    before = cnumReleases;
    tevWord look5 = intKey(5);
    CALL(DictionaryClassData, 7, dict, look5, 0); /* dictRemoveAndFree */
    CHECK(cnumReleases == before + 1);
    CHECK(CALL(DictionaryClassData, 8, dict, 0, 0) == 0); /* dictRemoveAny: empty */
    FREE(look5);
    FREE(dict);
    CHECK(cnumReleases == before + 1);
    five = makeNum(5);
    before = cnumReleases;

    /* CharDictionary: the string is copied (the stack buffer changes
       afterwards); charDictGetKey reads the key at an Iterator. */
    tevWord cdict = NEW(CharDictionaryClassData[0]);
    char name[4] = "abc";
    CHECK(CALL(CharDictionaryClassData, 1, cdict, name, three) == three); /* charDictAdd */
    name[0] = 'x';
    CHECK(CALL(CharDictionaryClassData, 1, cdict, "abc", five) == 0);
    CHECK(CALL(CharDictionaryClassData, 3, cdict, "abc", 0) == three); /* charDictFind */
    CHECK(CALL(CharDictionaryClassData, 3, cdict, name, 0) == 0);
    CALL(IteratorClassData, 1, it, cdict, 0);
    CHECK(CALL(IteratorClassData, 3, it, 0, 0) == three);
    CHECK(strcmp(STR(CALL(CharDictionaryClassData, 4, cdict, it, 0)), "abc") == 0); /* charDictGetKey */
    CHECK(CALL(CharDictionaryClassData, 2, cdict, "abc", 0) == three);              /* charDictRemove */
    CHECK(IS_LONG(CALL(kupContainerClassData, 2, cdict, 0, 0), 1));
    FREE(cdict);

    /* IntDictionary: keys 7 and -7 share a bucket but are two keys. */
    tevWord idict = NEW(IntDictionaryClassData[0]);
    CHECK(CALL(IntDictionaryClassData, 1, idict, 7, three) == three); /* intDictAdd */
    CHECK(CALL(IntDictionaryClassData, 1, idict, -7, five) == five);
    CHECK(CALL(IntDictionaryClassData, 1, idict, 7, five) == 0);
    CHECK(CALL(IntDictionaryClassData, 3, idict, -7, 0) == five); /* intDictFind */
    CHECK(CALL(IntDictionaryClassData, 2, idict, 7, 0) == three); /* intDictRemove */
    CHECK(IS_LONG(CALL(kupContainerClassData, 4, idict, 0, 0), 1));
    FREE(idict);

    /* IdentityDict: no methods of its own; isMember and numberOf by
       reference, reached through kupContainer's entries. */
    tevWord iddict = NEW(IdentityDictClassData[0]);
    tevWord key1 = intKey(1), key2 = intKey(2);
    CHECK(CALL(DictionaryClassData, 4, iddict, key1, three) == three);
    CHECK(CALL(DictionaryClassData, 4, iddict, key2, three) == three);
    CHECK(IS_LONG(CALL(kupContainerClassData, 3, iddict, three, 0), 1));
    CHECK(IS_LONG(CALL(kupContainerClassData, 3, iddict, other3, 0), 0));
    CHECK(IS_LONG(CALL(kupContainerClassData, 5, iddict, three, 0), 2)); /* numberOf */
    FREE(iddict);

    /* ICharDictionary: the CharDictionary methods under their own names,
       with the identity queries. */
    tevWord icdict = NEW(ICharDictionaryClassData[0]);
    char word[4] = "key";
    CHECK(CALL(ICharDictionaryClassData, 1, icdict, word, five) == five); /* iCharDictAdd */
    word[0] = 'b';
    CHECK(CALL(ICharDictionaryClassData, 1, icdict, "key", three) == 0);
    CHECK(CALL(ICharDictionaryClassData, 3, icdict, "key", 0) == five); /* iCharDictFind */
    CALL(IteratorClassData, 1, it, icdict, 0);
    CHECK(CALL(IteratorClassData, 3, it, 0, 0) == five);
    CHECK(strcmp(STR(CALL(ICharDictionaryClassData, 4, icdict, it, 0)), "key") == 0);
    CHECK(IS_LONG(CALL(kupContainerClassData, 3, icdict, five, 0), 1));
    CHECK(CALL(ICharDictionaryClassData, 2, icdict, "key", 0) == five); /* iCharDictRemove */
    FREE(icdict);

    /* IIntDictionary: the IntDictionary methods under their own names. */
    tevWord iidict = NEW(IIntDictionaryClassData[0]);
    CHECK(CALL(IIntDictionaryClassData, 1, iidict, -1, three) == three); /* iIntDictAdd */
    CHECK(CALL(IIntDictionaryClassData, 1, iidict, -1, five) == 0);
    CHECK(CALL(IIntDictionaryClassData, 3, iidict, -1, 0) == three); /* iIntDictFind */
    CHECK(IS_LONG(CALL(kupContainerClassData, 3, iidict, other3, 0), 0));
    CHECK(CALL(IIntDictionaryClassData, 2, iidict, -1, 0) == three); /* iIntDictRemove */
    CHECK(CALL(IIntDictionaryClassData, 3, iidict, -1, 0) == 0);
    FREE(iidict);
    CHECK(cnumReleases == before);

    /* A stray 0 is harmless. */
    CHECK(CALL(kupContainerClassData, 4, 0, 0, 0) == 0);
    FREE(0);

    /* Every member made above released exactly once, and no block left. */
    FREE(it);
    FREE(box);
    FREE(plain);
    FREE(three);
    FREE(other3);
    FREE(five);
    CHECK(cnumReleases == cnumMade);
    CHECK(countingLive() == permanent);
    CHECK(countingBadFrees() == 0);

    printf("%d passed, %d failed\n", passed, failed);
    return failed ? 1 : 0;
}
