// First use from many threads, in fresh processes.
//
//   first_use_test [processes [threads]]
//
// Each of `processes` fresh processes (this program run again with --child)
// starts `threads` threads that wait on a barrier, then call NewClass in an
// order of their own (every class in even threads; in odd ones only those
// they make, so the library's own first use of nodes, keys and entries
// races too), build a client member class, and make, check and release
// their own List, SortedList, Set, CharDictionary, ICharDictionary and
// Iterators. Every answer is checked. A class built
// twice shows as blocks that stay live: the blocks left at the end of a
// child (class objects and tables only) must equal those of the same work
// done by one thread in this process first. A quarter of the threads first
// watch the root class object appear, and use it at once.
//
//   first_use_test --slots
//
// In this process, fresh: the container classes are built, then a client
// class takes every method slot left; the containers still work, their
// walks included.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <kaldo/contobj.h>
#include <kaldo/dictchar.h>
#include <kaldo/idictchr.h>
#include <kaldo/iterator.h>
#include <kaldo/list.h>
#include <kaldo/set.h>
#include <kaldo/sort.h>

#include "numbered.h"
#include "rerun.h"

#define KALDO_CLASS_ROW(cls, parent, file, words, methods, o1, o2, o3) \
    extern "C" tevWord cls##NewClass(int32_t, int32_t);                \
    extern "C" tevWord cls##ClassData[];
#include "kaldo_classes.inc"
#undef KALDO_CLASS_ROW

namespace {

std::atomic<bool> failed{false};
int processIndex;

void fail(int thread, int line, const char *what) {
    std::fprintf(stderr, "process %d thread %d: line %d: %s\n", processIndex, thread, line, what);
    failed = true;
}
#define CHECK(cond)                                 \
    do {                                            \
        if (!(cond)) fail(thread, __LINE__, #cond); \
    } while (0)

// ---- A thread-safe counting allocator ----------------------------------

std::atomic<long> liveBlocks{0};
void *(*prevAlloc)(size_t);
void (*prevFree)(void *);
void *countAlloc(size_t n) {
    void *p = prevAlloc(n);
    if (p) ++liveBlocks;
    return p;
}
void countFree(void *p) {
    if (p) --liveBlocks;
    prevFree(p);
}
void installCounter() {
    prevAlloc = tevMemAlloc;
    prevFree = tevMemFree;
    tevMemAlloc = countAlloc;
    tevMemFree = countFree;
}

// ---- Item: the members, the numbered class (numbered.h) -----------------
//
// An Item holds a number and, as its tag, the release counter of its
// thread; isSame and compare go by the number.

using kaldo::test::numberedClassData;
using kaldo::test::numberOf;

void itemUninit(tevWord self) { ++*reinterpret_cast<std::atomic<int> *>(kaldo::test::numbered(self)->tag); }
bool isItem(tevWord obj) { return tevIsA(obj, tevLoadClassObject(numberedClassData)) != 0; }
tevWord itemNewClass(int32_t, int32_t) { return kaldo::test::numberedNewClass(); }
tevWord rootNewClass(int32_t, int32_t) { return TEVObjectNewClass(1, 4); }

// ---- Every class ---------------------------------------------------------

struct ClassRow {
    const char *name;
    tevWord (*newClass)(int32_t, int32_t);
    tevWord *classData;
};
const ClassRow classes[] = {
    {"TEVObject", rootNewClass, TEVObjectClassData},
    {"FirstUseItem", itemNewClass, numberedClassData},
#define KALDO_CLASS_ROW(cls, parent, file, words, methods, o1, o2, o3) {#cls, cls##NewClass, cls##ClassData},
#include "kaldo_classes.inc"
#undef KALDO_CLASS_ROW
};

// The classes a thread makes instances of itself; the others (nodes, keys,
// entries) the library builds on its first use of them.
bool madeHere(const char *name) {
    for (const char *n : {"FirstUseItem", "Iterator", "List", "SortedList", "Set", "CharDictionary", "ICharDictionary"})
        if (std::strcmp(n, name) == 0) return true;
    return false;
}

// Calls the NewClass of every class, or (all false) of those made here, in
// an order of this thread's own.
void build(int thread, std::mt19937 &random, bool all) {
    std::vector<const ClassRow *> order;
    for (const ClassRow &c : classes)
        if (all || madeHere(c.name)) order.push_back(&c);
    std::shuffle(order.begin(), order.end(), random);
    for (const ClassRow *c : order) {
        // A class found by name is published: its ClassData[0] names it.
        if (tevWord found = tevClassFind(c->name)) CHECK(found == tevLoadClassObject(c->classData));
        tevWord cls = c->newClass(2, 1);
        CHECK(cls != 0);
        CHECK(cls == c->classData[0]);
        CHECK(cls == tevClassFind(c->name));
        CHECK(tevClassName(cls) && std::strcmp(tevClassName(cls), c->name) == 0);
    }
}

// ---- Use -------------------------------------------------------------------

constexpr int members = 24;

tevWord makeItem(int32_t number, std::atomic<int> *releases) {
    return kaldo::test::makeNumbered(numberedClassData[0], number, reinterpret_cast<tevWord>(releases));
}
std::string keyOf(tevWord number) { return "k" + std::to_string(number); }

// Walks c with a new Iterator: the members in walk order.
std::vector<tevWord> walk(tevWord c) {
    std::vector<tevWord> seen;
    tevWord it = TEVClass_tevNew(IteratorClassData[0]);
    Iterator_associate(it, c);
    for (tevWord m; (m = Iterator_next(it)) != 0 && seen.size() <= members;) seen.push_back(m);
    TEVObject_tevFree(it);
    return seen;
}

void useList(int thread, const std::vector<tevWord> &items, std::atomic<int> *releases) {
    tevWord list = TEVClass_tevNew(ListClassData[0]);
    for (tevWord m : items) CHECK(List_seqAddLast(list, m) != 0);
    CHECK(kupContainer_count(list) == members);
    CHECK(walk(list) == items);
    for (int i = 0; i < members; i += 5) CHECK(Sequence_seqAt(list, i + 1) == items[i]);
    tevWord token = List_seqFindToken(list, items[7]);
    CHECK(kupContainer_tokenValue(list, token) == items[7]);
    CHECK(List_seqAddFirst(list, makeItem(-1, releases)) != 0);
    int before = *releases;
    List_seqFreeFirst(list);
    CHECK(*releases == before + 1);
    CHECK(List_seqRemoveFirst(list) == items[0]);
    CHECK(kupContainer_count(list) == members - 1);
    TEVObject_tevFree(list);
}

void useSorted(int thread, const std::vector<tevWord> &items, std::mt19937 &random) {
    std::vector<tevWord> shuffled = items;
    std::shuffle(shuffled.begin(), shuffled.end(), random);
    tevWord sorted = TEVClass_tevNew(SortedListClassData[0]);
    for (tevWord m : shuffled) CHECK(SortedList_seqAdd(sorted, m) != 0);
    CHECK(walk(sorted) == items);
    TEVObject_tevFree(sorted);
}

void useSet(int thread, const std::vector<tevWord> &items, std::atomic<int> *releases) {
    tevWord set = TEVClass_tevNew(SetClassData[0]);
    for (tevWord m : items) {
        tevWord t = Set_setAdd(set, m);
        CHECK(t != 0 && t != static_cast<tevWord>(-1));
    }
    tevWord twin = makeItem(3, releases);
    CHECK(Set_setAdd(set, twin) == static_cast<tevWord>(-1));
    CHECK(Set_setGetMember(set, Set_setFind(set, twin)) == items[3]);
    TEVObject_tevFree(twin);
    CHECK(Set_setRemove(set, items[5]) == 0);
    CHECK(kupContainer_isMember(set, items[5]) == 0);
    CHECK(walk(set).size() == members - 1);
    TEVObject_tevFree(set);
}

template <tevWord (*Add)(tevWord, const char *, tevWord), tevWord (*Find)(tevWord, const char *),
          tevWord (*Remove)(tevWord, const char *), const char *(*KeyOf)(tevWord, tevWord)>
void useDictionary(int thread, tevWord dict, const std::vector<tevWord> &items) {
    for (tevWord m : items) CHECK(Add(dict, keyOf(numberOf(m)).c_str(), m) == m);
    CHECK(Add(dict, "k4", items[5]) == 0);
    for (int i = 0; i < members; i += 3) CHECK(Find(dict, keyOf(i).c_str()) == items[i]);
    tevWord it = TEVClass_tevNew(IteratorClassData[0]);
    Iterator_associate(it, dict);
    int seen = 0;
    for (tevWord m; (m = Iterator_next(it)) != 0 && seen <= members; ++seen) {
        const char *key = KeyOf(dict, it);
        CHECK(isItem(m) && key && keyOf(numberOf(m)) == key);
    }
    CHECK(seen == members);
    TEVObject_tevFree(it);
    CHECK(Remove(dict, "k0") == items[0]);
    CHECK(Find(dict, "k0") == 0);
    TEVObject_tevFree(dict);
}

// A spin-wait's pause, where the processor has one.
inline void spinPause() {
#if defined(__i386__) || defined(__x86_64__)
    __builtin_ia32_pause();
#elif defined(__aarch64__) || defined(__arm__)
    asm volatile("yield");
#endif
}

// The root class object, seen while other threads build it: complete from
// the first sight (its header is TEVClass's table, TEVClass's tevNew is
// there), so an instance is made through it at once.
void watchRoots(int thread) {
    tevWord object;
    while ((object = tevLoadClassObject(TEVObjectClassData)) == 0) spinPause();
    tevWord header = *reinterpret_cast<const tevWord *>(object);
    CHECK(header != 0);
    CHECK(tevLoadClassObject(TEVClassClassData) != 0);
    CHECK(TEVClassClassData[1] != 0);
    if (header == 0 || TEVClassClassData[1] == 0) return;
    CHECK(tevClassOf(object) == TEVClassClassData[0]);
    tevWord bare = TEVClass_tevNew(object);
    CHECK(bare != 0 && tevClassOf(bare) == object);
    TEVObject_tevFree(bare);
}

void work(int thread, std::barrier<> &start) {
    std::mt19937 random(static_cast<unsigned>(processIndex * 7919 + thread));
    start.arrive_and_wait();
    if (thread % 4 == 3) watchRoots(thread);
    build(thread, random, thread % 2 == 0);
    std::atomic<int> releases{0};
    std::vector<tevWord> items;
    for (int i = 0; i < members; ++i) items.push_back(makeItem(i, &releases));
    useList(thread, items, &releases);
    useSorted(thread, items, random);
    useSet(thread, items, &releases);
    useDictionary<CharDictionary_charDictAdd, CharDictionary_charDictFind, CharDictionary_charDictRemove,
                  CharDictionary_charDictGetKey>(thread, TEVClass_tevNew(CharDictionaryClassData[0]), items);
    useDictionary<ICharDictionary_iCharDictAdd, ICharDictionary_iCharDictFind, ICharDictionary_iCharDictRemove,
                  ICharDictionary_iCharDictGetKey>(thread, TEVClass_tevNew(ICharDictionaryClassData[0]), items);
    CHECK(releases == 2);  // the one freed by the list and the Set's twin
    for (tevWord m : items) TEVObject_tevFree(m);
    CHECK(releases == members + 2);
}

// Runs the work in `threads` threads of this process; the blocks left live.
long run(int threads) {
    installCounter();
    std::barrier<> start(threads);
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) pool.emplace_back(work, t, std::ref(start));
    for (std::thread &t : pool) t.join();
    return liveBlocks;
}

int child(int index, int threads, long expectedLive) {
    processIndex = index;
    long live = run(threads);
    for (const ClassRow &c : classes)
        if (c.classData[0] == 0 || c.classData[0] != tevClassFind(c.name)) {
            std::fprintf(stderr, "process %d: %s not built, or not the one registered\n", index, c.name);
            failed = true;
        }
    if (live != expectedLive) {
        std::fprintf(stderr, "process %d: %ld blocks live after the work, %ld when one thread does it\n", index, live,
                     expectedLive);
        failed = true;
    }
    return failed ? 1 : 0;
}

// ---- Every slot taken -----------------------------------------------------

int applied;
void countApplied(tevWord) { ++applied; }

int slotsTaken() {
    const int thread = -1;
    installCounter();
    CHECK(ListNewClass(2, 1) && SetNewClass(2, 1) && CharDictionaryNewClass(2, 1) && itemNewClass(0, 0));
    // The most slots a class may still introduce, all of them.
    static tevWord takerData[TEV_MAX_METHODS + 1], takerCData[2], lastData[2], lastCData[2];
    tevClassDescription taker = {4,         "FirstUseSlotTaker", "TEVObject", 1,       0, 0,      0, TEV_MAX_METHODS,
                                 takerData, takerCData,          0,           nullptr, 0, nullptr};
    while (taker.maxMethods > 0 && !tevBuildClass(1, &taker, 1, 0)) --taker.maxMethods;
    CHECK(taker.maxMethods > 0 && takerData[0] != 0);
    const tevClassDescription last = {4, "FirstUseSlotLast", "TEVObject", 1, 0,       0, 0,
                                      1, lastData,           lastCData,   0, nullptr, 0, nullptr};
    CHECK(tevBuildClass(1, &last, 1, 0) == 0);  // none left

    std::atomic<int> releases{0};
    std::vector<tevWord> items;
    for (int i = 0; i < 3; ++i) items.push_back(makeItem(i, &releases));
    tevWord list = TEVClass_tevNew(ListClassData[0]);
    tevWord set = TEVClass_tevNew(SetClassData[0]);
    tevWord dict = TEVClass_tevNew(CharDictionaryClassData[0]);
    for (tevWord m : items) {
        CHECK(List_seqAddLast(list, m) != 0);
        CHECK(Set_setAdd(set, m) != 0);
        CHECK(CharDictionary_charDictAdd(dict, keyOf(numberOf(m)).c_str(), m) == m);
    }
    for (tevWord c : {list, set, dict}) {
        CHECK(kupContainer_count(c) == 3);
        CHECK(kupContainer_isMember(c, items[1]) == 1);
        CHECK(walk(c).size() == 3);
    }
    CHECK(walk(list) == items);
    Sequence_seqApply(list, countApplied);
    CHECK(applied == 3);
    CHECK(CharDictionary_charDictFind(dict, "k2") == items[2]);
    for (tevWord c : {list, set, dict}) TEVObject_tevFree(c);
    for (tevWord m : items) TEVObject_tevFree(m);
    CHECK(releases == 3);
    if (failed) return 1;
    std::printf("every slot taken: the containers work\n");
    return 0;
}

}  // namespace

const kaldo::test::NumberedClass kaldo::test::numberedClass = {"FirstUseItem", nullptr, nullptr, itemUninit, nullptr};

int main(int argc, char **argv) {
    if (argc == 2 && std::strcmp(argv[1], "--slots") == 0) return slotsTaken();
    if (argc == 5 && std::strcmp(argv[1], "--child") == 0)
        return child(std::atoi(argv[2]), std::atoi(argv[3]), std::atol(argv[4]));
    int processes = argc > 1 ? std::atoi(argv[1]) : 200;
    int threads = argc > 2 ? std::atoi(argv[2]) : 16;

    processIndex = -1;
    long expectedLive = run(1);
    if (failed) return 1;

    auto began = std::chrono::steady_clock::now();
    int bad = 0;
    for (int p = 0; p < processes; ++p) {
        int status = kaldo::test::rerunSelf(
            argv[0], {"--child", std::to_string(p), std::to_string(threads), std::to_string(expectedLive)});
        if (status < 0) return 1;
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            ++bad;
            if (WIFSIGNALED(status)) std::fprintf(stderr, "process %d: killed by signal %d\n", p, WTERMSIG(status));
        }
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    std::printf("first use: %d fresh processes of %d threads, %d failed (%.1f s)\n", processes, threads, bad, seconds);
    return bad ? 1 : 0;
}
