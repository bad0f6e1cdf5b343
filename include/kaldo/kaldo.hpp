/**
 * @file kaldo.hpp
 * @brief The C++ interface of KALDO: owning handles, typed containers,
 * range-for walks and client classes made from C++ types.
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
 *   reference: one word, copyable, never releases anything.
 * - `kaldo::Owned<T>` owns one object: move-only, releases it once when it
 *   goes, `release()` hands the word on, `get()` shows it. It derives from T,
 *   so every method of T is called on it and it converts to a reference.
 * - `T::make()` gives a new instance as `Owned<T>`; `Owned<T>::adopt(w)`
 *   takes over a word the caller owns.
 *
 * @par Members
 * The parameter M of a container is the type its members are read as
 * (`kaldo::Object` by default, or `kaldo::Member<T>` for a client class).
 * Ownership is in the types: a method that takes a member over or releases
 * the object it is given takes `Owned<M>`; one that hands a member back
 * without releasing it returns M, a reference. Only Array owns its members;
 * List, SortedList, Set and the dictionaries hold references, and their
 * `erase...`, `clear` (Set) and `eraseIf` methods release members with
 * tevFree: use them for members that nothing else owns.
 *
 * @par Names
 * The C++ name of each method is given with the interface's name beside it
 * (`count() // count`). Throughout: `remove...` takes a member out and hands
 * it back, `erase...` takes it out and releases it, `...At(Token)` works at
 * a traversal token.
 *
 * @par Walks
 * `for (M m : c)` walks any container forward through a library Iterator,
 * `for (M m : c.reversed())` backward. A walk ends when the Iterator's
 * position comes back to 0, so an empty Array slot is visited as a null M
 * (the library's bulk operations stop there instead). `it = c.erase(it)`
 * and `it = c.remove(it)` take out the member under a cursor and move it to
 * the next position in its direction. The dictionaries walk forward only:
 * their backward walk is empty.
 *
 * @par Client classes
 * - `kaldo::Member<T>`: a contObject subclass whose instances hold a T.
 *   isSame is T's `isSame(const T&)` or else `operator==`; compare is T's
 *   `compare(const T&)` (> 0: this sorts after) or else `operator>`.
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
 */
#ifndef KALDO_KALDO_HPP
#define KALDO_KALDO_HPP

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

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

/** @cond detail */
// The class object of a library class, built (with its ancestors) on first
// use from any thread: read with acquire ordering, as the runtime publishes it.
#define KALDO_LIBRARY_CLASS(Self, Cls)                                             \
    static Word classObject() {                                                    \
        Word c = tevLoadClassObject(Cls##ClassData);                               \
        return c ? c : Cls##NewClass(2, 1);                                        \
    }                                                                              \
    static Owned<Self> make() { return Owned<Self>::adopt(TEVClass_tevNew(classObject())); }
/** @endcond */

/**
 * A non-owning reference to any object: the word and the runtime's
 * questions about it. The base of every typed class.
 */
class Object {
public:
    constexpr Object() noexcept = default;
    /** A reference to w; nothing is checked or taken over. */
    constexpr explicit Object(Word w) noexcept : w_(w) {}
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
    friend constexpr bool operator==(const Object &a, const Object &b) { return a.w_ == b.w_; }
    friend constexpr bool operator!=(const Object &a, const Object &b) { return a.w_ != b.w_; }

protected:
    Word w_ = 0;
};

/** The release rule of Owned: tevFree. */
struct FreeObject {
    static void release(Word w) noexcept { TEVObject_tevFree(w); }
};

/**
 * Owns one object and releases it once, when the handle goes or is reset.
 * Move-only. Every method of T is called on the handle itself; it converts
 * to T, a reference that does not own.
 */
template <class T = Object, class Release = FreeObject>
class Owned : public T {
    static_assert(std::is_base_of_v<Object, T>, "Owned holds a kaldo::Object type");

public:
    constexpr Owned() noexcept = default;
    /** Takes over w, which the caller owned. */
    static Owned adopt(Word w) noexcept {
        Owned o;
        o.w_ = w;
        return o;
    }
    Owned(Owned &&o) noexcept : T(o.release()) {}
    /** From a handle of a class below T. */
    template <class U, class = std::enable_if_t<std::is_base_of_v<T, U>>>
    Owned(Owned<U, Release> &&o) noexcept : T(o.release()) {}
    Owned &operator=(Owned &&o) noexcept {
        if (this != &o) reset(o.release());
        return *this;
    }
    Owned(const Owned &) = delete;
    Owned &operator=(const Owned &) = delete;
    ~Owned() { reset(); }

    /** Gives up ownership: the word is the caller's now, the handle empty. */
    Word release() noexcept {
        Word w = this->w_;
        this->w_ = 0;
        return w;
    }
    /** Releases what it held and takes over w (0: holds nothing). */
    void reset(Word w = 0) noexcept {
        Word old = this->w_;
        this->w_ = w;
        if (old) Release::release(old);
    }
    /** A reference to the object, which stays owned here. */
    T ref() const noexcept { return T(this->w_); }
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

}  // namespace detail

// The three bulk operations with a C++ callable: apply, purge, collect.
#define KALDO_BULK_OPS(Apply, Purge, Collect)                                               \
    template <class F> void forEach(F f) const {                                            \
        detail::Callback<M, F> c(f);                                                        \
        Apply(this->w_, &detail::Callback<M, F>::apply);                                    \
    }                                                                                       \
    template <class F> void eraseIf(F f) const {                                            \
        detail::Callback<M, F> c(f);                                                        \
        Purge(this->w_, &detail::Callback<M, F>::test);                                     \
    }                                                                                       \
    template <class F> void copyIf(F f, const Object &target) const {                       \
        detail::Callback<M, F> c(f);                                                        \
        Collect(this->w_, &detail::Callback<M, F>::test, target.get());                     \
    }
/** @endcond */

template <class M> class Iterator;

/** The end of a walk, the `end()` of every container. */
struct End {};

/**
 * A cursor of a range-for walk: a library Iterator that it owns, and the
 * member at its position. Move-only. Backward walks step with previous.
 */
template <class M, bool Backward>
class Cursor {
public:
    Cursor() = default;
    /** Walks container from position 0 and steps onto the first member. */
    explicit Cursor(const Object &container);
    M operator*() const noexcept { return value_; }
    /** The member's own operator-> when it has one (a Member's T), else the M. */
    auto operator->() const noexcept {
        if constexpr (detail::HasArrow<M>::value) return value_;
        else return &value_;
    }
    Cursor &operator++() {
        value_ = M(Backward ? Iterator_previous(it_.get()) : Iterator_next(it_.get()));
        return *this;
    }
    /** The token of the position (0 once the walk is over). */
    Token token() const { return Iterator_getState(it_.get()); }
    /** The Iterator that does the walk. */
    Iterator<M> iterator() const noexcept;
    bool done() const { return !it_ || token() == 0; }
    friend bool operator==(const Cursor &c, End) { return c.done(); }
    friend bool operator!=(const Cursor &c, End) { return !c.done(); }
    friend bool operator==(End, const Cursor &c) { return c.done(); }
    friend bool operator!=(End, const Cursor &c) { return !c.done(); }

    /** @cond detail */
    // Takes the member out here (released when Release) and steps on.
    Cursor &&take(bool release) {
        Word it = it_.get();
        value_ = M(release ? (Backward ? Iterator_freeAndPrev(it) : Iterator_freeAndNext(it))
                           : (Backward ? Iterator_removeAndPrev(it) : Iterator_removeAndNext(it)));
        return std::move(*this);
    }
    /** @endcond */

private:
    Owned<Iterator<M>, FreeObject> it_;
    M value_;
};

/** A container walked backward by range-for. */
template <class M>
struct Reversed {
    Object container;
    Cursor<M, true> begin() const { return Cursor<M, true>(container); }
    End end() const noexcept { return {}; }
};

/**
 * kupContainer (contain.h): the abstract container, its questions and its
 * traversal-token protocol; the base of every container here.
 */
template <class M = Object>
class Container : public Object {
public:
    using Object::Object;
    /** The type the members are read as. */
    using member_type = M;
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
    Token removeAndNext(Token t) const { return kupContainer_deleteAndNext(w_, t); }   ///< deleteAndNext
    Token eraseAndNext(Token t) const { return kupContainer_frAndNext(w_, t); }        ///< frAndNext
    Token removeAndPrevious(Token t) const { return kupContainer_deleteAndPrev(w_, t); } ///< deleteAndPrev
    Token eraseAndPrevious(Token t) const { return kupContainer_frAndPrev(w_, t); }    ///< frAndPrev

    // Walks
    Cursor<M, false> begin() const { return Cursor<M, false>(*this); }
    End end() const noexcept { return {}; }
    Reversed<M> reversed() const { return {*this}; }
    Cursor<M, true> rbegin() const { return Cursor<M, true>(*this); }
    End rend() const noexcept { return {}; }
    /** Takes out and releases the member under pos; pos moves on. */
    template <bool B> Cursor<M, B> &&erase(Cursor<M, B> &pos) const { return pos.take(true); }
    /** Takes out the member under pos, not released; pos moves on. */
    template <bool B> Cursor<M, B> &&remove(Cursor<M, B> &pos) const { return pos.take(false); }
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

    void attach(const Object &container) const { Iterator_associate(w_, container.get()); } ///< associate
    void reset() const { Iterator_reset(w_); }                                   ///< reset
    M next() const { return M(Iterator_next(w_)); }                              ///< next
    M previous() const { return M(Iterator_previous(w_)); }                      ///< previous
    M value() const { return M(Iterator_getValue(w_)); }                         ///< getValue
    Token position() const { return Iterator_getState(w_); }                     ///< getState
    M removeAndNext() const { return M(Iterator_removeAndNext(w_)); }            ///< removeAndNext
    M removeAndPrevious() const { return M(Iterator_removeAndPrev(w_)); }        ///< removeAndPrev
    M eraseAndNext() const { return M(Iterator_freeAndNext(w_)); }               ///< freeAndNext
    M eraseAndPrevious() const { return M(Iterator_freeAndPrev(w_)); }           ///< freeAndPrev
};

template <class M, bool B>
Cursor<M, B>::Cursor(const Object &container) : it_(Iterator<M>::make(container)) {
    ++*this;
}
template <class M, bool B>
Iterator<M> Cursor<M, B>::iterator() const noexcept {
    return it_.ref();
}

/**
 * Sequence (seq.h): the abstract ordered container. Copy is the owning
 * handle type of the copies that the concrete class makes.
 */
template <class M, class Copy>
class Sequence : public Container<M> {
public:
    using Container<M>::Container;
    using copy_type = Copy;

    void clear() const { Sequence_seqClear(this->w_); }                               ///< seqClear
    Copy copy() const { return Copy::adopt(Sequence_seqCopy(this->w_)); }             ///< seqCopy
    Copy copyFirst(int32_t n) const { return Copy::adopt(Sequence_seqCopyFirstN(this->w_, n)); } ///< seqCopyFirstN
    Copy copyLast(int32_t n) const { return Copy::adopt(Sequence_seqCopyLastN(this->w_, n)); }   ///< seqCopyLastN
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
    void reverse() const { Sequence_seqReverse(this->w_); }                           ///< seqReverse
    /** seqPour: adds the members of other at the end; the class's answer. */
    int32_t append(const Object &other) const { return Sequence_seqPour(this->w_, other.get()); }
    // forEach: seqApply, eraseIf: seqPurge (releases), copyIf: seqCollect
    KALDO_BULK_OPS(Sequence_seqApply, Sequence_seqPurge, Sequence_seqCollect)
};

/** The release rule of an Array copy: empty its slots, then release it. */
struct EmptySlotsFirst {
    static void release(Word w) noexcept {
        for (int32_t i = 0, n = kupContainer_size(w); i < n; ++i) Array_seqPut(w, 0, i);
        TEVObject_tevFree(w);
    }
};

/**
 * Array (array.h): slots from 0, each a member or empty. The Array owns its
 * members: they come in as Owned and it releases them with clear and on its
 * own release. Its copies hold the same members, so they are handed out as
 * `Owned<Array<M>, EmptySlotsFirst>`, whose release leaves the members to
 * the original; do not clear a copy.
 */
template <class M = Object>
class Array : public Sequence<M, Owned<Array<M>, EmptySlotsFirst>> {
public:
    using Sequence<M, Owned<Array<M>, EmptySlotsFirst>>::Sequence;
    KALDO_LIBRARY_CLASS(Array, Array)
    /** A new Array of n empty slots. */
    static Owned<Array> make(int32_t n) {
        Owned<Array> a = make();
        a.allocate(n);
        return a;
    }

    /** seqPut: obj into slot index; what the slot held is released. On
        false (index outside) obj stays with the caller. */
    bool put(Owned<M> &&obj, int32_t index) const {
        Word old = detail::orNull(Sequence_seqAt(this->w_, index));
        if (Array_seqPut(this->w_, obj.get(), index) != 0) return false;
        if (old != obj.get()) TEVObject_tevFree(old);
        obj.release();
        return true;
    }
    /** Empties slot index and hands its member over (null when none). */
    Owned<M> take(int32_t index) const {
        Word old = detail::orNull(Sequence_seqAt(this->w_, index));
        Array_seqPut(this->w_, 0, index);
        return Owned<M>::adopt(old);
    }
    int32_t insert() const { return Array_seqInsert(this->w_); }                 ///< seqInsert: changes nothing
    bool allocate(int32_t n) const { return Array_seqAlloc(this->w_, n) == 0; }  ///< seqAlloc
    bool grow(int32_t n) const { return Array_seqRealloc(this->w_, n) == 0; }    ///< seqRealloc
    int32_t indexOf(const M &obj) const { return Array_seqFindIndex(this->w_, obj.get()); } ///< seqFindIndex
};

/**
 * List (list.h): a doubly linked sequence, positions from 1. The list
 * holds references: adding takes none over; the erase methods release.
 */
template <class M = Object>
class List : public Sequence<M, Owned<List<M>>> {
public:
    using Sequence<M, Owned<List<M>>>::Sequence;
    KALDO_LIBRARY_CLASS(List, List)

    // Adding one member: the new member's token, 0 when nothing was added
    Token pushFront(const M &obj) const { return List_seqAddFirst(this->w_, obj.get()); } ///< seqAddFirst
    Token pushBack(const M &obj) const { return List_seqAddLast(this->w_, obj.get()); }   ///< seqAddLast
    Token insertAfter(const M &obj, const M &existing) const {                           ///< seqAddAfter
        return List_seqAddAfter(this->w_, obj.get(), existing.get());
    }
    Token insertBefore(const M &obj, const M &existing) const {                          ///< seqAddBefore
        return List_seqAddBefore(this->w_, obj.get(), existing.get());
    }
    Token insertAt(const M &obj, int32_t position) const { return List_seqAddAt(this->w_, obj.get(), position); } ///< seqAddAt
    // Adding every member of another container
    void pushFrontAll(const Object &other) const { List_seqAddAllFirst(this->w_, other.get()); } ///< seqAddAllFirst
    void pushBackAll(const Object &other) const { List_seqAddAllLast(this->w_, other.get()); }   ///< seqAddAllLast
    void insertAllAt(const Object &other, int32_t position) const {                              ///< seqAddAllAt
        List_seqAddAllAt(this->w_, other.get(), position);
    }
    // Taking out, not released: the member, or for n members 0 / -1 (refused)
    M popFront() const { return M(List_seqRemoveFirst(this->w_)); }                         ///< seqRemoveFirst
    M popBack() const { return M(List_seqRemoveLast(this->w_)); }                           ///< seqRemoveLast
    int32_t removeFront(int32_t n) const { return List_seqRemoveFirstN(this->w_, n); }      ///< seqRemoveFirstN
    int32_t removeBack(int32_t n) const { return List_seqRemoveLastN(this->w_, n); }        ///< seqRemoveLastN
    int32_t removeRange(int32_t n, int32_t position) const { return List_seqRemoveNAt(this->w_, n, position); } ///< seqRemoveNAt
    M removeAt(int32_t position) const { return M(List_seqRemoveAt(this->w_, position)); }  ///< seqRemoveAt
    // Taking out and releasing
    void eraseFront() const { List_seqFreeFirst(this->w_); }                                ///< seqFreeFirst
    void eraseBack() const { List_seqFreeLast(this->w_); }                                  ///< seqFreeLast
    int32_t eraseFront(int32_t n) const { return List_seqFreeFirstN(this->w_, n); }         ///< seqFreeFirstN
    int32_t eraseBack(int32_t n) const { return List_seqFreeLastN(this->w_, n); }           ///< seqFreeLastN
    int32_t eraseRange(int32_t n, int32_t position) const { return List_seqFreeNAt(this->w_, n, position); } ///< seqFreeNAt
    void eraseAt(int32_t position) const { List_seqFreeAt(this->w_, position); }            ///< seqFreeAt
    // By token: headToken() or a member's token
    Token insertAfterToken(const M &obj, Token t) const { return List_seqAddAtToken(this->w_, obj.get(), t); } ///< seqAddAtToken
    void insertAllAfterToken(const Object &other, Token t) const { List_seqAddAllAtToken(this->w_, other.get(), t); } ///< seqAddAllAtToken
    M unlink(Token t) const { return M(List_seqDelete(this->w_, t)); }                      ///< seqDelete
    // Lookups
    Token find(const M &obj) const { return List_seqFindToken(this->w_, obj.get()); }      ///< seqFindToken
    Token tokenAt(int32_t position) const { return List_seqTokenAt(this->w_, position); }  ///< seqTokenAt
    /** The head end node: the place before the first member (seqTokenAt(0)). */
    Token headToken() const { return tokenAt(0); }
};

/**
 * SortedList (sort.h): a List that keeps contObject members in their own
 * order (compare > 0: sorts after). Its copies are plain Lists.
 */
template <class M = Object>
class SortedList : public List<M> {
public:
    using List<M>::List;
    KALDO_LIBRARY_CLASS(SortedList, SortedList)

    Token add(const M &obj) const { return SortedList_seqAdd(this->w_, obj.get()); }           ///< seqAdd
    Token addAll(const Object &other) const { return SortedList_seqAddAll(this->w_, other.get()); } ///< seqAddAll
    void sort() const { SortedList_seqSort(this->w_); }                                      ///< seqSort
};

/**
 * Set (set.h): members without duplicates by their isSame. Holds
 * references; clear, erase, eraseIf and the eraseAnd... token methods
 * release members.
 */
template <class M = Object>
class Set : public Container<M> {
public:
    using Container<M>::Container;
    KALDO_LIBRARY_CLASS(Set, Set)

    void clear() const { Set_setClear(this->w_); }                                    ///< setClear: releases all
    /** setAdd: the new member's token; 0 when an equal member is there (or obj is null). */
    Token add(const M &obj) const { return detail::orNull(Set_setAdd(this->w_, obj.get())); }
    M removeAny() const { return M(Set_setRemoveAny(this->w_)); }                     ///< setRemoveAny
    bool remove(const M &obj) const { return Set_setRemove(this->w_, obj.get()) == 0; } ///< setRemove
    /** setRemoveAndFree: takes out the member the same as obj, then releases obj. */
    void erase(Owned<M> obj) const { Set_setRemoveAndFree(this->w_, obj.release()); }
    using Container<M>::erase;
    using Container<M>::remove;
    void insertAll(const Object &other) const { Set_setPour(this->w_, other.get()); } ///< setPour
    // forEach: setApply, eraseIf: setPurge (releases), copyIf: setCollect
    KALDO_BULK_OPS(Set_setApply, Set_setPurge, Set_setCollect)
    M memberAt(Token t) const { return M(Set_setGetMember(this->w_, t)); }             ///< setGetMember
    Token find(const M &obj) const { return Set_setFind(this->w_, obj.get()); }        ///< setFind
    M unlink(Token t) const { return M(Set_setDelete(this->w_, t)); }                  ///< setDelete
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
    static Owned<CharKey> make(detail::CStr text) { return Owned<CharKey>::adopt(dictKeyCharNew(text)); }
    void setText(detail::CStr text) const { dictKeyChar_dictSetCharKey(w_, text); }  ///< dictSetCharKey
    const char *text() const { return dictKeyChar_dictGetCharKey(w_); }              ///< dictGetCharKey
};

/** dictKeyInt (keyi.h): a key by integer. */
class IntKey : public Key {
public:
    using Key::Key;
    KALDO_LIBRARY_CLASS(IntKey, dictKeyInt)
    static Owned<IntKey> make(int32_t value) { return Owned<IntKey>::adopt(dictKeyIntNew(value)); }
    void setValue(int32_t value) const { dictKeyInt_dictSetIntKey(w_, value); }     ///< dictSetIntKey
    int32_t value() const { return dictKeyInt_dictGetIntKey(w_); }                   ///< dictGetIntKey
};

/** dictObject (dicto.h): a dictionary entry, which is also its token. */
template <class M = Object>
class Entry : public Object {
public:
    using Object::Object;
    M member() const { return M(dictObject_dictGetObject(w_)); }  ///< dictGetObject
    Key key() const { return Key(dictObject_dictGetKey(w_)); }    ///< dictGetKey
    Entry next() const { return Entry(dictObject_dictGetNext(w_)); } ///< dictGetNext
};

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

    // The raw attributes
    Word *bucketArray() const { return Dictionary_get_a(this->w_); }                       ///< _get_a
    Word *bucketCountWord() const { return Dictionary_get_hashTableSize(this->w_); }       ///< _get_hashTableSize
    void setBucketArray(const Word *source) const { Dictionary_set_a(this->w_, source); }  ///< _set_a
    void setBucketCountWord(const Word *source) const { Dictionary_set_hashTableSize(this->w_, source); } ///< _set_hashTableSize
    /** dictSetSize: makes the table of n buckets; false when refused. */
    bool setBucketCount(int32_t n) const { return Dictionary_dictSetSize(this->w_, n) == 0; }
    /** dictAdd: files obj under key; the dictionary takes the key over when
        it is added. False (the key stays the caller's) when the key is there
        or obj is null (refused here: the library's answer could not tell). */
    template <class K, class = std::enable_if_t<std::is_base_of_v<Key, K>>>
    bool add(Owned<K> &&key, const M &obj) const {
        if (!obj || Dictionary_dictAdd(this->w_, key.get(), obj.get()) == 0) return false;
        key.release();
        return true;
    }
    void clear() const { Dictionary_dictClear(this->w_); }                                 ///< dictClear: members kept
    M remove(const Key &key) const { return M(Dictionary_dictRemove(this->w_, key.get())); } ///< dictRemove
    void erase(const Key &key) const { Dictionary_dictRemoveAndFree(this->w_, key.get()); } ///< dictRemoveAndFree
    using Container<M>::erase;
    using Container<M>::remove;
    M removeAny() const { return M(Dictionary_dictRemoveAny(this->w_)); }                   ///< dictRemoveAny
    M find(const Key &key) const { return M(Dictionary_dictFind(this->w_, key.get())); }   ///< dictFind
    void insertAll(const Object &source) const { Dictionary_dictPour(this->w_, source.get()); } ///< dictPour
    // forEach: dictApply, eraseIf: dictPurge (releases), copyIf: dictCollect
    KALDO_BULK_OPS(Dictionary_dictApply, Dictionary_dictPurge, Dictionary_dictCollect)
    /** The entry at a token (a walk's cursor.token()). */
    Entry<M> entryAt(Token t) const { return Entry<M>(t); }
};

/** @cond detail */
// The class object and typed methods of a string-keyed and of an
// integer-keyed dictionary below Base.
#define KALDO_STRING_KEYED(Cls, Base, Add, Remove, Find, GetKey)                             \
    using Base<M>::Base;                                                                     \
    KALDO_LIBRARY_CLASS(Cls, Cls)                                                            \
    using Dictionary<M>::add;                                                                \
    using Dictionary<M>::remove;                                                             \
    using Dictionary<M>::find;                                                               \
    bool add(detail::CStr key, const M &obj) const { return Cls##_##Add(this->w_, key, obj.get()) != 0; } \
    M remove(detail::CStr key) const { return M(Cls##_##Remove(this->w_, key)); }            \
    M find(detail::CStr key) const { return M(Cls##_##Find(this->w_, key)); }                \
    const char *keyAt(const Object &iter) const { return Cls##_##GetKey(this->w_, iter.get()); } \
    template <bool B> const char *keyAt(const Cursor<M, B> &c) const { return keyAt(c.iterator()); }
#define KALDO_INT_KEYED(Cls, Base, Add, Remove, Find)                                        \
    using Base<M>::Base;                                                                     \
    KALDO_LIBRARY_CLASS(Cls, Cls)                                                            \
    using Dictionary<M>::add;                                                                \
    using Dictionary<M>::remove;                                                             \
    using Dictionary<M>::find;                                                               \
    bool add(int32_t key, const M &obj) const { return Cls##_##Add(this->w_, key, obj.get()) != 0; } \
    M remove(int32_t key) const { return M(Cls##_##Remove(this->w_, key)); }                 \
    M find(int32_t key) const { return M(Cls##_##Find(this->w_, key)); }                     \
    template <bool B> int32_t keyAt(const Cursor<M, B> &c) const {                           \
        return dictKeyInt_dictGetIntKey(dictObject_dictGetKey(c.token()));                   \
    }
/** @endcond */

/**
 * CharDictionary (dictchar.h): keyed by strings; the dictionary makes and
 * owns the keys. add: charDictAdd (false when the key is there), remove:
 * charDictRemove, find: charDictFind, keyAt: charDictGetKey (the key under
 * a cursor or Iterator, owned by the dictionary).
 */
template <class M = Object>
class CharDictionary : public Dictionary<M> {
public:
    KALDO_STRING_KEYED(CharDictionary, Dictionary, charDictAdd, charDictRemove, charDictFind, charDictGetKey)
};

/**
 * IntDictionary (dictint.h): keyed by int32_t. add: intDictAdd, remove:
 * intDictRemove, find: intDictFind; keyAt reads the key under a cursor.
 */
template <class M = Object>
class IntDictionary : public Dictionary<M> {
public:
    KALDO_INT_KEYED(IntDictionary, Dictionary, intDictAdd, intDictRemove, intDictFind)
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
    KALDO_STRING_KEYED(ICharDictionary, IdentityDict, iCharDictAdd, iCharDictRemove, iCharDictFind, iCharDictGetKey)
};

/** IIntDictionary (idictint.h): IntDictionary's methods (iIntDict...) on an IdentityDict. */
template <class M = Object>
class IIntDictionary : public IdentityDict<M> {
public:
    KALDO_INT_KEYED(IIntDictionary, IdentityDict, iIntDictAdd, iIntDictRemove, iIntDictFind)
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
        auto construct = [&](void *where) { ::new (where) T(std::forward<A>(args)...); };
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

template <class T, class = void> struct HasIsSame : std::false_type {};
template <class T>
struct HasIsSame<T, std::void_t<decltype(std::declval<const T &>().isSame(std::declval<const T &>()))>>
    : std::true_type {};
template <class T, class = void> struct HasEqual : std::false_type {};
template <class T>
struct HasEqual<T, std::void_t<decltype(std::declval<const T &>() == std::declval<const T &>())>>
    : std::true_type {};
template <class T, class = void> struct HasCompare : std::false_type {};
template <class T>
struct HasCompare<T, std::void_t<decltype(std::declval<const T &>().compare(std::declval<const T &>()))>>
    : std::true_type {};
template <class T, class = void> struct HasGreater : std::false_type {};
template <class T>
struct HasGreater<T, std::void_t<decltype(std::declval<const T &>() > std::declval<const T &>())>>
    : std::true_type {};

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
        const T &a = *S::object(self), &b = *S::object(other);
        if constexpr (HasCompare<T>::value) return a.compare(b) > 0 ? 1 : a.compare(b) < 0 ? TEV_ARG(-1) : 0;
        else return a > b ? 1 : 0;
    }
    template <class T, class S> static int32_t addOverrides(tevOverrideDescription *o, int32_t n) {
        if constexpr (HasIsSame<T>::value || HasEqual<T>::value) o[n++] = {"contObject::isSame", &isSame<T, S>};
        if constexpr (HasCompare<T>::value || HasGreater<T>::value) o[n++] = {"contObject::compare", &compare<T, S>};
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

// What the views of a client class share: class object, make, and T.
#define KALDO_CPP_VIEW(Self, Class)                                                            \
    static Word classObject() { return Class::classObject(); }                                 \
    /** A new instance holding T(args...). */                                                  \
    template <class... A> static Owned<Self> make(A &&...args) {                               \
        return Owned<Self>::adopt(Class::make(std::forward<A>(args)...));                      \
    }                                                                                          \
    T &operator*() const { return *Class::object(this->w_); }                                  \
    T *operator->() const { return Class::object(this->w_); }

}  // namespace detail
/** @endcond */

/**
 * A member class made from the C++ type T: a contObject subclass whose
 * instances hold a T. `using Word = kaldo::Member<WordCount>;` is all it
 * takes; `*m` and `m->` reach the T of an instance.
 */
template <class T>
class Member : public Object {
    using Class = detail::CppClass<T, detail::MemberKind>;

public:
    using Object::Object;
    KALDO_CPP_VIEW(Member, Class)
    int32_t isSame(const Object &other) const { return contObject_isSame(w_, other.get()); }   ///< isSame
    int32_t compare(const Object &other) const { return contObject_compare(w_, other.get()); } ///< compare
};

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

#undef KALDO_CPP_VIEW
#undef KALDO_BULK_OPS
#undef KALDO_STRING_KEYED
#undef KALDO_INT_KEYED
#undef KALDO_LIBRARY_CLASS

}  // namespace kaldo

#endif  // KALDO_KALDO_HPP
