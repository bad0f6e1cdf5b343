// kaldo::StringMap in a program and two of its DLLs, each with its own copy
// of kaldo.hpp (the DLLs are tests/string_map/module.cpp; a is linked, b
// loaded with LoadLibrary): DLL a builds StringKey, the program and DLL b
// use it, and each reads the others' maps.
// Then eight threads, each with a Member and a StringMap of its own, look
// up and end, and the process must exit: the run is repeated in fresh
// processes (string_map_dlls.sh). Exit status 0 when all holds.
#include <kaldo/kaldo.hpp>

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#define IMPORTED extern "C" __declspec(dllimport)
IMPORTED tevWord moduleStringKeyClass();
IMPORTED tevWord moduleMake(const char *const *keys, int n, tevWord member);
IMPORTED bool moduleAdd(tevWord map, const char *key, tevWord member);
IMPORTED int moduleFound(tevWord map, const char *const *keys, int n, tevWord member);

namespace {

using Map = kaldo::StringMap<>;
const char *const keys[] = {"", "dll", "sixteen bytes!!!", "a key longer than the bytes a key holds"};
constexpr int n = 4;
int failures = 0;

void check(bool ok, const char *what)
{
    if (!ok) {
        std::printf("FAILED: %s\n", what);
        ++failures;
    }
}

struct Counter {
    int n = 0;
};

// A thread's own Member and StringMap: 50 adds and finds, then the end.
bool lookUp(int t)
{
    auto c = kaldo::Member<Counter>::make();
    auto map = Map::make(31);
    for (int i = 0; i < 50; ++i) map.add(std::to_string(t * 100 + i), c);
    for (int i = 0; i < 50; ++i) c->n += map.find(std::to_string(t * 100 + i)) == c;
    map.removeAll();
    return c->n == 50;
}

}  // namespace

template <class F> F from(HMODULE dll, const char *name)
{
    F f = reinterpret_cast<F>(reinterpret_cast<void *>(GetProcAddress(dll, name)));
    if (!f) {
        std::printf("FAILED: no %s in DLL b\n", name);
        std::exit(1);
    }
    return f;
}

int main()
{
    HMODULE b = LoadLibraryA("string_map_module_b.dll");
    if (!b) {
        std::printf("FAILED: DLL b does not load\n");
        return 1;
    }
    auto moduleStringKeyClassB = from<tevWord (*)()>(b, "moduleStringKeyClass");
    auto moduleMakeB = from<tevWord (*)(const char *const *, int, tevWord)>(b, "moduleMake");
    auto moduleFoundB = from<int (*)(tevWord, const char *const *, int, tevWord)>(b, "moduleFound");
    tevWord member = TEVClass_tevNew(contObjectNewClass(2, 1));
    tevWord ofA = moduleMake(keys, n, member);  // DLL a builds the class
    check(kaldo::StringKey::classObject() == moduleStringKeyClass(), "one StringKey class for the program and DLL a");
    check(moduleStringKeyClassB() == moduleStringKeyClass(), "one StringKey class for both DLLs");
    auto mine = Map::make(7);
    for (const char *k : keys) mine.add(k, kaldo::Object(member));
    tevWord ofB = moduleMakeB(keys, n, member);
    check(moduleFound(mine.get(), keys, n, member) == n, "DLL a reads the program's map");
    check(moduleFoundB(ofA, keys, n, member) == n, "DLL b reads DLL a's map");
    check(moduleFound(ofB, keys, n, member) == n, "DLL a reads DLL b's map");
    int found = 0;
    for (const char *k : keys) found += Map(ofB).find(k).get() == member;
    check(found == n, "the program reads DLL b's map");
    check(!moduleAdd(ofA, "dll", member) && moduleAdd(ofA, "program", member), "DLL a's add in its map");
    TEVObject_tevFree(ofA);
    TEVObject_tevFree(ofB);
    mine.release();
    FreeLibrary(b);

    bool ok[8] = {};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) threads.emplace_back([t, &ok] { ok[t] = lookUp(t); });
    for (std::thread &th : threads) th.join();
    check(std::count(ok, ok + 8, true) == 8, "the threads' lookups");
    TEVObject_tevFree(member);
    if (failures == 0) std::printf("string_map_dlls: passed\n");
    return failures != 0;
}
