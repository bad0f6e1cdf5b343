/**
 * @file cpp/detail.hpp
 * @brief Part of kaldo.hpp: its shared detail: the headers it includes, Word and Token, the
 * name probes, the C-string and callback adapters, the iterator member types and
 * the macros the class faces are written with (undefined again at the end of
 * kaldo.hpp).
 *
 * Included by <kaldo/kaldo.hpp>, after the parts before it there;
 * include that header, not this one.
 */
#ifndef KALDO_CPP_DETAIL_HPP
#define KALDO_CPP_DETAIL_HPP

#ifndef KALDO_KALDO_HPP
#error "include <kaldo/kaldo.hpp>: this file is one of its parts"
#endif

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <new>
#include <ostream>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#if __cplusplus >= 202002L
#include <compare>
#endif

#include <kaldo/tev.h>
#include <kaldo/version.h>
#include <kaldo/contain.h>
#include <kaldo/contobj.h>
#include <kaldo/iterator.h>
#include <kaldo/seq.h>
#include <kaldo/array.h>
#include <kaldo/list.h>
#include <kaldo/sort.h>
#include <kaldo/set.h>
#include <kaldo/key.h>
#include <kaldo/keyc.h>
#include <kaldo/keyi.h>
#include <kaldo/dicto.h>
#include <kaldo/link.h>
#include <kaldo/dict.h>
#include <kaldo/dictchar.h>
#include <kaldo/dictint.h>
#include <kaldo/id.h>
#include <kaldo/idictchr.h>
#include <kaldo/idictint.h>

/** The C++ interface of the container library. */
namespace kaldo {

/** One interface word: a reference, a token, a long. */
using Word = tevWord;
/** A traversal token: one position in the container that issued it; 0 none. */
using Token = tevWord;

template <class T, class Release> class Owned;
class Object;

/** @cond detail */
namespace detail {

template <class...> inline constexpr bool dependentFalse = false;

// NameFree_X<T>: T has no member named X, whatever its kind. The probe class
// has a member X of its own; taking &Probe::X is ambiguous exactly when T
// has one too.
#define KALDO_NAME_PROBE(X)                                                    \
    struct Own_##X {                                                           \
        int X;                                                                 \
    };                                                                         \
    template <class T> struct Probe_##X : T, Own_##X {};                       \
    template <class T, class = void> struct NameFree_##X : std::false_type {}; \
    template <class T> struct NameFree_##X<T, std::void_t<decltype(&Probe_##X<T>::X)>> : std::true_type {};
KALDO_NAME_PROBE(adopt)
KALDO_NAME_PROBE(release)
KALDO_NAME_PROBE(ref)
#undef KALDO_NAME_PROBE

// True when none of T's members has the name of one of Owned's own.
template <class T>
inline constexpr bool handleNamesFree = NameFree_adopt<T>::value &&NameFree_release<T>::value &&NameFree_ref<T>::value;

}  // namespace detail
/** @endcond */

// The class object of a library class, built (with its ancestors) on first
// use from any thread: read with acquire ordering, as the runtime publishes it.
#define KALDO_LIBRARY_CLASS(Self, Cls)                                          \
    /** The class object (built, with its ancestors, on first use). */          \
    static Word classObject() {                                                 \
        Word c = tevLoadClassObject(Cls##ClassData);                            \
        return c ? c : Cls##NewClass(KALDO_VERSION_MAJOR, KALDO_VERSION_MINOR); \
    }                                                                           \
    /** A new instance, owned by the handle. */                                 \
    static Owned<Self> make() { return Owned<Self>::adopt(TEVClass_tevNew(classObject())); }

/** @cond detail */
namespace detail {

// A string the library can read: zero-terminated. A const char * and a
// std::string are passed as they are; a string_view is copied, since its
// end need not be a terminator (short ones into a buffer of its own).
class CStr {
public:
    CStr(const char *s) noexcept : p_(s) {}
    CStr(const std::string &s) noexcept : p_(s.c_str()) {}
    CStr(std::string_view s) {
        if (!s.data()) return;
        if (s.size() < sizeof buf_) {
            std::memcpy(buf_, s.data(), s.size());
            buf_[s.size()] = 0;
            p_ = buf_;
        } else {
            long_.assign(s.data(), s.size());
            p_ = long_.c_str();
        }
    }
    CStr(const CStr &) = delete;
    CStr &operator=(const CStr &) = delete;
    operator const char *() const noexcept { return p_; }

private:
    const char *p_ = nullptr;
    char buf_[64];
    std::string long_;
};

// A C++ callable handed to the library as a C apply or test function. The
// callable in use is kept per type and thread and put back afterwards, so
// nested and concurrent bulk operations each reach their own.
template <class M, class F> class Callback {
public:
    explicit Callback(F &f) noexcept : saved_(current) { current = &f; }
    ~Callback() { current = saved_; }
    Callback(const Callback &) = delete;
    Callback &operator=(const Callback &) = delete;
    static void apply(Word w) { (*current)(M(w)); }
    static int32_t test(Word w) { return (*current)(M(w)) ? 1 : 0; }

private:
    static inline thread_local F *current = nullptr;
    F *saved_;
};

template <class T, class = void> struct HasArrow : std::false_type {};
template <class T>
struct HasArrow<T, std::void_t<decltype(std::declval<const T &>().operator->())>> : std::true_type {};

// A result that is a reference or -1 (all bits set) read as a reference or 0.
inline Word orNull(Word w) noexcept { return w == ~Word(0) ? 0 : w; }

// What operator-> of a cursor answers: the member's own operator-> when it
// has one (a Member's T), else a pointer to the member kept in the cursor.
template <class M> auto arrow(const M &m) noexcept {
    if constexpr (HasArrow<M>::value) return m.operator->();
    else return &m;
}

}  // namespace detail
/** @endcond */

// forEach with a C++ callable, over the library's apply.
#define KALDO_FOR_EACH(Apply)                              \
    /** Calls f(M) for each member (the class's apply). */ \
    template <class F> void forEach(F f) const {           \
        detail::Callback<M, F> c(f);                       \
        Apply(this->w_, &detail::Callback<M, F>::apply);   \
    }
// eraseIf and copyIf with a C++ callable, over the library's purge and collect.
#define KALDO_ERASE_COPY_IF(Purge, Collect)                                               \
    /** Takes out and releases each member for which f(M) is true (the class's purge). */ \
    template <class F> void eraseIf(F f) {                                                \
        detail::Callback<M, F> c(f);                                                      \
        Purge(this->w_, &detail::Callback<M, F>::test);                                   \
    }                                                                                     \
    /** Adds each member for which f(M) is true to target (the class's collect). */       \
    template <class F> void copyIf(F f, Object target) const {                            \
        detail::Callback<M, F> c(f);                                                      \
        Collect(this->w_, &detail::Callback<M, F>::test, target.get());                   \
    }

/** @cond detail */
namespace detail {
// The member types std::iterator_traits and the C++20 concepts read.
template <class Value, class Reference, class Category, class Concept> struct IteratorTypes {
    using value_type = Value;
    using reference = Reference;
    using pointer = void;
    using difference_type = std::ptrdiff_t;
    using iterator_category = Category;
#if __cplusplus >= 202002L
    using iterator_concept = Concept;
#endif
};
}  // namespace detail
/** @endcond */

// make({a, b, c}): a new container holding the members, added in order.
#define KALDO_MAKE_FROM_LIST(Self, Add)                          \
    /** A new instance holding members, added in order (Add). */ \
    static Owned<Self> make(std::initializer_list<M> members) {  \
        Owned<Self> c = make();                                  \
        for (const M &m : members) c.Add(m);                     \
        return c;                                                \
    }

}  // namespace kaldo

#endif  // KALDO_CPP_DETAIL_HPP
