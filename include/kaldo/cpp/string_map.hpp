/**
 * @file cpp/string_map.hpp
 * @brief Part of kaldo.hpp: StringKey and StringMap, the C++ layer's string-keyed dictionary.
 *
 * Included by <kaldo/kaldo.hpp>, after the parts before it there;
 * include that header, not this one.
 */
#ifndef KALDO_CPP_STRING_MAP_HPP
#define KALDO_CPP_STRING_MAP_HPP

#ifndef KALDO_KALDO_HPP
#error "include <kaldo/kaldo.hpp>: this file is one of its parts"
#endif

#include <kaldo/cpp/detail.hpp>
#include <kaldo/layout.h>

#include <atomic>
#if defined(_WIN32)
struct HINSTANCE__;  // windows.h's HMODULE points at one (STRICT, its default)
#elif defined(__unix__)
#include <dlfcn.h>
#endif

namespace kaldo {

/** @cond detail */
namespace detail {

// kaldo::StringKey, layout 1 (kaldo/layout.h: kaldoStringKeyData, which
// the library reads too). One class of the process, whichever modules
// use it (a program, the modules it loads with dlopen, RTLD_LOCAL or
// RTLD_GLOBAL, its DLLs): the first module to need it builds it, every
// other finds it by name and uses it as it is, so a map made in one module
// is read and changed in any other. What they share is therefore fixed
// here, not left to the compiler: an instance is its header word (the
// class's method table), then, dictKey having no instance data, these 24
// bytes (sizeof(Word) bytes from the start), then, in the checked build,
// the runtime's hidden word.
//
// A key of up to 16 bytes holds them in bytes; a longer one holds there
// the address of its bytes (in its first sizeof(Word) bytes): a
// tevMemAlloc block of length bytes, its own, released with it, or the
// caller's in a lookup's probe, never released. A key is shorter than
// 2^32 - 1 bytes; a probe of more has length 2^32 - 1 and equals no key.
// hash is the high half of hashOf(bytes, length), whose empty value is 0,
// so the zero-filled instance that the class object makes is the empty key
// as it stands. An instance is then four words on x86-64, as a
// dictionary's entry is, which the allocator places beside it.
struct StringKeyData : kaldoStringKeyData {
    static constexpr int layout = 1;
    static constexpr uint32_t maxLength = 0xFFFFFFFFu;
    static constexpr const char *className = KALDO_STRINGKEY_CLASS;
    // The method whose name tells a module the layout of the class it found.
    static constexpr const char *layoutMethod = KALDO_STRINGKEY_LAYOUT_METHOD;

    // Part of the layout: every module hashes the same.
    static uint64_t hashOf(const char *p, size_t n) noexcept {
        constexpr uint64_t k = 0x9E3779B97F4A7C15u;
        uint64_t h = n * k;
        for (; n >= 8; p += 8, n -= 8) {
            uint64_t w;
            std::memcpy(&w, p, 8);
            h = (h ^ w) * k;
            h ^= h >> 29;
        }
        uint64_t tail = 0;
        if (n) std::memcpy(&tail, p, n);
        h = (h ^ tail) * 0xBF58476D1CE4E5B9u;
        return h ^ (h >> 31);
    }
    static StringKeyData *of(Word key) noexcept {
        return reinterpret_cast<StringKeyData *>(key + KALDO_STRINGKEY_DATA_OFFSET);
    }

    bool held() const noexcept { return length <= sizeof bytes; }
    const char *text() const noexcept {
        if (held()) return bytes;
        const char *p;
        std::memcpy(&p, bytes, sizeof p);
        return p;
    }
    // The text s, whose bytes are at p when it is not held: its copy, or
    // the caller's for a probe.
    void set(std::string_view s, const char *p) noexcept {
        length = s.size() < maxLength ? static_cast<uint32_t>(s.size()) : maxLength;
        hash = static_cast<uint32_t>(hashOf(s.data(), s.size()) >> 32);
        if (held()) {
            if (length) std::memcpy(bytes, s.data(), length);
        } else {
            std::memcpy(bytes, &p, sizeof p);
        }
    }
    // A lookup's probe: the caller's bytes, borrowed when not held.
    void borrow(std::string_view s) noexcept { set(s, s.data()); }
    // A copy of the bytes, the key's own; it has no text yet.
    void keep(std::string_view s) {
        if (s.size() >= maxLength) refusedLength(s.size());
        char *own = nullptr;
        if (s.size() > sizeof bytes) own = static_cast<char *>(std::memcpy(tevMemAlloc(s.size()), s.data(), s.size()));
        set(s, own);
    }
    // The block of a key that is not held, else null.
    void *block() const noexcept { return held() ? nullptr : const_cast<char *>(text()); }
    std::string_view view() const noexcept { return {text(), length}; }
    bool sameText(const StringKeyData &o) const noexcept {
        return hash == o.hash && length == o.length && (length == 0 || std::memcmp(text(), o.text(), length) == 0);
    }
    [[noreturn]] static void refusedLength(size_t n) {
        std::fprintf(stderr, "kaldo.hpp: a StringKey of %llu bytes: a key is shorter than 2^32 - 1 bytes\n",
                     static_cast<unsigned long long>(n));
        std::abort();
    }
};
static_assert(sizeof(StringKeyData) == 24 && sizeof(StringKeyData) == sizeof(kaldoStringKeyData),
              "StringKey's layout is kaldo/layout.h's record, with no padding");

// The procedures of the class, in the module that built it. They read
// nothing but the instances: any module's keys and probes are theirs.
struct StringKeyProcs {
    // dictHash: the high half of the hash (the finish mixes every byte into
    // it) scaled to the table, with no division.
    static Word hash(Word self, Word size, Word, Word) {
        auto n = static_cast<int32_t>(size);
        if (n < 1) return 0;
        return static_cast<Word>((uint64_t{StringKeyData::of(self)->hash} * static_cast<uint32_t>(n)) >> 32);
    }
    // dictCompare: a key of the receiver's table is read at once; one of
    // another table only when it is a StringKey (a C client's subclass).
    static Word compare(Word self, Word other, Word, Word) {
        if (!other) return 1;
        if (*reinterpret_cast<const Word *>(other) != *reinterpret_cast<const Word *>(self) &&
            !tevIsA(other, tevClassFind(StringKeyData::className)))
            return 1;
        return StringKeyData::of(self)->sameText(*StringKeyData::of(other)) ? 0 : 1;
    }
    static Word uninit(Word self, Word, Word, Word) {
        StringKeyData *d = StringKeyData::of(self);
        if (void *block = d->block()) tevMemFree(block);
        d->length = 0;
        return 0;
    }
    static Word layout(Word, Word, Word, Word) { return StringKeyData::layout; }
};

// A module that builds the class keeps itself loaded to the end of the
// process: other modules' keys run its procedures, and the runtime reads
// its tables, for as long as the class lives, which is as long as the
// process. (A module that only found the class may be unloaded.)
#if defined(_WIN32)
// As windows.h declares it, which a client may include before or after.
extern "C" __declspec(dllimport) int __stdcall GetModuleHandleExW(unsigned long flags, const wchar_t *name,
                                                                  ::HINSTANCE__ **module);
inline void keepLoaded(const void *address) {
    ::HINSTANCE__ *module = nullptr;  // FROM_ADDRESS | PIN
    GetModuleHandleExW(0x4 | 0x1, static_cast<const wchar_t *>(address), &module);
}
#elif defined(__unix__)
inline void keepLoaded(const void *address) {
    Dl_info info;
    // The program itself is not found by name (it is never unloaded).
    if (dladdr(address, &info) && info.dli_fname) dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
}
#else
inline void keepLoaded(const void *) {}
#endif

[[noreturn]] inline void refusedStringKey(const char *why) {
    std::fprintf(stderr, "kaldo.hpp: the class %s %s\n", StringKeyData::className, why);
    std::abort();
}

// This module's view of the class: its object and its instances' header.
struct StringKeyClass {
    Word cls;
    Word table;

    // key's data when key is a StringKey (or of a class below it), else null.
    const StringKeyData *ifOurs(Word key) const noexcept {
        if (!key || (*reinterpret_cast<const Word *>(key) != table && !tevIsA(key, cls))) return nullptr;
        return StringKeyData::of(key);
    }

    static const StringKeyClass &get() {
        static const StringKeyClass c = setUp();
        return c;
    }
    // The view when the class exists in the process, else null; builds nothing.
    static const StringKeyClass *ifBuilt() {
        static std::atomic<const StringKeyClass *> known{nullptr};
        const StringKeyClass *c = known.load(std::memory_order_acquire);
        if (!c && tevClassFind(StringKeyData::className)) known.store(c = &get(), std::memory_order_release);
        return c;
    }

private:
    static Word build() {
        static Word classData[2], cclassData[2];
        static const tevMethodDescription methods[] = {
            {1, StringKeyData::layoutMethod, "::kaldo::StringKey::stringKeyLayout1", &StringKeyProcs::layout, nullptr}};
        static const tevOverrideDescription overrides[] = {{"dictKey::dictHash", &StringKeyProcs::hash},
                                                           {"dictKey::dictCompare", &StringKeyProcs::compare},
                                                           {"TEVObject::tevUninit", &StringKeyProcs::uninit}};
        tevClassDescription d = {4,
                                 StringKeyData::className,
                                 "dictKey",
                                 1,
                                 0,
                                 static_cast<int32_t>(sizeof(StringKeyData)),
                                 static_cast<int32_t>(sizeof(Word)),
                                 1,
                                 classData,
                                 cclassData,
                                 1,
                                 methods,
                                 3,
                                 overrides};
        Word cls = tevBuildClass(1, &d, 1, 0);
        if (cls) {
            const void *kept[] = {classData, reinterpret_cast<const void *>(&StringKeyProcs::hash),
                                  reinterpret_cast<const void *>(&StringKeyProcs::compare),
                                  reinterpret_cast<const void *>(&StringKeyProcs::uninit),
                                  reinterpret_cast<const void *>(&StringKeyProcs::layout)};
            for (const void *a : kept) keepLoaded(a);
        }
        return cls;
    }
    // Finds the class or builds it (another module may build it at the same
    // time: then its build is refused and the other's found), and refuses
    // one of another layout.
    static StringKeyClass setUp() {
        Word parent = dictKeyNewClass(KALDO_VERSION_MAJOR, KALDO_VERSION_MINOR);
        Word cls = tevClassFind(StringKeyData::className);
        if (!cls && !(cls = build())) cls = tevClassFind(StringKeyData::className);
        if (!cls) refusedStringKey("could not be built (see tevBuildClass in tev.h)");
        const char *method = nullptr;
        if (tevClassParent(cls) != parent || tevClassInstanceSize(parent) != sizeof(Word) ||
            tevClassInstanceSize(cls) != sizeof(Word) + sizeof(StringKeyData) ||
            !tevClassMethod(cls, 1, &method, nullptr) || std::strcmp(method, StringKeyData::layoutMethod) != 0)
            refusedStringKey("of this process has another layout (built by another version of kaldo.hpp?)");
        Word sample = TEVClass_tevNew(cls);
        Word table = *reinterpret_cast<const Word *>(sample);
        TEVObject_tevFree(sample);
        return {cls, table};
    }
};

// A lookup's key: an instance of the class on the caller's stack, holding
// the caller's bytes. Dictionary's dictFind and dictRemove hash it and
// compare it with the stored keys, and keep nothing of it.
struct ProbeKey {
    Word header;
    StringKeyData data;
    Word hidden = 0;  // the checked build's word after the instance data
    explicit ProbeKey(std::string_view s) noexcept : header(StringKeyClass::get().table) { data.borrow(s); }
    Word get() const noexcept { return reinterpret_cast<Word>(this); }
};

// The text of key: a StringKey's, a dictKeyChar's (through dictGetCharKey),
// empty for a key of any other class or none.
inline std::string_view stringKeyText(Word key) {
    if (!key) return {};
    if (const StringKeyClass *c = StringKeyClass::ifBuilt())
        if (const StringKeyData *d = c->ifOurs(key)) return d->view();
    if (tevIsA(key, tevLoadClassObject(dictKeyCharClassData)))
        if (const char *s = dictKeyChar_dictGetCharKey(key)) return s;
    return {};
}
inline std::string_view stringKeyAt(Token t) { return stringKeyText(dictObject_dictGetKey(t)); }

}  // namespace detail
/** @endcond */

/**
 * A dictionary key class of the C++ layer, a dictKey subclass named
 * `kaldo::StringKey`: a string of any bytes shorter than 2^32 - 1 (a longer
 * one stops the program with a line), kept as a copy (in the key itself up
 * to 16 bytes), with a hash taken once, and dictCompare by hash, length and
 * bytes. Every module of a process that uses it uses one
 * class, the first module's, which then stays loaded until the process
 * ends; its layout is fixed (detail::StringKeyData), and a class of that
 * name with another layout stops the program with one line on stderr.
 */
class StringKey : public Key {
public:
    using Key::Key;
    /** The class object (built on first use). */
    static Word classObject() { return detail::StringKeyClass::get().cls; }
    /** A new key holding a copy of text. */
    static Owned<StringKey> make(std::string_view text) {
        Owned<StringKey> k = Owned<StringKey>::adopt(TEVClass_tevNew(classObject()));
        detail::StringKeyData::of(k.get())->keep(text);
        return k;
    }
    /** The key's text (empty for a key of another class). */
    std::string_view text() const { return detail::stringKeyText(w_); }
};

/**
 * A string-keyed Dictionary for C++ clients: StringKey keys (a strong hash,
 * any bytes, std::string_view in and out) in a table sized by the caller.
 * It is a Dictionary, walked and bulk-operated as one; the keys are its
 * own, the members are not.
 *
 * Which to pick: CharDictionary is the library's own, reached the same way
 * by C clients, with a byte-sum hash: keys that differ by the order of
 * their letters share a bucket, and many keys crowd a few hundred buckets
 * whatever the table's size. StringMap spreads any keys over its table;
 * give `make` about the number of keys expected (the table does not grow:
 * beyond it, the chains lengthen in proportion). A lookup's key is a
 * StringKey on the caller's stack borrowing the caller's string, so it
 * allocates nothing, and a thread keeps nothing after it.
 *
 * insertAll from another StringMap, and copyIf into one, give the receiving
 * map copies of the StringKeys (the library knows their layout).
 *
 * Keys of other classes reach a map as it is a Dictionary (insertAll from
 * a CharDictionary, add with a CharKey, a CharDictionary seen through
 * `as<StringMap<>>()`): keyAt and items() read a dictKeyChar's text as
 * the key, any other key as the empty string; the lookups by string find
 * StringKeys only.
 */
template <class M = Object> class StringMap : public Dictionary<M> {
public:
    using Dictionary<M>::Dictionary;
    /** The class object: Dictionary's (a StringMap is one). */
    static Word classObject() { return Dictionary<M>::classObject(); }
    /** A new map whose table has about `expected` buckets (at least 1). */
    static Owned<StringMap> make(int32_t expected = 1021) {
        auto d = Owned<StringMap>::adopt(TEVClass_tevNew(classObject()));
        d.setBucketCount(expected > 0 ? expected | 1 : 1);
        return d;
    }
    using Dictionary<M>::add;
    using Dictionary<M>::remove;
    using Dictionary<M>::erase;
    using Dictionary<M>::find;
    /** Files obj under a copy of key; false when the key is there or obj is null. */
    bool add(std::string_view key, Filed<M> obj) { return obj && Dictionary<M>::add(StringKey::make(key), obj); }
    /** The member under key (null when none). */
    M find(std::string_view key) const { return M(Dictionary_dictFind(this->w_, detail::ProbeKey(key).get())); }
    /** Takes out the member under key, not released (null when none). */
    M remove(std::string_view key) { return M(Dictionary_dictRemove(this->w_, detail::ProbeKey(key).get())); }
    /** Takes out the member under key and releases it; false when none. */
    bool erase(std::string_view key) {
        Word m = Dictionary_dictRemove(this->w_, detail::ProbeKey(key).get());
        if (m) TEVObject_tevFree(m);
        return m != 0;
    }
    /** The key at a token. */
    std::string_view keyAt(Token t) const { return detail::stringKeyAt(t); }
    /** The key under a cursor. */
    std::string_view keyAt(const Cursor<M, false> &c) const { return detail::stringKeyAt(c.token()); }
    /** Key and member together: `for (auto [key, m] : map.items())`. */
    Items<M, std::string_view, detail::stringKeyAt> items() const {
        return Items<M, std::string_view, detail::stringKeyAt>(*this);
    }
};

/**
 * A StringMap that owns its members: `StringMap<Owned<M>>`, as the owning
 * dictionaries are (see Dictionary<Owned<M, R>>): add takes an `Owned<M>`
 * rvalue and hands a refused one back, remove hands the member back, and
 * the map's release releases every member once.
 */
template <class M, class R> class StringMap<Owned<M, R>> : public StringMap<M> {
public:
    using StringMap<M>::StringMap;
    /** A new map whose table has about `expected` buckets (at least 1). */
    static Owned<StringMap> make(int32_t expected = 1021) {
        return Owned<StringMap>::adopt(StringMap<M>::make(expected).release());
    }
    KALDO_OWNING_DICTIONARY(StringMap<M>)
    /** Files obj, taken over, under a copy of key: an empty handle when added; else (the key
        is there, obj is null) obj handed back. */
    Owned<M, R> add(std::string_view key, Given<M, R> obj) { return given(obj, StringMap<M>::add(key, M(obj.get()))); }
    /** The member under key taken out and handed back (empty when none). */
    Owned<M, R> remove(std::string_view key) { return Owned<M, R>::adopt(StringMap<M>::remove(key).get()); }
};

}  // namespace kaldo

#endif  // KALDO_CPP_STRING_MAP_HPP
