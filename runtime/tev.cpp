// The TEV runtime: classes, method tables, entries, accessors, instances.
//
// Structure. Every object starts with one header word: the address of its
// class's MethodTable. A method table is a flat array of procedures indexed
// by a numbering of all methods of the process: each class's introduced
// slots take the next free indices when it is built. A table holds the
// parent's table copied, holes (answerNothing) for the indices of classes
// outside the chain, then the class's own slots, with its overrides written
// over the inherited places. Every method keeps its index in every table
// below its introducing class, and no two methods share one.
//
// Entries. The entry of the method at index i is stub<i>: it loads the
// receiver's table and jumps to proc[i]. The stubs are compiled here once,
// TEV_MAX_METHODS of them, so an entry names one method of one class, which
// lets tevResolveParent tell the parent's methods from holes. Accessors are
// compiled the same way, one per data offset in words.
//
// Class objects are instances of TEVClass: a header word then the ClassRec
// fields, followed in the same block by copies of what the runtime reads of
// the description later (names, slots, method information) and by the
// class's ancestors. They are allocated through tevMemAlloc and never
// released.
//
// Threads. Classes are built under one lock, each exactly once. A build
// fills the class's tables, then publishes ClassData[0] with release
// ordering, then links the class into the registry; so a thread that sees a
// class object (an acquire load) or finds the class sees it complete, and
// a built class is found without the lock. Nothing of a built class ever
// changes again but its table's kind (tevimpl.h), written once, so method
// calls take no lock.

#include "tev.h"
#include "tevimpl.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <utility>

#if defined(_WIN32)
#include <windows.h>
#else
#include <sched.h>
#endif

#define TEV_API extern "C" TEV_EXPORT

using tev::ClassRec;
using tev::MethodTable;
using tev::recOf;
using tev::tableOf;

namespace {

// The registry of built classes, newest first; linked under the build lock,
// read without it.
std::atomic<ClassRec *> builtClasses{nullptr};
uint32_t nextIndex;  // the first table index that no class has taken

inline tevWord word(const void *p) { return reinterpret_cast<tevWord>(p); }

// ---- The build lock -------------------------------------------------------

// Builds are rare and short, so a flag that a waiting thread polls,
// giving up the processor between polls. Made of an atomic only: the
// runtime uses neither pthreads nor the C++ run time.
std::atomic<bool> buildLockHeld{false};

class BuildLock {
public:
    BuildLock() {
        while (buildLockHeld.exchange(true, std::memory_order_acquire))
            while (buildLockHeld.load(std::memory_order_relaxed)) yieldProcessor();
    }
    ~BuildLock() { buildLockHeld.store(false, std::memory_order_release); }
    BuildLock(const BuildLock &) = delete;
    BuildLock &operator=(const BuildLock &) = delete;

private:
    static void yieldProcessor() {
#if defined(_WIN32)
        SwitchToThread();
#else
        sched_yield();
#endif
    }
};

// Makes the built class c of d visible: its class object first, with
// release ordering after its tables, then its place in the registry.
void publish(const tevClassDescription *d, ClassRec *c) {
    __atomic_store_n(&d->classData[0], word(c), __ATOMIC_RELEASE);
    c->nextBuilt = builtClasses.load(std::memory_order_relaxed);
    builtClasses.store(c, std::memory_order_release);
}

// ---- Entries and accessors ---------------------------------------------

template <size_t K>
void *accessorStub(tevWord obj) {
    return obj == 0 ? nullptr : reinterpret_cast<void *>(obj + K * sizeof(tevWord));
}

template <size_t... K>
constexpr std::array<tevDataAccessor, sizeof...(K)> makeAccessors(std::index_sequence<K...>) {
    return {&accessorStub<K>...};
}

// Indexed by the data's offset in words: the header word, then at most
// TEV_MAX_DATA_WORDS words of the ancestors' data before it.
constexpr auto accessors = makeAccessors(std::make_index_sequence<TEV_MAX_DATA_WORDS + 2>{});

// entryAt(i) is the entry of the method at table index i; entryIndex(e)
// the index behind entry e, or -1 for a value that is no entry.
#if defined(__i386__) && defined(__ELF__)

// On i386 the compiler saves and restores two registers it does not use
// around a stub's tail jump, on every call of every method; so the stubs
// are written out: stub i is the 32 bytes at entryStubs + 32 i.
constexpr size_t stubBytes = 32;
static_assert(offsetof(MethodTable, proc) == 12, "the stubs below address proc[i] at 12 + 4 i");
static_assert(TEV_MAX_METHODS == 4096, "the .rept below makes 4096 stubs");
extern "C" char tevEntryStubs_[];
asm(R"(
        .text
        .p2align 5
        .hidden tevEntryStubs_
        .type tevEntryStubs_, @function
tevEntryStubs_:
        .set tevStubIndex, 0
        .rept 4096
        movl 4(%esp), %eax          # the receiver; 0 answers 0
        testl %eax, %eax
        je 1f
        movl (%eax), %eax           # its method table
        jmp *(12 + 4 * tevStubIndex)(%eax)
1:      ret
        .p2align 5
        .set tevStubIndex, tevStubIndex + 1
        .endr
        .size tevEntryStubs_, . - tevEntryStubs_
)");

tevWord entryAt(size_t i) { return word(tevEntryStubs_) + stubBytes * i; }

long entryIndex(tevWord entry) {
    tevWord offset = entry - word(tevEntryStubs_);
    if (offset % stubBytes || offset / stubBytes >= TEV_MAX_METHODS) return -1;
    return static_cast<long>(offset / stubBytes);
}

#else

template <size_t I>
tevWord entryStub(tevWord self, tevWord a1, tevWord a2, tevWord a3) {
    if (self == 0) return 0;
    return tableOf(self)->proc[I](self, a1, a2, a3);
}

template <size_t... I>
constexpr std::array<tevProc, sizeof...(I)> makeEntries(std::index_sequence<I...>) {
    return {&entryStub<I>...};
}

constexpr auto entries = makeEntries(std::make_index_sequence<TEV_MAX_METHODS>{});

tevWord entryAt(size_t i) { return word(reinterpret_cast<const void *>(entries[i])); }

long entryIndex(tevWord entry) {
    for (size_t i = 0; i < entries.size(); ++i)
        if (entryAt(i) == entry) return static_cast<long>(i);
    return -1;
}

#endif

// ---- Classes ------------------------------------------------------------

ClassRec *findClass(const char *name) {
    for (ClassRec *c = builtClasses.load(std::memory_order_acquire); c; c = c->nextBuilt)
        if (std::strcmp(c->name, name) == 0) return c;
    return nullptr;
}

bool versionPasses(const tevClassDescription *d, int32_t major, int32_t minor) {
    return major == 0 || (major == d->majorVersion && minor <= d->minorVersion);
}

const tevMethodDescription *methodInSlot(const tevClassDescription *d, int32_t slot) {
    for (int32_t i = 0; i < d->methodCount; ++i)
        if (d->methods[i].slot == slot) return &d->methods[i];
    return nullptr;
}

// The built class's record of the method in `slot`, or nullptr.
const tev::MethodRec *slotOf(const ClassRec *c, int32_t slot) {
    if (slot < 1 || static_cast<uint32_t>(slot) > c->methodCount) return nullptr;
    const tev::MethodRec *m = &c->methods[slot - 1];
    return m->name ? m : nullptr;
}

// Table index of the method "Class::method" among c and its ancestors.
long overriddenIndex(const ClassRec *c, const char *qualified) {
    const char *sep = std::strstr(qualified, "::");
    if (!sep) return -1;
    size_t classLen = static_cast<size_t>(sep - qualified);
    for (const ClassRec *a = c; a; a = a->parent) {
        if (std::strlen(a->name) != classLen || std::strncmp(a->name, qualified, classLen) != 0) continue;
        for (uint32_t s = 1; s <= a->methodCount; ++s) {
            const char *name = a->methods[s - 1].name;
            if (name && std::strcmp(name, sep + 2) == 0) return static_cast<long>(a->firstIndex + s - 1);
        }
        return -1;
    }
    return -1;
}

size_t alignUp(size_t n, size_t a) { return (n + a - 1) / a * a; }

bool descriptionIsSound(const tevClassDescription *d) {
    if (d->layout != 4 || !d->className || !d->classData || !d->cclassData) return false;
    if (d->dataSize < 0 || d->maxMethods < 0 || d->methodCount < 0 || d->overrideCount < 0) return false;
    if (d->methodCount > d->maxMethods) return false;
    if ((d->methodCount && !d->methods) || (d->overrideCount && !d->overrides)) return false;
    if (d->dataAlignment < 0 || (d->dataAlignment & (d->dataAlignment - 1)) != 0) return false;
    for (int32_t i = 0; i < d->methodCount; ++i) {
        const tevMethodDescription &m = d->methods[i];
        if (m.slot < 1 || m.slot > d->maxMethods || !m.name || !m.procedure) return false;
        if (methodInSlot(d, m.slot) != &m) return false;  // slot given twice
    }
    for (int32_t i = 0; i < d->overrideCount; ++i)
        if (!d->overrides[i].method || !d->overrides[i].procedure) return false;
    return true;
}

tevWord answerNothing(tevWord, tevWord, tevWord, tevWord) { return 0; }
tevWord objectInit(tevWord, tevWord, tevWord, tevWord);
tevWord objectUninit(tevWord, tevWord, tevWord, tevWord);
tevWord objectFree(tevWord, tevWord, tevWord, tevWord);

ClassRec *classRecOfTEVClass;

// The record of the class that d describes below parent, in one block with
// its ancestors and copies of its names, slots and method information, so
// that nothing points into the description once the build returns.
ClassRec *makeRecord(const tevClassDescription *d, ClassRec *parent) {
    uint32_t depth = parent ? parent->depth + 1 : 0;
    uint32_t slots = static_cast<uint32_t>(d->maxMethods);
    size_t chars = std::strlen(d->className) + 1;
    for (int32_t i = 0; i < d->methodCount; ++i) {
        const tevMethodDescription &m = d->methods[i];
        chars += std::strlen(m.name) + 1 + (m.descriptor ? std::strlen(m.descriptor) + 1 : 0);
    }
    auto *block = static_cast<char *>(tevMemAlloc(sizeof(ClassRec) + sizeof(ClassRec *) * (depth + 1) +
                                                  sizeof(tev::MethodRec) * slots + chars));
    auto *c = reinterpret_cast<ClassRec *>(block);
    auto **ancestors = reinterpret_cast<ClassRec **>(c + 1);
    auto *methods = reinterpret_cast<tev::MethodRec *>(ancestors + depth + 1);
    char *text = reinterpret_cast<char *>(methods + slots);
    auto copy = [&text](const char *from) {
        size_t n = std::strlen(from) + 1;
        std::memcpy(text, from, n);
        text += n;
        return text - n;
    };

    *c = ClassRec{};
    c->name = copy(d->className);
    c->parent = parent;
    c->classData = d->classData;
    c->methodCount = slots;
    c->methods = methods;
    c->depth = depth;
    c->ancestors = ancestors;
    for (uint32_t k = 0; k < depth; ++k) ancestors[k] = parent->ancestors[k];
    ancestors[depth] = c;
    for (uint32_t s = 1; s <= slots; ++s) {
        tev::MethodRec &r = methods[s - 1];
        r = tev::MethodRec{};
        const tevMethodDescription *m = methodInSlot(d, static_cast<int32_t>(s));
        if (!m) continue;
        r.name = copy(m->name);
        r.descriptor = m->descriptor ? copy(m->descriptor) : nullptr;
        if (m->info) {
            r.infoCopy = *m->info;
            r.info = &r.infoCopy;
        }
    }
    return c;
}

// Builds the class; returns nullptr and touches nothing on refusal.
ClassRec *build(const tevClassDescription *d, ClassRec *parent) {
    if (!descriptionIsSound(d)) return nullptr;
    uint32_t slots = static_cast<uint32_t>(d->maxMethods);
    if (slots > TEV_MAX_METHODS - nextIndex) return nullptr;
    uint32_t first = nextIndex;  // the class's slots take the next free indices
    uint32_t inherited = parent ? parent->table->count : 0;

    size_t align = d->dataAlignment > 0 ? static_cast<size_t>(d->dataAlignment) : 1;
    if (align < sizeof(tevWord)) align = sizeof(tevWord);
    size_t offset = parent ? alignUp(parent->instanceSize, align) : sizeof(tevWord);
    // The ancestors' data: the words after the header word, padding included.
    if (offset / sizeof(tevWord) - 1 > TEV_MAX_DATA_WORDS) return nullptr;
    size_t instanceSize = alignUp(offset + static_cast<size_t>(d->dataSize), sizeof(tevWord));

    // The blocks made so far go back if the build does not complete: when
    // it refuses, and when a replacement allocator throws (the lock is
    // BuildLock's, released by the unwinding too).
    struct Made {
        void *at = nullptr, *table = nullptr;
        ~Made() {
            if (at) tev::memFree(at);
            if (table) tev::memFree(table);
        }
    } made;

    // Overrides are resolved against the ancestors before anything is made.
    long overrideAt[64];
    long *at = overrideAt;
    if (d->overrideCount > 64) made.at = at = static_cast<long *>(tev::memAlloc(sizeof(long) * d->overrideCount));
    bool sound = true;
    for (int32_t i = 0; i < d->overrideCount && sound; ++i) {
        at[i] = overriddenIndex(parent, d->overrides[i].method);
        sound = at[i] >= 0;
    }
    if (!sound) return nullptr;

    // The parent's indices (all below first), holes for the classes built
    // since, then the class's own slots.
    uint32_t count = slots ? first + slots : inherited;
    auto *table = static_cast<MethodTable *>(
        tev::memAlloc(sizeof(MethodTable) + sizeof(tevProc) * (count ? count : 1)));
    made.table = table;
    table->count = count;
    table->kind = 0;
    for (uint32_t i = 0; i < inherited; ++i) table->proc[i] = parent->table->proc[i];
    for (uint32_t i = inherited; i < first && i < count; ++i) table->proc[i] = answerNothing;
    for (uint32_t s = 1; s <= slots; ++s) {
        const tevMethodDescription *m = methodInSlot(d, static_cast<int32_t>(s));
        table->proc[first + s - 1] = m ? m->procedure : answerNothing;
    }
    for (int32_t i = 0; i < d->overrideCount; ++i) table->proc[at[i]] = d->overrides[i].procedure;

    ClassRec *c = makeRecord(d, parent);
    made.table = nullptr;  // the class's from here on
    c->header = classRecOfTEVClass ? classRecOfTEVClass->table : nullptr;
    c->table = table;
    c->firstIndex = first;
    c->dataOffset = offset;
    c->instanceSize = instanceSize;
    c->rootInit = table->proc[tev::initIndex] == objectInit;
    c->rootUninit = table->proc[tev::uninitIndex] == objectUninit;
    c->rootFree = table->proc[tev::freeIndex] == objectFree;
    table->owner = c;
    nextIndex = first + slots;

    for (uint32_t s = 1; s <= slots; ++s)
        d->classData[s] = entryAt(first + s - 1);
    d->cclassData[0] = parent ? word(parent->table) : 0;
    d->cclassData[1] = word(reinterpret_cast<const void *>(accessors[offset / sizeof(tevWord)]));
    publish(d, c);
    return c;
}

// ---- The root classes ---------------------------------------------------

tevWord objectInit(tevWord, tevWord, tevWord, tevWord) { return 0; }
tevWord objectUninit(tevWord, tevWord, tevWord, tevWord) { return 0; }

tevWord objectFree(tevWord self, tevWord, tevWord, tevWord) {
#if KALDO_CHECKED
    TEVObject_tevUninit(self);
    tev::holdBack(self);
#else
    size_t words = tev::instanceWords(tev::tableOf(self)->owner);
    tev::uninitInstance(self);
    tev::releaseBlock(reinterpret_cast<void *>(self), words);
#endif
    return 0;
}

tevWord classNew(tevWord self, tevWord, tevWord, tevWord) {
    ClassRec *c = recOf(self);
    if (c == classRecOfTEVClass) return 0;  // class objects come from tevBuildClass only
    return tev::initInstance(c, tev::instanceBlock(tev::instanceWords(c)));
}

// Class objects last as long as the process.
tevWord classFree(tevWord, tevWord, tevWord, tevWord) { return 0; }

const tevMethodDescription objectMethods[] = {
    {1, "tevInit", "::TEVObject::tevInit", objectInit, nullptr},
    {2, "tevUninit", "::TEVObject::tevUninit", objectUninit, nullptr},
    {3, "tevFree", "::TEVObject::tevFree", objectFree, nullptr},
};
const tevMethodDescription classMethods[] = {
    {1, "tevNew", "::TEVClass::tevNew", classNew, nullptr},
};
const tevOverrideDescription classOverrides[] = {
    {"TEVObject::tevFree", classFree},
};

}  // namespace

#define TEV_DATA TEV_EXPORT
extern "C" {
TEV_DATA tevWord TEVObjectClassData[4] = {};
TEV_DATA tevWord TEVObjectCClassData[2] = {};
TEV_DATA tevWord TEVClassClassData[2] = {};
TEV_DATA tevWord TEVClassCClassData[2] = {};
}

namespace {

const tevClassDescription objectDescription = {
    4, "TEVObject", nullptr, 1, 4, 0, 0, 3, TEVObjectClassData, TEVObjectCClassData,
    3, objectMethods, 0, nullptr};
const tevClassDescription classDescription = {
    4, "TEVClass", "TEVObject", 1, 4, 0, 0, 1, TEVClassClassData, TEVClassCClassData,
    1, classMethods, 1, classOverrides};

// Set, with release ordering, once both roots are built and their headers
// point at TEVClass's table (TEVObject is published before that).
std::atomic<bool> rootsBuilt{false};

}  // namespace

TEV_API tevWord TEVObjectNewClass(int32_t major, int32_t minor) {
    if (!versionPasses(&objectDescription, major, minor)) return 0;
    if (!rootsBuilt.load(std::memory_order_acquire)) {
        BuildLock lock;
        if (!classRecOfTEVClass) {
            ClassRec *object = build(&objectDescription, nullptr);
            classRecOfTEVClass = build(&classDescription, object);
            object->header = classRecOfTEVClass->table;
            classRecOfTEVClass->header = classRecOfTEVClass->table;
            tev::setKind(classRecOfTEVClass->table, tev::kindTEVClass);
            rootsBuilt.store(true, std::memory_order_release);
        }
    }
    return TEVObjectClassData[0];
}

namespace {

// The class of d's name if built: d's own class object, or 0 for another
// description's class. Set *found when the name is taken.
tevWord existingClass(const tevClassDescription *d, bool *found) {
    ClassRec *existing = findClass(d->className);
    *found = existing != nullptr;
    // The same class asked for again names the same exported table.
    return existing && existing->classData == d->classData ? word(existing) : 0;
}

}  // namespace

TEV_API tevWord tevBuildClass(int32_t, const tevClassDescription *d, int32_t major, int32_t minor) {
    if (!d || d->layout != 4 || !d->className || !versionPasses(d, major, minor)) return 0;
    bool found;
    tevWord cls = existingClass(d, &found);  // without the lock: the usual case
    if (found) return cls;
    BuildLock lock;
    cls = existingClass(d, &found);  // built by another thread meanwhile
    if (found) return cls;
    ClassRec *parent = d->parentName ? findClass(d->parentName) : nullptr;
    if (!parent) return 0;
    ClassRec *c = build(d, parent);
    return c ? word(c) : 0;
}

TEV_API tevProc tevResolveParent(tevWord parentTable, int32_t parentNumber, tevWord entry) {
    if (parentNumber != 1 || parentTable == 0) return nullptr;
    const auto *table = reinterpret_cast<const MethodTable *>(parentTable);
    long i = entryIndex(entry);
    if (i < 0 || static_cast<uint32_t>(i) >= table->count) return nullptr;
    // Only an index of the parent's chain holds a method of the parent; any
    // other one below the table's end is a hole.
    for (const ClassRec *c = table->owner; c; c = c->parent)
        if (static_cast<uint32_t>(i) - c->firstIndex < c->methodCount) return table->proc[i];
    return nullptr;
}

// ---- Introspection ------------------------------------------------------

TEV_API tevWord tevClassOf(tevWord obj) { return obj ? word(tableOf(obj)->owner) : 0; }

TEV_API tevWord tevClassFind(const char *name) {
    ClassRec *c = name ? findClass(name) : nullptr;
    return c ? word(c) : 0;
}

TEV_API const char *tevClassName(tevWord cls) { return cls ? recOf(cls)->name : nullptr; }

TEV_API tevWord tevClassParent(tevWord cls) {
    return cls && recOf(cls)->parent ? word(recOf(cls)->parent) : 0;
}

// Constant time: cls is obj's class, or an ancestor when it stands at its
// own depth among the ancestors of obj's class. An object that is no class
// object is nobody's class (and its words are not read as a ClassRec).
TEV_API int32_t tevIsA(tevWord obj, tevWord cls) {
    if (!obj || !cls) return 0;
    const ClassRec *c = tableOf(obj)->owner;
    if (word(c) == cls) return 1;
    if (tableOf(cls)->owner != classRecOfTEVClass) return 0;
    uint32_t depth = recOf(cls)->depth;
    return depth < c->depth && word(c->ancestors[depth]) == cls;
}

TEV_API size_t tevClassInstanceSize(tevWord cls) { return cls ? recOf(cls)->instanceSize : 0; }

TEV_API int32_t tevClassMethodCount(tevWord cls) {
    return cls ? static_cast<int32_t>(recOf(cls)->methodCount) : 0;
}

TEV_API int32_t tevClassMethod(tevWord cls, int32_t slot, const char **name, const char **descriptor) {
    const tev::MethodRec *m = cls ? slotOf(recOf(cls), slot) : nullptr;
    if (!m) return 0;
    if (name) *name = m->name;
    if (descriptor) *descriptor = m->descriptor;
    return 1;
}

TEV_API const tevMethodInfo *tevClassMethodInfo(tevWord cls, int32_t slot) {
    const tev::MethodRec *m = cls ? slotOf(recOf(cls), slot) : nullptr;
    return m ? m->info : nullptr;
}
