// Loads libtev and libkaldo into a process that links neither, and looks at
// the exported tables before and after the first NewClass.
#include <dlfcn.h>
#include <elf.h>
#include <link.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <kaldo/layout.h>
#include <kaldo/tev.h>

namespace {

// Only the name is kept, because the symbols are looked up by string at run time; declaring them
// as externs would tie the program to the library at link time.
struct Row {
    const char *cls;
};
const Row rows[] = {
#define KALDO_CLASS_ROW(cls, parent, file, words, methods, o1, o2, o3) {#cls},
#include "kaldo_classes.inc"
#undef KALDO_CLASS_ROW
};

void *kaldo, *tev;
long liveBlocks;
void *(*prevAlloc)(size_t);
void (*prevFree)(void *);
void *countAlloc(size_t n) {
    ++liveBlocks;
    return prevAlloc(n);
}
void countFree(void *p) {
    if (p) --liveBlocks;
    prevFree(p);
}

// The address and byte size of an exported data symbol.
std::pair<const unsigned char *, size_t> table(const std::string &name) {
    void *addr = dlsym(kaldo, name.c_str());
    Dl_info info;
    const ElfW(Sym) *sym = nullptr;
    if (!addr || !dladdr1(addr, &info, reinterpret_cast<void **>(const_cast<ElfW(Sym) **>(&sym)), RTLD_DL_SYMENT) ||
        !sym)
        return {nullptr, 0};
    return {static_cast<const unsigned char *>(addr), sym->st_size};
}

bool allZero(const std::string &name) {
    auto [p, n] = table(name);
    EXPECT_NE(p, nullptr) << name;
    for (size_t i = 0; p && i < n; ++i)
        if (p[i]) return false;
    // A missing symbol is reported above and also answers false, so it cannot pass for an empty
    // table.
    return p != nullptr;
}

class FreshLoad : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Loaded first and with RTLD_GLOBAL, so that its symbols are there to resolve libkaldo's
        // references.
        tev = dlopen(TEV_LIB, RTLD_NOW | RTLD_GLOBAL);
        ASSERT_NE(tev, nullptr) << dlerror();
        // tevMemAlloc and tevMemFree are pointer variables, so dlsym answers the address of the
        // pointer. The old values are saved before the swap because the counting functions forward
        // to them.
        auto **alloc = static_cast<void *(**)(size_t)>(dlsym(tev, "tevMemAlloc"));
        auto **release = static_cast<void (**)(void *)>(dlsym(tev, "tevMemFree"));
        prevAlloc = *alloc;
        prevFree = *release;
        *alloc = countAlloc;
        *release = countFree;
        // Opened only after the allocator is wrapped, so blocks allocated while libkaldo loads are
        // counted too.
        kaldo = dlopen(KALDO_LIB, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(kaldo, nullptr) << dlerror();
    }
};

using NewClass = tevWord (*)(int32_t, int32_t);

// Needs a process in which no class of the library has been built yet, so a test that builds one
// cannot run before it in the same process.
TEST_F(FreshLoad, TablesAreZeroUntilTheClassIsBuiltThenFilledByItsChain) {
    for (const Row &r : rows) {
        EXPECT_TRUE(allZero(std::string(r.cls) + "ClassData")) << r.cls;
        EXPECT_TRUE(allZero(std::string(r.cls) + "CClassData")) << r.cls;
    }
    EXPECT_EQ(liveBlocks, 0) << "loading built something";

    auto iteratorNew = reinterpret_cast<NewClass>(dlsym(kaldo, "IteratorNewClass"));
    ASSERT_NE(iteratorNew, nullptr);
    tevWord cls = iteratorNew(2, 1);
    ASSERT_NE(cls, 0u);
    auto [data, size] = table("IteratorClassData");
    // One word for the class object plus Iterator's ten method entries.
    ASSERT_EQ(size, 11 * sizeof(tevWord));
    const tevWord *words = reinterpret_cast<const tevWord *>(data);
    EXPECT_EQ(words[0], cls);
    for (int i = 1; i < 11; ++i) EXPECT_NE(words[i], 0u) << "entry " << i;
    EXPECT_FALSE(allZero("IteratorCClassData"));
    // Iterator's parent is the root, so no other class of the library exists.
    EXPECT_TRUE(allZero("kupContainerClassData"));

    // An instance is one block, given back by tevFree.
    long before = liveBlocks;
    auto *classNew = static_cast<tevWord *>(dlsym(tev, "TEVClassClassData"));
    auto *objectData = static_cast<tevWord *>(dlsym(tev, "TEVObjectClassData"));
    // Both calls go through table words cast to procedures: entry 1 of TEVClass makes the
    // instance, entry 3 of TEVObject frees it.
    tevWord it = reinterpret_cast<tevProc>(classNew[1])(cls, 0, 0, 0);
    EXPECT_EQ(liveBlocks, before + 1);
    reinterpret_cast<tevProc>(objectData[3])(it, 0, 0, 0);
    EXPECT_EQ(liveBlocks, before);
}

TEST_F(FreshLoad, BuildingASubclassFirstBuildsItsChainOnce) {
    auto sequenceNew = reinterpret_cast<NewClass>(dlsym(kaldo, "SequenceNewClass"));
    auto containerNew = reinterpret_cast<NewClass>(dlsym(kaldo, "kupContainerNewClass"));
    auto *containerData = static_cast<tevWord *>(dlsym(kaldo, "kupContainerClassData"));
    ASSERT_TRUE(sequenceNew && containerNew && containerData);
    tevWord sequence = sequenceNew(2, 1);
    ASSERT_NE(sequence, 0u);
    // Read before containerNew is called, so a value here comes from building Sequence.
    tevWord container = containerData[0];
    ASSERT_NE(container, 0u);  // built on the way
    long before = liveBlocks;
    EXPECT_EQ(containerNew(2, 1), container);
    EXPECT_EQ(sequenceNew(2, 1), sequence);
    // The repeated calls must hand back the existing objects and leave no new block behind.
    EXPECT_EQ(liveBlocks, before);
}

// tevKindTables holds a library class's table from its NewClass on: null
// before (the tests above built neither Array nor Set), then the table of
// the Array that NewClass made, which building again leaves as it is.
TEST_F(FreshLoad, AKindIsListedOnceItsClassIsBuilt) {
    auto *kinds = static_cast<const tevTableHead *const *>(dlsym(tev, "tevKindTables"));
    auto arrayNew = reinterpret_cast<NewClass>(dlsym(kaldo, "ArrayNewClass"));
    ASSERT_TRUE(kinds && arrayNew);
    EXPECT_EQ(kinds[KALDO_KIND_ARRAY], nullptr);
    tevWord cls = arrayNew(2, 1);
    ASSERT_NE(cls, 0u);
    auto *classNew = static_cast<tevWord *>(dlsym(tev, "TEVClassClassData"));
    auto *objectData = static_cast<tevWord *>(dlsym(tev, "TEVObjectClassData"));
    tevWord a = reinterpret_cast<tevProc>(classNew[1])(cls, 0, 0, 0);
    const tevTableHead *table = *reinterpret_cast<const tevTableHead *const *>(a);
    EXPECT_EQ(kinds[KALDO_KIND_ARRAY], table);
    EXPECT_EQ(arrayNew(2, 1), cls);
    EXPECT_EQ(kinds[KALDO_KIND_ARRAY], table);
    EXPECT_EQ(kinds[KALDO_KIND_SET], nullptr);
    reinterpret_cast<tevProc>(objectData[3])(a, 0, 0, 0);
}

}  // namespace
