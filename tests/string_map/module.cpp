// A module that string_map_test loads with dlopen, as a plugin would be:
// it has its own copy of kaldo.hpp's code and statics, and hands its maps
// to the program and reads the program's. On Windows it is a DLL that the
// program links (tests/windows).
#include <kaldo/kaldo.hpp>

#include <string>

#ifdef _WIN32
#define MODULE_API extern "C" __declspec(dllexport)
#else
#define MODULE_API extern "C" __attribute__((visibility("default")))
#endif

using Map = kaldo::StringMap<>;

// The class object of kaldo::StringKey as this module sees it.
MODULE_API tevWord moduleStringKeyClass() { return kaldo::StringKey::classObject(); }

// A new map of this module's, member under each of the n keys.
MODULE_API tevWord moduleMake(const char *const *keys, int n, tevWord member) {
    Map map(Map::make(n + 1).release());
    for (int i = 0; i < n; ++i) map.add(keys[i], kaldo::Object(member));
    return map.get();
}

MODULE_API bool moduleAdd(tevWord map, const char *key, tevWord member) {
    return Map(map).add(key, kaldo::Object(member));
}

// How many of the keys the map answers with member, found by string and
// read back as a key of items().
MODULE_API int moduleFound(tevWord map, const char *const *keys, int n, tevWord member) {
    Map m(map);
    int found = 0;
    for (int i = 0; i < n; ++i) {
        bool filed = m.find(keys[i]).get() == member;
        bool walked = false;
        for (auto [key, v] : m.items()) walked |= key == keys[i] && v.get() == member;
        found += filed && walked;
    }
    return found;
}

MODULE_API bool moduleErase(tevWord map, const char *key) { return Map(map).remove(key).get() != 0; }
