/**
 * @file kaldo.hpp
 * @brief The C++ interface of KALDO: owning handles, typed containers,
 * standard iterators and ranges, and client classes made from C++ types.
 *
 * Header-only, C++17 or later; needs neither exceptions nor RTTI. Every
 * method is one inline call of the C header's `Cls_method` inline, so it
 * compiles to the same method-entry call a C client makes, and an override
 * in a client subclass is reached as it is from C.
 *
 * @par Exceptions
 * A callable, or T's operator or method, may throw: the exception reaches
 * the caller with every container consistent (README, "Exceptions").
 *
 * @par Handles
 * - A typed class (`kaldo::Array<>`, `kaldo::Set<M>`, ...) is a non-owning
 *   reference: one word, copyable, never releases anything. Its queries are
 *   const and its mutators are not, so a `const List<>&` is read only.
 * - `kaldo::Owned<T>` owns one object: move-only, releases it once when it
 *   goes or is assigned (`h = nullptr`), `release()` hands the word on,
 *   `get()` shows it, `ref()` gives a reference. It derives from T, so every
 *   method of T is called on it; its own names (adopt, release, ref) are
 *   names no class uses, and a class that had one would not compile in it.
 * - `T::make()` gives a new instance as `Owned<T>`; `Owned<T>::adopt(w)`
 *   takes over a word the caller owns.
 * - A reference is never made from an Owned temporary: `List<> l =
 *   List<>::make();` and `for (m : makeList().reversed())` do not compile
 *   (the object would be released at the end of the statement); keep the
 *   handle with `auto l = List<>::make();`.
 *
 * @par Members
 * The parameter M of a container is the type its members are read as
 * (`kaldo::Object` by default, or `kaldo::Member<T>` for a client class).
 * Ownership is in the types: a method that takes a member over or releases
 * the object it is given takes `Owned<M>`; one that hands a member back
 * without releasing it returns M, a reference. Only Array owns its members;
 * List, SortedList, Set and the dictionaries hold references, and their
 * `erase...` and `eraseIf` methods release members with tevFree: use them
 * for members that nothing else owns.
 *
 * @par Names
 * The C++ name of each method is given with the interface's name beside it
 * (`count() // count`). Throughout: `remove...` takes a member out and hands
 * it back, `erase...` takes it out and releases it, `...At(Token)` works at
 * a traversal token. Emptying a container says which: Array and Set have
 * `eraseAll()` (members released), the dictionaries `removeAll()` (members
 * kept); List has none, its library procedure does nothing. A method whose
 * library procedure does nothing on a class is not offered there.
 *
 * @par Walks and algorithms
 * `begin()`/`end()` of every container are a forward cursor over its
 * traversal tokens (Cursor; C++17 input iterator, C++20 forward iterator),
 * so range-for, `<algorithm>` and, in C++20, `std::ranges` and views work:
 * `for (M m : c)`, `std::find_if(c.begin(), c.end(), f)`, `c |
 * std::views::filter(f)`. `c.reversed()` walks backward; the dictionaries
 * walk forward only (their backward walk is empty) and give key and member
 * with `for (auto [key, m] : d.items())`. `it = c.erase(it)` and `it =
 * c.remove(it)` take out the member under a cursor and answer the next
 * position. An Array is random access (`a[i]`, SlotIterator): std::sort and
 * std::ranges::sort order it; range-for and forEach both visit every slot,
 * an empty one as a null M.
 *
 * @par Client classes
 * - `kaldo::Member<T>`: a contObject subclass whose instances hold a T
 *   (see there for isSame and compare).
 * - `kaldo::ClientContainer<T, M>`: a kupContainer subclass whose instances
 *   hold a T that implements the token protocol under the C++ names of
 *   Container (see there); what T leaves out keeps kupContainer's answer.
 * The T is constructed when the instance is made (`make(args...)`, or
 * default-constructed when another client makes one through the class
 * object) and destroyed when it is released. Its constructor and destructor
 * must not throw. The class is built on first use, from any thread (with
 * thread-safe statics, the compiler's default), named `kaldo::Member<T>` or
 * `kaldo::ClientContainer<T>` with T as the compiler spells it, an unnamed
 * namespace as `(anonymous namespace)`; a distinct type of the same
 * spelling gets the name with `#2`, `#3`, ... after it. A T with a
 * `kaldoClassName` gets that name. When the runtime refuses the class (the
 * name is another class's, or beyond its limits) the program stops with a
 * line on stderr that names the type.
 *
 * @par Logging
 * `os << obj` writes `null`, a container as `Class(count)[members]`, a
 * Member's T when T can be written, else the class name;
 * `std::hash<kaldo::Object>` hashes the word.
 */
#ifndef KALDO_KALDO_HPP
#define KALDO_KALDO_HPP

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
#define KALDO_NAME_PROBE(X)                                                                       \
    struct Own_##X {                                                                              \
        int X;                                                                                    \
    };                                                                                            \
    template <class T> struct Probe_##X : T, Own_##X {};                                          \
    template <class T, class = void> struct NameFree_##X : std::false_type {};                    \
    template <class T> struct NameFree_##X<T, std::void_t<decltype(&Probe_##X<T>::X)>> : std::true_type {};
KALDO_NAME_PROBE(adopt)
KALDO_NAME_PROBE(release)
KALDO_NAME_PROBE(ref)
#undef KALDO_NAME_PROBE

// True when none of T's members has the name of one of Owned's own.
template <class T>
inline constexpr bool handleNamesFree =
    NameFree_adopt<T>::value && NameFree_release<T>::value && NameFree_ref<T>::value;

}  // namespace detail
/** @endcond */

// The class object of a library class, built (with its ancestors) on first
// use from any thread: read with acquire ordering, as the runtime publishes it.
#define KALDO_LIBRARY_CLASS(Self, Cls)                                             \
    /** The class object (built, with its ancestors, on first use). */             \
    static Word classObject() {                                                    \
        Word c = tevLoadClassObject(Cls##ClassData);                               \
        return c ? c : Cls##NewClass(2, 1);                                        \
    }                                                                              \
    /** A new instance, owned by the handle. */                                    \
    static Owned<Self> make() { return Owned<Self>::adopt(TEVClass_tevNew(classObject())); }

/**
 * A non-owning reference to any object: the word and the runtime's
 * questions about it. The base of every typed class.
 */
class Object {
public:
    constexpr Object() noexcept = default;
    /** A reference to w; nothing is checked or taken over. */
    constexpr explicit Object(Word w) noexcept : w_(w) {}
    /** Refused: a reference to an Owned temporary would dangle once the
        temporary releases the object at the end of the statement. */
    template <class T, class R>
    Object(Owned<T, R> &&) noexcept {
        static_assert(detail::dependentFalse<T>,
                      "kaldo: a reference made from an Owned temporary dangles once the temporary releases "
                      "the object at the end of the statement; keep the handle: `auto x = T::make();` "
                      "(or kaldo::Owned<T> x = ...), then take references from x");
    }
    /** The object's word (0 for none). */
    constexpr Word get() const noexcept { return w_; }
    constexpr explicit operator bool() const noexcept { return w_ != 0; }
    /** The object's class object (tevClassOf). */
    Word classOf() const { return tevClassOf(w_); }
    /** The name of the object's class, nullptr for none. */
    const char *className() const { return tevClassName(tevClassOf(w_)); }
    /** True when the object is an instance of T's class or below it. */
    template <class T> bool is() const { return w_ && tevIsA(w_, T::classObject()) != 0; }
    /** A reference of type T to this object when it is one, else a null T. */
    template <class T> T as() const { return is<T>() ? T(w_) : T(); }
    /** Same object (the words are equal). */
    friend constexpr bool operator==(const Object &a, const Object &b) { return a.w_ == b.w_; }
    /** Not the same object. */
    friend constexpr bool operator!=(const Object &a, const Object &b) { return a.w_ != b.w_; }

protected:
    Word w_ = 0;
};

/** The release rule of Owned: tevFree. */
struct FreeObject {
    /** Releases w with tevFree. */
    static void release(Word w) noexcept { TEVObject_tevFree(w); }
};

/**
 * Owns one object and releases it once, when the handle goes or is
 * assigned. Move-only. Every method of T is called on the handle itself;
 * it converts to T, a reference that does not own, when it is not a
 * temporary.
 *
 * Why a handle derived from T: a client writes `auto l = List<>::make();
 * l.pushBack(m);` as with a value. The cost is that the handle's own
 * operations share the name space of T's methods, so they are few and none
 * is a name a class uses: `adopt`, `release`, `ref` (and `get`, the same as
 * T's). There is no `reset`, which Iterator has: `h = nullptr` releases what
 * the handle holds, `h = Owned<T>::adopt(w)` takes over another word. A T
 * with a member of one of these names does not compile as an Owned<T>.
 */
template <class T = Object, class Release = FreeObject>
class Owned : public T {
    static_assert(std::is_base_of_v<Object, T>, "Owned holds a kaldo::Object type");
    static_assert(detail::handleNamesFree<T>,
                  "kaldo: T has a member named adopt, release or ref, which Owned<T> would hide: rename it");

public:
    constexpr Owned() noexcept = default;
    /** Holds nothing. */
    constexpr Owned(std::nullptr_t) noexcept {}
    /** Takes over w, which the caller owned. */
    static Owned adopt(Word w) noexcept {
        Owned o;
        o.w_ = w;
        return o;
    }
    /** Takes over what o held. */
    Owned(Owned &&o) noexcept : T(o.release()) {}
    /** From a handle of a class below T. */
    template <class U, class = std::enable_if_t<std::is_base_of_v<T, U>>>
    Owned(Owned<U, Release> &&o) noexcept : T(o.release()) {}
    /** Releases what it held and takes over what o held. */
    Owned &operator=(Owned &&o) noexcept {
        if (this != &o) replace(o.release());
        return *this;
    }
    /** Releases what it held; holds nothing after. */
    Owned &operator=(std::nullptr_t) noexcept {
        replace(0);
        return *this;
    }
    Owned(const Owned &) = delete;
    Owned &operator=(const Owned &) = delete;
    ~Owned() { replace(0); }

    /** Gives up ownership: the word is the caller's now, the handle empty. */
    Word release() noexcept {
        Word w = this->w_;
        this->w_ = 0;
        return w;
    }
    /** A reference to the object, which stays owned here. */
    T ref() const noexcept { return T(this->w_); }

    /** @cond detail */
    // The views of a container, refused on a temporary handle: the view
    // would outlive the container it walks.
#define KALDO_NO_TEMPORARY_VIEW(View)                                                                \
    template <class U = T>                                                                           \
    auto View() const &->decltype(std::declval<const U &>().View()) {                                \
        return T::View();                                                                            \
    }                                                                                                \
    template <class U = T>                                                                           \
    auto View() const &&->decltype(std::declval<const U &>().View()) {                               \
        static_assert(detail::dependentFalse<U>,                                                     \
                      "kaldo: a view of an Owned temporary outlives the container, released at the " \
                      "end of the statement; keep the handle first: `auto c = ...; for (... : c." #View  \
                      "())`");                                                                       \
        return T::View();                                                                            \
    }
    KALDO_NO_TEMPORARY_VIEW(reversed)
    KALDO_NO_TEMPORARY_VIEW(items)
#undef KALDO_NO_TEMPORARY_VIEW
    /** @endcond */

private:
    void replace(Word w) noexcept {
        Word old = this->w_;
        this->w_ = w;
        if (old) Release::release(old);
    }
};

/** @cond detail */
namespace detail {
template <class U> struct IsOwned : std::false_type {};
template <class T, class R> struct IsOwned<Owned<T, R>> : std::true_type {};
}  // namespace detail
/** @endcond */

/**
 * A member handed to a container that keeps a reference to it and does not
 * take it over: a List's or SortedList's add, a dictionary's, an Array's
 * slot assignment. Any reference to an M does, an Owned handle kept by the
 * caller included; an Owned temporary is refused at compile time, since it
 * releases the member at the end of the statement and the container would
 * hold a released object.
 */
template <class M> class Filed {
public:
    /** A reference to m, which stays the caller's. */
    Filed(const M &m) noexcept : w_(m.get()) {}
    /** Anything that converts to an M (a slot of an Array, ...). */
    template <class U, std::enable_if_t<!detail::IsOwned<U>::value &&
                                            !std::is_base_of_v<M, std::remove_cv_t<std::remove_reference_t<U>>> &&
                                            std::is_convertible_v<U &&, M>,
                                        int> = 0>
    Filed(U &&u) : w_(static_cast<M>(std::forward<U>(u)).get()) {}
    /** Refused: an Owned temporary. */
    template <class U, std::enable_if_t<detail::IsOwned<U>::value, int> = 0>
    Filed(U &&) noexcept : w_(0) {
        static_assert(detail::dependentFalse<U>,
                      "kaldo: this container keeps a reference, not the member: an Owned temporary would release "
                      "it at the end of the statement; keep the handle (`auto m = M::make(...);`) and pass m");
    }
    /** The member's word. */
    Word get() const noexcept { return w_; }
    explicit operator bool() const noexcept { return w_ != 0; }

private:
    Word w_;
};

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
template <class M, class F>
class Callback {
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
template <class T> struct HasArrow<T, std::void_t<decltype(std::declval<const T &>().operator->())>> : std::true_type {};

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
#define KALDO_FOR_EACH(Apply)                                                                  \
    /** Calls f(M) for each member (the class's apply). */                                     \
    template <class F> void forEach(F f) const {                                               \
        detail::Callback<M, F> c(f);                                                           \
        Apply(this->w_, &detail::Callback<M, F>::apply);                                       \
    }
// eraseIf and copyIf with a C++ callable, over the library's purge and collect.
#define KALDO_ERASE_COPY_IF(Purge, Collect)                                                    \
    /** Takes out and releases each member for which f(M) is true (the class's purge). */      \
    template <class F> void eraseIf(F f) {                                                     \
        detail::Callback<M, F> c(f);                                                           \
        Purge(this->w_, &detail::Callback<M, F>::test);                                        \
    }                                                                                          \
    /** Adds each member for which f(M) is true to target (the class's collect). */            \
    template <class F> void copyIf(F f, Object target) const {                                 \
        detail::Callback<M, F> c(f);                                                           \
        Collect(this->w_, &detail::Callback<M, F>::test, target.get());                        \
    }

/** @cond detail */
namespace detail {
// The member types std::iterator_traits and the C++20 concepts read.
template <class Value, class Reference, class Category, class Concept>
struct IteratorTypes {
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

/**
 * A cursor of a walk over a container's traversal tokens: the container,
 * the token of the position and the member there. A forward iterator of
 * members read as M (C++17: an input iterator, whose `*` gives a value);
 * `begin()` and `end()` are of this type, `end()` the token 0. Backward
 * walks step with doPrevious. Copies walk on their own; a mutation of the
 * container leaves the cursors other than the one it answered invalid.
 */
template <class M, bool Backward>
class Cursor : public detail::IteratorTypes<M, M, std::input_iterator_tag, std::forward_iterator_tag> {
public:

    Cursor() = default;
    /** The position t in container (0: the end). */
    Cursor(Word container, Token t) : c_(container), t_(t), value_(t ? kupContainer_tokenValue(container, t) : 0) {}
    /** The member at the position. */
    M operator*() const noexcept { return value_; }
    /** The member's own operator-> when it has one (a Member's T), else the M. */
    auto operator->() const noexcept { return detail::arrow(value_); }
    /** Steps on (doNext, or doPrevious backward). */
    Cursor &operator++() {
        *this = Cursor(c_, Backward ? kupContainer_doPrevious(c_, t_) : kupContainer_doNext(c_, t_));
        return *this;
    }
    /** Steps on; answers the position before the step. */
    Cursor operator++(int) {
        Cursor before = *this;
        ++*this;
        return before;
    }
    /** The token of the position (0 once the walk is over). */
    Token token() const noexcept { return t_; }
    /** The container walked. */
    Word container() const noexcept { return c_; }
    /** Same position (the tokens are equal). */
    friend bool operator==(const Cursor &a, const Cursor &b) noexcept { return a.t_ == b.t_; }
    /** Not the same position. */
    friend bool operator!=(const Cursor &a, const Cursor &b) noexcept { return a.t_ != b.t_; }

private:
    Word c_ = 0;
    Token t_ = 0;
    M value_;
};

/** A container walked backward: `for (M m : c.reversed())`. */
template <class M>
class Reversed {
public:
    /** A backward walk of container. */
    explicit Reversed(Word container) noexcept : c_(container) {}
    /** The last position (doPrevious of 0). */
    Cursor<M, true> begin() const { return {c_, kupContainer_doPrevious(c_, 0)}; }
    /** The end of the walk. */
    Cursor<M, true> end() const noexcept { return {c_, 0}; }

private:
    Word c_;
};

/**
 * contObject (contobj.h): the base of members that compare themselves:
 * isSame (Set, and every contains / countOf of a non-identity container)
 * and compare (SortedList). Member<T> is one.
 */
class ContObject : public Object {
public:
    using Object::Object;
    KALDO_LIBRARY_CLASS(ContObject, contObject)
    /** isSame: true when other is the same as this one by value. */
    bool isSame(const Object &other) const { return contObject_isSame(w_, other.get()) != 0; }
    /** compare: > 0 when this sorts after other, < 0 before, 0 the same. */
    int32_t compare(const Object &other) const { return contObject_compare(w_, other.get()); }
};

/**
 * kupContainer (contain.h): the abstract container, its questions and its
 * traversal-token protocol; the base of every container here. Queries are
 * const; what changes the container is not.
 */
template <class M = Object>
class Container : public Object {
public:
    using Object::Object;
    /** The type the members are read as. */
    using member_type = M;
    /** A forward cursor of the walk. */
    using iterator = Cursor<M, false>;
    /** The same: a walk does not change the container. */
    using const_iterator = Cursor<M, false>;
    KALDO_LIBRARY_CLASS(Container, kupContainer)

    // Questions
    int32_t capacity() const { return kupContainer_size(w_); }              ///< size: slots, buckets, ...
    bool empty() const { return kupContainer_isEmpty(w_) != 0; }            ///< isEmpty
    bool contains(const M &obj) const { return kupContainer_isMember(w_, obj.get()) != 0; } ///< isMember
    int32_t count() const { return kupContainer_count(w_); }                ///< count: members
    int32_t countOf(const M &obj) const { return kupContainer_numberOf(w_, obj.get()); } ///< numberOf
    // Traversal tokens
    Token next(Token t) const { return kupContainer_doNext(w_, t); }        ///< doNext
    Token previous(Token t) const { return kupContainer_doPrevious(w_, t); } ///< doPrevious
    M valueAt(Token t) const { return M(kupContainer_tokenValue(w_, t)); }  ///< tokenValue
    Token removeAndNext(Token t) { return kupContainer_deleteAndNext(w_, t); }   ///< deleteAndNext
    Token eraseAndNext(Token t) { return kupContainer_frAndNext(w_, t); }        ///< frAndNext
    Token removeAndPrevious(Token t) { return kupContainer_deleteAndPrev(w_, t); } ///< deleteAndPrev
    Token eraseAndPrevious(Token t) { return kupContainer_frAndPrev(w_, t); }    ///< frAndPrev

    // Walks
    /** The first position (doNext of 0). */
    Cursor<M, false> begin() const { return {w_, kupContainer_doNext(w_, 0)}; }
    /** The end of a walk: the token 0. */
    Cursor<M, false> end() const noexcept { return {w_, 0}; }
    /** The container walked backward. */
    Reversed<M> reversed() const { return Reversed<M>(w_); }
    /** The last position, for a backward walk (doPrevious of 0). */
    Cursor<M, true> rbegin() const { return {w_, kupContainer_doPrevious(w_, 0)}; }
    /** The end of a backward walk. */
    Cursor<M, true> rend() const noexcept { return {w_, 0}; }
    /** Takes out and releases the member under pos; answers the next position. */
    template <bool B> Cursor<M, B> erase(Cursor<M, B> pos) {
        return {w_, B ? kupContainer_frAndPrev(w_, pos.token()) : kupContainer_frAndNext(w_, pos.token())};
    }
    /** Takes out the member under pos, not released; answers the next position. */
    template <bool B> Cursor<M, B> remove(Cursor<M, B> pos) {
        return {w_, B ? kupContainer_deleteAndPrev(w_, pos.token()) : kupContainer_deleteAndNext(w_, pos.token())};
    }
};

/**
 * Iterator (iterator.h): a cursor over any container, which it does not
 * own. Position 0 stands before the first member and after the last.
 */
template <class M = Object>
class Iterator : public Object {
public:
    using Object::Object;
    KALDO_LIBRARY_CLASS(Iterator, Iterator)
    /** A new Iterator walking container. */
    static Owned<Iterator> make(const Object &container) {
        Owned<Iterator> it = make();
        it.attach(container);
        return it;
    }

    void attach(const Object &container) { Iterator_associate(w_, container.get()); } ///< associate
    void reset() { Iterator_reset(w_); }                                         ///< reset: back to position 0
    M next() { return M(Iterator_next(w_)); }                                    ///< next
    M previous() { return M(Iterator_previous(w_)); }                            ///< previous
    M value() const { return M(Iterator_getValue(w_)); }                         ///< getValue
    Token position() const { return Iterator_getState(w_); }                     ///< getState
    M removeAndNext() { return M(Iterator_removeAndNext(w_)); }                  ///< removeAndNext
    M removeAndPrevious() { return M(Iterator_removeAndPrev(w_)); }              ///< removeAndPrev
    M eraseAndNext() { return M(Iterator_freeAndNext(w_)); }                     ///< freeAndNext
    M eraseAndPrevious() { return M(Iterator_freeAndPrev(w_)); }                 ///< freeAndPrev
};

/**
 * Sequence (seq.h): the abstract ordered container. Copy is the owning
 * handle type of the copies that the concrete class makes. What both
 * Array and List do is here; what only one of them does is on that class.
 */
template <class M, class Copy>
class Sequence : public Container<M> {
public:
    using Container<M>::Container;
    KALDO_LIBRARY_CLASS(Sequence, Sequence)
    /** The owning handle of a copy. */
    using copy_type = Copy;

    Copy copy() const { return Copy::adopt(Sequence_seqCopy(this->w_)); }             ///< seqCopy
    /** seqCopyNAt: n members from position on. A List answers null when n is
        greater than count or no member stands at position, and copies up to
        the end when fewer than n stand there; an Array's copy has n slots,
        empty where the source has none. */
    Copy copyRange(int32_t n, int32_t position) const {
        return Copy::adopt(Sequence_seqCopyNAt(this->w_, n, position));
    }
    M first() const { return M(Sequence_seqFirst(this->w_)); }                        ///< seqFirst
    M last() const { return M(Sequence_seqLast(this->w_)); }                          ///< seqLast
    M before(const M &obj) const { return M(Sequence_seqBefore(this->w_, obj.get())); } ///< seqBefore
    M after(const M &obj) const { return M(Sequence_seqAfter(this->w_, obj.get())); }   ///< seqAfter
    M at(int32_t position) const { return M(detail::orNull(Sequence_seqAt(this->w_, position))); } ///< seqAt; null outside
    void reverse() { Sequence_seqReverse(this->w_); }                                 ///< seqReverse
};

/** The release rule of an Array copy: empty its slots, then release it. */
struct EmptySlotsFirst {
    /** Empties every slot of the Array w, then releases w. */
    static void release(Word w) noexcept {
        for (int32_t i = 0, n = kupContainer_size(w); i < n; ++i) Array_seqPut(w, 0, i);
        TEVObject_tevFree(w);
    }
};

/**
 * One slot of an Array, as `a[i]` and `*it` give it: reads as the member
 * there (null when empty); assigning stores a member in the slot with
 * seqPut, which releases nothing and takes nothing over. That is what
 * reordering wants (std::sort, std::swap, std::reverse move the Array's own
 * members between its slots); to replace a member use Array::put, which
 * releases the one it replaces.
 */
template <class M>
class Slot {
public:
    /** Slot index of the Array array. */
    Slot(Word array, int32_t index) noexcept : a_(array), i_(index) {}
    Slot(const Slot &) = default;
    /** The member in the slot (seqAt; null when empty). */
    operator M() const { return M(detail::orNull(Sequence_seqAt(a_, i_))); }
    /** The member in the slot. */
    M get() const { return *this; }
    /** The member's own operator-> when it has one (a Member's T). */
    auto operator->() const { return M(*this).operator->(); }
    /** Stores m in the slot (seqPut): nothing is released or taken over. */
    const Slot &operator=(Filed<M> m) const {
        Array_seqPut(a_, m.get(), i_);
        return *this;
    }
    /** Stores the member of another slot here. */
    const Slot &operator=(const Slot &s) const { return *this = s.get(); }
    /** Exchanges the members of two slots. */
    friend void swap(Slot a, Slot b) {
        M t = a;
        a = b.get();
        b = t;
    }
    /** The slot holds obj. */
    friend bool operator==(const Slot &s, const M &obj) { return s.get() == obj; }
    /** The slot does not hold obj. */
    friend bool operator!=(const Slot &s, const M &obj) { return s.get() != obj; }

private:
    Word a_;
    int32_t i_;
};

/**
 * The random-access iterator of an Array: slot indices from 0 to size.
 * `*it` and `it[n]` are Slots; every slot is visited, an empty one as a
 * null M.
 */
template <class M>
class SlotIterator
    : public detail::IteratorTypes<M, Slot<M>, std::random_access_iterator_tag, std::random_access_iterator_tag> {
public:
    using typename SlotIterator::IteratorTypes::difference_type;

    SlotIterator() = default;
    /** Slot index of the Array array. */
    SlotIterator(Word array, int32_t index) noexcept : a_(array), i_(index) {}
    /** The slot here. */
    Slot<M> operator*() const noexcept { return {a_, i_}; }
    /** The slot n on. */
    Slot<M> operator[](difference_type n) const noexcept { return {a_, i_ + static_cast<int32_t>(n)}; }
    /** The member's own operator-> when it has one (a Member's T). */
    auto operator->() const { return Slot<M>(a_, i_).operator->(); }
    /** The slot index. */
    int32_t index() const noexcept { return i_; }
    SlotIterator &operator++() noexcept { return ++i_, *this; }
    SlotIterator &operator--() noexcept { return --i_, *this; }
    SlotIterator operator++(int) noexcept { return {a_, i_++}; }
    SlotIterator operator--(int) noexcept { return {a_, i_--}; }
    SlotIterator &operator+=(difference_type n) noexcept { return i_ += static_cast<int32_t>(n), *this; }
    SlotIterator &operator-=(difference_type n) noexcept { return i_ -= static_cast<int32_t>(n), *this; }
    friend SlotIterator operator+(SlotIterator it, difference_type n) noexcept { return it += n; }
    friend SlotIterator operator+(difference_type n, SlotIterator it) noexcept { return it += n; }
    friend SlotIterator operator-(SlotIterator it, difference_type n) noexcept { return it -= n; }
    friend difference_type operator-(const SlotIterator &a, const SlotIterator &b) noexcept { return a.i_ - b.i_; }
    friend bool operator==(const SlotIterator &a, const SlotIterator &b) noexcept { return a.i_ == b.i_; }
    friend bool operator!=(const SlotIterator &a, const SlotIterator &b) noexcept { return a.i_ != b.i_; }
    friend bool operator<(const SlotIterator &a, const SlotIterator &b) noexcept { return a.i_ < b.i_; }
    friend bool operator>(const SlotIterator &a, const SlotIterator &b) noexcept { return a.i_ > b.i_; }
    friend bool operator<=(const SlotIterator &a, const SlotIterator &b) noexcept { return a.i_ <= b.i_; }
    friend bool operator>=(const SlotIterator &a, const SlotIterator &b) noexcept { return a.i_ >= b.i_; }
    /** The member, as a value (std::ranges' moves). */
    friend M iter_move(const SlotIterator &it) { return *it; }
    /** Exchanges the members of two slots. */
    friend void iter_swap(const SlotIterator &a, const SlotIterator &b) { swap(*a, *b); }

private:
    Word a_ = 0;
    int32_t i_ = 0;
};

/**
 * Array (array.h): slots from 0, each a member or empty. The Array owns its
 * members: they come in as Owned and it releases them with eraseAll and on
 * its own release. Its copies hold the same members, so they are handed out
 * as `Owned<Array<M>, EmptySlotsFirst>`, whose release leaves the members to
 * the original; do not eraseAll a copy.
 *
 * Random access: `a[i]`, `begin()`/`end()` over every slot (an empty one is
 * a null M), so std::sort and std::ranges::sort order it. forEach visits
 * the same slots, empty ones as a null M too (the library's apply stops at
 * the first empty slot; this one is over seqAt, for every slot).
 */
template <class M = Object>
class Array : public Sequence<M, Owned<Array<M>, EmptySlotsFirst>> {
public:
    using Sequence<M, Owned<Array<M>, EmptySlotsFirst>>::Sequence;
    KALDO_LIBRARY_CLASS(Array, Array)
    /** The random-access iterator. */
    using iterator = SlotIterator<M>;
    /** The same: reading a slot does not change the Array. */
    using const_iterator = SlotIterator<M>;
    /** A new Array of n empty slots. */
    static Owned<Array> make(int32_t n) {
        Owned<Array> a = make();
        a.allocate(n);
        return a;
    }

    /** The number of slots (size). */
    int32_t size() const { return kupContainer_size(this->w_); }
    /** Slot index (see Slot). */
    Slot<M> operator[](int32_t index) const noexcept { return {this->w_, index}; }
    /** Slot 0. */
    SlotIterator<M> begin() const noexcept { return {this->w_, 0}; }
    /** Past the last slot. */
    SlotIterator<M> end() const { return {this->w_, size()}; }
    /** Calls f(M) for each slot in order, an empty one as a null M. */
    template <class F> void forEach(F f) const {
        for (int32_t i = 0, n = size(); i < n; ++i) f(this->at(i));
    }

    /** seqPut: obj into slot index; what the slot held is released. On
        false (index outside) obj stays with the caller. */
    bool put(Owned<M> &&obj, int32_t index) {
        Word old = detail::orNull(Sequence_seqAt(this->w_, index));
        if (Array_seqPut(this->w_, obj.get(), index) != 0) return false;
        if (old != obj.get()) TEVObject_tevFree(old);
        obj.release();
        return true;
    }
    /** Empties slot index and hands its member over (null when none). */
    Owned<M> take(int32_t index) {
        Word old = detail::orNull(Sequence_seqAt(this->w_, index));
        Array_seqPut(this->w_, 0, index);
        return Owned<M>::adopt(old);
    }
    /** Releases the member of the slot under pos and empties it; answers the next slot. */
    SlotIterator<M> erase(SlotIterator<M> pos) {
        take(pos.index());
        return ++pos;
    }
    using Container<M>::erase;
    void eraseAll() { Sequence_seqClear(this->w_); }                       ///< seqClear: releases every member
    bool allocate(int32_t n) { return Array_seqAlloc(this->w_, n) == 0; }  ///< seqAlloc
    bool grow(int32_t n) { return Array_seqRealloc(this->w_, n) == 0; }    ///< seqRealloc
    int32_t indexOf(const M &obj) const { return Array_seqFindIndex(this->w_, obj.get()); } ///< seqFindIndex
};

// make({a, b, c}): a new container holding the members, added in order.
#define KALDO_MAKE_FROM_LIST(Self, Add)                                                         \
    /** A new instance holding members, added in order (Add). */                              \
    static Owned<Self> make(std::initializer_list<M> members) {                                 \
        Owned<Self> c = make();                                                                 \
        for (const M &m : members) c.Add(m);                                                    \
        return c;                                                                               \
    }

/**
 * List (list.h): a doubly linked sequence, positions from 1. The list
 * holds references: adding takes none over; the erase methods release.
 */
template <class M = Object>
class List : public Sequence<M, Owned<List<M>>> {
public:
    using Sequence<M, Owned<List<M>>>::Sequence;
    KALDO_LIBRARY_CLASS(List, List)
    KALDO_MAKE_FROM_LIST(List, pushBack)

    // Adding one member: the new member's token, 0 when nothing was added
    Token pushFront(Filed<M> obj) { return List_seqAddFirst(this->w_, obj.get()); } ///< seqAddFirst
    Token pushBack(Filed<M> obj) { return List_seqAddLast(this->w_, obj.get()); }   ///< seqAddLast
    Token insertAfter(Filed<M> obj, const M &existing) {                           ///< seqAddAfter
        return List_seqAddAfter(this->w_, obj.get(), existing.get());
    }
    Token insertBefore(Filed<M> obj, const M &existing) {                          ///< seqAddBefore
        return List_seqAddBefore(this->w_, obj.get(), existing.get());
    }
    Token insertAt(Filed<M> obj, int32_t position) { return List_seqAddAt(this->w_, obj.get(), position); } ///< seqAddAt
    // Adding every member of another container
    void pushFrontAll(const Object &other) { List_seqAddAllFirst(this->w_, other.get()); } ///< seqAddAllFirst
    void pushBackAll(const Object &other) { List_seqAddAllLast(this->w_, other.get()); }   ///< seqAddAllLast
    void insertAllAt(const Object &other, int32_t position) {                              ///< seqAddAllAt
        List_seqAddAllAt(this->w_, other.get(), position);
    }
    /** seqPour: adds the members of other at the end; the class's answer. */
    int32_t append(const Object &other) { return Sequence_seqPour(this->w_, other.get()); }
    // Taking out, not released: the member, or for n members 0 / -1 (refused)
    M popFront() { return M(List_seqRemoveFirst(this->w_)); }                         ///< seqRemoveFirst
    M popBack() { return M(List_seqRemoveLast(this->w_)); }                           ///< seqRemoveLast
    int32_t removeFront(int32_t n) { return List_seqRemoveFirstN(this->w_, n); }      ///< seqRemoveFirstN
    int32_t removeBack(int32_t n) { return List_seqRemoveLastN(this->w_, n); }        ///< seqRemoveLastN
    int32_t removeRange(int32_t n, int32_t position) { return List_seqRemoveNAt(this->w_, n, position); } ///< seqRemoveNAt
    M removeAt(int32_t position) { return M(List_seqRemoveAt(this->w_, position)); }  ///< seqRemoveAt
    // Taking out and releasing
    void eraseFront() { List_seqFreeFirst(this->w_); }                                ///< seqFreeFirst
    void eraseBack() { List_seqFreeLast(this->w_); }                                  ///< seqFreeLast
    int32_t eraseFront(int32_t n) { return List_seqFreeFirstN(this->w_, n); }         ///< seqFreeFirstN
    int32_t eraseBack(int32_t n) { return List_seqFreeLastN(this->w_, n); }           ///< seqFreeLastN
    int32_t eraseRange(int32_t n, int32_t position) { return List_seqFreeNAt(this->w_, n, position); } ///< seqFreeNAt
    void eraseAt(int32_t position) { List_seqFreeAt(this->w_, position); }            ///< seqFreeAt
    // By token: headToken() or a member's token
    Token insertAfterToken(Filed<M> obj, Token t) { return List_seqAddAtToken(this->w_, obj.get(), t); } ///< seqAddAtToken
    void insertAllAfterToken(const Object &other, Token t) { List_seqAddAllAtToken(this->w_, other.get(), t); } ///< seqAddAllAtToken
    M unlink(Token t) { return M(List_seqDelete(this->w_, t)); }                      ///< seqDelete
    // Copies of a part
    Owned<List> copyFirst(int32_t n) const { return Owned<List>::adopt(Sequence_seqCopyFirstN(this->w_, n)); } ///< seqCopyFirstN
    Owned<List> copyLast(int32_t n) const { return Owned<List>::adopt(Sequence_seqCopyLastN(this->w_, n)); }   ///< seqCopyLastN
    // Lookups
    Token find(const M &obj) const { return List_seqFindToken(this->w_, obj.get()); }      ///< seqFindToken
    Token tokenAt(int32_t position) const { return List_seqTokenAt(this->w_, position); }  ///< seqTokenAt
    /** The head end node: the place before the first member (seqTokenAt(0)). */
    Token headToken() const { return tokenAt(0); }
    // forEach: seqApply, eraseIf: seqPurge (releases), copyIf: seqCollect
    KALDO_FOR_EACH(Sequence_seqApply)
    KALDO_ERASE_COPY_IF(Sequence_seqPurge, Sequence_seqCollect)
};

/** @cond detail */
namespace detail {
template <class M> struct Sameable;
template <class M> struct Sortable;
}  // namespace detail
/** @endcond */

/**
 * SortedList (sort.h): a List that keeps contObject members in their own
 * order (compare > 0: sorts after). Its copies are plain Lists. M must
 * compare itself: kaldo::Object (the members' classes answer at run time),
 * a ContObject class, or a Member<T> whose T has compare, `<` or `<=>`.
 */
template <class M = Object>
class SortedList : public List<M> {
    static_assert(detail::Sortable<M>::value,
                  "kaldo: the members of a SortedList must compare themselves: M is kaldo::Object, a "
                  "kaldo::ContObject class, or a kaldo::Member<T> whose T has compare, operator< or operator<=>");

public:
    using List<M>::List;
    KALDO_LIBRARY_CLASS(SortedList, SortedList)
    KALDO_MAKE_FROM_LIST(SortedList, add)

    Token add(Filed<M> obj) { return SortedList_seqAdd(this->w_, obj.get()); }           ///< seqAdd
    Token addAll(const Object &other) { return SortedList_seqAddAll(this->w_, other.get()); } ///< seqAddAll
    void sort() { SortedList_seqSort(this->w_); }                                      ///< seqSort
};

/**
 * Set (set.h): members without duplicates by their isSame. Holds
 * references; eraseAll, erase, eraseIf and the eraseAnd... token methods
 * release members, so a member given over with `add(Owned)` is released by
 * them. M must compare itself: kaldo::Object, a ContObject class, or a
 * Member<T> whose T has isSame or `==`.
 */
template <class M = Object>
class Set : public Container<M> {
    static_assert(detail::Sameable<M>::value,
                  "kaldo: the members of a Set must compare themselves: M is kaldo::Object, a "
                  "kaldo::ContObject class, or a kaldo::Member<T> whose T has isSame or operator==");

public:
    using Container<M>::Container;
    KALDO_LIBRARY_CLASS(Set, Set)
    KALDO_MAKE_FROM_LIST(Set, add)

    void eraseAll() { Set_setClear(this->w_); }                                    ///< setClear: releases every member
    /** setAdd: the new member's token; 0 when an equal member is there (or obj is null). */
    Token add(const M &obj) { return detail::orNull(Set_setAdd(this->w_, obj.get())); }
    /** setAdd of a member given over: an empty handle when the Set took
        it, else (an equal member is there) the member, still the caller's. */
    Owned<M> add(Owned<M> &&obj) {
        if (add(obj.ref())) obj.release();
        return std::move(obj);
    }
    M removeAny() { return M(Set_setRemoveAny(this->w_)); }                     ///< setRemoveAny
    bool remove(const M &obj) { return Set_setRemove(this->w_, obj.get()) == 0; } ///< setRemove
    /** Takes out the member the same as probe and releases it (setFind,
        setDelete); false when there is none. The probe is left alone. */
    bool erase(const M &probe) {
        Token t = Set_setFind(this->w_, probe.get());
        if (!t) return false;
        TEVObject_tevFree(Set_setDelete(this->w_, t));
        return true;
    }
    using Container<M>::erase;
    using Container<M>::remove;
    void insertAll(const Object &other) { Set_setPour(this->w_, other.get()); } ///< setPour
    // forEach: setApply, eraseIf: setPurge (releases), copyIf: setCollect
    KALDO_FOR_EACH(Set_setApply)
    KALDO_ERASE_COPY_IF(Set_setPurge, Set_setCollect)
    M memberAt(Token t) const { return M(Set_setGetMember(this->w_, t)); }             ///< setGetMember
    Token find(const M &obj) const { return Set_setFind(this->w_, obj.get()); }        ///< setFind
    M unlink(Token t) { return M(Set_setDelete(this->w_, t)); }                      ///< setDelete
};

/** dictKey (key.h): the base of dictionary keys. */
class Key : public Object {
public:
    using Object::Object;
    KALDO_LIBRARY_CLASS(Key, dictKey)
    int32_t hash(int32_t buckets) const { return dictKey_dictHash(w_, buckets); }        ///< dictHash
    int32_t compare(const Key &other) const { return dictKey_dictCompare(w_, other.get()); } ///< dictCompare: 0 equal
};

/** dictKeyChar (keyc.h): a key by string, which keeps its own copy. */
class CharKey : public Key {
public:
    using Key::Key;
    KALDO_LIBRARY_CLASS(CharKey, dictKeyChar)
    /** A new key holding a copy of text. */
    static Owned<CharKey> make(detail::CStr text) { return Owned<CharKey>::adopt(dictKeyCharNew(text)); }
    void setText(detail::CStr text) { dictKeyChar_dictSetCharKey(w_, text); }        ///< dictSetCharKey
    const char *text() const { return dictKeyChar_dictGetCharKey(w_); }              ///< dictGetCharKey
};

/** dictKeyInt (keyi.h): a key by integer. */
class IntKey : public Key {
public:
    using Key::Key;
    KALDO_LIBRARY_CLASS(IntKey, dictKeyInt)
    /** A new key holding value. */
    static Owned<IntKey> make(int32_t value) { return Owned<IntKey>::adopt(dictKeyIntNew(value)); }
    void setValue(int32_t value) { dictKeyInt_dictSetIntKey(w_, value); }            ///< dictSetIntKey
    int32_t value() const { return dictKeyInt_dictGetIntKey(w_); }                   ///< dictGetIntKey
};

/** dictObject (dicto.h): a dictionary entry, which is also its token. */
template <class M = Object>
class Entry : public Object {
public:
    using Object::Object;
    KALDO_LIBRARY_CLASS(Entry, dictObject)
    M member() const { return M(dictObject_dictGetObject(w_)); }  ///< dictGetObject
    Key key() const { return Key(dictObject_dictGetKey(w_)); }    ///< dictGetKey
    Entry next() const { return Entry(dictObject_dictGetNext(w_)); } ///< dictGetNext
};

/**
 * contLink (link.h): a node of a linked container: the object it holds and
 * its neighbours. The links of a List are its own; a client's container
 * may make and chain its own.
 */
class Link : public Object {
public:
    using Object::Object;
    KALDO_LIBRARY_CLASS(Link, contLink)
    void setCurrent(const Object &obj) { contLink_setCurrent(w_, obj.get()); }        ///< setCurrent
    void setPrevious(const Link &link) { contLink_setPrevious(w_, link.get()); }      ///< setPrevious
    void setNext(const Link &link) { contLink_setNext(w_, link.get()); }              ///< setNext
    /** setLink: previous, next and the object at once. */
    void set(const Link &previous, const Link &next, const Object &obj) {
        contLink_setLink(w_, previous.get(), next.get(), obj.get());
    }
    Object current() const { return Object(contLink_getCurrent(w_)); }                ///< getCurrent
    Link previous() const { return Link(contLink_getPrevious(w_)); }                   ///< getPrevious
    Link next() const { return Link(contLink_getNext(w_)); }                           ///< getNext
};

/**
 * The pairs of a dictionary's walk: `for (auto [key, m] : d.items())`.
 * K is the key as the dictionary class gives it (const char *, int32_t, or
 * Key); both are references into the dictionary.
 */
template <class M, class K, K (*KeyOf)(Token)>
class Items {
public:
    /** The cursor of the walk: `*` gives the key and the member. */
    class iterator
        : public detail::IteratorTypes<std::pair<K, M>, std::pair<K, M>, std::input_iterator_tag,
                                       std::forward_iterator_tag> {
    public:
        iterator() = default;
        /** At the position of c. */
        explicit iterator(Cursor<M, false> c) noexcept : c_(c) {}
        /** The key and the member here. */
        std::pair<K, M> operator*() const { return {KeyOf(c_.token()), *c_}; }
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
    iterator begin() const { return iterator(d_.begin()); }           ///< the first entry
    iterator end() const noexcept { return iterator(d_.end()); }     ///< the end of the walk

private:
    Container<M> d_;
};

/** @cond detail */
namespace detail {
inline Key keyObjectAt(Token t) { return Key(dictObject_dictGetKey(t)); }
inline const char *charKeyAt(Token t) { return dictKeyChar_dictGetCharKey(dictObject_dictGetKey(t)); }
inline int32_t intKeyAt(Token t) { return dictKeyInt_dictGetIntKey(dictObject_dictGetKey(t)); }
}  // namespace detail
/** @endcond */

/**
 * Dictionary (dict.h): members filed under key objects in a fixed table
 * of buckets. It owns its keys, not its members; erase and eraseIf
 * release members.
 */
template <class M = Object>
class Dictionary : public Container<M> {
public:
    using Container<M>::Container;
    KALDO_LIBRARY_CLASS(Dictionary, Dictionary)
    /** A new dictionary of n buckets (dictSetSize; the default table when refused). */
    static Owned<Dictionary> make(int32_t n) {
        Owned<Dictionary> d = make();
        d.setBucketCount(n);
        return d;
    }

    // The raw attributes
    Word *bucketArray() const { return Dictionary_get_a(this->w_); }                       ///< _get_a
    Word *bucketCountWord() const { return Dictionary_get_hashTableSize(this->w_); }       ///< _get_hashTableSize
    void setBucketArray(const Word *source) { Dictionary_set_a(this->w_, source); }        ///< _set_a
    void setBucketCountWord(const Word *source) { Dictionary_set_hashTableSize(this->w_, source); } ///< _set_hashTableSize
    /** dictSetSize: makes the table of n buckets; false when refused. */
    bool setBucketCount(int32_t n) { return Dictionary_dictSetSize(this->w_, n) == 0; }
    /** dictAdd: files obj under key; the dictionary takes the key over when
        it is added. False (the key stays the caller's) when the key is there
        or obj is null (refused here: the library's answer could not tell). */
    template <class K, class = std::enable_if_t<std::is_base_of_v<Key, K>>>
    bool add(Owned<K> &&key, Filed<M> obj) {
        if (!obj || Dictionary_dictAdd(this->w_, key.get(), obj.get()) == 0) return false;
        key.release();
        return true;
    }
    void removeAll() { Dictionary_dictClear(this->w_); }                                   ///< dictClear: members kept, keys released
    M remove(const Key &key) { return M(Dictionary_dictRemove(this->w_, key.get())); }     ///< dictRemove
    void erase(const Key &key) { Dictionary_dictRemoveAndFree(this->w_, key.get()); }      ///< dictRemoveAndFree
    using Container<M>::erase;
    using Container<M>::remove;
    M removeAny() { return M(Dictionary_dictRemoveAny(this->w_)); }                         ///< dictRemoveAny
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
#define KALDO_TYPED_KEYS(Cls, KeyArg, KeyType, KeyOf, Add, Remove, Find)                       \
    KALDO_LIBRARY_CLASS(Cls, Cls)                                                             \
    using Dictionary<M>::add;                                                                 \
    using Dictionary<M>::remove;                                                              \
    using Dictionary<M>::erase;                                                               \
    using Dictionary<M>::find;                                                                \
    /** Files obj under key (a copy of it); false when the key is there. */                   \
    bool add(KeyArg key, Filed<M> obj) { return Cls##_##Add(this->w_, key, obj.get()) != 0; } \
    /** Takes out the member under key, not released (null when none). */                    \
    M remove(KeyArg key) { return M(Cls##_##Remove(this->w_, key)); }                         \
    /** Takes out the member under key and releases it; false when none. */                  \
    bool erase(KeyArg key) {                                                                  \
        Word m = Cls##_##Remove(this->w_, key);                                               \
        if (m) TEVObject_tevFree(m);                                                          \
        return m != 0;                                                                        \
    }                                                                                         \
    /** The member under key (null when none). */                                             \
    M find(KeyArg key) const { return M(Cls##_##Find(this->w_, key)); }                       \
    /** The key at a token (the dictionary's own, for a string), asked of the entry there     \
        (dictGetKey, then the key's getter). A string dictionary's charDictGetKey takes an    \
        Iterator and is not called: a subclass's override of it is not reached here. */       \
    KeyType keyAt(Token t) const { return KeyOf(t); }                                         \
    /** The key under a cursor. */                                                            \
    KeyType keyAt(const Cursor<M, false> &c) const { return KeyOf(c.token()); }               \
    /** Key and member together: `for (auto [key, m] : d.items())`. */                        \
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
template <class M = Object>
class CharDictionary : public Dictionary<M> {
public:
    using Dictionary<M>::Dictionary;
    KALDO_TYPED_KEYS(CharDictionary, detail::CStr, const char *, detail::charKeyAt, charDictAdd, charDictRemove,
                     charDictFind)
};

/**
 * IntDictionary (dictint.h): keyed by int32_t. add: intDictAdd, remove:
 * intDictRemove, find: intDictFind.
 */
template <class M = Object>
class IntDictionary : public Dictionary<M> {
public:
    using Dictionary<M>::Dictionary;
    KALDO_TYPED_KEYS(IntDictionary, int32_t, int32_t, detail::intKeyAt, intDictAdd, intDictRemove, intDictFind)
};

/** IdentityDict (id.h): contains and countOf compare references. */
template <class M = Object>
class IdentityDict : public Dictionary<M> {
public:
    using Dictionary<M>::Dictionary;
    KALDO_LIBRARY_CLASS(IdentityDict, IdentityDict)
};

/** ICharDictionary (idictchr.h): CharDictionary's methods (iCharDict...) on an IdentityDict. */
template <class M = Object>
class ICharDictionary : public IdentityDict<M> {
public:
    using IdentityDict<M>::IdentityDict;
    KALDO_TYPED_KEYS(ICharDictionary, detail::CStr, const char *, detail::charKeyAt, iCharDictAdd,
                     iCharDictRemove, iCharDictFind)
};

/** IIntDictionary (idictint.h): IntDictionary's methods (iIntDict...) on an IdentityDict. */
template <class M = Object>
class IIntDictionary : public IdentityDict<M> {
public:
    using IdentityDict<M>::IdentityDict;
    KALDO_TYPED_KEYS(IIntDictionary, int32_t, int32_t, detail::intKeyAt, iIntDictAdd, iIntDictRemove,
                     iIntDictFind)
};

/** @cond detail */
namespace detail {

template <class T, class = void> struct HasClassName : std::false_type {};
template <class T> struct HasClassName<T, std::void_t<decltype(T::kaldoClassName)>> : std::true_type {};

// The C++ name of T, read from the compiler's name of this function. An
// unnamed namespace is spelled one way ("(anonymous namespace)") whichever
// compiler built the client, so a class's name does not depend on it.
template <class T> std::string typeName() {
    std::string_view f = __PRETTY_FUNCTION__;
    size_t b = f.find("T = ");
    if (b == std::string_view::npos) return std::string(f);
    b += 4;
    std::string name(f.substr(b, f.find_first_of(";]", b) - b));
    constexpr std::string_view other = "{anonymous}";
    for (size_t i; (i = name.find(other)) != std::string::npos;) name.replace(i, other.size(), "(anonymous namespace)");
    return name;
}

// A client class the runtime refused: the program stops, naming the type.
[[noreturn]] inline void refusedClass(const std::string &cls, const std::string &type) {
    std::fprintf(stderr, "kaldo.hpp: the class %s of the C++ type %s was refused (%s)\n", cls.c_str(), type.c_str(),
                 tevClassFind(cls.c_str()) ? "another class has its name" : "see tevBuildClass in tev.h");
    std::abort();
}

// Words in and out of a C++ call: objects by reference, pointers by
// address, numbers as longs (sign-extended), bools as 1 or 0.
template <class To> To fromWord(Word w) {
    if constexpr (std::is_base_of_v<Object, To>) return To(w);
    else if constexpr (std::is_pointer_v<To>) return reinterpret_cast<To>(w);
    else return static_cast<To>(static_cast<intptr_t>(w));
}
template <class R> Word toWord(const R &r) {
    if constexpr (std::is_base_of_v<Object, R>) return r.get();
    else if constexpr (std::is_pointer_v<R>) return reinterpret_cast<Word>(r);
    else if constexpr (std::is_same_v<R, bool>) return r ? 1 : 0;
    else return TEV_ARG(r);
}
template <class R, class... A, class F, size_t... I>
Word callWith(F &&f, const Word *a, std::index_sequence<I...>) {
    if constexpr (std::is_void_v<R>) return f(fromWord<std::decay_t<A>>(a[I])...), Word(0);
    else return toWord<std::decay_t<R>>(f(fromWord<std::decay_t<A>>(a[I])...));
}
// A member function of C called with the words a.
#define KALDO_MEMBER_CALL(Quals)                                                              \
    template <class C, class R, class... A>                                                   \
    Word callMember(C *o, R (C::*m)(A...) Quals, const Word *a) {                             \
        static_assert(sizeof...(A) <= 3, "a method takes three arguments at most");           \
        return callWith<R, A...>([&](auto... x) -> R { return (o->*m)(x...); }, a,            \
                                 std::index_sequence_for<A...>{});                            \
    }
KALDO_MEMBER_CALL()
KALDO_MEMBER_CALL(const)
KALDO_MEMBER_CALL(noexcept)
KALDO_MEMBER_CALL(const noexcept)
#undef KALDO_MEMBER_CALL

// A C++ type T kept in the instance data of a class below Kind's parent.
// Data: a word that tells whether T is constructed, then T, aligned at run
// time when T needs more than a word. The tables are static, one pair per
// T and Kind, and live as long as the process.
//
// The class is built on the first call of built() from any thread, as a
// function-local static: the other threads wait for it (so a client that
// turns off thread-safe statics builds it before threads share it). Its
// name is T's spelling; another type of the same spelling (in an unnamed
// namespace of another file, or the same type in another shared object)
// holds it already, so this one takes the spelling with the first free
// "#2", "#3", ... after it. A T with kaldoClassName gets that name or none.
// A refused build stops the program: make() never answers a null object.
template <class T, class Kind>
class CppClass {
    static constexpr size_t extra = alignof(T) > sizeof(Word) ? alignof(T) - sizeof(Word) : 0;
    static constexpr size_t bytes = (sizeof(Word) + extra + sizeof(T) + sizeof(Word) - 1) / sizeof(Word) * sizeof(Word);
    static_assert(bytes <= 0x7fffffff, "the C++ type is too large for an instance");

public:
    static Word classObject() { return built().cls; }
    static T *object(Word obj) {
        auto p = reinterpret_cast<uintptr_t>(tevData(cclassData, obj)) + sizeof(Word);
        return reinterpret_cast<T *>((p + alignof(T) - 1) / alignof(T) * alignof(T));
    }
    static bool live(Word obj) { return *static_cast<Word *>(tevData(cclassData, obj)) != 0; }

    // make(args...): the constructor call that this thread's next tevInit of
    // this class runs instead of T's default constructor.
    template <class... A> static Word make(A &&...args) {
        Word cls = classObject();
        auto construct = [&](void *where) {
            if constexpr (std::is_constructible_v<T, A...>) ::new (where) T(std::forward<A>(args)...);
            else ::new (where) T{std::forward<A>(args)...};  // an aggregate
        };
        Pending p{&runPending<decltype(construct)>, &construct, cls, pending};
        pending = &p;
        Word obj = TEVClass_tevNew(cls);
        if (pending == &p) pending = p.saved;
        return obj;
    }

private:
    struct Pending {
        void (*run)(void *ctx, void *where);
        void *ctx;
        Word cls;
        Pending *saved;
    };
    template <class F> static void runPending(void *ctx, void *where) { (*static_cast<F *>(ctx))(where); }

    struct Built {
        Word cls;
        tevProc parentInit, parentUninit;
    };
    static const Built &built() {
        static const Built b = build();
        return b;
    }

    // An instance may be made through the class object by a thread that
    // found it by name while the build is finishing: built() waits for it.
    static Word init(Word self, Word, Word, Word) {
        if (tevProc parentInit = built().parentInit) parentInit(self, 0, 0, 0);
        Pending *p = pending;
        if (p && p->cls == tevClassOf(self)) {
            pending = p->saved;  // T's constructor may make instances of its own
            p->run(p->ctx, object(self));
        } else if constexpr (std::is_default_constructible_v<T>) {
            ::new (static_cast<void *>(object(self))) T();
        } else {
            return 0;  // made elsewhere without arguments: no T to destroy
        }
        *static_cast<Word *>(tevData(cclassData, self)) = 1;
        return 0;
    }
    static Word uninit(Word self, Word, Word, Word) {
        Word *flag = static_cast<Word *>(tevData(cclassData, self));
        if (*flag) {
            *flag = 0;
            object(self)->~T();
        }
        if (tevProc parentUninit = built().parentUninit) parentUninit(self, 0, 0, 0);
        return 0;
    }

    // The runtime copies the description's names, so they may go after.
    static Built build() {
        Kind::buildParent();
        std::string type = typeName<T>();
        std::string spelled = std::string(Kind::prefix).append(type).append(">");
        std::string name = spelled;
        if constexpr (HasClassName<T>::value) name = T::kaldoClassName;
        tevOverrideDescription overrides[2 + Kind::maxOverrides];
        int32_t n = 0;
        overrides[n++] = {"TEVObject::tevInit", &init};
        overrides[n++] = {"TEVObject::tevUninit", &uninit};
        n = Kind::template addOverrides<T, CppClass>(overrides, n);
        tevClassDescription d = {4, name.c_str(), Kind::parent, 1, 0, static_cast<int32_t>(bytes),
                                 static_cast<int32_t>(sizeof(Word)), 0, classData, cclassData, 0, nullptr,
                                 n, overrides};
        Word cls = tevBuildClass(1, &d, 1, 0);
        for (int k = 2; !cls && !HasClassName<T>::value && tevClassFind(d.className); ++k) {
            name = spelled + "#" + std::to_string(k);
            d.className = name.c_str();
            cls = tevBuildClass(1, &d, 1, 0);
        }
        if (!cls) refusedClass(name, type);
        return {cls, tevResolveParent(cclassData[0], 1, TEVObjectClassData[1]),
                tevResolveParent(cclassData[0], 1, TEVObjectClassData[2])};
    }

    static inline Word classData[1];
    static inline Word cclassData[2];
    static inline thread_local Pending *pending = nullptr;
};

// What T offers a Member: its own isSame / compare, callable on const
// objects, or the operators. A method of that name that cannot be called
// on const objects is refused below, not passed over for an operator.
#define KALDO_TRAIT(Name, Expr)                                                              \
    template <class T, class = void> struct Name : std::false_type {};                       \
    template <class T> struct Name<T, std::void_t<decltype(Expr)>> : std::true_type {};
KALDO_TRAIT(HasIsSame, std::declval<const T &>().isSame(std::declval<const T &>()))
KALDO_TRAIT(HasCompare, std::declval<const T &>().compare(std::declval<const T &>()))
KALDO_TRAIT(HasEqual, bool(std::declval<const T &>() == std::declval<const T &>()))
KALDO_TRAIT(HasLess, bool(std::declval<const T &>() < std::declval<const T &>()))
KALDO_TRAIT(HasGreater, bool(std::declval<const T &>() > std::declval<const T &>()))
#if __cplusplus >= 202002L
KALDO_TRAIT(HasThreeWay, std::declval<const T &>() <=> std::declval<const T &>())
#else
template <class T> struct HasThreeWay : std::false_type {};
#endif
#undef KALDO_TRAIT
// T has a member named isSame / compare at all (any kind, any constness).
struct OwnIsSame {
    int isSame;
};
struct OwnCompare {
    int compare;
};
template <class T> struct ProbeIsSame : T, OwnIsSame {};
template <class T> struct ProbeCompare : T, OwnCompare {};
template <class T, class = void> struct NamesIsSame : std::true_type {};
template <class T> struct NamesIsSame<T, std::void_t<decltype(&ProbeIsSame<T>::isSame)>> : std::false_type {};
template <class T, class = void> struct NamesCompare : std::true_type {};
template <class T> struct NamesCompare<T, std::void_t<decltype(&ProbeCompare<T>::compare)>> : std::false_type {};
template <class T> constexpr bool namesIsSame() {
    if constexpr (std::is_class_v<T> && !std::is_final_v<T>) return NamesIsSame<T>::value;
    else return false;
}
template <class T> constexpr bool namesCompare() {
    if constexpr (std::is_class_v<T> && !std::is_final_v<T>) return NamesCompare<T>::value;
    else return false;
}
template <class T> inline constexpr bool canBeSame = HasIsSame<T>::value || HasEqual<T>::value;
template <class T>
inline constexpr bool canCompare =
    HasCompare<T>::value || HasThreeWay<T>::value || HasLess<T>::value || HasGreater<T>::value;

// The three-way answer of compare: > 0 when a sorts after b.
template <class T> int compareValues(const T &a, const T &b) {
    if constexpr (HasCompare<T>::value) {
        auto c = a.compare(b);
        return c > 0 ? 1 : c < 0 ? -1 : 0;
    }
#if __cplusplus >= 202002L
    else if constexpr (HasThreeWay<T>::value) {
        auto c = a <=> b;
        return c > 0 ? 1 : c < 0 ? -1 : 0;
    }
#endif
    else if constexpr (HasLess<T>::value) return b < a ? 1 : a < b ? -1 : 0;
    else return a > b ? 1 : b > a ? -1 : 0;
}

// contObject below: isSame and compare from T's own.
struct MemberKind {
    static constexpr const char *parent = "contObject";
    static constexpr const char *prefix = "kaldo::Member<";
    static constexpr int maxOverrides = 2;
    static void buildParent() { contObjectNewClass(2, 1); }

    template <class T, class S> static Word isSame(Word self, Word other, Word, Word) {
        if (!other || !tevIsA(other, S::classObject()) || !S::live(self) || !S::live(other)) return 0;
        const T &a = *S::object(self), &b = *S::object(other);
        if constexpr (HasIsSame<T>::value) return a.isSame(b) ? 1 : 0;
        else return a == b ? 1 : 0;
    }
    template <class T, class S> static Word compare(Word self, Word other, Word, Word) {
        if (!other || !tevIsA(other, S::classObject()) || !S::live(self) || !S::live(other)) return 0;
        return TEV_ARG(compareValues(*S::object(self), *S::object(other)));
    }
    template <class T, class S> static int32_t addOverrides(tevOverrideDescription *o, int32_t n) {
        static_assert(!namesIsSame<T>() || HasIsSame<T>::value,
                      "kaldo::Member<T>: T::isSame must be callable as a.isSame(b) on const T (make it const)");
        static_assert(!namesCompare<T>() || HasCompare<T>::value,
                      "kaldo::Member<T>: T::compare must be callable as a.compare(b) on const T (make it const)");
        if constexpr (canBeSame<T>) o[n++] = {"contObject::isSame", &isSame<T, S>};
        if constexpr (canCompare<T>) o[n++] = {"contObject::compare", &compare<T, S>};
        return n;
    }
};

// kupContainer below: each protocol method that T has (under Container's
// C++ name) overrides kupContainer's.
#define KALDO_TOKEN_PROTOCOL(X)                                                                \
    X(capacity, size) X(empty, isEmpty) X(contains, isMember) X(count, count)                   \
    X(countOf, numberOf) X(next, doNext) X(previous, doPrevious) X(valueAt, tokenValue)         \
    X(removeAndNext, deleteAndNext) X(eraseAndNext, frAndNext)                                  \
    X(removeAndPrevious, deleteAndPrev) X(eraseAndPrevious, frAndPrev)
struct ContainerKind {
    static constexpr const char *parent = "kupContainer";
    static constexpr const char *prefix = "kaldo::ClientContainer<";
    static constexpr int maxOverrides = 12;
    static void buildParent() { kupContainerNewClass(2, 1); }

#define KALDO_PROTOCOL_METHOD(Cpp, C)                                                          \
    template <class T, class = void> struct Has_##Cpp : std::false_type {};                    \
    template <class T> struct Has_##Cpp<T, std::void_t<decltype(&T::Cpp)>> : std::true_type {}; \
    template <class T, class S> static Word Cpp(Word self, Word a1, Word a2, Word a3) {         \
        const Word a[3] = {a1, a2, a3};                                                        \
        return callMember(S::object(self), &T::Cpp, a);                                        \
    }
    KALDO_TOKEN_PROTOCOL(KALDO_PROTOCOL_METHOD)
#undef KALDO_PROTOCOL_METHOD

    template <class T, class S> static int32_t addOverrides(tevOverrideDescription *o, int32_t n) {
#define KALDO_PROTOCOL_OVERRIDE(Cpp, C)                                                        \
    if constexpr (Has_##Cpp<T>::value) o[n++] = {"kupContainer::" #C, &Cpp<T, S>};
        KALDO_TOKEN_PROTOCOL(KALDO_PROTOCOL_OVERRIDE)
#undef KALDO_PROTOCOL_OVERRIDE
        return n;
    }
};
#undef KALDO_TOKEN_PROTOCOL

}  // namespace detail
/** @endcond */

// What the views of a client class share: class object, make, and T.
#define KALDO_CPP_VIEW(Self, Class)                                                            \
    /** The class object (built on first use). */                                              \
    static Word classObject() { return Class::classObject(); }                                 \
    /** A new instance holding T(args...), or T{args...} for an aggregate. */                  \
    template <class... A> static Owned<Self> make(A &&...args) {                               \
        return Owned<Self>::adopt(Class::make(std::forward<A>(args)...));                      \
    }                                                                                          \
    /** The T of the instance. */                                                              \
    T &operator*() const { return *Class::object(this->w_); }                                  \
    /** The T of the instance, for its members. */                                             \
    T *operator->() const { return Class::object(this->w_); }

/**
 * A member class made from the C++ type T: a contObject subclass whose
 * instances hold a T. `using Word = kaldo::Member<WordCount>;` is all it
 * takes; `*m` and `m->` reach the T of an instance.
 *
 * isSame is T's `isSame(const T&) const`, else `==`; compare is T's
 * `compare(const T&) const` (> 0: this sorts after), else `<=>` (C++20),
 * `<`, or `>`. An isSame or compare of T that cannot be called on const
 * objects is a compile error, not passed over. A T with neither answers
 * contObject's (no equal, no order): such a Member cannot be a Set's or a
 * SortedList's M.
 */
template <class T>
class Member : public ContObject {
    using Class = detail::CppClass<T, detail::MemberKind>;

public:
    using ContObject::ContObject;
    /** The C++ type held. */
    using value_type = T;
    KALDO_CPP_VIEW(Member, Class)
};

/** @cond detail */
namespace detail {
template <class M>
struct Sameable : std::bool_constant<std::is_same_v<M, Object> || std::is_base_of_v<ContObject, M>> {};
template <class T> struct Sameable<Member<T>> : std::bool_constant<canBeSame<T>> {};
template <class M>
struct Sortable : std::bool_constant<std::is_same_v<M, Object> || std::is_base_of_v<ContObject, M>> {};
template <class T> struct Sortable<Member<T>> : std::bool_constant<canCompare<T>> {};
}  // namespace detail
/** @endcond */

/**
 * A container class made from the C++ type T: a kupContainer subclass whose
 * instances hold a T. T implements the token protocol with any of
 * Container's C++ names, not overloaded: `int32_t count()`,
 * `Token next(Token)`, `M valueAt(Token)`, ... (arguments and results are
 * words, int32_t, bool or kaldo objects). Iterator, the walks and every
 * bulk operation of the library reach T through those overrides.
 */
template <class T, class M = Object>
class ClientContainer : public Container<M> {
    using Class = detail::CppClass<T, detail::ContainerKind>;

public:
    using Container<M>::Container;
    KALDO_CPP_VIEW(ClientContainer, Class)
};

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
    static void buildParent() { dictKeyNewClass(2, 1); }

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

/** @cond detail */
namespace detail {
template <class T, class = void> struct Streamable : std::false_type {};
template <class T>
struct Streamable<T, std::void_t<decltype(std::declval<std::ostream &>() << std::declval<const T &>())>>
    : std::true_type {};
// Containers inside containers are shown to this depth, then as name(count).
inline int &printDepth() {
    static thread_local int depth = 0;
    return depth;
}
}  // namespace detail
/** @endcond */

/** Writes a container as `Class(count)[member, member, ...]`, each member as M. */
template <class M>
std::ostream &operator<<(std::ostream &os, const Container<M> &c) {
    if (!c) return os << "null";
    os << c.className() << '(' << c.count() << ')';
    if (detail::printDepth() >= 3) return os;
    ++detail::printDepth();
    os << '[';
    const char *sep = "";
    for (M m : c) os << sep << m, sep = ", ";
    --detail::printDepth();
    return os << ']';
}

/** Writes an object: `null`, a container as its members, else its class name. */
inline std::ostream &operator<<(std::ostream &os, const Object &o) {
    if (!o) return os << "null";
    if (o.is<Container<>>()) return os << Container<>(o.get());
    return os << o.className();
}

/** Writes a Member's T when T can be written, else the class name. */
template <class T>
std::ostream &operator<<(std::ostream &os, const Member<T> &m) {
    if constexpr (detail::Streamable<T>::value) {
        if (m) return os << *m;
    }
    return os << static_cast<const Object &>(m);
}

#undef KALDO_CPP_VIEW
#undef KALDO_FOR_EACH
#undef KALDO_ERASE_COPY_IF
#undef KALDO_MAKE_FROM_LIST
#undef KALDO_TYPED_KEYS
#undef KALDO_LIBRARY_CLASS

}  // namespace kaldo

/** Hashes an object by its word, as std containers of references need. */
namespace std {
template <>
struct hash<kaldo::Object> {
    /** The hash of o's word. */
    std::size_t operator()(const kaldo::Object &o) const noexcept { return std::hash<kaldo::Word>()(o.get()); }
};
}  // namespace std

#endif  // KALDO_KALDO_HPP
