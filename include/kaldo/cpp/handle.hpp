/**
 * @file cpp/handle.hpp
 * @brief Part of kaldo.hpp: Object (a non-owning reference), Owned<T> (owns one object), Filed<M> (a
 * member handed to a container that keeps a reference), and std::hash of Object.
 *
 * Included by <kaldo/kaldo.hpp>, after the parts before it there;
 * include that header, not this one.
 */
#ifndef KALDO_CPP_HANDLE_HPP
#define KALDO_CPP_HANDLE_HPP

#ifndef KALDO_KALDO_HPP
#error "include <kaldo/kaldo.hpp>: this file is one of its parts"
#endif

#include <kaldo/cpp/detail.hpp>

#include <algorithm>

namespace kaldo {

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
    template <class T, class R> Object(Owned<T, R> &&) noexcept {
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

/** @cond detail */
namespace detail {
template <class T, class = void> struct OwnsMembers : std::false_type {};
template <class T> struct OwnsMembers<T, std::void_t<typename T::owned_member>> : std::true_type {};
// T is a container whose members are Owned (List<Owned<M>>, ...).
template <class T> inline constexpr bool ownsMembers = OwnsMembers<T>::value;

// Takes every member out of the container c (the receiver's own doNext,
// tokenValue and deleteAndNext) and releases each distinct object once, as
// the member handle O releases it; with andContainer, c is released first.
// An object the container held at several places is released once. The
// distinct objects are found by sorting their words in a block of the
// C++ heap; without one (out of memory) each is taken out of all its
// places before it goes, a walk per object.
template <class O> void releaseMembers(Word c, bool andContainer) noexcept {
    int32_t n = 0;
    for (Token t = kupContainer_doNext(c, 0); t; t = kupContainer_doNext(c, t)) n += kupContainer_tokenValue(c, t) != 0;
    Word *held = n ? new (std::nothrow) Word[static_cast<size_t>(n)] : nullptr;
    int32_t k = 0;
    if (held) {
        for (Token t = kupContainer_doNext(c, 0); t && k < n;) {
            if (Word m = kupContainer_tokenValue(c, t)) {
                held[k++] = m;
                t = kupContainer_deleteAndNext(c, t);
            } else {
                t = kupContainer_doNext(c, t);
            }
        }
        std::sort(held, held + k);
        k = static_cast<int32_t>(std::unique(held, held + k) - held);
    }
    // What is left (all of it without the block): one object at a time,
    // taken out of every place that holds it.
    for (;;) {
        Token t = kupContainer_doNext(c, 0);
        while (t && !kupContainer_tokenValue(c, t)) t = kupContainer_doNext(c, t);
        if (!t) break;
        Word m = kupContainer_tokenValue(c, t);
        while (t) t = kupContainer_tokenValue(c, t) == m ? kupContainer_deleteAndNext(c, t) : kupContainer_doNext(c, t);
        if (!std::binary_search(held, held + k, m)) O::adopt(m);
    }
    if (andContainer) TEVObject_tevFree(c);
    for (int32_t i = 0; i < k; ++i) O::adopt(held[i]);
    delete[] held;
}
}  // namespace detail
/** @endcond */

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
 * The T is the handle type only: a Member<P>'s payload P is held inside the
 * object, not derived from, so an Owned<Member<P>> accepts a P with members
 * named adopt, release or ref.
 */
template <class T = Object, class Release = FreeObject> class Owned : public T {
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
    /** From a handle of a class below T. An owning container's handle
        becomes one of an owning container only, which releases the members. */
    template <class U, class = std::enable_if_t<std::is_base_of_v<T, U>>>
    Owned(Owned<U, Release> &&o) noexcept : T(o.release()) {
        static_assert(!detail::ownsMembers<U> || detail::ownsMembers<T>,
                      "kaldo: a handle of a container that owns its members cannot become the handle of one that "
                      "does not: its members would never be released");
    }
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
#define KALDO_NO_TEMPORARY_VIEW(View)                                                                            \
    template <class U = T> auto View() const &->decltype(std::declval<const U &>().View()) { return T::View(); } \
    template <class U = T> auto View() const &&->decltype(std::declval<const U &>().View()) {                    \
        static_assert(detail::dependentFalse<U>,                                                                 \
                      "kaldo: a view of an Owned temporary outlives the container, released at the "             \
                      "end of the statement; keep the handle first: `auto c = ...; for (... : c." #View "())`"); \
        return T::View();                                                                                        \
    }
    KALDO_NO_TEMPORARY_VIEW(reversed)
    KALDO_NO_TEMPORARY_VIEW(items)
#undef KALDO_NO_TEMPORARY_VIEW
    /** @endcond */

private:
    void replace(Word w) noexcept {
        Word old = this->w_;
        this->w_ = w;
        if (!old) return;
        // T is complete here: a container of Owned members is released
        // with them, each once, whatever Release is given.
        if constexpr (detail::ownsMembers<T>) detail::releaseMembers<typename T::owned_member>(old, true);
        else Release::release(old);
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
    template <class U, std::enable_if_t<detail::IsOwned<U>::value, int> = 0> Filed(U &&) noexcept : w_(0) {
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

/**
 * A member given over to a container that owns its members (a
 * `List<Owned<M>>`, ...): an `Owned<M>` rvalue, `std::move(h)` or
 * `M::make(...)`, or the handle of a class below M. The container takes the
 * object over when it adds it; when it refuses it, the object stays with
 * the handle passed (a List's add answers 0), or is handed back (a Set's
 * and a dictionary's add answer it). A plain reference or an lvalue handle
 * does not compile.
 */
template <class M, class Release = FreeObject> class Given {
public:
    /** The object h holds, taken over if the container adds it. */
    Given(Owned<M, Release> &&h) noexcept : h_(&h), w_(h.get()), giveUp_(&giveUp<M>) {}
    /** The object of a handle of a class below M. */
    template <class U, std::enable_if_t<std::is_base_of_v<M, U> && !std::is_same_v<M, U>, int> = 0>
    Given(Owned<U, Release> &&h) noexcept : h_(&h), w_(h.get()), giveUp_(&giveUp<U>) {
        static_assert(!detail::ownsMembers<U> || detail::ownsMembers<M>,
                      "kaldo: a container that owns its members cannot be given over as a plain member: the "
                      "container would release it without its members; make the member type the owning one");
    }
    /** Refused: anything that is not an Owned<M> rvalue. */
    template <class U, std::enable_if_t<!std::is_convertible_v<U &&, Owned<M, Release>>, int> = 0>
    Given(U &&) noexcept : h_(nullptr), w_(0), giveUp_(nullptr) {
        static_assert(detail::dependentFalse<U>,
                      "kaldo: this container owns its members: give one over as an Owned<M> rvalue "
                      "(std::move(handle) or M::make(...)); a plain reference or a kept handle cannot be taken over");
    }
    Given(const Given &) = delete;
    Given &operator=(const Given &) = delete;
    /** The member's word (still the handle's). */
    Word get() const noexcept { return w_; }
    explicit operator bool() const noexcept { return w_ != 0; }
    /** The container holds the object now: the handle lets it go. */
    void taken() noexcept { giveUp_(h_); }
    /** The container refused it: the object, handed back out of the handle. */
    Owned<M, Release> back() noexcept { return Owned<M, Release>::adopt(giveUp_(h_)); }

private:
    template <class U> static Word giveUp(void *h) noexcept { return static_cast<Owned<U, Release> *>(h)->release(); }
    void *h_;
    Word w_;
    Word (*giveUp_)(void *) noexcept;
};

// What an owning container of Owned<M, R> shares: the member handle, the
// refused mutators that would keep references (or drop members unreleased),
// and eraseAll.
#define KALDO_OWNING(M, R)                                                                                \
    /** The handle type of a member: the container releases its members with it. */                       \
    using owned_member = Owned<M, R>;                                                                     \
    /** Releases every member, each object once even when held at several places; the container is      \
        left empty. */ \
    void eraseAll() noexcept { detail::releaseMembers<owned_member>(this->w_, false); }                   \
    /** Refused: the member under pos would be left unreleased (use erase(pos)). */                       \
    template <bool B> void remove(Cursor<M, B>) {                                                         \
        static_assert(detail::dependentFalse<Cursor<M, B>>,                                               \
                      "kaldo: a container that owns its members cannot drop one unreleased: erase(it) "   \
                      "releases it, unlink or a remove that answers Owned<M> hands it back");             \
    }                                                                                                     \
    KALDO_OWNING_REFUSED(removeAndNext) KALDO_OWNING_REFUSED(removeAndPrevious)
// An erase method of Plain, which releases with tevFree: kept where that is
// the members' release, refused where it is not (a rule R of their own, or
// members that are owning containers, whose members tevFree would leave).
#define KALDO_OWNING_ERASE(Plain, Name)                                                                     \
    /** Plain's Name; for members released by tevFree only (see the class). */                              \
    template <class... A> decltype(auto) Name(A &&...a) {                                                   \
        static_assert(std::is_same_v<R, FreeObject> && !detail::ownsMembers<M>,                             \
                      "kaldo: " #Name " releases members with tevFree, which would not release what these " \
                      "members own or follow their release rule: take the member out with a remove that "   \
                      "answers Owned<M> and let the handle go");                                            \
        return Plain::Name(std::forward<A>(a)...);                                                          \
    }
#define KALDO_OWNING_REFUSED(Name)                                                                       \
    /** Refused: would keep references or drop members unreleased. */                                    \
    template <class... A> void Name(A &&...) {                                                           \
        static_assert(detail::dependentFalse<A...>,                                                      \
                      "kaldo: " #Name " would leave members unreleased or owned twice, and a container " \
                      "that owns its members refuses it: move members one at a time, as Owned<M>");      \
    }

}  // namespace kaldo

/** Hashes an object by its word, as std containers of references need. */
namespace std {
template <> struct hash<kaldo::Object> {
    /** The hash of o's word. */
    std::size_t operator()(const kaldo::Object &o) const noexcept { return std::hash<kaldo::Word>()(o.get()); }
};
}  // namespace std

#endif  // KALDO_CPP_HANDLE_HPP
