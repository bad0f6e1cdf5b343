// kaldo::StringMap at the edges of a process: several modules that each
// have their own copy of kaldo.hpp (a program and the modules it loads with
// dlopen), keys of other classes in a map, and threads that look up and
// end. ctest runs each case in a process of its own, so each sees the
// classes as its case leaves them (StringKey built by the program, by a
// module, or not at all).
#include <kaldo/kaldo.hpp>

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "harness.h"

namespace {

using namespace kaldo::test;
using kaldo::Owned;
using Map = kaldo::StringMap<>;

const char *const kKeys[] = {
    "", "a", "program", "sixteen bytes!!!", "seventeen bytes!!", "a key longer than the bytes a key holds"};
constexpr int kKeyCount = 6;

// One module loaded with dlopen, and its functions.
struct Module {
    void *handle = nullptr;
    tevWord (*stringKeyClass)() = nullptr;
    tevWord (*make)(const char *const *, int, tevWord) = nullptr;
    bool (*add)(tevWord, const char *, tevWord) = nullptr;
    int (*found)(tevWord, const char *const *, int, tevWord) = nullptr;
    bool (*erase)(tevWord, const char *) = nullptr;

    template <class F> void bind(F &f, const char *name) {
        f = reinterpret_cast<F>(dlsym(handle, name));
        ASSERT_NE(f, nullptr) << name;
    }
    void load(const char *path, int mode) {
        handle = dlopen(path, RTLD_NOW | mode);
        ASSERT_NE(handle, nullptr) << dlerror();
        bind(stringKeyClass, "moduleStringKeyClass");
        bind(make, "moduleMake");
        bind(add, "moduleAdd");
        bind(found, "moduleFound");
        bind(erase, "moduleErase");
    }
};

// How many of the keys map answers with member, by find and in items().
int found(Map map, tevWord member) {
    std::map<std::string, tevWord> walked;
    for (auto [key, m] : map.items()) walked[std::string(key)] = m.get();
    int n = 0;
    for (const char *k : kKeys) n += map.find(k).get() == member && walked[k] == member;
    return n;
}

class ModulesTest : public Fixture, public ::testing::WithParamInterface<int> {
protected:
    // After the classes are built and their blocks adopted.
    void makeMembers() {
        member = makeNum(1);
        other = makeNum(2);
    }
    void TearDown() override {
        TEVObject_tevFree(member);
        TEVObject_tevFree(other);
        Fixture::TearDown();
    }
    tevWord member = 0, other = 0;
};

// The program builds the class; a module finds it. Each reads and changes
// the other's map.
TEST_P(ModulesTest, ProgramFirstThenModule) {
    tevWord cls = kaldo::StringKey::classObject();
    adoptPermanentBlocks();
    makeMembers();
    auto mine = Map::make(7);
    for (const char *k : kKeys) mine.add(k, kaldo::Object(member));
    Module a;
    ASSERT_NO_FATAL_FAILURE(a.load(KALDO_STRING_MAP_MODULE_A, GetParam()));
    EXPECT_EQ(a.stringKeyClass(), cls);
    EXPECT_EQ(a.found(mine.get(), kKeys, kKeyCount, member), kKeyCount);
    EXPECT_FALSE(a.add(mine.get(), "program", other));  // the program's key is the same key
    EXPECT_TRUE(a.add(mine.get(), "module", other));
    EXPECT_EQ(mine.find("module").get(), other);
    auto theirs = Owned<Map>::adopt(a.make(kKeys, kKeyCount, member));
    EXPECT_EQ(found(theirs, member), kKeyCount);
    dlclose(a.handle);
    // The module is gone (it built nothing); its map and keys are the program's.
    EXPECT_EQ(theirs.remove(kKeys[5]).get(), member);
    EXPECT_EQ(found(theirs, member), kKeyCount - 1);
}

// A module builds the class, the program finds it; the module is closed and
// its procedures must stay: every key of the process runs them.
TEST_P(ModulesTest, ModuleFirstStaysLoadedForTheProgram) {
    if (tevClassFind("kaldo::StringKey")) GTEST_SKIP() << "StringKey is built: run this case alone (ctest does)";
    Module a;
    ASSERT_NO_FATAL_FAILURE(a.load(KALDO_STRING_MAP_MODULE_A, GetParam()));
    tevWord cls = a.stringKeyClass();
    adoptPermanentBlocks();
    EXPECT_EQ(kaldo::StringKey::classObject(), cls);
    makeMembers();
    auto theirs = Owned<Map>::adopt(a.make(kKeys, kKeyCount, member));
    auto mine = Map::make(3);
    for (const char *k : kKeys) EXPECT_TRUE(a.add(mine.get(), k, member));
    EXPECT_EQ(found(mine, member), kKeyCount);
    EXPECT_EQ(a.found(mine.get(), kKeys, kKeyCount, member), kKeyCount);
    dlclose(a.handle);
    EXPECT_NE(dlopen(KALDO_STRING_MAP_MODULE_A, RTLD_NOW | RTLD_NOLOAD), nullptr);
    EXPECT_EQ(found(theirs, member), kKeyCount);
    EXPECT_TRUE(mine.add("after", kaldo::Object(other)));
    EXPECT_EQ(mine.find("after").get(), other);
    EXPECT_EQ(mine.remove("program").get(), member);
}

// Two modules and the program, the first module building the class.
TEST_P(ModulesTest, TwoModulesAndTheProgram) {
    Module a, b;
    ASSERT_NO_FATAL_FAILURE(a.load(KALDO_STRING_MAP_MODULE_A, GetParam()));
    ASSERT_NO_FATAL_FAILURE(b.load(KALDO_STRING_MAP_MODULE_B, GetParam()));
    EXPECT_EQ(a.stringKeyClass(), b.stringKeyClass());
    EXPECT_EQ(kaldo::StringKey::classObject(), a.stringKeyClass());
    adoptPermanentBlocks();
    makeMembers();
    auto ofA = Owned<Map>::adopt(a.make(kKeys, kKeyCount, member));
    auto ofB = Owned<Map>::adopt(b.make(kKeys, kKeyCount, member));
    EXPECT_EQ(a.found(ofB.get(), kKeys, kKeyCount, member), kKeyCount);
    EXPECT_EQ(b.found(ofA.get(), kKeys, kKeyCount, member), kKeyCount);
    EXPECT_TRUE(b.erase(ofA.get(), "program"));
    EXPECT_EQ(a.found(ofA.get(), kKeys, kKeyCount, member), kKeyCount - 1);
    dlclose(b.handle);
    dlclose(a.handle);
    EXPECT_EQ(found(ofA, member), kKeyCount - 1);
    EXPECT_EQ(found(ofB, member), kKeyCount);
}

INSTANTIATE_TEST_SUITE_P(Modes, ModulesTest, ::testing::Values(RTLD_LOCAL, RTLD_GLOBAL),
                         [](const ::testing::TestParamInfo<int> &i) {
                             return std::string(i.param == RTLD_GLOBAL ? "Global" : "Local");
                         });

// A class of StringKey's name with another layout (say, of an older
// kaldo.hpp) is refused with a line, never read with this layout.
// Builds a class of StringKey's name with a layout of eight words and no
// method, then asks for StringKey.
void buildAnotherLayout() {
    useRuntimeAllocator();
    static tevWord classData[1], cclassData[2];
    tevClassDescription d = {4,
                             "kaldo::StringKey",
                             "dictKey",
                             1,
                             0,
                             8 * sizeof(tevWord),
                             sizeof(tevWord),
                             0,
                             classData,
                             cclassData,
                             0,
                             nullptr,
                             0,
                             nullptr};
    dictKeyNewClass(2, 1);
    if (tevBuildClass(1, &d, 1, 0)) kaldo::StringKey::classObject();
}

class StringKeyLayoutDeathTest : public Fixture {};

TEST_F(StringKeyLayoutDeathTest, AnotherLayoutOfTheNameIsRefused) {
    useFreshProcessDeathTests();
    EXPECT_DEATH(buildAnotherLayout(), "kaldo.hpp: the class kaldo::StringKey of this process has another layout");
}

// ---- Keys of other classes ------------------------------------------------

// A CharDictionary's keys, read through a StringMap before any StringKey
// exists: their text, without a StringKey class being needed or built.
class ForeignKeysTest : public Fixture {};

TEST_F(ForeignKeysTest, ReadBeforeStringKeyIsBuilt) {
    if (tevClassFind("kaldo::StringKey")) GTEST_SKIP() << "StringKey is built: run this case alone (ctest does)";
    tevWord m = makeNum(1);
    {
        auto chars = kaldo::CharDictionary<>::make();
        chars.add("carrot", kaldo::Object(m));
        auto seen = chars.as<Map>();
        ASSERT_TRUE(seen);
        std::vector<std::string> keys;
        for (auto [key, v] : seen.items()) keys.emplace_back(key);
        EXPECT_EQ(keys, std::vector<std::string>{"carrot"});
        EXPECT_EQ(seen.keyAt(seen.begin()), "carrot");
    }
    EXPECT_EQ(tevClassFind("kaldo::StringKey"), 0u);
    TEVObject_tevFree(m);
}

// Keys of other classes in a StringMap: a dictKeyChar's text reads as the
// key, any other key as the empty string, and no lookup by string takes
// them for its own, even in one bucket with them.
TEST_F(ForeignKeysTest, InAStringMap) {
    kaldo::StringKey::classObject();
    adoptPermanentBlocks();
    tevWord m = makeNum(1), n = makeNum(2);
    {
        auto map = Map::make(1);
        auto chars = kaldo::CharDictionary<>::make();
        chars.add("poured", kaldo::Object(m));
        map.insertAll(chars);
        EXPECT_TRUE(map.add(kaldo::CharKey::make("added"), kaldo::Object(m)));
        EXPECT_TRUE(map.add(kaldo::IntKey::make(7), kaldo::Object(n)));
        EXPECT_TRUE(map.add("own", kaldo::Object(n)));
        std::map<std::string, tevWord> seen;
        for (auto [key, v] : map.items()) seen[std::string(key)] = v.get();
        EXPECT_EQ(seen, (std::map<std::string, tevWord>{{"", n}, {"added", m}, {"own", n}, {"poured", m}}));
        for (auto c = map.begin(); c != map.end(); ++c)
            EXPECT_EQ(kaldo::StringKey(dictObject_dictGetKey(c.token())).text(), map.keyAt(c));
        EXPECT_FALSE(map.find("poured"));
        EXPECT_FALSE(map.find("added"));
        EXPECT_FALSE(map.find(""));
        EXPECT_EQ(map.find("own").get(), n);
        EXPECT_EQ(map.count(), 4);
    }
    TEVObject_tevFree(m);
    TEVObject_tevFree(n);
}

// ---- Copies and subclasses of StringKey ------------------------------------

// The members of map by key text, from a walk.
std::map<std::string, tevWord> byKey(const Map &map) {
    std::map<std::string, tevWord> seen;
    for (auto [key, v] : map.items()) seen[std::string(key)] = v.get();
    return seen;
}

// insertAll and copyIf give the receiving map keys of its own: every key
// length (held in the key, or in a block of its own) survives the source's
// release, and nothing is released twice or left behind.
class StringKeyCopyTest : public Fixture {};

TEST_F(StringKeyCopyTest, InsertAllAndCopyIfCopyEveryKey) {
    kaldo::StringKey::classObject();
    adoptPermanentBlocks();
    std::vector<tevWord> members;
    std::map<std::string, tevWord> all, even;
    for (int i = 0; i < kKeyCount; ++i) {
        members.push_back(makeNum(i));
        all[kKeys[i]] = members.back();
        if (i % 2 == 0) even[kKeys[i]] = members.back();
    }
    auto poured = Map::make(7);
    auto collected = Map::make(7);
    {
        auto source = Map::make(3);
        for (int i = 0; i < kKeyCount; ++i) ASSERT_TRUE(source.add(kKeys[i], kaldo::Object(members[i])));
        poured.insertAll(source);
        source.copyIf([](kaldo::Object m) { return numValue(m.get()) % 2 == 0; }, collected);
        poured.insertAll(source);  // every key there already: nothing more
    }
    EXPECT_EQ(byKey(poured), all);
    EXPECT_EQ(byKey(collected), even);
    for (int i = 0; i < kKeyCount; ++i) EXPECT_EQ(poured.find(kKeys[i]).get(), members[i]) << kKeys[i];
    poured = nullptr;
    collected = nullptr;
    for (tevWord m : members) TEVObject_tevFree(m);
}

// A client's subclass of StringKey is a class of its own: its dictCompare,
// as the key looked for, is called, and its keys filed in a map are found
// by kaldo.hpp's comparison, as a StringKey of the same text.
long subclassCompares = 0;
tevWord subclassData[1], subclassCData[2];
tevWord countingCompare(tevWord self, tevWord other, tevWord a2, tevWord a3) {
    ++subclassCompares;
    return tevResolveParent(subclassCData[0], 1, dictKeyClassData[2])(self, other, a2, a3);
}
const tevOverrideDescription subclassOverrides[] = {{"dictKey::dictCompare", countingCompare}};
tevWord subclass() {
    // clang-format off
    static const tevClassDescription d = {
        4, "SmCountingKey", "kaldo::StringKey", 1, 0, 0, 0, 0, subclassData, subclassCData, 0, nullptr, 1,
        subclassOverrides};
    // clang-format on
    static const tevWord cls = (kaldo::StringKey::classObject(), tevBuildClass(1, &d, 1, 0));
    return cls;
}
tevWord subclassKey(std::string_view text) {
    tevWord key = TEVClass_tevNew(subclass());
    kaldo::detail::StringKeyData::of(key)->keep(text);
    return key;
}

TEST_F(StringKeyCopyTest, ASubclassIsReachedAndFound) {
    subclass();
    adoptPermanentBlocks();
    tevWord probe = subclassKey("short"), longProbe = subclassKey("a key longer than sixteen bytes");
    tevWord m = makeNum(1), n = makeNum(2);
    {
        auto map = Map::make(1);  // one bucket: every search meets every entry
        map.add("short", kaldo::Object(m));
        map.add("a key longer than sixteen bytes", kaldo::Object(n));
        subclassCompares = 0;
        EXPECT_EQ(Dictionary_dictFind(map.get(), probe), m);
        EXPECT_EQ(Dictionary_dictFind(map.get(), longProbe), n);
        EXPECT_GE(subclassCompares, 2);
        EXPECT_TRUE(map.add(Owned<kaldo::StringKey>::adopt(subclassKey("filed")), kaldo::Object(m)));
        EXPECT_EQ(map.find("filed").get(), m);
        EXPECT_EQ(map.find("short").get(), m);
        EXPECT_FALSE(map.find("absent"));
        subclassCompares = 0;
        EXPECT_EQ(map.remove("filed").get(), m);
        EXPECT_EQ(subclassCompares, 0);  // the key looked for is a StringKey
        EXPECT_EQ(map.count(), 2);
    }
    TEVObject_tevFree(probe);
    TEVObject_tevFree(longProbe);
    TEVObject_tevFree(m);
    TEVObject_tevFree(n);
}

// ---- Threads ----------------------------------------------------------------

struct Counter {
    int n = 0;
};

// Eight threads, each with a Member and a StringMap of its own, looking up
// and ending: nothing of theirs stays behind, and a lookup allocates
// nothing, not even on a thread's first.
class StringMapThreadsTest : public Fixture {};

TEST_F(StringMapThreadsTest, ThreadsThatLookUpLeaveNothing) {
    kaldo::StringKey::classObject();
    kaldo::Member<Counter>::classObject();
    adoptPermanentBlocks();
    std::atomic<long> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&wrong, t] {
            auto c = kaldo::Member<Counter>::make();
            auto map = Map::make(31);
            for (int i = 0; i < 50; ++i) map.add(std::to_string(t * 100 + i), c);
            for (int i = 0; i < 50; ++i) wrong += map.find(std::to_string(t * 100 + i)) != c;
            map.removeAll();
        });
    for (std::thread &th : threads) th.join();
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(allocStats().live, 0);

    auto c = kaldo::Member<Counter>::make();
    auto map = Map::make(31);
    map.add("k", c);
    long allocations = -1;
    std::thread([&] {
        long before = allocStats().allocations;
        bool ok = map.find("k") == c && !map.find("j") && !map.remove("j") && !map.erase("j");
        allocations = allocStats().allocations - before;
        EXPECT_TRUE(ok);
    }).join();
    EXPECT_EQ(allocations, 0);
    map.removeAll();
}

}  // namespace
