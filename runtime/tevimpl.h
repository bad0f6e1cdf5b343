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

#include "tev.h"

// Marks a name of libtev's interface. ELF: default visibility, narrowed by
// tev.map. Windows: dllexport, which alone decides what tev.dll exports.
#ifdef _WIN32
#define TEV_EXPORT __declspec(dllexport)
#else
#define TEV_EXPORT __attribute__((visibility("default")))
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
    tevProc proc[1];  // count entries; the block is sized to fit them
};

// What the runtime keeps of one introduced slot (copied from the class
// description at the build: the description need not outlive the build).
struct MethodRec {
    const char *name;          // nullptr: the class has no method in this slot
    const char *descriptor;
    const tevMethodInfo *info; // &infoCopy, or nullptr
    tevMethodInfo infoCopy;
};

struct ClassRec {
    MethodTable *header;   // the class object is a TEVClass instance
    const char *name;      // the runtime's copy
    ClassRec *parent;
    ClassRec *nextBuilt;   // registry of built classes
    MethodTable *table;
    uint32_t firstIndex;   // table index of this class's slot 1
    size_t dataOffset;     // bytes from the object's start to its data
    size_t instanceSize;   // bytes of a whole instance
    const tevWord *classData;  // the class's exported table: a repeated build names it
    uint32_t methodCount;      // slots the class introduces (maxMethods)
    const MethodRec *methods;  // [methodCount], slot s at methods[s - 1]
    uint32_t depth;            // 0 for TEVObject
    ClassRec *const *ancestors;  // [depth + 1]: the ancestor at each depth, this last
};

inline MethodTable *tableOf(tevWord obj) { return *reinterpret_cast<MethodTable **>(obj); }
inline ClassRec *recOf(tevWord cls) { return reinterpret_cast<ClassRec *>(cls); }

// Prints "tev: out of memory (N bytes)" and aborts (runtime/alloc.cpp).
[[noreturn]] void outOfMemory(size_t bytes);

}  // namespace tev
