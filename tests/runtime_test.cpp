// The runtime: building classes, entries, accessors, parent resolution,
// instances and introspection, with client classes built here.
#include <dlfcn.h>
#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <kaldo/dictint.h>
#include <kaldo/iterator.h>
#include <kaldo/list.h>
#include <kaldo/set.h>
#include <kaldo/tev.h>

#include "harness.h"

namespace {

using kaldo::test::Fixture;

// A three-level chain of client classes: Base (slots a, b; 1 data word),
// Mid (slot c; 2 data words; overrides Base::b), Leaf (no methods, 1 word,
// overrides Base::a and tevInit). Each procedure answers a mark of its own.
// Other (slots p, q), unrelated to them, is built between Base and Mid.
tevWord baseData[3], baseCData[2], midData[2], midCData[2], leafData[1], leafCData[2];
tevWord otherData[3], otherCData[2];
int leafInits;
tevWord leafSawNonZero;

tevWord baseA(tevWord, tevWord a1, tevWord, tevWord) { return 100 + a1; }
tevWord baseB(tevWord, tevWord, tevWord, tevWord) { return 200; }
tevWord midC(tevWord, tevWord a1, tevWord a2, tevWord a3) { return a1 * 100 + a2 * 10 + a3; }
tevWord midB(tevWord, tevWord, tevWord, tevWord) { return 201; }
tevWord leafA(tevWord, tevWord a1, tevWord, tevWord) { return 300 + a1; }
tevWord otherP(tevWord, tevWord, tevWord, tevWord) { return 400; }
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
const tevOverrideDescription leafOverrides[] = {{"RtBase::a", leafA}, {"TEVObject::tevInit", leafInit}};

// clang-format off
tevClassDescription describe(const char *name, const char *parent, int32_t dataWords,
                             int32_t maxMethods, tevWord *cd, tevWord *ccd) {
    return {4, name, parent, 3, 2, static_cast<int32_t>(dataWords * sizeof(tevWord)),
            dataWords ? static_cast<int32_t>(sizeof(tevWord)) : 0, maxMethods, cd, ccd,
            0, nullptr, 0, nullptr};
}
// clang-format on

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
const tevMethodDescription otherMethods[] = {{1, "p", "::Other::p", otherP, nullptr},
                                             {2, "q", "::Other::q", otherP, nullptr}};
const tevClassDescription otherDesc = [] {
    auto d = describe("RtOther", "TEVObject", 0, 2, otherData, otherCData);
    d.methodCount = 2;
    d.methods = otherMethods;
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
        tevBuildClass(1, &otherDesc, 3, 2);
        tevBuildClass(1, &midDesc, 3, 2);
        tevBuildClass(1, &leafDesc, 3, 2);
        kaldo::test::adoptPermanentBlocks();
    }
};

tevWord call(const tevWord *table, int slot, tevWord self, tevWord a1 = 0, tevWord a2 = 0, tevWord a3 = 0) {
    return tevCall(table[slot], self, a1, a2, a3);
}

TEST_F(Runtime, EntriesRunTheReceiversImplementation) {
    tevWord base = TEVClass_tevNew(baseData[0]);
    tevWord mid = TEVClass_tevNew(midData[0]);
    tevWord leaf = TEVClass_tevNew(leafData[0]);
    struct {
        tevWord obj;
        tevWord a, b;
    } cases[] = {{base, 107, 200}, {mid, 107, 201}, {leaf, 307, 201}};
    for (auto &c : cases) {
        EXPECT_EQ(call(baseData, 1, c.obj, 7), c.a);
        EXPECT_EQ(call(baseData, 2, c.obj), c.b);
    }
    // All three arguments arrive in order.
    EXPECT_EQ(call(midData, 1, leaf, 1, 2, 3), 123u);
    for (tevWord o : {base, mid, leaf}) TEVObject_tevFree(o);
}

// An entry of a class outside the receiver's chain whose index the
// receiver's table holds (the entry's class was built before the
// receiver's) reaches a hole: it answers 0, not otherP's 400. (Past the
// table's end, where the entry's class was built after, it is undefined;
// the checked build stops at both.)
TEST_F(Runtime, AnEntryOfAnotherChainInsideTheTableAnswersZero) {
    if (!kaldo::test::answersMisuse) GTEST_SKIP() << "the checked build stops at another class's entry";
    tevWord mid = TEVClass_tevNew(midData[0]), leaf = TEVClass_tevNew(leafData[0]);
    for (tevWord o : {mid, leaf})
        for (int slot = 1; slot <= 2; ++slot) EXPECT_EQ(call(otherData, slot, o, 7), 0u);
    for (tevWord o : {mid, leaf}) TEVObject_tevFree(o);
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
    // RtBase was built as 3.2; a repeated request is judged by that, also
    // when it comes with a description of another version.
    tevClassDescription newer = baseDesc, older = baseDesc, otherMajor = baseDesc;
    newer.minorVersion = 5;
    older.minorVersion = 0;
    otherMajor.majorVersion = 4;
    struct {
        const tevClassDescription *d;
        int32_t major, minor;
        bool accepted;
    } cases[] = {{&baseDesc, 3, 2, true},    {&baseDesc, 3, 0, true},   {&baseDesc, 0, 0, true},
                 {&baseDesc, 0, 99, true},   {&baseDesc, 3, 3, false},  {&baseDesc, 2, 1, false},
                 {&baseDesc, 4, 0, false},   {&baseDesc, -3, 2, false}, {&newer, 3, 5, false},
                 {&newer, 3, 3, false},      {&newer, 3, 2, true},      {&older, 3, 2, true},
                 {&otherMajor, 4, 0, false}, {&otherMajor, 3, 1, true}};
    for (auto &c : cases) {
        EXPECT_EQ(tevBuildClass(1, c.d, c.major, c.minor), c.accepted ? cls : 0)
            << c.d->majorVersion << "." << c.d->minorVersion << " asked for " << c.major << "." << c.minor;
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
        {"unknown method", with([&](auto &d) {
             d.overrideCount = 1;
             d.overrides = unknownMethod;
         }),
         3, 2},
        {"not an ancestor", with([&](auto &d) {
             d.overrideCount = 1;
             d.overrides = notAnAncestor;
         }),
         3, 2},
        {"overrides its own method", with([&](auto &d) {
             d.methodCount = 1;
             d.methods = baseMethods + 1;
             d.overrideCount = 1;
             d.overrides = ownMethod;
         }),
         3, 2},
        {"slot twice", with([&](auto &d) {
             d.maxMethods = 2;
             d.methodCount = 2;
             d.methods = twice;
         }),
         3, 2},
        {"slot outside", with([&](auto &d) {
             d.methodCount = 1;
             d.methods = outside;
         }),
         3, 2},
        {"null procedure", with([&](auto &d) {
             d.methodCount = 1;
             d.methods = noProc;
         }),
         3, 2},
        {"name taken", with([](auto &d) { d.className = "RtMid"; }), 3, 2},
        // The root classes alone take 4 of the process's TEV_MAX_METHODS slots.
        {"more slots than the process has left", with([](auto &d) { d.maxMethods = TEV_MAX_METHODS - 3; }), 3, 2},
        // Counts without their arrays (found by the build fuzzer).
        {"methods null", with([](auto &d) {
             d.methodCount = 1;
             d.methods = nullptr;
         }),
         3, 2},
        {"overrides null", with([](auto &d) {
             d.overrideCount = 1;
             d.overrides = nullptr;
         }),
         3, 2},
    };
    for (auto &c : cases) {
        cd[0] = cd[1] = ccd[0] = ccd[1] = 0;
        EXPECT_EQ(tevBuildClass(1, &c.d, c.major, c.minor), 0u) << c.what;
        EXPECT_EQ(cd[0] | cd[1] | ccd[0] | ccd[1], 0u) << c.what;
        EXPECT_EQ(tevClassFind("RtBad"), 0u) << c.what;
    }
    EXPECT_EQ(kaldo::test::allocStats().live, 0);
}

// The ancestors of a class may hold up to TEV_MAX_DATA_WORDS words of
// instance data (the header word is not data): a class below exactly that
// much is built and reaches its data after them; one word more is refused.
TEST_F(Runtime, AncestorDataUpToTheLimitIsAccepted) {
    static tevWord atCd[1], atCcd[2], belowAtCd[1], belowAtCcd[2];
    static tevWord pastCd[1], pastCcd[2], belowPastCd[1], belowPastCcd[2];
    static const auto atLimit = describe("RtDataAtLimit", "TEVObject", TEV_MAX_DATA_WORDS, 0, atCd, atCcd);
    static const auto belowAt = describe("RtBelowDataAtLimit", "RtDataAtLimit", 1, 0, belowAtCd, belowAtCcd);
    static const auto pastLimit = describe("RtDataPastLimit", "TEVObject", TEV_MAX_DATA_WORDS + 1, 0, pastCd, pastCcd);
    static const auto belowPast = describe("RtBelowDataPastLimit", "RtDataPastLimit", 1, 0, belowPastCd, belowPastCcd);
    ASSERT_NE(tevBuildClass(1, &atLimit, 3, 2), 0u);
    ASSERT_NE(tevBuildClass(1, &pastLimit, 3, 2), 0u);  // its own data is not limited
    ASSERT_NE(tevBuildClass(1, &belowAt, 3, 2), 0u);
    EXPECT_EQ(tevBuildClass(1, &belowPast, 3, 2), 0u);
    EXPECT_EQ(belowPastCd[0] | belowPastCcd[0] | belowPastCcd[1], 0u);
    kaldo::test::adoptPermanentBlocks();

    tevWord obj = TEVClass_tevNew(belowAtCd[0]);
    EXPECT_EQ(tevClassInstanceSize(belowAtCd[0]), (TEV_MAX_DATA_WORDS + 2) * sizeof(tevWord));
    EXPECT_EQ(reinterpret_cast<tevWord>(tevData(belowAtCcd, obj)), obj + (TEV_MAX_DATA_WORDS + 1) * sizeof(tevWord));
    EXPECT_EQ(reinterpret_cast<tevWord>(tevData(atCcd, obj)), obj + sizeof(tevWord));
    TEVObject_tevFree(obj);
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
    // A method the parent does not have: past the end of its table (Mid's c
    // for Base), in a hole of it (Other's p and q sit inside Mid's table), in
    // no table (TEVClass's tevNew); then a wrong parent number, a non-entry.
    struct {
        const char *what;
        tevWord parentTable;
        int32_t number;
        tevWord entry;
    } none[] = {
        {"a method of the class itself", midCData[0], 1, midData[1]},
        {"another chain's method in a hole", leafCData[0], 1, otherData[1]},
        {"another chain's method in a hole", leafCData[0], 1, otherData[2]},
        {"another chain's method past the end", midCData[0], 1, otherData[2]},
        {"the class of class objects' method", leafCData[0], 1, TEVClassClassData[1]},
        {"parent number 2", leafCData[0], 2, baseData[1]},
        {"no entry", leafCData[0], 1, 12345},
        {"no table", 0, 1, baseData[1]},
    };
    for (auto &c : none) EXPECT_EQ(tevResolveParent(c.parentTable, c.number, c.entry), nullptr) << c.what;
    // Every method has an entry of its own, also in unrelated classes.
    for (tevWord e : {baseData[1], baseData[2], midData[1]})
        for (tevWord f : {otherData[1], otherData[2]}) EXPECT_NE(e, f);
    rootFree(leaf, 0, 0, 0);
}

TEST_F(Runtime, IntrospectionNamesClassesAndMethodsBySlot) {
    tevWord leaf = TEVClass_tevNew(leafData[0]);
    EXPECT_EQ(tevClassOf(leaf), leafData[0]);
    EXPECT_STREQ(tevClassName(tevClassOf(leaf)), "RtLeaf");
    EXPECT_EQ(tevClassParent(leafData[0]), midData[0]);
    EXPECT_EQ(tevClassFind("RtMid"), midData[0]);
    EXPECT_EQ(tevClassFind("RtNowhere"), 0u);
    tevWord base = TEVClass_tevNew(baseData[0]);
    struct {
        tevWord obj, cls;
        int32_t isA;
    } isA[] = {
        {leaf, leafData[0], 1},
        {leaf, midData[0], 1},
        {leaf, baseData[0], 1},
        {leaf, TEVObjectClassData[0], 1},
        {leaf, TEVClassClassData[0], 0},
        {leaf, otherData[0], 0},
        {base, baseData[0], 1},
        {base, midData[0], 0},
        {base, leafData[0], 0},
        {baseData[0], TEVClassClassData[0], 1},
        {baseData[0], TEVObjectClassData[0], 1},
        {baseData[0], baseData[0], 0},
        {leaf, base, 0},
        {leaf, leaf, 0},  // an object that is no class object
        {0, baseData[0], 0},
        {leaf, 0, 0},
    };
    for (auto &c : isA) EXPECT_EQ(tevIsA(c.obj, c.cls), c.isA) << c.obj << " " << c.cls;
    TEVObject_tevFree(base);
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
    const tevMethodInfo *info = tevClassMethodInfo(midData[0], 1);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->resultKind, oneByte.resultKind);
    EXPECT_EQ(info->argumentBytes, oneByte.argumentBytes);
    EXPECT_EQ(tevClassMethodInfo(baseData[0], 1), nullptr);
    TEVObject_tevFree(leaf);
}

// A description whose strings share its heap block, so that overwriting and
// freeing the block after the build leaves nothing of it to read.
struct HeapDescription {
    tevClassDescription d;
    tevMethodDescription methods[2];
    tevOverrideDescription overrides[1];
    tevMethodInfo info;
    char text[6][32];
    const char *keep(int i, const char *s) {
        std::snprintf(text[i], sizeof text[i], "%s", s);
        return text[i];
    }
};

tevWord buildAndForget(HeapDescription *h) {
    tevWord cls = tevBuildClass(1, &h->d, 3, 2);
    std::memset(static_cast<void *>(h), 0x5A, sizeof *h);
    delete h;
    return cls;
}

tevWord fleetingData[3], fleetingCData[2], fleetingSubData[1], fleetingSubCData[2];

// RtFleeting below RtBase: f (with method information), g (no descriptor),
// and an override of Base's a.
HeapDescription *fleetingDescription() {
    auto *h = new HeapDescription{};
    h->d = describe(h->keep(0, "RtFleeting"), h->keep(1, "RtBase"), 1, 2, fleetingData, fleetingCData);
    h->info = {10, 4};
    h->methods[0] = {1, h->keep(2, "f"), h->keep(3, "::RtFleeting::f"), midC, &h->info};
    h->methods[1] = {2, h->keep(4, "g"), nullptr, baseB, nullptr};
    h->overrides[0] = {h->keep(5, "RtBase::a"), leafA};
    h->d.methodCount = 2;
    h->d.methods = h->methods;
    h->d.overrideCount = 1;
    h->d.overrides = h->overrides;
    return h;
}

TEST_F(Runtime, ADescriptionNeedNotOutliveItsBuild) {
    tevWord cls = buildAndForget(fleetingDescription());
    ASSERT_NE(cls, 0u);
    // The next build reads the registry's names and the parent's methods.
    auto *sub = new HeapDescription{};
    sub->d =
        describe(sub->keep(0, "RtFleetingSub"), sub->keep(1, "RtFleeting"), 0, 0, fleetingSubData, fleetingSubCData);
    sub->overrides[0] = {sub->keep(2, "RtFleeting::f"), otherP};
    sub->d.overrideCount = 1;
    sub->d.overrides = sub->overrides;
    tevWord subCls = buildAndForget(sub);
    ASSERT_NE(subCls, 0u);
    kaldo::test::adoptPermanentBlocks();

    EXPECT_EQ(tevClassFind("RtFleeting"), cls);
    EXPECT_STREQ(tevClassName(cls), "RtFleeting");
    EXPECT_EQ(tevClassParent(subCls), cls);
    EXPECT_EQ(tevClassMethodCount(cls), 2);
    const char *name = nullptr, *descriptor = nullptr;
    ASSERT_EQ(tevClassMethod(cls, 1, &name, &descriptor), 1);
    EXPECT_STREQ(name, "f");
    EXPECT_STREQ(descriptor, "::RtFleeting::f");
    ASSERT_EQ(tevClassMethod(cls, 2, &name, &descriptor), 1);
    EXPECT_STREQ(name, "g");
    EXPECT_EQ(descriptor, nullptr);
    const tevMethodInfo *info = tevClassMethodInfo(cls, 1);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->resultKind, 10);
    EXPECT_EQ(info->argumentBytes, 4);

    tevWord obj = TEVClass_tevNew(subCls);
    EXPECT_EQ(call(fleetingData, 1, obj), 400u);
    EXPECT_EQ(call(fleetingData, 2, obj), 200u);
    EXPECT_EQ(call(baseData, 1, obj, 2), 302u);
    EXPECT_EQ(tevResolveParent(fleetingSubCData[0], 1, fleetingData[1]), midC);
    TEVObject_tevFree(obj);

    // Asked again with a description of its own naming the same tables: the
    // same class; naming other tables: another class of that name, refused.
    EXPECT_EQ(buildAndForget(fleetingDescription()), cls);
    tevWord otherTables[3], otherCTables[2];
    HeapDescription *impostor = fleetingDescription();
    impostor->d.classData = otherTables;
    impostor->d.cclassData = otherCTables;
    EXPECT_EQ(buildAndForget(impostor), 0u);
    EXPECT_EQ(kaldo::test::allocStats().live, 0);
}

// tevIsA at every depth of a chain forty classes deep below RtBase.
TEST_F(Runtime, IsAHoldsAtEveryDepthOfALongChain) {
    constexpr int depth = 40;
    static tevWord cd[depth][1], ccd[depth][2];
    for (int i = 0; i < depth; ++i) {
        auto *h = new HeapDescription{};
        std::string name = "RtDeep" + std::to_string(i);
        std::string parent = i ? "RtDeep" + std::to_string(i - 1) : "RtBase";
        h->d = describe(h->keep(0, name.c_str()), h->keep(1, parent.c_str()), 0, 0, cd[i], ccd[i]);
        ASSERT_NE(buildAndForget(h), 0u) << name;
    }
    kaldo::test::adoptPermanentBlocks();
    for (int i = 0; i < depth; i += 13) {
        tevWord obj = TEVClass_tevNew(cd[i][0]);
        for (int j = 0; j < depth; ++j) EXPECT_EQ(tevIsA(obj, cd[j][0]), j <= i ? 1 : 0) << i << " " << j;
        EXPECT_EQ(tevIsA(obj, baseData[0]), 1);
        EXPECT_EQ(tevIsA(obj, TEVObjectClassData[0]), 1);
        EXPECT_EQ(tevIsA(obj, midData[0]), 0);
        TEVObject_tevFree(obj);
    }
}

// Classes built by several threads at once, far more than the registry
// first has room for: each is found by name, from every thread, as soon as
// its class object is seen, and a repeated build gives it back.
TEST_F(Runtime, ManyClassesFromSeveralThreadsAreEachFoundByName) {
    constexpr int threads = 4, perThread = 300;
    struct Client {
        std::string name;
        tevWord cd[1], ccd[2];
    };
    static std::vector<Client> clients(threads * perThread);
    std::atomic<int> misses{0};
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&, t] {
            for (int i = t; i < threads * perThread; i += threads) {
                Client &c = clients[i];
                c.name = "RtMany" + std::to_string(i);
                const auto d = describe(c.name.c_str(), i % 3 ? "RtBase" : "TEVObject", 0, 0, c.cd, c.ccd);
                tevWord cls = tevBuildClass(1, &d, 3, 2);
                if (cls == 0 || tevBuildClass(1, &d, 3, 2) != cls || tevClassFind(c.name.c_str()) != cls) ++misses;
                // Another thread's class, once its class object is seen.
                const Client &o = clients[(i + 1) % clients.size()];
                if (tevWord seen = tevLoadClassObject(o.cd))
                    if (tevClassFind(tevClassName(seen)) != seen) ++misses;
            }
        });
    for (auto &t : pool) t.join();
    kaldo::test::adoptPermanentBlocks();
    EXPECT_EQ(misses, 0);
    for (const Client &c : clients) {
        EXPECT_EQ(tevClassFind(c.name.c_str()), c.cd[0]) << c.name;
        EXPECT_STREQ(tevClassName(c.cd[0]), c.name.c_str());
    }
    EXPECT_EQ(tevClassFind("RtMany"), 0u);
    EXPECT_EQ(tevClassFind("RtMany1200"), 0u);
    EXPECT_EQ(tevClassFind("RtBase"), baseData[0]);
    EXPECT_EQ(tevClassFind("TEVObject"), TEVObjectClassData[0]);
    EXPECT_EQ(tevClassFind("TEVClass"), TEVClassClassData[0]);
}

TEST_F(Runtime, ClassObjectsAreNotReleasedNorMadeByTevNew) {
    TEVObject_tevFree(baseData[0]);
    EXPECT_EQ(tevClassOf(baseData[0]), TEVClassClassData[0]);
    EXPECT_EQ(TEVClass_tevNew(TEVClassClassData[0]), 0u);
    EXPECT_EQ(kaldo::test::allocStats().badFrees, 0);
}

}  // namespace

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr const char *outOfMemory = "";  // the sanitizer's allocator reports it first
#else
constexpr const char *outOfMemory = "tev: out of memory";
#endif

using RuntimeDeathTest = kaldo::test::Fixture;

TEST_F(RuntimeDeathTest, TheDefaultAllocatorAbortsInsteadOfAnsweringNull) {
    kaldo::test::useFreshProcessDeathTests();
    EXPECT_DEATH(tevMemAlloc(SIZE_MAX - 64), outOfMemory);
    EXPECT_DEATH(tevMemRealloc(tevMemAlloc(8), SIZE_MAX - 64), outOfMemory);
}

using RuntimeAllocator = kaldo::test::Fixture;

// Containers of different threads at once, and one made by a thread and
// released by another: the allocator serves them all. (A dictionary never
// touches its members; each holds itself.)
TEST_F(RuntimeAllocator, ThreadsUseContainersOfTheirOwn) {
    tevWord cls = IntDictionaryNewClass(2, 1);
    constexpr int32_t kKeys = 5000;
    std::vector<tevWord> handedOver(4);
    std::vector<int32_t> found(4);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < handedOver.size(); ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 2; ++round) {
                tevWord d = TEVClass_tevNew(cls);
                Dictionary_dictSetSize(d, 211);
                for (int32_t k = 0; k < kKeys; ++k) IntDictionary_intDictAdd(d, k, d);
                for (int32_t k = 0; k < kKeys; ++k) found[t] += IntDictionary_intDictRemove(d, k) == d;
                for (int32_t k = 0; k < kKeys; ++k) IntDictionary_intDictAdd(d, k, d);
                if (round == 0) TEVObject_tevFree(d);
                else handedOver[t] = d;
            }
        });
    for (auto &t : threads) t.join();
    for (size_t t = 0; t < handedOver.size(); ++t) {
        EXPECT_EQ(kupContainer_count(handedOver[t]), kKeys);
        EXPECT_EQ(found[t], 2 * kKeys);
        TEVObject_tevFree(handedOver[t]);
    }
}

// fork while another thread is inside a build (held there by the
// allocator): the child, whose only thread is not that one, can build.
void *(*unheldAlloc)(size_t);
std::atomic<bool> holdNextBlock{false}, heldInBuild{false}, letGo{false};
void *holdingAlloc(size_t n) {
    if (holdNextBlock.exchange(false)) {
        heldInBuild = true;
        while (!letGo) std::this_thread::yield();
    }
    return unheldAlloc(n);
}

TEST_F(RuntimeAllocator, AForkDuringABuildLeavesTheChildAbleToBuild) {
    static tevWord heldData[1], heldCData[2], childData[1], childCData[2];
    static const tevClassDescription held = {4, "RtHeldInBuild", "TEVObject", 1, 0,       0, 0,
                                             0, heldData,        heldCData,   0, nullptr, 0, nullptr};
    static const tevClassDescription inChild = {4, "RtBuiltInChild", "TEVObject", 1, 0,       0, 0,
                                                0, childData,        childCData,  0, nullptr, 0, nullptr};
    unheldAlloc = tevMemAlloc;
    tevMemAlloc = holdingAlloc;
    holdNextBlock = true;
    std::thread builder([] { tevBuildClass(1, &held, 1, 0); });
    while (!heldInBuild) std::this_thread::yield();
    // The build goes on a moment after the fork has begun.
    std::thread releaser([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        letGo = true;
    });
    // The child answers through a pipe, not its exit status, which
    // ThreadSanitizer sets when the child ends without the parent's threads.
    int answer[2];
    ASSERT_EQ(pipe(answer), 0);
    pid_t child = fork();
    if (child == 0) {
        alarm(10);  // a child left waiting for the lock dies of SIGALRM
        char built = tevBuildClass(1, &inChild, 1, 0) != 0 && tevLoadClassObject(childData) != 0 ? 'y' : 'n';
        _exit(write(answer[1], &built, 1) == 1 ? 0 : 1);
    }
    close(answer[1]);
    letGo = true;
    releaser.join();
    builder.join();
    tevMemAlloc = unheldAlloc;
    ASSERT_GT(child, 0);
    char built = 0;
    ssize_t got = read(answer[0], &built, 1);
    close(answer[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(got == 1 && built == 'y')
        << (WIFSIGNALED(status) ? "killed by signal " + std::to_string(WTERMSIG(status)) : "no class built");
    EXPECT_NE(heldData[0], 0u);
    EXPECT_EQ(childData[0], 0u);  // built in the child only
    kaldo::test::adoptPermanentBlocks();
}

// A case that needs the runtime's own allocator runs in a child process
// that gives the allocator pointers back to the runtime (the fixture's
// counting allocator would bypass the kept blocks and the checked build's
// quarantine), and exits with the number of failed checks.
int failures;
[[maybe_unused]] void check(bool ok, const char *what) {
    if (!ok) fprintf(stderr, "failed: %s\n", what), ++failures;
}
template <class Body> void inChild(Body body) {
    kaldo::test::useFreshProcessDeathTests();
    EXPECT_EXIT(
        {
            kaldo::test::useRuntimeAllocator();
            body();
            _exit(failures);
        },
        ::testing::ExitedWithCode(0), "");
}

#if KALDO_KEEPS_BLOCKS
// With the default allocator, tevFree keeps a released instance's block
// for the same thread's next tevNew of that size.
using KeptBlocks = kaldo::test::Fixture;
tevWord make() { return TEVClass_tevNew(IteratorClassData[0]); }
void release(tevWord o) { TEVObject_tevFree(o); }

TEST_F(KeptBlocks, AReleasedBlockGoesToTheNextInstanceOfItsSizeLastInFirstOut) {
    inChild([] {
        tevWord a = make();
        release(a);
        tevWord bare = TEVClass_tevNew(TEVObjectClassData[0]);  // the header alone
        check(bare != a, "another size takes the kept block");
        tevWord again = make();
        check(again == a, "the kept block is not reused");
        release(again);
        release(bare);
        std::vector<tevWord> made;
        for (int i = 0; i < 40; ++i) made.push_back(make());
        for (tevWord o : made) release(o);
        for (int i = 31; i >= 0; --i)  // a thread keeps 32 of a size; the rest went back
            check(make() == made[i], "blocks are not reused last in first out");
    });
}

int allocs, frees;
void *(*defaultAlloc)(size_t);
void (*defaultFree)(void *);
void *countedAlloc(size_t n) { return ++allocs, defaultAlloc(n); }
void countedFree(void *p) { ++frees, defaultFree(p); }

TEST_F(KeptBlocks, AnotherAllocatorSeesEveryBlockAndNoKeptOne) {
    inChild([] {
        tevWord a = make();
        release(a);  // kept
        defaultAlloc = tevMemAlloc, defaultFree = tevMemFree;
        tevMemAlloc = countedAlloc, tevMemFree = countedFree;
        tevWord b = make();
        check(b != a && allocs == 1, "tevNew passes the installed allocator by");
        release(b);
        check(frees == 1, "tevFree passes the installed allocator by");
        tevMemAlloc = defaultAlloc, tevMemFree = defaultFree;
        tevWord again = make();
        check(again == a, "the kept block is lost");
        release(again);
    });
}

TEST_F(KeptBlocks, EachThreadKeepsItsOwnBlocks) {
    inChild([] {
        tevWord a = 0, seen = 0;
        std::atomic<bool> kept = false, taken = false;
        std::thread t([&] {
            a = make();
            release(a);
            kept = true;
            while (!taken) std::this_thread::yield();
            seen = make();
            release(seen);
        });
        while (!kept) std::this_thread::yield();
        tevWord mine = make();
        check(mine != a, "a thread takes another's kept block");
        taken = true;
        t.join();
        check(seen == a, "a thread loses its kept block");
        release(mine);
        // Churn with instances handed between threads, which then end.
        std::vector<std::thread> churn;
        std::vector<tevWord> handed(8);
        for (int k = 0; k < 8; ++k)
            churn.emplace_back([&, k] {
                tevWord ring[64] = {};
                for (int i = 0; i < 20000; ++i) {
                    if (ring[i % 64]) release(ring[i % 64]);
                    ring[i % 64] = make();
                }
                for (tevWord o : ring) release(o);
                handed[k] = make();
            });
        for (auto &c : churn) c.join();
        for (tevWord o : handed) release(o);  // made by threads that have ended
    });
}
#endif

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// What a thread's releases leave with the runtime (its kept blocks, or the
// checked build's quarantine) goes back or on to the process when the
// thread ends: 10,000 short threads, 15 at a time, each making and
// releasing instances of several sizes, leave the resident set where the
// first thousand left it. (A thread that lost its blocks would leave some
// thousands of bytes each.) The first of them make the process's first
// records from 15 threads at once. The same when a thread's first release
// comes as late as it can, in a thread-specific key's destructor.
using ThreadEnds = kaldo::test::Fixture;

// The growth allowed. The checked build's held blocks go back from later
// threads than the ones that made them, and the allocator pages they pin
// depend on how the threads were scheduled: up to 4.1 MiB seen on two
// loaded cores, against under 0.6 MiB without it. A thread that kept its
// blocks would leave some 135 MiB over the 9,000 threads.
#if defined(KALDO_CHECKED) && KALDO_CHECKED
constexpr long allowedGrowthKiB = 16384;
#else
constexpr long allowedGrowthKiB = 4096;
#endif

long residentKiB() {
    long pages = 0, resident = 0;
    if (FILE *f = fopen("/proc/self/statm", "r")) {
        if (fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        fclose(f);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

void makeAndRelease() {
    const tevWord classes[] = {TEVObjectClassData[0], IteratorClassData[0], ListClassData[0], SetClassData[0],
                               IntDictionaryClassData[0]};
    tevWord made[64 * std::size(classes)];
    size_t n = 0;
    for (int i = 0; i < 64; ++i)
        for (tevWord c : classes) made[n++] = TEVClass_tevNew(c);
    for (tevWord o : made) TEVObject_tevFree(o);
}

pthread_key_t lateKey;
void shortThreads(int lifetimes, bool late) {
    for (int started = 0; started < lifetimes; started += 15) {
        std::vector<std::thread> threads;
        for (int k = 0; k < 15; ++k)
            threads.emplace_back([late] {
                if (late) pthread_setspecific(lateKey, &lateKey);
                else makeAndRelease();
            });
        for (auto &t : threads) t.join();
    }
}

TEST_F(ThreadEnds, LeaveNoBlockBehind) {
    // qemu-user keeps memory of its own for every thread it has run, which
    // the resident set would count.
    if (kaldo::test::underEmulator()) GTEST_SKIP() << "the emulator's resident set grows per thread";
    for (bool late : {false, true}) {
        SCOPED_TRACE(late ? "first released in a key's destructor" : "released by the thread");
        inChild([late] {
            pthread_key_create(&lateKey, [](void *) { makeAndRelease(); });
            shortThreads(1000, late);
            long before = residentKiB();
            shortThreads(9000, late);
            long grown = residentKiB() - before;
            if (grown > allowedGrowthKiB) fprintf(stderr, "resident set grew by %ld KiB\n", grown);
            check(grown <= allowedGrowthKiB, "threads that ended left blocks behind");
        });
    }
}

// libtev's allocator library (mimalloc) also defines malloc; loading it must
// not take the process's malloc from the C library.
TEST_F(RuntimeAllocator, TheProcessKeepsTheCLibrarysMalloc) {
    Dl_info where{};
    ASSERT_NE(dladdr(dlsym(RTLD_DEFAULT, "malloc"), &where), 0);
    EXPECT_NE(std::strstr(where.dli_fname, "libc.so"), nullptr) << where.dli_fname;
}
#endif

}  // namespace
