/**
 * @file cpp/dictionary.hpp
 * @brief Part of kaldo.hpp: Entry (dictObject), Items (the key-and-member pairs of a walk), Dictionary
 * and its typed and identity classes.
 *
 * Included by <kaldo/kaldo.hpp>, after the parts before it there;
 * include that header, not this one.
 */
#ifndef KALDO_CPP_DICTIONARY_HPP
#define KALDO_CPP_DICTIONARY_HPP

#ifndef KALDO_KALDO_HPP
#error "include <kaldo/kaldo.hpp>: this file is one of its parts"
#endif

#include <kaldo/cpp/detail.hpp>

#if __cplusplus >= 202002L
#include <ranges>
#endif

namespace kaldo {

/** dictObject (dicto.h): a dictionary entry, which is also its token. */
template <class M = Object> class Entry : public Object {
public:
    using Object::Object;
    KALDO_LIBRARY_CLASS(Entry, dictObject)
    M member() const { return M(dictObject_dictGetObject(w_)); }      ///< dictGetObject
    Key key() const { return Key(dictObject_dictGetKey(w_)); }        ///< dictGetKey
    Entry next() const { return Entry(dictObject_dictGetNext(w_)); }  ///< dictGetNext
};

/**
 * The pairs of a dictionary's walk: `for (auto [key, m] : d.items())`.
 * K is the key as the dictionary class gives it (const char *, int32_t, or
 * Key); both are references into the dictionary. Items is a view of one
 * word: its iterators stay valid after it goes, so in C++20 it is a
 * borrowed range, and `std::ranges::max_element(d.items(), less)` answers
 * an iterator into the dictionary.
 */
template <class M, class K, K (*KeyOf)(Token)> class Items {
public:
    /** The cursor of the walk: `*` gives the key and the member. */
    class iterator : public detail::IteratorTypes<std::pair<K, M>, std::pair<K, M>, std::input_iterator_tag,
                                                  std::forward_iterator_tag> {
    public:
        iterator() = default;
        /** At the position of c. */
        explicit iterator(Cursor<M, false> c) noexcept : c_(c) {}
        /** The key and the member here. */
        std::pair<K, M> operator*() const { return {KeyOf(c_.token()), *c_}; }
        /** What `it->first` and `it->second` read: the pair, kept for the expression. */
        struct Arrow {
            std::pair<K, M> pair;
            const std::pair<K, M> *operator->() const noexcept { return &pair; }
        };
        /** The key and the member here, for `it->first`, `it->second`. */
        Arrow operator->() const { return {**this}; }
        iterator &operator++() { return ++c_, *this; }
        iterator operator++(int) {
            iterator before = *this;
            ++c_;
            return before;
        }
        /** The entry's token. */
        Token token() const noexcept { return c_.token(); }
        friend bool operator==(const iterator &a, const iterator &b) noexcept { return a.c_ == b.c_; }
        friend bool operator!=(const iterator &a, const iterator &b) noexcept { return a.c_ != b.c_; }

    private:
        Cursor<M, false> c_;
    };
    /** The pairs of dictionary. */
    explicit Items(const Container<M> &dictionary) noexcept : d_(dictionary) {}
    iterator begin() const { return iterator(d_.begin()); }       ///< the first entry
    iterator end() const noexcept { return iterator(d_.end()); }  ///< the end of the walk

private:
    Container<M> d_;
};

}  // namespace kaldo

#if __cplusplus >= 202002L
/** The iterators of Items walk the dictionary, not the Items. */
template <class M, class K, K (*KeyOf)(kaldo::Token)>
inline constexpr bool std::ranges::enable_borrowed_range<kaldo::Items<M, K, KeyOf>> = true;
#endif

namespace kaldo {

/** @cond detail */
namespace detail {
inline Key keyObjectAt(Token t) { return Key(dictObject_dictGetKey(t)); }
inline const char *charKeyAt(Token t) { return dictKeyChar_dictGetCharKey(dictObject_dictGetKey(t)); }
inline int32_t intKeyAt(Token t) { return dictKeyInt_dictGetIntKey(dictObject_dictGetKey(t)); }
}  // namespace detail
/** @endcond */

// make(n): a new dictionary whose table has n buckets.
#define KALDO_MAKE_SIZED(Self)                                                                     \
    /** A new instance whose table has n buckets (dictSetSize: the table is never grown; without \
        it, or when n is refused, the first add makes one of 101). */ \
    static Owned<Self> make(int32_t n) {                                                           \
        Owned<Self> d = make();                                                                    \
        d.setBucketCount(n);                                                                       \
        return d;                                                                                  \
    }

/**
 * Dictionary (dict.h): members filed under key objects in a fixed table
 * of buckets. It owns its keys, not its members; erase and eraseIf
 * release members.
 *
 * Cost: add, find, remove and erase hash the key and walk its bucket's
 * chain (constant time while the table is large enough: it is never
 * grown, so give make(n) about the number of members expected); count(),
 * contains and countOf walk every entry; items() and the cursors step in
 * constant time, bucket by bucket.
 */
template <class M = Object> class Dictionary : public Container<M> {
public:
    using Container<M>::Container;
    KALDO_LIBRARY_CLASS(Dictionary, Dictionary)
    KALDO_MAKE_SIZED(Dictionary)

    // The raw attributes
    Word *bucketArray() const { return Dictionary_get_a(this->w_); }                  ///< _get_a
    Word *bucketCountWord() const { return Dictionary_get_hashTableSize(this->w_); }  ///< _get_hashTableSize
    void setBucketArray(const Word *source) { Dictionary_set_a(this->w_, source); }   ///< _set_a
    void setBucketCountWord(const Word *source) {
        Dictionary_set_hashTableSize(this->w_, source);
    }  ///< _set_hashTableSize
    /** dictSetSize: makes the table of n buckets; false when refused. */
    bool setBucketCount(int32_t n) { return Dictionary_dictSetSize(this->w_, n) == 0; }
    /** dictAdd: files obj under key; the dictionary takes the key over when
        it is added. False (the key stays the caller's) when the key is there
        or obj is null (refused here: the library's answer could not tell). */
    template <class K, class = std::enable_if_t<std::is_base_of_v<Key, K>>> bool add(Owned<K> &&key, Filed<M> obj) {
        if (!obj || Dictionary_dictAdd(this->w_, key.get(), obj.get()) == 0) return false;
        key.release();
        return true;
    }
    void removeAll() { Dictionary_dictClear(this->w_); }  ///< dictClear: members kept, keys released
    M remove(const Key &key) { return M(Dictionary_dictRemove(this->w_, key.get())); }  ///< dictRemove
    void erase(const Key &key) { Dictionary_dictRemoveAndFree(this->w_, key.get()); }   ///< dictRemoveAndFree
    using Container<M>::erase;
    using Container<M>::remove;
    M removeAny() { return M(Dictionary_dictRemoveAny(this->w_)); }                        ///< dictRemoveAny
    M find(const Key &key) const { return M(Dictionary_dictFind(this->w_, key.get())); }   ///< dictFind
    void insertAll(const Object &source) { Dictionary_dictPour(this->w_, source.get()); }  ///< dictPour
    // forEach: dictApply, eraseIf: dictPurge (releases), copyIf: dictCollect
    KALDO_FOR_EACH(Dictionary_dictApply)
    KALDO_ERASE_COPY_IF(Dictionary_dictPurge, Dictionary_dictCollect)
    /** The entry at a token (a cursor's token()). */
    Entry<M> entryAt(Token t) const { return Entry<M>(t); }
    /** The key object at a token. */
    Key keyAt(Token t) const { return detail::keyObjectAt(t); }
    /** The key object under a cursor. */
    Key keyAt(const Cursor<M, false> &c) const { return keyAt(c.token()); }
    /** Key and member together: `for (auto [key, m] : d.items())`. */
    Items<M, Key, detail::keyObjectAt> items() const { return Items<M, Key, detail::keyObjectAt>(*this); }
};

// The class object and typed methods of a string-keyed and of an
// integer-keyed dictionary below Base.
#define KALDO_TYPED_KEYS(Cls, KeyArg, KeyType, KeyOf, Add, Remove, Find, Kind)                  \
    KALDO_LIBRARY_CLASS(Cls, Cls)                                                               \
    KALDO_MAKE_SIZED(Cls)                                                                       \
    using Dictionary<M>::add;                                                                   \
    using Dictionary<M>::remove;                                                                \
    using Dictionary<M>::erase;                                                                 \
    using Dictionary<M>::find;                                                                  \
    /** Files obj under key (a copy of it); false when the key is there. */                     \
    bool add(KeyArg key, Filed<M> obj) { return Cls##_##Add(this->w_, key, obj.get()) != 0; }   \
    /** Takes out the member under key, not released (null when none). */                       \
    M remove(KeyArg key) { return M(Cls##_##Remove(this->w_, key)); }                           \
    /** Takes out the member under key and releases it; false when none. */                     \
    bool erase(KeyArg key) {                                                                    \
        Word m = Cls##_##Remove(this->w_, key);                                                 \
        if (m) TEVObject_tevFree(m);                                                            \
        return m != 0;                                                                          \
    }                                                                                           \
    /** The member under key (null when none). Inline for an integer key (cpp/inline.hpp). */   \
    M find(KeyArg key) const {                                                                  \
        auto call = [](Word d, const auto &k) { return Cls##_##Find(d, k); };                   \
        return M(detail::typedFind<Kind>(this->w_, key, call));                                 \
    }                                                                                           \
    /** The key at a token (the dictionary's own, for a string), asked of the entry there     \
        (dictGetKey, then the key's getter). A string dictionary's charDictGetKey takes an    \
        Iterator and is not called: a subclass's override of it is not reached here. */ \
    KeyType keyAt(Token t) const { return KeyOf(t); }                                           \
    /** The key under a cursor. */                                                              \
    KeyType keyAt(const Cursor<M, false> &c) const { return KeyOf(c.token()); }                 \
    /** Key and member together: `for (auto [key, m] : d.items())`. */                          \
    Items<M, KeyType, KeyOf> items() const { return Items<M, KeyType, KeyOf>(*this); }

/**
 * CharDictionary (dictchar.h): keyed by strings; the dictionary makes and
 * owns the keys. add: charDictAdd (false when the key is there), remove:
 * charDictRemove, find: charDictFind.
 *
 * Its hash is the library's byte sum over a table fixed when the first
 * member comes in: right for a few thousand short keys of varied letters,
 * or where C clients share the dictionary. For many keys in C++ use
 * StringMap, whose keys hash well and whose table is sized for them.
 */
template <class M = Object> class CharDictionary : public Dictionary<M> {
public:
    using Dictionary<M>::Dictionary;
    KALDO_TYPED_KEYS(CharDictionary, detail::CStr, const char *, detail::charKeyAt, charDictAdd, charDictRemove,
                     charDictFind, KALDO_KIND_CHARDICTIONARY)
};

/**
 * IntDictionary (dictint.h): keyed by int32_t. add: intDictAdd, remove:
 * intDictRemove, find: intDictFind.
 */
template <class M = Object> class IntDictionary : public Dictionary<M> {
public:
    using Dictionary<M>::Dictionary;
    KALDO_TYPED_KEYS(IntDictionary, int32_t, int32_t, detail::intKeyAt, intDictAdd, intDictRemove, intDictFind,
                     KALDO_KIND_INTDICTIONARY)
};

/** IdentityDict (id.h): contains and countOf compare references. */
template <class M = Object> class IdentityDict : public Dictionary<M> {
public:
    using Dictionary<M>::Dictionary;
    KALDO_LIBRARY_CLASS(IdentityDict, IdentityDict)
    KALDO_MAKE_SIZED(IdentityDict)
};

/** ICharDictionary (idictchr.h): CharDictionary's methods (iCharDict...) on an IdentityDict. */
template <class M = Object> class ICharDictionary : public IdentityDict<M> {
public:
    using IdentityDict<M>::IdentityDict;
    KALDO_TYPED_KEYS(ICharDictionary, detail::CStr, const char *, detail::charKeyAt, iCharDictAdd, iCharDictRemove,
                     iCharDictFind, KALDO_KIND_ICHARDICTIONARY)
};

/** IIntDictionary (idictint.h): IntDictionary's methods (iIntDict...) on an IdentityDict. */
template <class M = Object> class IIntDictionary : public IdentityDict<M> {
public:
    using IdentityDict<M>::IdentityDict;
    KALDO_TYPED_KEYS(IIntDictionary, int32_t, int32_t, detail::intKeyAt, iIntDictAdd, iIntDictRemove, iIntDictFind,
                     KALDO_KIND_IINTDICTIONARY)
};

// What every dictionary that owns its members has (Plain: the class of M
// references, its base).
// The macro lists member-making macros without semicolons, which the formatter would run together.
// clang-format off
#define KALDO_OWNING_DICTIONARY(Plain)                                                          \
    KALDO_OWNING(M, R)                                                                         \
    /** dictAdd: files obj, taken over, under key, which the dictionary takes over too. An     \
        empty handle when added; else (the key is there, obj is null) obj handed back, and the \
        key stays the caller's. */                                                             \
    template <class K, class = std::enable_if_t<std::is_base_of_v<Key, K>>>                    \
    Owned<M, R> add(Owned<K> &&key, Given<M, R> obj) {                                         \
        return given(obj, Plain::add(std::move(key), M(obj.get())));                           \
    }                                                                                          \
    /** dictRemove: the member under key handed back (empty when none). */                     \
    Owned<M, R> remove(const Key &key) { return Owned<M, R>::adopt(Dictionary_dictRemove(this->w_, key.get())); } \
    Owned<M, R> removeAny() { return Owned<M, R>::adopt(Dictionary_dictRemoveAny(this->w_)); } \
    KALDO_OWNING_REFUSED(removeAll) KALDO_OWNING_REFUSED(insertAll)                            \
    KALDO_OWNING_ERASE(Plain, erase) KALDO_OWNING_ERASE(Plain, eraseIf)                        \
    KALDO_OWNING_ERASE(Plain, eraseAndNext)                                                    \
                                                                                               \
protected:                                                                                     \
    static Owned<M, R> given(Given<M, R> &obj, bool added) noexcept {                          \
        if (!added) return obj.back();                                                         \
        obj.taken();                                                                           \
        return {};                                                                             \
    }                                                                                          \
                                                                                               \
public:
// clang-format on
// The typed add and remove of an owning dictionary keyed by KeyArg.
#define KALDO_OWNING_TYPED_KEYS(Cls, KeyArg, Add, Remove)                                        \
    /** Files obj, taken over, under key (a copy of it): an empty handle when added; else (the \
        key is there, obj is null) obj handed back. */ \
    Owned<M, R> add(KeyArg key, Given<M, R> obj) {                                               \
        return given(obj, obj && Cls##_##Add(this->w_, key, obj.get()) != 0);                    \
    }                                                                                            \
    /** The member under key taken out and handed back (empty when none). */                     \
    Owned<M, R> remove(KeyArg key) { return Owned<M, R>::adopt(Cls##_##Remove(this->w_, key)); }

/**
 * The dictionaries that own their members: `Dictionary<Owned<M>>`,
 * `CharDictionary<Owned<M>>`, `IntDictionary<Owned<M>>`,
 * `IdentityDict<Owned<M>>`, `ICharDictionary<Owned<M>>` and
 * `IIntDictionary<Owned<M>>` (R: the members' release rule). Each is its
 * library class to C code and the class of M references to C++: walks,
 * find, keyAt, items() and copyIf yield M references.
 *
 * - add takes an `Owned<M>` rvalue (see Given): an empty handle when the
 *   member was filed, else (the key is there, or the member is null) the
 *   member, handed back.
 * - remove(key) and removeAny hand the member back as `Owned<M>`; erase,
 *   eraseIf and `erase(it)` release it (with tevFree: see List<Owned<M, R>>
 *   for the members it does not fit).
 * - eraseAll() and the release of the dictionary's own handle release
 *   every member once, also an object filed under several keys.
 * - removeAll, insertAll, `remove(it)` and removeAndNext do not compile.
 */
template <class M, class R> class Dictionary<Owned<M, R>> : public Dictionary<M> {
public:
    using Dictionary<M>::Dictionary;
    KALDO_LIBRARY_CLASS(Dictionary, Dictionary)
    KALDO_MAKE_SIZED(Dictionary)
    KALDO_OWNING_DICTIONARY(Dictionary<M>)
};
/** CharDictionary owning its members (see Dictionary<Owned<M, R>>). */
template <class M, class R> class CharDictionary<Owned<M, R>> : public CharDictionary<M> {
public:
    using CharDictionary<M>::CharDictionary;
    KALDO_LIBRARY_CLASS(CharDictionary, CharDictionary)
    KALDO_MAKE_SIZED(CharDictionary)
    KALDO_OWNING_DICTIONARY(CharDictionary<M>)
    KALDO_OWNING_TYPED_KEYS(CharDictionary, detail::CStr, charDictAdd, charDictRemove)
};
/** IntDictionary owning its members (see Dictionary<Owned<M, R>>). */
template <class M, class R> class IntDictionary<Owned<M, R>> : public IntDictionary<M> {
public:
    using IntDictionary<M>::IntDictionary;
    KALDO_LIBRARY_CLASS(IntDictionary, IntDictionary)
    KALDO_MAKE_SIZED(IntDictionary)
    KALDO_OWNING_DICTIONARY(IntDictionary<M>)
    KALDO_OWNING_TYPED_KEYS(IntDictionary, int32_t, intDictAdd, intDictRemove)
};
/** IdentityDict owning its members (see Dictionary<Owned<M, R>>). */
template <class M, class R> class IdentityDict<Owned<M, R>> : public IdentityDict<M> {
public:
    using IdentityDict<M>::IdentityDict;
    KALDO_LIBRARY_CLASS(IdentityDict, IdentityDict)
    KALDO_MAKE_SIZED(IdentityDict)
    KALDO_OWNING_DICTIONARY(IdentityDict<M>)
};
/** ICharDictionary owning its members (see Dictionary<Owned<M, R>>). */
template <class M, class R> class ICharDictionary<Owned<M, R>> : public ICharDictionary<M> {
public:
    using ICharDictionary<M>::ICharDictionary;
    KALDO_LIBRARY_CLASS(ICharDictionary, ICharDictionary)
    KALDO_MAKE_SIZED(ICharDictionary)
    KALDO_OWNING_DICTIONARY(ICharDictionary<M>)
    KALDO_OWNING_TYPED_KEYS(ICharDictionary, detail::CStr, iCharDictAdd, iCharDictRemove)
};
/** IIntDictionary owning its members (see Dictionary<Owned<M, R>>). */
template <class M, class R> class IIntDictionary<Owned<M, R>> : public IIntDictionary<M> {
public:
    using IIntDictionary<M>::IIntDictionary;
    KALDO_LIBRARY_CLASS(IIntDictionary, IIntDictionary)
    KALDO_MAKE_SIZED(IIntDictionary)
    KALDO_OWNING_DICTIONARY(IIntDictionary<M>)
    KALDO_OWNING_TYPED_KEYS(IIntDictionary, int32_t, iIntDictAdd, iIntDictRemove)
};

}  // namespace kaldo

#endif  // KALDO_CPP_DICTIONARY_HPP
