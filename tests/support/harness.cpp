#include "harness.h"
#include "numbered.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <utility>

#include <kaldo/contain.h>
#include <kaldo/contobj.h>
#include <kaldo/dict.h>
#include <kaldo/dicto.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define KALDO_TEST_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define KALDO_TEST_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define KALDO_TEST_POISON(p, n) ((void)(p), (void)(n))
#define KALDO_TEST_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

// Declarations of every built class's NewClass, then a list of them.
#define KALDO_CLASS_ROW(cls, parent, file, words, methods, o1, o2, o3) \
    extern "C" tevWord cls##NewClass(int32_t, int32_t);
#include "kaldo_classes.inc"
#undef KALDO_CLASS_ROW

namespace kaldo::test {
namespace {

// ---- Counting allocator --------------------------------------------------

void *(*prevAlloc)(size_t);
void *(*prevRealloc)(void *, size_t);
void (*prevFree)(void *);

std::unordered_map<void *, size_t> &liveBlocks() {
    static std::unordered_map<void *, size_t> blocks;
    return blocks;
}
// Released blocks, held until the test ends so that no address is reused
// within a test; under AddressSanitizer poisoned, so a read of a released
// block is reported.
std::vector<std::pair<void *, size_t>> &quarantine() {
    static std::vector<std::pair<void *, size_t>> q;
    return q;
}
AllocStats stats;
bool reuseFreed;
// Tests may use containers from several threads at once.
std::recursive_mutex blocksGuard;

// The block of `bytes` given back last, taken out of the quarantine; null
// when there is none.
void *reused(size_t bytes) {
    auto &q = quarantine();
    for (auto b = q.rbegin(); b != q.rend(); ++b) {
        if (b->second != bytes) continue;
        void *p = b->first;
        q.erase(std::next(b).base());
        KALDO_TEST_UNPOISON(p, bytes);
        return p;
    }
    return nullptr;
}

void *countingAlloc(size_t bytes) {
    std::lock_guard<std::recursive_mutex> hold(blocksGuard);
    void *p = reuseFreed ? reused(bytes) : nullptr;
    if (!p) p = prevAlloc(bytes);
    liveBlocks()[p] = bytes;
    ++stats.allocations;
    return p;
}

void countingFree(void *block) {
    if (!block) return;
    std::lock_guard<std::recursive_mutex> hold(blocksGuard);
    auto it = liveBlocks().find(block);
    if (it == liveBlocks().end()) {
        ++stats.badFrees;
        return;
    }
    size_t bytes = it->second;
    // Leaves the live map before it enters the quarantine, so a second free of the same address is
    // not found and counts as a bad free.
    liveBlocks().erase(it);
    KALDO_TEST_POISON(block, bytes);
    quarantine().emplace_back(block, bytes);
}

// Always moves the block, so code that keeps a stale address is caught.
void *countingRealloc(void *block, size_t bytes) {
    if (!block) return countingAlloc(bytes);
    // countingAlloc and countingFree take the same lock again below, hence the recursive mutex.
    std::lock_guard<std::recursive_mutex> hold(blocksGuard);
    auto it = liveBlocks().find(block);
    if (it == liveBlocks().end()) {
        ++stats.badFrees;
        return countingAlloc(bytes);
    }
    void *p = countingAlloc(bytes);
    std::memcpy(p, block, it->second < bytes ? it->second : bytes);
    countingFree(block);
    return p;
}

void install() {
    // Wrapping a second time would save countingAlloc as prevAlloc, and it would then call itself
    // without end.
    if (prevAlloc) return;
    prevAlloc = tevMemAlloc;
    prevRealloc = tevMemRealloc;
    prevFree = tevMemFree;
    tevMemAlloc = countingAlloc;
    tevMemRealloc = countingRealloc;
    tevMemFree = countingFree;
}

}  // namespace

// Works only after install(), which saves the pointers. They stay set, so a later install() does
// nothing and the counting does not come back.
void useRuntimeAllocator() {
    tevMemAlloc = prevAlloc;
    tevMemRealloc = prevRealloc;
    tevMemFree = prevFree;
}

namespace {

void drainQuarantine() {
    for (auto [p, bytes] : quarantine()) {
        KALDO_TEST_UNPOISON(p, bytes);
        // Calls the saved function directly: the block is no longer in the live map, so
        // countingFree would count it as a bad free.
        prevFree(p);
    }
    quarantine().clear();
}

// ---- Num ---------------------------------------------------------------

struct NumState {
    int releases = 0;
    int32_t number = 0;  // as made: what numValue gives once it is released
};
std::unordered_map<tevWord, NumState> &nums() {
    static std::unordered_map<tevWord, NumState> m;
    return m;
}
long doubleReleases, sameCalls, compareCount;
void numUninit(tevWord self);

}  // namespace

// The Num of the tests: the numbered class (numbered.h), counting its calls.
const NumberedClass numberedClass = {"TestNum", [] { ++sameCalls; }, [] { ++compareCount; }, numUninit, nullptr};

namespace {

void numUninit(tevWord self) {
    NumState &s = nums()[self];
    if (++s.releases > 1) ++doubleReleases;
}

// Plain overrides tevUninit only, to record its releases with the Nums'.
tevWord plainClassData[1];
tevWord plainCClassData[2];
tevWord plainUninit(tevWord self, tevWord, tevWord, tevWord) {
    numUninit(self);
    return 0;
}
const tevOverrideDescription plainOverrides[] = {{"TEVObject::tevUninit", plainUninit}};
// clang-format off
const tevClassDescription plainDescription = {
    4, "TestPlain", "contObject", 1, 0, 0, 0, 0,
    plainClassData, plainCClassData, 0, nullptr, 1, plainOverrides};
// clang-format on

// ---- TestBox -----------------------------------------------------------

constexpr int boxCapacity = 8;
struct BoxData {
    tevWord count;
    tevWord member[boxCapacity];
};
tevWord boxClassData[1], fwdClassData[1];
tevWord boxCClassData[2], fwdCClassData[2];
long tokenValueCalls;

BoxData *box(tevWord self) { return static_cast<BoxData *>(tevData(boxCClassData, self)); }
bool valid(tevWord self, tevWord t) { return t >= 1 && t <= box(self)->count; }

tevWord boxCount(tevWord self, tevWord, tevWord, tevWord) { return box(self)->count; }
tevWord boxIsEmpty(tevWord self, tevWord, tevWord, tevWord) { return box(self)->count == 0; }
tevWord boxNext(tevWord self, tevWord t, tevWord, tevWord) { return t < box(self)->count ? t + 1 : 0; }
tevWord boxPrevious(tevWord self, tevWord t, tevWord, tevWord) { return t == 0 ? box(self)->count : t - 1; }
tevWord boxValue(tevWord self, tevWord t, tevWord, tevWord) {
    ++tokenValueCalls;
    return valid(self, t) ? box(self)->member[t - 1] : 0;
}
tevWord takeOut(tevWord self, tevWord t, bool release) {
    BoxData *b = box(self);
    tevWord m = b->member[t - 1];
    for (tevWord i = t; i < b->count; ++i) b->member[i - 1] = b->member[i];
    --b->count;
    if (release) TEVObject_tevFree(m);
    return 0;
}
template <bool Release> tevWord boxRemoveNext(tevWord self, tevWord t, tevWord, tevWord) {
    if (!valid(self, t)) return 0;
    takeOut(self, t, Release);
    return t <= box(self)->count ? t : 0;
}
template <bool Release> tevWord boxRemovePrev(tevWord self, tevWord t, tevWord, tevWord) {
    if (!valid(self, t)) return 0;
    takeOut(self, t, Release);
    return t - 1;
}

// Row order matters: fwdDescription takes only the first 6 rows, so the three backward methods
// must stay last.
const tevOverrideDescription boxOverrides[] = {
    {"kupContainer::count", boxCount},
    {"kupContainer::isEmpty", boxIsEmpty},
    {"kupContainer::doNext", boxNext},
    {"kupContainer::tokenValue", boxValue},
    {"kupContainer::deleteAndNext", boxRemoveNext<false>},
    {"kupContainer::frAndNext", boxRemoveNext<true>},
    {"kupContainer::doPrevious", boxPrevious},
    {"kupContainer::deleteAndPrev", boxRemovePrev<false>},
    {"kupContainer::frAndPrev", boxRemovePrev<true>},
};
// clang-format off
const tevClassDescription boxDescription = {
    4, "TestBox", "kupContainer", 1, 0, sizeof(BoxData), sizeof(tevWord), 0,
    boxClassData, boxCClassData, 0, nullptr, 9, boxOverrides};
// clang-format on
// The forward-only box adds nothing: it overrides the forward methods only.
// clang-format off
const tevClassDescription fwdDescription = {
    4, "TestForwardBox", "kupContainer", 1, 0, sizeof(BoxData), sizeof(tevWord), 0,
    fwdClassData, fwdCClassData, 0, nullptr, 6, boxOverrides};
// clang-format on

void buildClientClasses() {
    TEVObjectNewClass(1, 4);
    contObjectNewClass(2, 1);
    kupContainerNewClass(2, 1);
    numberedNewClass();
    tevBuildClass(1, &plainDescription, 1, 0);
    tevBuildClass(1, &boxDescription, 1, 0);
    tevBuildClass(1, &fwdDescription, 1, 0);
}

}  // namespace

void adoptPermanentBlocks() {
    liveBlocks().clear();
    stats.allocations = 0;
}

void reuseFreedBlocks() { reuseFreed = true; }

AllocStats allocStats() {
    AllocStats s = stats;
    s.live = static_cast<long>(liveBlocks().size());
    return s;
}

tevWord numClass() { return numberedClassData[0]; }

tevWord makeNum(int32_t n) { return makeNumOf(numberedClassData[0], n); }

tevWord makeNumOf(tevWord cls, int32_t n) {
    tevWord obj = makeNumbered(cls, n);
    nums()[obj] = NumState{0, n};
    return obj;
}

tevWord fileMemberZero(tevWord d, tevWord key) {
    if (!Dictionary_dictAdd(d, key, key)) return 0;  // the key stands in for the member
    for (tevWord t = kupContainer_doNext(d, 0); t; t = kupContainer_doNext(d, t))
        if (dictObject_dictGetKey(t) == key) {
            dictObject_dictSetObject(t, 0);
            return t;
        }
    return 0;
}

tevWord makePlain() {
    tevWord obj = TEVClass_tevNew(plainClassData[0]);
    nums()[obj] = NumState{};
    return obj;
}

// A released Num's block may be poisoned (quarantine above): its number is
// the one it was made with.
int32_t numValue(tevWord num) {
    auto it = nums().find(num);
    return it != nums().end() && it->second.releases ? it->second.number : numberOf(num);
}
int releases(tevWord num) { return nums()[num].releases; }
bool alive(tevWord num) {
    auto it = nums().find(num);
    return it != nums().end() && it->second.releases == 0;
}
long isSameCalls() { return sameCalls; }
long compareCalls() { return compareCount; }
void resetCallCounts() { sameCalls = compareCount = tokenValueCalls = 0; }

tevWord makeBox(bool backwards) { return TEVClass_tevNew(backwards ? boxClassData[0] : fwdClassData[0]); }

// Both box classes lay their data out alike; the forward box's accessor is
// the same offset, so one accessor serves both.
void boxAdd(tevWord b, tevWord member) {
    BoxData *d = box(b);
    // Index 0 holds the member of token 1. A ninth member is left out without a sign and stays the
    // caller's to release.
    if (d->count < boxCapacity) d->member[d->count++] = member;
}

long boxTokenValueCalls() { return tokenValueCalls; }

void Fixture::SetUp() {
    install();
#define KALDO_CLASS_ROW(cls, parent, file, words, methods, o1, o2, o3) cls##NewClass(2, 1);
#include "kaldo_classes.inc"
#undef KALDO_CLASS_ROW
    buildClientClasses();
    adoptPermanentBlocks();
    nums().clear();
    reuseFreed = false;
    doubleReleases = 0;
    resetCallCounts();
    stats = AllocStats{};
}

void Fixture::TearDown() {
    AllocStats s = allocStats();
    EXPECT_EQ(s.live, 0) << "blocks leaked by this test";
    EXPECT_EQ(s.badFrees, 0) << "blocks given back twice or never allocated";
    EXPECT_EQ(doubleReleases, 0) << "members released twice";
    // Blocks left live by a failed test are let go so later tests start clean.
    for (auto &[p, size] : liveBlocks()) {
        (void)size;
        // countingFree would erase the entry the loop stands on, so the saved function is called
        // directly.
        prevFree(p);
    }
    liveBlocks().clear();
    drainQuarantine();
    // Addresses may be used again once the quarantine is empty, so records keyed by them must not
    // outlive the test.
    nums().clear();
}

}  // namespace kaldo::test

namespace kaldo::test {

bool underEmulator() {
    const char *e = std::getenv("KALDO_EMULATOR");
    return e && *e;
}

void useFreshProcessDeathTests() { GTEST_FLAG_SET(death_test_style, underEmulator() ? "fast" : "threadsafe"); }

std::string endOfStderr() { return underEmulator() ? "(qemu: [^\n]*\n)?$" : "$"; }

}  // namespace kaldo::test
