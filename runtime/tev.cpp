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
// fills the class's record and tables, enters the class in the registry (a
// hash index by name), then publishes ClassData[0] with release ordering:
// so a thread that sees a class object (an acquire load) sees it complete
// and finds it by name. One found by name before its ClassData[0] is set
// (the instant between the two stores) is answered only after the lock,
// held by its builder, is free: a class found is a class published. So a
// built class is found without the lock, in time that does not grow with
// the number of classes. The two roots are
// published together, once both are complete: a class object's header is
// TEVClass's table, and making an instance calls TEVClass's tevNew. Nothing
// of a built class ever changes again but its table's kind (tevimpl.h),
// written once, so method calls take no lock. fork waits for a build in
// progress, so the child finds the lock free and the registry whole.

#include <kaldo/tev.h>

#include "tevimpl.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <new>
#include <utility>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <link.h>
#include <pthread.h>
#include <sched.h>
#endif

#define TEV_API extern "C" TEV_EXPORT

using tev::ClassRec;
using tev::MethodTable;
using tev::recOf;
using tev::tableOf;

namespace {

uint32_t nextIndex;  // the first table index that no class has taken

inline tevWord word(const void *p) { return reinterpret_cast<tevWord>(p); }

// ---- The build lock -------------------------------------------------------

// Builds are rare and short, so a flag that a waiting thread polls,
// giving up the processor between polls. Made of an atomic only: the
// lock needs neither pthreads nor the C++ run time.
std::atomic<bool> buildLockHeld{false};

void takeBuildLock() {
    while (buildLockHeld.exchange(true, std::memory_order_acquire))
        while (buildLockHeld.load(std::memory_order_relaxed)) {
#if defined(_WIN32)
            SwitchToThread();
#else
            sched_yield();
#endif
        }
}
void dropBuildLock() { buildLockHeld.store(false, std::memory_order_release); }

class BuildLock {
public:
    BuildLock() { takeBuildLock(); }
    ~BuildLock() { dropBuildLock(); }
    BuildLock(const BuildLock &) = delete;
    BuildLock &operator=(const BuildLock &) = delete;
};

#if !defined(_WIN32)
// A fork waits for the build in progress and keeps the lock across it, so
// that the child's only thread starts with the lock free and no build half
// done. Registered when libtev is loaded, before any build can start.
[[maybe_unused]] const int forkHandlers = pthread_atfork(takeBuildLock, dropBuildLock, dropBuildLock);
#endif

// ---- The registry: built classes by name ----------------------------------

// An open-addressing hash table of the built classes, at most half full.
// Entered under the build lock; probed without it, so a slot, once set,
// never changes, and a full table is replaced by one twice its size, which
// is published when complete. A reader may still be probing the old one,
// so it is kept, linked from its successor.
struct NameIndex {
    NameIndex *replaced;
    uint32_t mask;  // slots - 1; slots a power of two
    uint32_t used;
    std::atomic<ClassRec *> slot[1];  // mask + 1 of them
};
std::atomic<NameIndex *> registry{nullptr};

uint32_t hashName(const char *name) {  // FNV-1a
    uint32_t h = 2166136261u;
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(name); *p; ++p) h = (h ^ *p) * 16777619u;
    return h;
}

ClassRec *findClass(const char *name) {
    const NameIndex *index = registry.load(std::memory_order_acquire);
    if (!index) return nullptr;
    uint32_t h = hashName(name);
    for (uint32_t i = h & index->mask;; i = (i + 1) & index->mask) {
        ClassRec *c = index->slot[i].load(std::memory_order_acquire);
        if (!c) return nullptr;
        if (c->nameHash == h && std::strcmp(c->name, name) == 0) return c;
    }
}

void enter(NameIndex *index, ClassRec *c) {
    uint32_t i = c->nameHash & index->mask;
    while (index->slot[i].load(std::memory_order_relaxed)) i = (i + 1) & index->mask;
    index->slot[i].store(c, std::memory_order_release);
    ++index->used;
}

// Room in the registry for one class more (under the build lock): the
// growth allocates, so it comes before anything of the class is published.
NameIndex *registryWithRoom() {
    NameIndex *index = registry.load(std::memory_order_relaxed);
    if (index && 2 * (index->used + 1) <= index->mask + 1) return index;
    uint32_t slots = index ? 2 * (index->mask + 1) : 64;
    auto *grown =
        static_cast<NameIndex *>(tev::memAlloc(sizeof(NameIndex) + sizeof(std::atomic<ClassRec *>) * (slots - 1)));
    grown->replaced = index;
    grown->mask = slots - 1;
    grown->used = 0;
    for (uint32_t i = 0; i < slots; ++i) new (&grown->slot[i]) std::atomic<ClassRec *>(nullptr);
    for (uint32_t i = 0; index && i <= index->mask; ++i)
        if (ClassRec *c = index->slot[i].load(std::memory_order_relaxed)) enter(grown, c);
    registry.store(grown, std::memory_order_release);
    return grown;
}

// Makes the complete class c of d visible (under the build lock): its place
// in the registry, then its class object with release ordering after its
// record and tables, then the mark that a reader by name waits for.
void publish(const tevClassDescription *d, ClassRec *c) {
    NameIndex *index = registryWithRoom();
    enter(index, c);
    __atomic_store_n(&d->classData[0], word(c), __ATOMIC_RELEASE);
    __atomic_store_n(&c->published, true, __ATOMIC_RELEASE);
}

// The module (shared library, DLL) that holds a built class's ClassData
// stays loaded until the process ends: the class, which is never released,
// points at its procedures and its tables, and any module may find it by
// name and use it. So a plugin that built a class and was unloaded leaves
// no class behind whose procedures are gone; loaded again, it is the same
// copy, and its ClassData still names the class. The program itself and
// libtev are not asked.
void keepModuleLoaded(const void *classData) {
#if defined(_WIN32)
    HMODULE own = nullptr, module = nullptr;
    auto byAddress = [](const void *a, DWORD flags, HMODULE *m) {
        return GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | flags, static_cast<LPCWSTR>(a), m);
    };
    if (!byAddress(reinterpret_cast<const void *>(&keepModuleLoaded), GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                   &own) ||
        !byAddress(classData, GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT, &module) || module == own ||
        module == GetModuleHandleW(nullptr))
        return;
    byAddress(classData, GET_MODULE_HANDLE_EX_FLAG_PIN, &module);
#elif defined(__GLIBC__) && (__GLIBC__ > 2 || __GLIBC_MINOR__ >= 35)
    // _dl_find_object takes no lock (dladdr takes the loader's, which a
    // child forked from a program with threads may find held).
    dl_find_object module, self;
    if (_dl_find_object(const_cast<void *>(classData), &module) != 0 || !module.dlfo_link_map ||
        (_dl_find_object(reinterpret_cast<void *>(&keepModuleLoaded), &self) == 0 &&
         self.dlfo_link_map == module.dlfo_link_map))
        return;
    // The program's name is empty: it is never unloaded.
    const char *name = module.dlfo_link_map->l_name;
    if (name && *name) dlopen(name, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
#elif defined(RTLD_NODELETE) && defined(RTLD_NOLOAD)
    Dl_info info, self;
    // The program's own objects are found by no name (its handle stays anyway).
    if (!dladdr(classData, &info) || !info.dli_fname || !*info.dli_fname ||
        (dladdr(reinterpret_cast<const void *>(&keepModuleLoaded), &self) && info.dli_fbase == self.dli_fbase))
        return;
    dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
#else
    (void)classData;
#endif
}

// The class of that name once its ClassData[0] names it. Found between the
// two stores of publish, it is answered when its builder drops the lock;
// no client code runs there, so a caller never waits on itself.
ClassRec *findPublished(const char *name) {
    ClassRec *c = findClass(name);
    if (c && !__atomic_load_n(&c->published, __ATOMIC_ACQUIRE)) BuildLock untilBuilt;
    return c;
}

// ---- Entries and accessors ---------------------------------------------

template <size_t K> void *accessorStub(tevWord obj) {
    return obj == 0 ? nullptr : reinterpret_cast<void *>(obj + K * sizeof(tevWord));
}

template <size_t... K> constexpr std::array<tevDataAccessor, sizeof...(K)> makeAccessors(std::index_sequence<K...>) {
    return {&accessorStub<K>...};
}

// Indexed by the data's offset in words: the header word, then at most
// TEV_MAX_DATA_WORDS words of the ancestors' data before it.
constexpr auto accessors = makeAccessors(std::make_index_sequence<TEV_MAX_DATA_WORDS + 2>{});

// entryAt(i) is the entry of the method at table index i; entryIndex(e)
// the index behind entry e, or -1 for a value that is no entry.
#if defined(__i386__) && defined(__ELF__) && !KALDO_CHECKED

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

void indexEntries() {}  // the index follows from the address

long entryIndex(tevWord entry) {
    tevWord offset = entry - word(tevEntryStubs_);
    if (offset % stubBytes || offset / stubBytes >= TEV_MAX_METHODS) return -1;
    return static_cast<long>(offset / stubBytes);
}

#else

tevWord answerNothing(tevWord, tevWord, tevWord, tevWord);  // a hole's procedure

// The checked build stops at an entry of a class outside the receiver's
// chain, which would call a hole or read past the receiver's table.
template <size_t I> tevWord entryStub(tevWord self, tevWord a1, tevWord a2, tevWord a3) {
    if (self == 0) return 0;
    const MethodTable *t = tableOf(self);
#if KALDO_CHECKED
    if (!tev::hasMethodAt(t, I, answerNothing)) tev::foreignEntry(self, I);
#endif
    return t->proc[I](self, a1, a2, a3);
}

template <size_t... I> constexpr std::array<tevProc, sizeof...(I)> makeEntries(std::index_sequence<I...>) {
    return {&entryStub<I>...};
}

constexpr auto entries = makeEntries(std::make_index_sequence<TEV_MAX_METHODS>{});

tevWord entryAt(size_t i) { return word(reinterpret_cast<const void *>(entries[i])); }

// The entries' indices by address, for entryIndex: an open-addressing hash
// table, half full, of index + 1 (0: an empty slot). Filled once with the
// roots, before any class object is published, so every caller that has an
// entry of a built class finds it complete.
constexpr unsigned entryHashBits = 13;
static_assert(TEV_MAX_METHODS * 2 <= (1u << entryHashBits) && TEV_MAX_METHODS < 0xffff);
uint16_t entryHash[1u << entryHashBits];

uint32_t entrySlot(tevWord entry) {
    return static_cast<uint32_t>((static_cast<uint64_t>(entry) * 0x9e3779b97f4a7c15ull) >> (64 - entryHashBits));
}

void indexEntries() {
    constexpr uint32_t mask = (1u << entryHashBits) - 1;
    for (size_t i = 0; i < entries.size(); ++i) {
        uint32_t s = entrySlot(entryAt(i));
        while (entryHash[s]) s = (s + 1) & mask;
        entryHash[s] = static_cast<uint16_t>(i + 1);
    }
}

long entryIndex(tevWord entry) {
    constexpr uint32_t mask = (1u << entryHashBits) - 1;
    for (uint32_t s = entrySlot(entry); entryHash[s]; s = (s + 1) & mask)
        if (entryAt(entryHash[s] - 1u) == entry) return entryHash[s] - 1l;
    return -1;
}

#endif

// ---- Classes ------------------------------------------------------------

// The version rule: a request for major.minor of a class of version
// builtMajor.builtMinor.
bool versionPasses(int32_t builtMajor, int32_t builtMinor, int32_t major, int32_t minor) {
    return major == 0 || (major == builtMajor && minor <= builtMinor);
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
    auto *block = static_cast<char *>(
        tev::memAlloc(sizeof(ClassRec) + sizeof(ClassRec *) * (depth + 1) + sizeof(tev::MethodRec) * slots + chars));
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
    c->nameHash = hashName(c->name);
    c->majorVersion = d->majorVersion;
    c->minorVersion = d->minorVersion;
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

// Builds the class, complete but not yet published (publish); returns
// nullptr and touches nothing on refusal.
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
    auto *table =
        static_cast<MethodTable *>(tev::memAlloc(sizeof(MethodTable) + sizeof(tevProc) * (count ? count : 1)));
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

    for (uint32_t s = 1; s <= slots; ++s) d->classData[s] = entryAt(first + s - 1);
    d->cclassData[0] = parent ? word(parent->table) : 0;
    d->cclassData[1] = word(reinterpret_cast<const void *>(accessors[offset / sizeof(tevWord)]));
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
    4, "TEVObject", nullptr, 1, 4, 0, 0, 3, TEVObjectClassData, TEVObjectCClassData, 3, objectMethods, 0, nullptr};
const tevClassDescription classDescription = {
    4, "TEVClass",    "TEVObject", 1, 4, 0, 0, 1, TEVClassClassData, TEVClassCClassData, 1, classMethods,
    1, classOverrides};

}  // namespace

// Both roots are built, then completed (each one's header is TEVClass's
// table), then published: TEVClass first, then TEVObject, whose class object
// is the sign that both are ready.
TEV_API tevWord TEVObjectNewClass(int32_t major, int32_t minor) {
    if (!versionPasses(objectDescription.majorVersion, objectDescription.minorVersion, major, minor)) return 0;
    if (tevWord object = tevLoadClassObject(TEVObjectClassData)) return object;
    BuildLock lock;
    if (!classRecOfTEVClass) {
        ClassRec *object = build(&objectDescription, nullptr);
        ClassRec *cls = build(&classDescription, object);
        object->header = cls->table;
        cls->header = cls->table;
        tev::setKind(cls->table, tev::kindTEVClass);
        classRecOfTEVClass = cls;
        indexEntries();
        publish(&classDescription, cls);
        publish(&objectDescription, object);
    }
    return TEVObjectClassData[0];
}

namespace {

// The answer to a request for d's class where a class of its name is built:
// the same class asked for again names the same exported table, and is
// judged by the version it was built as.
tevWord existingClass(const ClassRec *existing, const tevClassDescription *d, int32_t major, int32_t minor) {
    bool same = existing->classData == d->classData;
    return same && versionPasses(existing->majorVersion, existing->minorVersion, major, minor) ? word(existing) : 0;
}

}  // namespace

TEV_API tevWord tevBuildClass(int32_t, const tevClassDescription *d, int32_t major, int32_t minor) {
    if (!d || d->layout != 4 || !d->className) return 0;
    // Without the lock: the usual case.
    if (const ClassRec *existing = findPublished(d->className)) return existingClass(existing, d, major, minor);
    if (!versionPasses(d->majorVersion, d->minorVersion, major, minor)) return 0;
    ClassRec *c;
    {
        BuildLock lock;
        // Built by another thread meanwhile?
        if (const ClassRec *existing = findClass(d->className)) return existingClass(existing, d, major, minor);
        ClassRec *parent = d->parentName ? findClass(d->parentName) : nullptr;
        if (!parent) return 0;
        if (!(c = build(d, parent))) return 0;
        publish(d, c);
    }
    // Outside the lock: the loader's lock is taken there, and a module's
    // constructor may be building a class under it.
    keepModuleLoaded(d->classData);
    return word(c);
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

#if KALDO_CHECKED
// For the reports of misuse only: a scan of the registry.
const ClassRec *tev::introducerOf(size_t i) {
    const NameIndex *index = registry.load(std::memory_order_acquire);
    for (uint32_t s = 0; index && s <= index->mask; ++s) {
        const ClassRec *c = index->slot[s].load(std::memory_order_acquire);
        if (c && i - c->firstIndex < c->methodCount) return c;
    }
    return nullptr;
}
#endif

TEV_API tevWord tevClassOf(tevWord obj) { return obj ? word(tableOf(obj)->owner) : 0; }

TEV_API tevWord tevAcquireClassObject(const tevWord *classData) { return __atomic_load_n(classData, __ATOMIC_ACQUIRE); }

TEV_API tevWord tevClassFind(const char *name) {
    ClassRec *c = name ? findPublished(name) : nullptr;
    return c ? word(c) : 0;
}

TEV_API const char *tevClassName(tevWord cls) { return cls ? recOf(cls)->name : nullptr; }

TEV_API tevWord tevClassParent(tevWord cls) { return cls && recOf(cls)->parent ? word(recOf(cls)->parent) : 0; }

// Constant time: cls is obj's class, or an ancestor when it stands at its
// own depth among the ancestors of obj's class. An object that is no class
// object is nobody's class (and its words are not read as a ClassRec).
TEV_API int32_t tevIsA(tevWord obj, tevWord cls) {
    if (!obj || !cls) return 0;
    const ClassRec *c = tableOf(obj)->owner;
#if KALDO_CHECKED
    if (!c) tev::releasedArgument("tevIsA", obj);
#endif
    if (word(c) == cls) return 1;
    if (tableOf(cls)->owner != classRecOfTEVClass) return 0;
    uint32_t depth = recOf(cls)->depth;
    return depth < c->depth && word(c->ancestors[depth]) == cls;
}

TEV_API size_t tevClassInstanceSize(tevWord cls) { return cls ? recOf(cls)->instanceSize : 0; }

TEV_API int32_t tevClassMethodCount(tevWord cls) { return cls ? static_cast<int32_t>(recOf(cls)->methodCount) : 0; }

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
