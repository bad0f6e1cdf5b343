// The runtime: building classes, entries, accessors, parent resolution,
// instances and introspection, with client classes built here.
#include <cstring>
#include <string>

#include "harness.h"
#include "tev.h"

namespace {

using kaldo::test::Fixture;

// A three-level chain of client classes: Base (slots a, b; 1 data word),
// Mid (slot c; 2 data words; overrides Base::b), Leaf (no methods, 1 word,
// overrides Base::a and tevInit). Each procedure answers a mark of its own.
tevWord baseData[3], baseCData[2], midData[2], midCData[2], leafData[1], leafCData[2];
int leafInits;
tevWord leafSawNonZero;

tevWord baseA(tevWord, tevWord a1, tevWord, tevWord) { return 100 + a1; }
tevWord baseB(tevWord, tevWord, tevWord, tevWord) { return 200; }
tevWord midC(tevWord, tevWord a1, tevWord a2, tevWord a3) { return a1 * 100 + a2 * 10 + a3; }
tevWord midB(tevWord, tevWord, tevWord, tevWord) { return 201; }
tevWord leafA(tevWord, tevWord a1, tevWord, tevWord) { return 300 + a1; }
tevWord leafInit(tevWord self, tevWord, tevWord, tevWord) {
    ++leafInits;
    // Every word of the fresh instance after the header is still 0 here.
    const tevWord *w = reinterpret_cast<const tevWord *>(self);
    size_t n = tevClassInstanceSize(leafData[0]) / sizeof(tevWord);
    for (size_t i = 1; i < n; ++i) leafSawNonZero |= w[i];
    return 0;
}

// Listed out of slot order on purpose: slots follow the numbers, not the list.
const tevMethodDescription baseMethods[] = {
    {2, "b", "::Base::b", baseB, nullptr},
    {1, "a", "::Base::a", baseA, nullptr},
};
const tevMethodInfo oneByte = {10, 12};
const tevMethodDescription midMethods[] = {{1, "c", "::Mid::c", midC, &oneByte}};
const tevOverrideDescription midOverrides[] = {{"RtBase::b", midB}};
const tevOverrideDescription leafOverrides[] = {
    {"RtBase::a", leafA}, {"TEVObject::tevInit", leafInit}};

tevClassDescription describe(const char *name, const char *parent, int32_t dataWords,
                             int32_t maxMethods, tevWord *cd, tevWord *ccd) {
    return {4, name, parent, 3, 2, static_cast<int32_t>(dataWords * sizeof(tevWord)),
            dataWords ? static_cast<int32_t>(sizeof(tevWord)) : 0, maxMethods, cd, ccd,
            0, nullptr, 0, nullptr};
}

const tevClassDescription baseDesc = [] {
    auto d = describe("RtBase", "TEVObject", 1, 2, baseData, baseCData);
    d.methodCount = 2;
    d.methods = baseMethods;
    return d;
}();
const tevClassDescription midDesc = [] {
    auto d = describe("RtMid", "RtBase", 2, 1, midData, midCData);
    d.methodCount = 1;
    d.methods = midMethods;
    d.overrideCount = 1;
    d.overrides = midOverrides;
    return d;
}();
const tevClassDescription leafDesc = [] {
    auto d = describe("RtLeaf", "RtMid", 1, 0, leafData, leafCData);
    d.overrideCount = 2;
    d.overrides = leafOverrides;
    return d;
}();

class Runtime : public Fixture {
protected:
    void SetUp() override {
        Fixture::SetUp();
        tevBuildClass(1, &baseDesc, 3, 2);
        tevBuildClass(1, &midDesc, 3, 2);
        tevBuildClass(1, &leafDesc, 3, 2);
        kaldo::test::adoptPermanentBlocks();
    }
};

tevWord call(const tevWord *table, int slot, tevWord self, tevWord a1 = 0, tevWord a2 = 0,
             tevWord a3 = 0) {
    return tevCall(table[slot], self, a1, a2, a3);
}

TEST_F(Runtime, EntriesRunTheReceiversImplementation) {
    tevWord base = TEVClass_tevNew(baseData[0]);
    tevWord mid = TEVClass_tevNew(midData[0]);
    tevWord leaf = TEVClass_tevNew(leafData[0]);
    struct { tevWord obj; tevWord a, b; } cases[] = {
        {base, 107, 200}, {mid, 107, 201}, {leaf, 307, 201}};
    for (auto &c : cases) {
        EXPECT_EQ(call(baseData, 1, c.obj, 7), c.a);
        EXPECT_EQ(call(baseData, 2, c.obj), c.b);
    }
    // All three arguments arrive in order.
    EXPECT_EQ(call(midData, 1, leaf, 1, 2, 3), 123u);
    for (tevWord o : {base, mid, leaf}) TEVObject_tevFree(o);
}

TEST_F(Runtime, ReceiverZeroCallsNothingAndAnswersZero) {
    for (int slot = 1; slot <= 2; ++slot) EXPECT_EQ(call(baseData, slot, 0, 5), 0u);
    EXPECT_EQ(call(midData, 1, 0, 1, 2, 3), 0u);
    TEVObject_tevFree(0);
    TEVObject_tevInit(0);
    EXPECT_EQ(TEVClass_tevNew(0), 0u);
    EXPECT_EQ(kaldo::test::allocStats().allocations, 0);
}

TEST_F(Runtime, InstancesAreZeroFilledBeforeTevInitAndDataBlocksDoNotOverlap) {
    leafInits = 0;
    leafSawNonZero = 0;
    // Dirty a block of the instance's size first, so a reused block would show.
    size_t size = tevClassInstanceSize(leafData[0]);
    void *dirty = tevMemAlloc(size);
    std::memset(dirty, 0xAB, size);
    tevMemFree(dirty);
    tevWord leaf = TEVClass_tevNew(leafData[0]);
    EXPECT_EQ(leafInits, 1);
    EXPECT_EQ(leafSawNonZero, 0u);
    EXPECT_EQ(size, 5 * sizeof(tevWord));  // header, Base 1, Mid 2, Leaf 1

    auto *b = static_cast<tevWord *>(tevData(baseCData, leaf));
    auto *m = static_cast<tevWord *>(tevData(midCData, leaf));
    auto *l = static_cast<tevWord *>(tevData(leafCData, leaf));
    EXPECT_EQ(reinterpret_cast<tevWord>(b), leaf + sizeof(tevWord));
    EXPECT_EQ(m, b + 1);
    EXPECT_EQ(l, m + 2);
    TEVObject_tevFree(leaf);
}

TEST_F(Runtime, BuildingAgainGivesTheSameObjectAndAppliesTheVersionRule) {
    tevWord cls = baseData[0];
    struct { int32_t major, minor; bool accepted; } cases[] = {
        {3, 2, true}, {3, 0, true}, {0, 0, true}, {0, 99, true},
        {3, 3, false}, {2, 1, false}, {4, 0, false}, {-3, 2, false}};
    for (auto &c : cases) {
        EXPECT_EQ(tevBuildClass(1, &baseDesc, c.major, c.minor), c.accepted ? cls : 0)
            << c.major << "." << c.minor;
        EXPECT_EQ(baseData[0], cls);  // a refusal leaves the class as it is
    }
    EXPECT_EQ(TEVObjectNewClass(1, 4), TEVObjectClassData[0]);
    EXPECT_EQ(TEVObjectNewClass(1, 5), 0u);
    EXPECT_EQ(TEVObjectNewClass(2, 0), 0u);
    EXPECT_EQ(kaldo::test::allocStats().allocations, 0);
}

TEST_F(Runtime, RefusedDescriptionsFillNothing) {
    const tevOverrideDescription unknownMethod[] = {{"RtBase::z", midB}};
    const tevOverrideDescription notAnAncestor[] = {{"Iterator::next", midB}};
    const tevOverrideDescription ownMethod[] = {{"RtBad::a", midB}};
    const tevMethodDescription twice[] = {{1, "a", "::RtBad::a", baseA, nullptr},
                                          {1, "b", "::RtBad::b", baseB, nullptr}};
    const tevMethodDescription outside[] = {{2, "a", "::RtBad::a", baseA, nullptr}};
    const tevMethodDescription noProc[] = {{1, "a", "::RtBad::a", nullptr, nullptr}};
    struct Case {
        const char *what;
        tevClassDescription d;
        int32_t major, minor;
    };
    tevWord cd[2], ccd[2];
    auto with = [&](auto change) {
        tevClassDescription d = describe("RtBad", "RtBase", 1, 1, cd, ccd);
        change(d);
        return d;
    };
    Case cases[] = {
        {"layout 3", with([](auto &d) { d.layout = 3; }), 3, 2},
        {"minor too new", with([](auto &) {}), 3, 3},
        {"major differs", with([](auto &) {}), 2, 1},
        {"parent not built", with([](auto &d) { d.parentName = "RtNowhere"; }), 3, 2},
        {"no parent", with([](auto &d) { d.parentName = nullptr; }), 3, 2},
        {"unknown method", with([&](auto &d) { d.overrideCount = 1; d.overrides = unknownMethod; }), 3, 2},
        {"not an ancestor", with([&](auto &d) { d.overrideCount = 1; d.overrides = notAnAncestor; }), 3, 2},
        {"overrides its own method", with([&](auto &d) {
             d.methodCount = 1; d.methods = baseMethods + 1; d.overrideCount = 1; d.overrides = ownMethod; }), 3, 2},
        {"slot twice", with([&](auto &d) { d.maxMethods = 2; d.methodCount = 2; d.methods = twice; }), 3, 2},
        {"slot outside", with([&](auto &d) { d.methodCount = 1; d.methods = outside; }), 3, 2},
        {"null procedure", with([&](auto &d) { d.methodCount = 1; d.methods = noProc; }), 3, 2},
        {"name taken", with([](auto &d) { d.className = "RtMid"; }), 3, 2},
        // Counts without their arrays (found by the build fuzzer).
        {"methods null", with([](auto &d) { d.methodCount = 1; d.methods = nullptr; }), 3, 2},
        {"overrides null", with([](auto &d) { d.overrideCount = 1; d.overrides = nullptr; }), 3, 2},
    };
    for (auto &c : cases) {
        cd[0] = cd[1] = ccd[0] = ccd[1] = 0;
        EXPECT_EQ(tevBuildClass(1, &c.d, c.major, c.minor), 0u) << c.what;
        EXPECT_EQ(cd[0] | cd[1] | ccd[0] | ccd[1], 0u) << c.what;
        EXPECT_EQ(tevClassFind("RtBad"), 0u) << c.what;
    }
    EXPECT_EQ(kaldo::test::allocStats().live, 0);
}

TEST_F(Runtime, ResolveParentGivesTheParentsImplementation) {
    tevWord leaf = TEVClass_tevNew(leafData[0]);
    tevProc midsA = tevResolveParent(leafCData[0], 1, baseData[1]);  // Mid inherits Base's a
    tevProc midsB = tevResolveParent(leafCData[0], 1, baseData[2]);
    tevProc basesB = tevResolveParent(midCData[0], 1, baseData[2]);
    ASSERT_TRUE(midsA && midsB && basesB);
    EXPECT_EQ(midsA(leaf, 1, 0, 0), 101u);
    EXPECT_EQ(midsB(leaf, 0, 0, 0), 201u);
    EXPECT_EQ(basesB(leaf, 0, 0, 0), 200u);
    // The parent's tevFree releases the object through the most derived tevUninit.
    tevProc rootFree = tevResolveParent(baseCData[0], 1, TEVObjectClassData[3]);
    ASSERT_NE(rootFree, nullptr);
    // A method the parent does not have, a wrong parent number, a non-entry.
    EXPECT_EQ(tevResolveParent(midCData[0], 1, midData[1]), nullptr);
    EXPECT_EQ(tevResolveParent(leafCData[0], 2, baseData[1]), nullptr);
    EXPECT_EQ(tevResolveParent(leafCData[0], 1, 12345), nullptr);
    rootFree(leaf, 0, 0, 0);
}

TEST_F(Runtime, IntrospectionNamesClassesAndMethodsBySlot) {
    tevWord leaf = TEVClass_tevNew(leafData[0]);
    EXPECT_EQ(tevClassOf(leaf), leafData[0]);
    EXPECT_STREQ(tevClassName(tevClassOf(leaf)), "RtLeaf");
    EXPECT_EQ(tevClassParent(leafData[0]), midData[0]);
    EXPECT_EQ(tevClassFind("RtMid"), midData[0]);
    EXPECT_EQ(tevClassFind("RtNowhere"), 0u);
    for (tevWord cls : {leafData[0], midData[0], baseData[0], TEVObjectClassData[0]})
        EXPECT_EQ(tevIsA(leaf, cls), 1) << tevClassName(cls);
    EXPECT_EQ(tevIsA(leaf, TEVClassClassData[0]), 0);
    EXPECT_EQ(tevIsA(0, baseData[0]), 0);
    // Class objects are instances of TEVClass.
    EXPECT_EQ(tevClassOf(baseData[0]), TEVClassClassData[0]);
    EXPECT_EQ(tevClassOf(TEVClassClassData[0]), TEVClassClassData[0]);

    const char *name = nullptr, *descriptor = nullptr;
    EXPECT_EQ(tevClassMethodCount(baseData[0]), 2);
    ASSERT_EQ(tevClassMethod(baseData[0], 1, &name, &descriptor), 1);
    EXPECT_STREQ(name, "a");
    EXPECT_STREQ(descriptor, "::Base::a");
    EXPECT_EQ(tevClassMethod(baseData[0], 3, &name, nullptr), 0);
    EXPECT_EQ(tevClassMethod(leafData[0], 1, &name, nullptr), 0);
    EXPECT_EQ(tevClassMethodInfo(midData[0], 1), &oneByte);
    EXPECT_EQ(tevClassMethodInfo(baseData[0], 1), nullptr);
    TEVObject_tevFree(leaf);
}

TEST_F(Runtime, ClassObjectsAreNotReleasedNorMadeByTevNew) {
    TEVObject_tevFree(baseData[0]);
    EXPECT_EQ(tevClassOf(baseData[0]), TEVClassClassData[0]);
    EXPECT_EQ(TEVClass_tevNew(TEVClassClassData[0]), 0u);
    EXPECT_EQ(kaldo::test::allocStats().badFrees, 0);
}

}  // namespace

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr const char *outOfMemory = "";  // the sanitizer's allocator reports it first
#else
constexpr const char *outOfMemory = "tev: out of memory";
#endif

using RuntimeDeathTest = kaldo::test::Fixture;

TEST_F(RuntimeDeathTest, TheDefaultAllocatorAbortsInsteadOfAnsweringNull) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(tevMemAlloc(SIZE_MAX - 64), outOfMemory);
}

}  // namespace
