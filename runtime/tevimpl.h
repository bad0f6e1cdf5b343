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

struct MethodTable {
    ClassRec *owner;
    uint32_t count;
    tevProc proc[1];  // count entries; the block is sized to fit them
};

struct ClassRec {
    MethodTable *header;  // the class object is a TEVClass instance
    const tevClassDescription *desc;
    ClassRec *parent;
    ClassRec *nextBuilt;   // registry of built classes
    MethodTable *table;
    uint32_t firstIndex;   // table index of this class's slot 1
    size_t dataOffset;     // bytes from the object's start to its data
    size_t instanceSize;   // bytes of a whole instance
};

inline MethodTable *tableOf(tevWord obj) { return *reinterpret_cast<MethodTable **>(obj); }
inline ClassRec *recOf(tevWord cls) { return reinterpret_cast<ClassRec *>(cls); }

// Prints "tev: out of memory (N bytes)" and aborts (runtime/alloc.cpp).
[[noreturn]] void outOfMemory(size_t bytes);

}  // namespace tev
