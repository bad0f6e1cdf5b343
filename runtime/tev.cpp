// The TEV runtime: classes, method tables, entries, accessors, instances.
//
// Structure. Every object starts with one header word: the address of its
// class's MethodTable. A method table is a flat array of procedures: the
// parent's table copied, then the methods the class introduces, in slot
// order, with the class's overrides written over the inherited places.
// Single inheritance keeps every method at the same index in every table
// below its introducing class, so a method is known by that index alone.
//
// Entries. The entry of the method at index i is stub<i>: it loads the
// receiver's table and jumps to proc[i]. The stubs are compiled here once,
// TEV_MAX_METHODS of them; two methods at the same index in unrelated
// classes share a stub, which is harmless since dispatch is by receiver.
// Accessors are compiled the same way, one per data offset in words.
//
// Class objects are instances of TEVClass: a header word then the ClassRec
// fields. They are allocated through tevMemAlloc and never released.

#include "tev.h"
#include "tevimpl.h"

#include <array>
#include <cstring>
#include <utility>

#define TEV_API extern "C" TEV_EXPORT

using tev::ClassRec;
using tev::MethodTable;
using tev::recOf;
using tev::tableOf;

namespace {

ClassRec *builtClasses;

inline tevWord word(const void *p) { return reinterpret_cast<tevWord>(p); }

// ---- Entries and accessors ---------------------------------------------

template <size_t I>
tevWord entryStub(tevWord self, tevWord a1, tevWord a2, tevWord a3) {
    if (self == 0) return 0;
    return tableOf(self)->proc[I](self, a1, a2, a3);
}

template <size_t K>
void *accessorStub(tevWord obj) {
    return obj == 0 ? nullptr : reinterpret_cast<void *>(obj + K * sizeof(tevWord));
}

template <size_t... I>
constexpr std::array<tevProc, sizeof...(I)> makeEntries(std::index_sequence<I...>) {
    return {&entryStub<I>...};
}
template <size_t... K>
constexpr std::array<tevDataAccessor, sizeof...(K)> makeAccessors(std::index_sequence<K...>) {
    return {&accessorStub<K>...};
}

constexpr auto entries = makeEntries(std::make_index_sequence<TEV_MAX_METHODS>{});
// +1: the header word comes before the deepest allowed data block.
constexpr auto accessors = makeAccessors(std::make_index_sequence<TEV_MAX_DATA_WORDS + 1>{});

// Index of the method behind an entry, or -1 for a value that is no entry.
long entryIndex(tevWord entry) {
    for (size_t i = 0; i < entries.size(); ++i)
        if (word(reinterpret_cast<const void *>(entries[i])) == entry) return static_cast<long>(i);
    return -1;
}

// ---- Classes ------------------------------------------------------------

ClassRec *findClass(const char *name) {
    for (ClassRec *c = builtClasses; c; c = c->nextBuilt)
        if (std::strcmp(c->desc->className, name) == 0) return c;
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

// Table index of the method "Class::method" among c and its ancestors.
long overriddenIndex(const ClassRec *c, const char *qualified) {
    const char *sep = std::strstr(qualified, "::");
    if (!sep) return -1;
    size_t classLen = static_cast<size_t>(sep - qualified);
    for (const ClassRec *a = c; a; a = a->parent) {
        const char *name = a->desc->className;
        if (std::strlen(name) != classLen || std::strncmp(name, qualified, classLen) != 0) continue;
        for (int32_t i = 0; i < a->desc->methodCount; ++i) {
            const tevMethodDescription &m = a->desc->methods[i];
            if (std::strcmp(m.name, sep + 2) == 0) return static_cast<long>(a->firstIndex) + m.slot - 1;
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

ClassRec *classRecOfTEVClass;

// Builds the class; returns nullptr and touches nothing on refusal.
ClassRec *build(const tevClassDescription *d, ClassRec *parent) {
    if (!descriptionIsSound(d)) return nullptr;
    uint32_t inherited = parent ? parent->table->count : 0;
    if (inherited + static_cast<uint32_t>(d->maxMethods) > TEV_MAX_METHODS) return nullptr;

    size_t align = d->dataAlignment > 0 ? static_cast<size_t>(d->dataAlignment) : 1;
    if (align < sizeof(tevWord)) align = sizeof(tevWord);
    size_t offset = parent ? alignUp(parent->instanceSize, align) : sizeof(tevWord);
    if (offset / sizeof(tevWord) > TEV_MAX_DATA_WORDS) return nullptr;
    size_t instanceSize = alignUp(offset + static_cast<size_t>(d->dataSize), sizeof(tevWord));

    // Overrides are resolved against the ancestors before anything is made.
    ClassRec probe{};
    probe.desc = d;
    probe.parent = parent;
    probe.firstIndex = inherited;
    long overrideAt[64];
    long *at = d->overrideCount <= 64 ? overrideAt
                                      : static_cast<long *>(tevMemAlloc(sizeof(long) * d->overrideCount));
    bool sound = true;
    for (int32_t i = 0; i < d->overrideCount && sound; ++i) {
        at[i] = overriddenIndex(parent, d->overrides[i].method);
        sound = at[i] >= 0;
    }
    if (!sound) {
        if (at != overrideAt) tevMemFree(at);
        return nullptr;
    }

    uint32_t count = inherited + static_cast<uint32_t>(d->maxMethods);
    auto *table = static_cast<MethodTable *>(
        tevMemAlloc(sizeof(MethodTable) + sizeof(tevProc) * (count ? count : 1)));
    table->count = count;
    for (uint32_t i = 0; i < inherited; ++i) table->proc[i] = parent->table->proc[i];
    for (int32_t s = 1; s <= d->maxMethods; ++s) {
        const tevMethodDescription *m = methodInSlot(d, s);
        table->proc[inherited + s - 1] = m ? m->procedure : answerNothing;
    }
    for (int32_t i = 0; i < d->overrideCount; ++i) table->proc[at[i]] = d->overrides[i].procedure;
    if (at != overrideAt) tevMemFree(at);

    auto *c = static_cast<ClassRec *>(tevMemAlloc(sizeof(ClassRec)));
    *c = probe;
    c->header = classRecOfTEVClass ? classRecOfTEVClass->table : nullptr;
    c->table = table;
    c->dataOffset = offset;
    c->instanceSize = instanceSize;
    table->owner = c;
    c->nextBuilt = builtClasses;
    builtClasses = c;

    d->classData[0] = word(c);
    for (int32_t s = 1; s <= d->maxMethods; ++s)
        d->classData[s] = word(reinterpret_cast<const void *>(entries[inherited + s - 1]));
    d->cclassData[0] = parent ? word(parent->table) : 0;
    d->cclassData[1] = word(reinterpret_cast<const void *>(accessors[offset / sizeof(tevWord)]));
    return c;
}

// ---- The root classes ---------------------------------------------------

tevWord objectInit(tevWord, tevWord, tevWord, tevWord) { return 0; }
tevWord objectUninit(tevWord, tevWord, tevWord, tevWord) { return 0; }

tevWord objectFree(tevWord self, tevWord, tevWord, tevWord) {
    TEVObject_tevUninit(self);
    tevMemFree(reinterpret_cast<void *>(self));
    return 0;
}

tevWord classNew(tevWord self, tevWord, tevWord, tevWord) {
    ClassRec *c = recOf(self);
    if (c == classRecOfTEVClass) return 0;  // class objects come from tevBuildClass only
    void *block = tevMemAlloc(c->instanceSize);
    std::memset(block, 0, c->instanceSize);
    *static_cast<MethodTable **>(block) = c->table;
    tevWord obj = word(block);
    TEVObject_tevInit(obj);
    return obj;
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

}  // namespace

TEV_API tevWord TEVObjectNewClass(int32_t major, int32_t minor) {
    if (!versionPasses(&objectDescription, major, minor)) return 0;
    if (!classRecOfTEVClass) {
        ClassRec *object = build(&objectDescription, nullptr);
        classRecOfTEVClass = build(&classDescription, object);
        object->header = classRecOfTEVClass->table;
        classRecOfTEVClass->header = classRecOfTEVClass->table;
    }
    return TEVObjectClassData[0];
}

TEV_API tevWord tevBuildClass(int32_t, const tevClassDescription *d, int32_t major, int32_t minor) {
    if (!d || d->layout != 4 || !d->className || !versionPasses(d, major, minor)) return 0;
    if (ClassRec *existing = findClass(d->className))
        return existing->desc == d ? word(existing) : 0;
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
    return table->proc[i];
}

// ---- Introspection ------------------------------------------------------

TEV_API tevWord tevClassOf(tevWord obj) { return obj ? word(tableOf(obj)->owner) : 0; }

TEV_API tevWord tevClassFind(const char *name) {
    ClassRec *c = name ? findClass(name) : nullptr;
    return c ? word(c) : 0;
}

TEV_API const char *tevClassName(tevWord cls) { return cls ? recOf(cls)->desc->className : nullptr; }

TEV_API tevWord tevClassParent(tevWord cls) {
    return cls && recOf(cls)->parent ? word(recOf(cls)->parent) : 0;
}

TEV_API int32_t tevIsA(tevWord obj, tevWord cls) {
    if (!obj || !cls) return 0;
    for (const ClassRec *c = tableOf(obj)->owner; c; c = c->parent)
        if (word(c) == cls) return 1;
    return 0;
}

TEV_API size_t tevClassInstanceSize(tevWord cls) { return cls ? recOf(cls)->instanceSize : 0; }

TEV_API int32_t tevClassMethodCount(tevWord cls) { return cls ? recOf(cls)->desc->maxMethods : 0; }

TEV_API int32_t tevClassMethod(tevWord cls, int32_t slot, const char **name, const char **descriptor) {
    const tevMethodDescription *m = cls ? methodInSlot(recOf(cls)->desc, slot) : nullptr;
    if (!m) return 0;
    if (name) *name = m->name;
    if (descriptor) *descriptor = m->descriptor;
    return 1;
}

TEV_API const tevMethodInfo *tevClassMethodInfo(tevWord cls, int32_t slot) {
    const tevMethodDescription *m = cls ? methodInSlot(recOf(cls)->desc, slot) : nullptr;
    return m ? m->info : nullptr;
}
