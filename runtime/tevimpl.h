// tevimpl.h -- the runtime's object and class layout (internal: shared by
// libtev and libkaldo, never installed; clients see only tev.h).
//
// Every object starts with one header word: the address of its class's
// MethodTable. A class object is a TEVClass instance whose fields follow its
// header word as ClassRec. libkaldo may read these layouts to reach a
// receiver's table or a class's data offset without a call; both libraries
// are built from one tree, so the layouts always agree.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <kaldo/layout.h>
#include <kaldo/tev.h>

#include "export.h"

// The checked build (-DKALDO_CHECKED=ON) defines this as 1 for both
// libraries and their tests.
#ifndef KALDO_CHECKED
#define KALDO_CHECKED 0
#endif

namespace tev {

struct ClassRec;

// Table indices are numbered process-wide: each class's introduced slots
// take the next free indices when it is built, so every method of every
// class has an index (and an entry stub) of its own. A table is sized to the
// largest index of its class's chain; indices of methods of classes outside
// the chain are holes that answer 0.
struct MethodTable {
    ClassRec *owner;
    uint32_t count;
    // Which of the two libraries' own classes this table is exactly, so a
    // hot path can tell "our Array" by one load from the receiver's table:
    // kindTEVClass for TEVClass (the runtime's), a libkaldo class's kind
    // (frame.h) once its NewClass has run, 0 for every other table (a
    // subclass, a client's class). Written once, read relaxed: a table
    // still 0 only sends the call the general way.
    uint32_t kind;
    tevProc proc[1];  // count entries; the block is sized to fit them
};
enum : uint32_t { kindTEVClass = TEV_KIND_TEVCLASS };
// Clients read the head and its kind inline (layout.h): the same words.
static_assert(offsetof(MethodTable, owner) == offsetof(tevTableHead, owner) &&
              offsetof(MethodTable, count) == offsetof(tevTableHead, count) &&
              offsetof(MethodTable, kind) == offsetof(tevTableHead, kind) &&
              offsetof(MethodTable, proc) >= sizeof(tevTableHead));
inline uint32_t kindOf(const MethodTable *t) { return __atomic_load_n(&t->kind, __ATOMIC_RELAXED); }
static_assert(TEV_KIND_LIMIT == 32 && KALDO_KIND_IINTDICTIONARY < TEV_KIND_LIMIT,
              "kind_tables.cpp defines the 32 words of tevKindTables");
// Marks t as the table of exactly the class of that kind (not 0): its kind
// word, then tevKindTables[kind]. One table ever carries a kind: a class
// is built once per name, and only the module whose ClassData it fills
// marks it (frame.h, markedKind), so threads racing to mark it store the
// same word. The array is const to its readers (layout.h); this is its one
// writer, and the object itself (kind_tables.cpp) is not const.
inline void setKind(MethodTable *t, uint32_t kind) {
    __atomic_store_n(&t->kind, kind, __ATOMIC_RELAXED);
    if (kind == TEV_KIND_NONE || kind >= TEV_KIND_LIMIT) return;
    __atomic_store_n(const_cast<const tevTableHead **>(&tevKindTables[kind]), reinterpret_cast<const tevTableHead *>(t),
                     __ATOMIC_RELAXED);
}

// What the runtime keeps of one introduced slot (copied from the class
// description at the build: the description need not outlive the build).
struct MethodRec {
    const char *name;  // nullptr: the class has no method in this slot
    const char *descriptor;
    const tevMethodInfo *info;  // &infoCopy, or nullptr
    tevMethodInfo infoCopy;
};

struct ClassRec {
    MethodTable *header;  // the class object is a TEVClass instance
    const char *name;     // the runtime's copy
    ClassRec *parent;
    MethodTable *table;
    uint32_t firstIndex;  // table index of this class's slot 1
    // Decided when the class is built: its table holds the root's own
    // tevInit / tevUninit, which do nothing, so making and releasing an
    // instance may skip the call. Any other procedure there is called.
    bool rootInit;
    bool rootUninit;
    bool rootFree;               // the root's tevFree: tevUninit, then the block back
    size_t dataOffset;           // bytes from the object's start to its data
    size_t instanceSize;         // bytes of a whole instance
    const tevWord *classData;    // the class's exported table: a repeated build names it
    uint32_t methodCount;        // slots the class introduces (maxMethods)
    const MethodRec *methods;    // [methodCount], slot s at methods[s - 1]
    uint32_t depth;              // 0 for TEVObject
    ClassRec *const *ancestors;  // [depth + 1]: the ancestor at each depth, this last
    uint32_t nameHash;           // of name: the registry's key (tev.cpp)
    int32_t majorVersion;        // the description's it was built from: a
    int32_t minorVersion;        // repeated build is judged by these
    bool published;              // ClassData[0] names it (atomic access; tev.cpp)
};

// TEVObject is built first: its slots tevInit, tevUninit and tevFree take
// indices 0, 1 and 2 of every table.
enum : uint32_t { initIndex = 0, uninitIndex = 1, freeIndex = 2 };

inline MethodTable *tableOf(tevWord obj) { return *reinterpret_cast<MethodTable **>(obj); }
inline ClassRec *recOf(tevWord cls) { return reinterpret_cast<ClassRec *>(cls); }

// Prints "tev: out of memory (N bytes)" and aborts: exhaustion of the
// default allocator, and a replacement that answers null.
[[noreturn]] inline void outOfMemory(size_t bytes) {
    fprintf(stderr, "tev: out of memory (%lu bytes)\n", static_cast<unsigned long>(bytes));
    abort();
}

// Every block of the runtime and of libkaldo comes through these. The
// allocator must never answer null; a replacement that does anyway stops
// the process here, with the same line as exhaustion, instead of having a
// block written through null.
inline void *memAlloc(size_t bytes) {
    void *p = tevMemAlloc(bytes);
    if (!p) outOfMemory(bytes);
    return p;
}
inline void *memRealloc(void *block, size_t bytes) {
    void *p = tevMemRealloc(block, bytes);
    if (!p) outOfMemory(bytes);
    return p;
}
inline void memFree(void *block) { tevMemFree(block); }

// The default tevMemAlloc and tevMemFree, as chosen when libtev loads
// (runtime/alloc.cpp). The release is the system allocator's own,
// installed with no layer in between.
extern void *(*defaultAlloc)(size_t bytes);
extern void (*defaultFree)(void *block);

// libtev only (runtime/alloc.cpp): a thread's record of the runtime (its
// kept blocks, its quarantine), handed back by end(record) when the thread
// ends, before the allocator tears the thread's heap down. One record per
// thread. atThreadEnd answers false when it cannot see the thread's end;
// the caller then keeps nothing for the thread.
struct ThreadRecord {
    void (*end)(ThreadRecord *record);
};
bool atThreadEnd(ThreadRecord *record);

#if KALDO_CHECKED
// Checked build. Every instance has one hidden word after its instance
// data, its tag: 0 when made, written only by the container that made the
// object (a node's list or set, an entry's bucket array), so that a token
// is known as the container's own in constant time. A released instance
// is poisoned: its header points at a table whose owner is null and whose
// every procedure reports the call and aborts (runtime/checked.cpp), its
// word 1 holds the class it had. It is then held back, or given at once to a replacement
// allocator, which must see every block come back.
constexpr size_t hiddenBytes = sizeof(tevWord);
inline bool isReleased(tevWord obj) { return tableOf(obj)->owner == nullptr; }
inline tevWord &tagOf(tevWord obj) { return *reinterpret_cast<tevWord *>(obj + tableOf(obj)->owner->instanceSize); }
// Poisons the released instance and holds it back (tevFree's last step).
void holdBack(tevWord obj);
// Whether the method at table index i belongs to the chain of t's class,
// so that its entry may be called on an instance: table t then holds the
// procedure, not a hole and not a word past its end. A released instance's
// table holds every index (it reports the call). `hole` is the procedure
// of holes: any other one inside the table is the chain's.
inline bool hasMethodAt(const MethodTable *t, size_t i, tevProc hole) {
    if (i < t->count && t->proc[i] != hole) return true;
    if (!t->owner) return true;
    for (const ClassRec *c = t->owner; c; c = c->parent)
        if (i - c->firstIndex < c->methodCount) return true;  // a slot without a method
    return false;
}
// Whether obj's class is the class of rec or below it: then its table
// holds rec's methods. A released object passes, as above.
inline bool isOfClass(tevWord obj, const ClassRec *rec) {
    const ClassRec *c = tableOf(obj)->owner;
    return !c || c == rec || (rec->depth < c->depth && c->ancestors[rec->depth] == rec);
}
// libtev only (runtime/checked.cpp): report and abort. The class that
// introduced index i (tev.cpp) names the entry in the report.
[[noreturn]] void foreignEntry(tevWord obj, size_t i);
[[noreturn]] void releasedArgument(const char *function, tevWord obj);
const ClassRec *introducerOf(size_t i);
#else
constexpr size_t hiddenBytes = 0;
#endif

// The size in words of an instance of class c's block (the checked
// build's hidden word included).
inline size_t instanceWords(const ClassRec *c) { return (c->instanceSize + hiddenBytes) / sizeof(tevWord); }

// TEVClass's tevNew for class c (not TEVClass itself), given a block of
// instanceWords(c) words: zero-filled, its header, then the most derived
// tevInit straight through the class's table, unless that is the root's.
inline tevWord initInstance(const ClassRec *c, void *block) {
    size_t words = instanceWords(c);
    auto *w = static_cast<tevWord *>(block);
    w[0] = reinterpret_cast<tevWord>(c->table);
    // Instances are a few words: a loop of stores, not a call of memset.
    for (size_t i = 1; i < words; ++i) {
        w[i] = 0;
        __asm__("" : "+r"(i));
    }
    tevWord obj = reinterpret_cast<tevWord>(w);
    if (!c->rootInit) {
        // A tevInit that throws (the allocator under a library class's, a
        // client's) makes no instance: the block goes back, no tevUninit runs.
        struct Unmade {
            void *block;
            ~Unmade() {
                if (block) memFree(block);
            }
        } unmade{block};
        c->table->proc[initIndex](obj, 0, 0, 0);
        unmade.block = nullptr;
    }
    return obj;
}
inline tevWord makeInstance(const ClassRec *c) { return initInstance(c, memAlloc(instanceWords(c) * sizeof(tevWord))); }

// The most derived tevUninit of obj, not 0, straight through its table,
// unless that is the root's.
inline void uninitInstance(tevWord obj) {
    const MethodTable *t = tableOf(obj);
    if (!t->owner->rootUninit) t->proc[uninitIndex](obj, 0, 0, 0);
}

#if !KALDO_CHECKED
// TEVObject's tevFree for obj, not 0: tevUninit, then the block goes back.
// (The checked build poisons and holds the block back instead.)
inline void releaseInstance(tevWord obj) {
    uninitInstance(obj);
    memFree(reinterpret_cast<void *>(obj));
}
#endif

// libtev only (runtime/alloc.cpp): the blocks of the instances that the
// runtime's own tevNew and tevFree make and release. With the default
// allocator behind both tevMemAlloc and tevMemFree, each thread keeps a
// few released blocks of each small size and gives them, last in first
// out, to its next tevNew of that size, so a steady churn of instances
// does not reach the allocator; a thread's kept blocks go back when it
// ends. With any other allocator installed, every block goes through the
// pointers. What libkaldo makes or releases without these two calls (its
// nodes and entries, members it releases) goes through the inline copies
// above and is not kept.
void *instanceBlock(size_t words);
void releaseBlock(void *block, size_t words);

}  // namespace tev
