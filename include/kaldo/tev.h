/*
 * tev.h -- the TEV object-model runtime (libtev.so.1, version 1.4).
 *
 * The runtime builds classes from class descriptions, supplies the
 * method entries through which every method is called, gives each class an
 * accessor for the instance data it introduced, resolves parent
 * implementations, makes and releases instances, and owns the allocator.
 *
 * Words. tevWord is one interface word: 32 bits on ILP32 (-m32), 64 bits on
 * x86-64. References, tokens, string and function addresses and method
 * entries are words. A long is an int32_t that travels sign-extended in a
 * word: pass (tevWord)(intptr_t)v, read back (int32_t)w.
 *
 * Calling. Every procedure and every method entry is a tevProc. The receiver
 * comes first; unused arguments are passed as 0. An entry runs the
 * implementation of the receiver's class: two loads and one indirect jump.
 * An entry called with receiver 0 calls nothing and answers 0, so a stray 0
 * is harmless everywhere; releasing 0 does nothing.
 *
 * Objects. An instance is one block: a header word (its class's method
 * table) followed by the instance data of each class from the root down,
 * each block aligned to at least a word. New instances are zero-filled, then
 * the most derived tevInit runs. tevFree runs the most derived tevUninit,
 * then gives the block back. Class objects live as long as the process.
 *
 * Checked build (-DKALDO_CHECKED=ON, the same interface): instances carry
 * one hidden word more, and a released instance is poisoned, its header
 * pointing at a table whose every method prints "tev: Class::method: method
 * called on a released object 0x..." (tevFree: "... released twice") and
 * aborts, from any thread. With the default allocator each thread holds
 * its own last 16384 released blocks back before giving them to the
 * allocator; when a thread ends, its held blocks join a ring of the last
 * 16384 blocks of ended threads. A replacement allocator gets each block at
 * once (it counts them) and keeps released blocks from reuse itself if it
 * wants such calls caught.
 *
 * Limits of this runtime (a build beyond them is refused with 0): all the
 * classes of the process introduce at most TEV_MAX_METHODS (4096) slots in
 * all (maxMethods of each, the root classes' 4 included), since every
 * method of every class has an entry of its own; and the instance data of a
 * class's ancestors (the words between the header word and the class's own
 * data, alignment padding included) spans at most TEV_MAX_DATA_WORDS words;
 * the class's own data is not limited. Method entries and data accessors
 * are precompiled stubs, so no code is generated at run time.
 *
 * Threads. Classes may be built and used from any thread. Each class is
 * built exactly once under the runtime's lock, however many threads race
 * to build it; its ClassData[0] is published last, with release ordering,
 * so a thread that sees the class object (tevLoadClassObject, or the answer
 * of a NewClass or tevBuildClass) sees its entries and accessor filled, and
 * everything its use needs: TEVObjectClassData[0] is published after
 * TEVClass is complete. A class seen so is found by tevClassFind, and one
 * that tevClassFind answers has its ClassData[0] set. A built class is
 * found without the lock, and calling methods takes none. fork waits for a
 * build in progress on another thread, so the child can build classes.
 * Distinct objects in distinct threads need no locking; one object is used
 * by one thread at a time, as with the C++ standard containers. A
 * replacement allocator must be safe to call from several threads at once
 * and must neither build classes nor fork.
 *
 * Exceptions. Both libraries are exception-neutral: a C++ exception thrown
 * by a client's code that they call (an override, a callback, a
 * replacement allocator throwing std::bad_alloc) passes through them to the
 * caller, and on its way every container is left consistent (what was taken
 * out or released stays so, nothing is released twice, no member is lost),
 * no walk or search of the thread is left open, the build lock is free and
 * no block is left behind; a build or an add that throws made nothing and
 * took nothing over. tevInit and tevUninit must not throw, as a
 * constructor or destructor in a container must not: a tevInit that throws
 * makes no instance (its block goes back, no tevUninit runs), and one that
 * throws where the library releases at the end of a walk or search stops
 * the program (std::terminate). A C client that leaves a callback with
 * longjmp skips those cleanups: undefined.
 */
#ifndef KALDO_TEV_H
#define KALDO_TEV_H

#include <stddef.h>
#include <stdint.h>

/* What tevLoadClassObject needs, below, where it is not a GNU built-in. */
#if defined(__GNUC__) || defined(__clang__)
#elif defined(_MSC_VER) && (defined(_M_IX86) || defined(_M_X64))
#ifdef __cplusplus
extern "C" void _ReadWriteBarrier(void);
#else
void _ReadWriteBarrier(void);
#endif
#pragma intrinsic(_ReadWriteBarrier)
#elif !defined(__cplusplus) && defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L && !defined(__STDC_NO_ATOMICS__)
#include <stdatomic.h>
#endif

/* Data that the DLLs export (tables, the allocator pointers): Microsoft's
   linker, which does not auto-import data, needs it declared dllimport.
   MinGW's auto-imports it, and the libraries themselves are built by it. */
#if defined(_WIN32) && defined(_MSC_VER) && !defined(__GNUC__)
#define TEV_IMPORTED_DATA __declspec(dllimport)
#else
#define TEV_IMPORTED_DATA
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Types -------------------------------------------------------------- */

typedef uintptr_t tevWord;
typedef tevWord (*tevProc)(tevWord self, tevWord a1, tevWord a2, tevWord a3);
typedef void *(*tevDataAccessor)(tevWord obj);

enum { TEV_MAX_METHODS = 4096, TEV_MAX_DATA_WORDS = 1024 };

typedef struct tevMethodInfo {
    int32_t resultKind;    /* 10: a one-byte result */
    int32_t argumentBytes; /* bytes of arguments in the 32-bit interface */
} tevMethodInfo;

typedef struct tevMethodDescription {
    int32_t slot;           /* word of the ClassData table, from 1 */
    const char *name;       /* "seqPut" */
    const char *descriptor; /* "::Array::seqPut" */
    tevProc procedure;
    const tevMethodInfo *info; /* NULL but for one-byte results */
} tevMethodDescription;

typedef struct tevOverrideDescription {
    const char *method; /* "Sequence::seqCopy", "TEVObject::tevInit" */
    tevProc procedure;
} tevOverrideDescription;

typedef struct tevClassDescription {
    int32_t layout; /* 4 */
    const char *className;
    const char *parentName;
    int32_t majorVersion;
    int32_t minorVersion;
    int32_t dataSize;      /* bytes of instance data the class introduces */
    int32_t dataAlignment; /* sizeof(tevWord) with data, 0 without */
    int32_t maxMethods;    /* the number of introduced methods */
    tevWord *classData;    /* [0] class object, [1..maxMethods] entries */
    tevWord *cclassData;   /* [0] parent method table, [1] accessor */
    int32_t methodCount;
    const tevMethodDescription *methods;
    int32_t overrideCount;
    const tevOverrideDescription *overrides;
} tevClassDescription;

/* ---- Root classes ------------------------------------------------------- */

/* TEVObject: [0] class object, [1] tevInit, [2] tevUninit, [3] tevFree */
extern TEV_IMPORTED_DATA tevWord TEVObjectClassData[4];
extern TEV_IMPORTED_DATA tevWord TEVObjectCClassData[2];
/* TEVClass, the class of class objects: [0] its class object,
   [1] tevNew: receiver a class object, result a new instance */
extern TEV_IMPORTED_DATA tevWord TEVClassClassData[2];
extern TEV_IMPORTED_DATA tevWord TEVClassCClassData[2];

/* Builds TEVObject and TEVClass (version 1.4); called with 1, 4. Gives the
   class object of TEVObject, or 0 when the versions fail the version rule. */
tevWord TEVObjectNewClass(int32_t major, int32_t minor);

/* ---- Building classes --------------------------------------------------- */

/* Builds the class that d describes, below its parent (found by name among
   the built classes), and fills d->classData and d->cclassData.
   The description and everything it points to (names, descriptors, method
   and override lists, method information) need live only during the call:
   the runtime keeps copies of what it reads later. The two tables it fills
   must live as long as the class, since clients read them.
   Version rule: major 0 accepts any version; otherwise major must equal the
   description's and minor must not exceed it. It is applied to every
   request; a repeated request (the same class name and the same classData
   table, from any description) is judged by the version the class was
   built as, whatever the new description says, and when it passes gives
   the existing class object. A repeated request takes the same time however
   many classes the process has built.
   Refused with 0, filling nothing: a failed version rule, layout other than
   4, a parent not built, an override naming no method of an ancestor, a
   slot outside 1..maxMethods or given twice, a null procedure, a method or
   override count whose array is NULL, another class of the same name
   (another classData table), or a class beyond the limits above. */
tevWord tevBuildClass(int32_t flags, const tevClassDescription *d, int32_t major, int32_t minor);

/* The parent class's implementation of the method behind `entry`.
   parentTable is a class's CClassData[0]; parentNumber is 1. Every method
   of every class has an entry of its own, so an entry names one method;
   NULL when that method is not the parent's or one of its ancestors' (also
   for a value that is no entry), or parentNumber is not 1. Constant time
   in the number of classes, but a look-up still: resolve once and keep the
   result. */
tevProc tevResolveParent(tevWord parentTable, int32_t parentNumber, tevWord entry);

/* ---- The allocator ------------------------------------------------------ */

/* All storage of the runtime and of the library comes through these. The
   defaults never return NULL: on exhaustion they print one line on stderr
   and abort the process. A replacement wraps the previous functions and must
   not return NULL either (one that does stops the process with the same
   line); install it before the first class is built. A replacement sees
   every block. The default is chosen once, when libtev loads, before any
   block: mimalloc (in a build with it), or the C library's malloc when
   the process runs under AddressSanitizer, LeakSanitizer, HWASan,
   ThreadSanitizer, MemorySanitizer or valgrind, which must see every
   block. The environment variable KALDO_ALLOCATOR=malloc takes malloc in
   any process, KALDO_ALLOCATOR=mimalloc mimalloc even under a tool;
   another value is ignored, with one line on stderr. A build without
   mimalloc (-DKALDO_MIMALLOC=OFF, Windows, which reads no variable) has
   malloc only. Over mimalloc (not in the checked build) tevFree
   keeps up to 32 released instance blocks of each size up to 16 words in
   the releasing thread, which its next tevNew of that size takes back,
   last in first out; a thread's kept blocks go back to the allocator when
   it ends, before the allocator's own end of the thread. Over malloc
   nothing is kept: each release reaches free at once. */
extern TEV_IMPORTED_DATA void *(*tevMemAlloc)(size_t bytes);
extern TEV_IMPORTED_DATA void *(*tevMemRealloc)(void *block, size_t bytes);
extern TEV_IMPORTED_DATA void (*tevMemFree)(void *block);

/* ---- Introspection ------------------------------------------------------ */

/* The class object of obj (0 for 0). */
tevWord tevClassOf(tevWord obj);
/* The built class of that name, or 0; in time that does not grow with
   the number of classes. */
tevWord tevClassFind(const char *name);
/* Name and parent class object of a class object (NULL and 0 for 0). */
const char *tevClassName(tevWord cls);
tevWord tevClassParent(tevWord cls);
/* 1 when obj is an instance of cls or of a class below it, else 0 (also
   when cls is 0 or an object that is no class object). Constant time. */
int32_t tevIsA(tevWord obj, tevWord cls);
/* Bytes of a whole instance, header included. */
size_t tevClassInstanceSize(tevWord cls);
/* The number of methods the class introduces, and the name and descriptor
   of the one in `slot` (1-based). tevClassMethod gives 1 and fills the
   non-NULL pointers, or 0 when the class has no method in that slot. */
int32_t tevClassMethodCount(tevWord cls);
int32_t tevClassMethod(tevWord cls, int32_t slot, const char **name, const char **descriptor);
/* The method-information record of that method, NULL when it has none. */
const tevMethodInfo *tevClassMethodInfo(tevWord cls, int32_t slot);

/* ---- Calling ------------------------------------------------------------ */

/* Any argument to a word: longs sign-extend, pointers keep their address. */
#define TEV_ARG(x) ((tevWord)(intptr_t)(x))

static inline tevWord tevCall(tevWord entry, tevWord self, tevWord a1, tevWord a2, tevWord a3)
{
    return ((tevProc)entry)(self, a1, a2, a3);
}

/* Typed inline calls, one per method: Cls_name(self, args...) calls the
   entry in Cls##ClassData[slot]. R is the result type; the V forms have no
   result. Class headers declare their methods with these. */
/* clang-format off */
#define TEV_RES_(R, w) ((R)(intptr_t)(w))
/* The call of method s of class C; libkaldo builds with its own variant. */
#ifndef TEV_CALL_
#define TEV_CALL_(C, s, self, a1, a2, a3) tevCall(C##ClassData[s], self, a1, a2, a3)
#endif
/* Each method's slot s as a constant of libkaldo's own sources (its build
   defines TEV_SLOT_, frame/dispatch.h); nothing for a client. */
#ifndef TEV_SLOT_
#define TEV_SLOT_(C, s, m)
#endif
#define TEV_METHOD0(C, s, R, m) \
    TEV_SLOT_(C, s, m) static inline R C##_##m(tevWord self) \
    { return TEV_RES_(R, TEV_CALL_(C, s, self, 0, 0, 0)); }
#define TEV_METHOD1(C, s, R, m, T1, a1) \
    TEV_SLOT_(C, s, m) static inline R C##_##m(tevWord self, T1 a1) \
    { return TEV_RES_(R, TEV_CALL_(C, s, self, TEV_ARG(a1), 0, 0)); }
#define TEV_METHOD2(C, s, R, m, T1, a1, T2, a2) \
    TEV_SLOT_(C, s, m) static inline R C##_##m(tevWord self, T1 a1, T2 a2) \
    { return TEV_RES_(R, TEV_CALL_(C, s, self, TEV_ARG(a1), TEV_ARG(a2), 0)); }
#define TEV_METHOD3(C, s, R, m, T1, a1, T2, a2, T3, a3) \
    TEV_SLOT_(C, s, m) static inline R C##_##m(tevWord self, T1 a1, T2 a2, T3 a3) \
    { return TEV_RES_(R, TEV_CALL_(C, s, self, TEV_ARG(a1), TEV_ARG(a2), TEV_ARG(a3))); }
#define TEV_VMETHOD0(C, s, m) \
    TEV_SLOT_(C, s, m) static inline void C##_##m(tevWord self) \
    { TEV_CALL_(C, s, self, 0, 0, 0); }
#define TEV_VMETHOD1(C, s, m, T1, a1) \
    TEV_SLOT_(C, s, m) static inline void C##_##m(tevWord self, T1 a1) \
    { TEV_CALL_(C, s, self, TEV_ARG(a1), 0, 0); }
#define TEV_VMETHOD2(C, s, m, T1, a1, T2, a2) \
    TEV_SLOT_(C, s, m) static inline void C##_##m(tevWord self, T1 a1, T2 a2) \
    { TEV_CALL_(C, s, self, TEV_ARG(a1), TEV_ARG(a2), 0); }
#define TEV_VMETHOD3(C, s, m, T1, a1, T2, a2, T3, a3) \
    TEV_SLOT_(C, s, m) static inline void C##_##m(tevWord self, T1 a1, T2 a2, T3 a3) \
    { TEV_CALL_(C, s, self, TEV_ARG(a1), TEV_ARG(a2), TEV_ARG(a3)); }
/* clang-format on */

/* The root methods. TEVClass_tevNew(cls) makes an instance;
   TEVObject_tevFree(obj) releases any object. */
TEV_VMETHOD0(TEVObject, 1, tevInit)
TEV_VMETHOD0(TEVObject, 2, tevUninit)
TEV_VMETHOD0(TEVObject, 3, tevFree)
TEV_METHOD0(TEVClass, 1, tevWord, tevNew)

/* A class's object, classData[0], read with acquire ordering: 0 before the
   class is built; once it is not 0, the class's entries and accessor are
   filled for this thread too. Code that makes instances without calling
   the NewClass first reads the class object this way.
   Inline with GCC and clang (their atomic built-in), Microsoft's compiler
   on x86 (a volatile read and a compiler barrier) and C11's atomics; any
   other compiler calls tevAcquireClassObject, the same load in libtev. */
tevWord tevAcquireClassObject(const tevWord *classData);

#if defined(__GNUC__) || defined(__clang__)
static inline tevWord tevLoadClassObject(const tevWord *classData)
{
    return __atomic_load_n(classData, __ATOMIC_ACQUIRE);
}
#elif defined(_MSC_VER) && (defined(_M_IX86) || defined(_M_X64))
static __inline tevWord tevLoadClassObject(const tevWord *classData)
{
    tevWord cls = *(const volatile tevWord *)classData; /* x86 does not reorder loads, */
    _ReadWriteBarrier();                                /* nor may the compiler */
    return cls;
}
#elif !defined(__cplusplus) && defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L && !defined(__STDC_NO_ATOMICS__)
static inline tevWord tevLoadClassObject(const tevWord *classData)
{
    /* An _Atomic tevWord has the plain word's size and representation on
       every target of the interface. */
    return atomic_load_explicit((const volatile _Atomic tevWord *)classData, memory_order_acquire);
}
#else
#define tevLoadClassObject(classData) tevAcquireClassObject(classData)
#endif

/* The instance data that the class of `cclassData` introduced in obj. */
static inline void *tevData(const tevWord *cclassData, tevWord obj) { return ((tevDataAccessor)cclassData[1])(obj); }

#ifdef __cplusplus
}
#endif

#include <kaldo/mingw_frames.h> /* i686 MinGW C++ clients with their own libgcc */

#endif /* KALDO_TEV_H */
