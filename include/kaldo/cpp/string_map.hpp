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

namespace kaldo {

/** @cond detail */
namespace detail {

// The bytes of a StringKey: its own copy, or the caller's string while it
// is a thread's lookup probe; the hash is taken once, when the text is set.
struct StringKeyData {
    static constexpr const char *kaldoClassName = "kaldo::StringKey";
    std::string own;
    const char *p = "";
    size_t n = 0;
    uint64_t hash = 0;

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
        std::memcpy(&tail, p, n);
        h = (h ^ tail) * 0xBF58476D1CE4E5B9u;
        return h ^ (h >> 31);
    }
    void borrow(std::string_view s) noexcept {
        p = s.data() ? s.data() : "";
        n = s.size();
        hash = hashOf(p, n);
    }
    void keep(std::string_view s) {
        own.assign(s.data() ? s.data() : "", s.size());
        borrow(own);
    }
    std::string_view view() const noexcept { return {p, n}; }
};

// dictKey below: dictHash and dictCompare of StringKeyData.
struct StringKeyKind {
    static constexpr const char *parent = "dictKey";
    static constexpr const char *prefix = "";
    static constexpr int maxOverrides = 2;
    static void buildParent() { dictKeyNewClass(KALDO_VERSION_MAJOR, KALDO_VERSION_MINOR); }

    // The bucket: the high half of the hash (the finish mixes every byte
    // into it) scaled to the table, with no division.
    template <class T, class S> static Word hash(Word self, Word size, Word, Word) {
        uint64_t h = S::object(self)->hash >> 32;
        return static_cast<Word>((h * static_cast<uint32_t>(size)) >> 32);
    }
    template <class T, class S> static Word compare(Word self, Word other, Word, Word) {
        if (!other || tevClassOf(other) != S::classObject() || !S::live(other)) return 1;
        const T &a = *S::object(self), &b = *S::object(other);
        if (a.hash != b.hash || a.n != b.n) return 1;
        return std::memcmp(a.p, b.p, a.n) != 0;
    }
    template <class T, class S> static int32_t addOverrides(tevOverrideDescription *o, int32_t n) {
        o[n++] = {"dictKey::dictHash", &hash<T, S>};
        o[n++] = {"dictKey::dictCompare", &compare<T, S>};
        return n;
    }
};
using StringKeyClass = CppClass<StringKeyData, StringKeyKind>;

// This thread's lookup probe: one StringKey, made on the thread's first
// lookup and released when the thread ends.
class Probe {
public:
    static Word with(std::string_view s) {
        static thread_local Probe probe;
        if (!probe.w_) probe.w_ = StringKeyClass::make();
        StringKeyClass::object(probe.w_)->borrow(s);
        return probe.w_;
    }
    Probe() = default;
    Probe(const Probe &) = delete;
    Probe &operator=(const Probe &) = delete;
    ~Probe() {
        if (w_) TEVObject_tevFree(w_);
    }

private:
    Word w_ = 0;
};

inline std::string_view stringKeyAt(Token t) {
    Word key = dictObject_dictGetKey(t);
    return StringKeyClass::live(key) ? StringKeyClass::object(key)->view() : std::string_view();
}

}  // namespace detail
/** @endcond */

/**
 * A dictionary key class of the C++ layer, a dictKey subclass named
 * `kaldo::StringKey`: a string of any bytes, kept as a copy, with a 64-bit
 * hash taken once, and dictCompare by length, hash and bytes.
 */
class StringKey : public Key {
    using Class = detail::StringKeyClass;

public:
    using Key::Key;
    /** The class object (built on first use). */
    static Word classObject() { return Class::classObject(); }
    /** A new key holding a copy of text. */
    static Owned<StringKey> make(std::string_view text) {
        Owned<StringKey> k = Owned<StringKey>::adopt(Class::make());
        Class::object(k.get())->keep(text);
        return k;
    }
    /** The key's text. */
    std::string_view text() const { return Class::object(w_)->view(); }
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
 * beyond it, the chains lengthen in proportion). A lookup borrows the
 * caller's string in this thread's probe key (one StringKey per thread
 * that looks up, released when the thread ends), so it allocates nothing.
 */
template <class M = Object>
class StringMap : public Dictionary<M> {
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
    bool add(std::string_view key, Filed<M> obj) { return Dictionary<M>::add(StringKey::make(key), obj); }
    /** The member under key (null when none). */
    M find(std::string_view key) const { return M(Dictionary_dictFind(this->w_, detail::Probe::with(key))); }
    /** Takes out the member under key, not released (null when none). */
    M remove(std::string_view key) { return M(Dictionary_dictRemove(this->w_, detail::Probe::with(key))); }
    /** Takes out the member under key and releases it; false when none. */
    bool erase(std::string_view key) {
        Word m = Dictionary_dictRemove(this->w_, detail::Probe::with(key));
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
template <class M, class R>
class StringMap<Owned<M, R>> : public StringMap<M> {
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
