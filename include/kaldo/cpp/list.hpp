/**
 * @file cpp/list.hpp
 * @brief Part of kaldo.hpp: List, SortedList and Link (contLink, a node of a linked container).
 *
 * Included by <kaldo/kaldo.hpp>, after the parts before it there;
 * include that header, not this one.
 */
#ifndef KALDO_CPP_LIST_HPP
#define KALDO_CPP_LIST_HPP

#ifndef KALDO_KALDO_HPP
#error "include <kaldo/kaldo.hpp>: this file is one of its parts"
#endif

#include <kaldo/cpp/detail.hpp>

namespace kaldo {

/**
 * List (list.h): a doubly linked sequence, positions from 1.
 *
 * Ownership: a List<M> holds references. Adding takes nothing over, the
 * List's release releases no member, and only the erase methods and
 * eraseIf release members (with tevFree): use them for members nothing
 * else owns. A `List<Owned<M>>` owns its members instead (see there).
 *
 * Cost: pushFront, pushBack, popFront, popBack, first, last, unlink and the
 * token methods take constant time. count() walks the list (no count is
 * kept), and so does every method given a position (insertAt, removeAt,
 * eraseAt, at, tokenAt, copyRange), a member (insertAfter, insertBefore,
 * before, after, find, contains, countOf) or a number of members
 * (removeFront(n), eraseBack(n), copyFirst(n), ...: they count first).
 * An object the List holds twice is found at its first place.
 */
template <class M = Object> class List : public Sequence<M, Owned<List<M>>> {
public:
    using Sequence<M, Owned<List<M>>>::Sequence;
    KALDO_LIBRARY_CLASS(List, List)
    KALDO_MAKE_FROM_LIST(List, pushBack)

    // Adding one member: the new member's token, 0 when nothing was added
    Token pushFront(Filed<M> obj) { return List_seqAddFirst(this->w_, obj.get()); }  ///< seqAddFirst
    Token pushBack(Filed<M> obj) { return List_seqAddLast(this->w_, obj.get()); }    ///< seqAddLast
    Token insertAfter(Filed<M> obj, const M &existing) {                             ///< seqAddAfter
        return List_seqAddAfter(this->w_, obj.get(), existing.get());
    }
    Token insertBefore(Filed<M> obj, const M &existing) {  ///< seqAddBefore
        return List_seqAddBefore(this->w_, obj.get(), existing.get());
    }
    Token insertAt(Filed<M> obj, int32_t position) {
        return List_seqAddAt(this->w_, obj.get(), position);
    }  ///< seqAddAt
    // Adding every member of another container
    void pushFrontAll(const Object &other) { List_seqAddAllFirst(this->w_, other.get()); }  ///< seqAddAllFirst
    void pushBackAll(const Object &other) { List_seqAddAllLast(this->w_, other.get()); }    ///< seqAddAllLast
    void insertAllAt(const Object &other, int32_t position) {                               ///< seqAddAllAt
        List_seqAddAllAt(this->w_, other.get(), position);
    }
    /** seqPour: adds the members of other at the end; the class's answer. */
    int32_t append(const Object &other) { return Sequence_seqPour(this->w_, other.get()); }
    // Taking out, not released: the member, or for n members 0 / -1 (refused)
    M popFront() { return M(List_seqRemoveFirst(this->w_)); }                     ///< seqRemoveFirst
    M popBack() { return M(List_seqRemoveLast(this->w_)); }                       ///< seqRemoveLast
    int32_t removeFront(int32_t n) { return List_seqRemoveFirstN(this->w_, n); }  ///< seqRemoveFirstN
    int32_t removeBack(int32_t n) { return List_seqRemoveLastN(this->w_, n); }    ///< seqRemoveLastN
    int32_t removeRange(int32_t n, int32_t position) {
        return List_seqRemoveNAt(this->w_, n, position);
    }                                                                                 ///< seqRemoveNAt
    M removeAt(int32_t position) { return M(List_seqRemoveAt(this->w_, position)); }  ///< seqRemoveAt
    // Taking out and releasing
    void eraseFront() { List_seqFreeFirst(this->w_); }                         ///< seqFreeFirst
    void eraseBack() { List_seqFreeLast(this->w_); }                           ///< seqFreeLast
    int32_t eraseFront(int32_t n) { return List_seqFreeFirstN(this->w_, n); }  ///< seqFreeFirstN
    int32_t eraseBack(int32_t n) { return List_seqFreeLastN(this->w_, n); }    ///< seqFreeLastN
    int32_t eraseRange(int32_t n, int32_t position) { return List_seqFreeNAt(this->w_, n, position); }  ///< seqFreeNAt
    void eraseAt(int32_t position) { List_seqFreeAt(this->w_, position); }                              ///< seqFreeAt
    // By token: headToken() or a member's token
    Token insertAfterToken(Filed<M> obj, Token t) {
        return List_seqAddAtToken(this->w_, obj.get(), t);
    }  ///< seqAddAtToken
    void insertAllAfterToken(const Object &other, Token t) {
        List_seqAddAllAtToken(this->w_, other.get(), t);
    }                                                             ///< seqAddAllAtToken
    M unlink(Token t) { return M(List_seqDelete(this->w_, t)); }  ///< seqDelete
    // Copies of a part
    Owned<List> copyFirst(int32_t n) const {
        return Owned<List>::adopt(Sequence_seqCopyFirstN(this->w_, n));
    }  ///< seqCopyFirstN
    Owned<List> copyLast(int32_t n) const {
        return Owned<List>::adopt(Sequence_seqCopyLastN(this->w_, n));
    }  ///< seqCopyLastN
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
 *
 * Ties: add puts a member after the last one it sorts after, so before
 * every member level with it: among equal members the one added last
 * stands first. sort() (an insertion sort) is not stable either: a moved
 * member goes before those level with it, under a new token.
 *
 * Cost: add walks the list from the head, one compare per member it passes
 * (adding n members costs n squared compares); sort() makes count - 1
 * compares on an ordered list. The List methods (pushBack, insertAt, ...)
 * put a member where they are told, regardless of the order.
 */
template <class M = Object> class SortedList : public List<M> {
    static_assert(detail::Sortable<M>::value,
                  "kaldo: the members of a SortedList must compare themselves: M is kaldo::Object, a "
                  "kaldo::ContObject class, or a kaldo::Member<T> whose T has compare, operator< or operator<=>");

public:
    using List<M>::List;
    KALDO_LIBRARY_CLASS(SortedList, SortedList)
    KALDO_MAKE_FROM_LIST(SortedList, add)

    Token add(Filed<M> obj) { return SortedList_seqAdd(this->w_, obj.get()); }                 ///< seqAdd
    Token addAll(const Object &other) { return SortedList_seqAddAll(this->w_, other.get()); }  ///< seqAddAll
    void sort() { SortedList_seqSort(this->w_); }                                              ///< seqSort
};

/**
 * A List that owns its members: `List<Owned<M>>` (R: the members' release
 * rule). It is a List to the library and to C code, and a `List<M>` to
 * C++: walks, lookups and copies are List<M>'s, so they yield M
 * references and the copies are plain Lists of references.
 *
 * - Adding takes an `Owned<M>` rvalue (see Given) and answers the new
 *   member's token; on 0 (refused: a null member, no such position or
 *   neighbour) the member stays with the handle passed.
 * - popFront, popBack, removeAt and unlink hand the member back as
 *   `Owned<M>`; the erase methods, eraseIf and `erase(it)` release it.
 * - eraseAll() and the release of the List's own handle release every
 *   member, an object held at several places once.
 * - What would leave a member unreleased or owned twice does not compile:
 *   removeFront/removeBack/removeRange(n), `remove(it)`, the token
 *   removals and the bulk adds of another container's members.
 *
 * The erase methods, eraseIf and `erase(it)` release with tevFree, the
 * library's own: where that is not the members' release (a rule R other
 * than FreeObject, or members that own members, as in a
 * `List<Owned<List<Owned<M>>>>`) they do not compile; take the member out
 * with a remove that answers Owned, or let eraseAll or the release reach it.
 */
template <class M, class R> class List<Owned<M, R>> : public List<M> {
public:
    using List<M>::List;
    KALDO_LIBRARY_CLASS(List, List)
    KALDO_OWNING(M, R)

    // Adding one member, taken over: its token; 0 when refused (obj keeps it)
    Token pushFront(Given<M, R> obj) { return took(obj, List_seqAddFirst(this->w_, obj.get())); }  ///< seqAddFirst
    Token pushBack(Given<M, R> obj) { return took(obj, List_seqAddLast(this->w_, obj.get())); }    ///< seqAddLast
    Token insertAfter(Given<M, R> obj, const M &existing) {                                        ///< seqAddAfter
        return took(obj, List_seqAddAfter(this->w_, obj.get(), existing.get()));
    }
    Token insertBefore(Given<M, R> obj, const M &existing) {  ///< seqAddBefore
        return took(obj, List_seqAddBefore(this->w_, obj.get(), existing.get()));
    }
    Token insertAt(Given<M, R> obj, int32_t position) {  ///< seqAddAt
        return took(obj, List_seqAddAt(this->w_, obj.get(), position));
    }
    Token insertAfterToken(Given<M, R> obj, Token t) {  ///< seqAddAtToken
        return took(obj, List_seqAddAtToken(this->w_, obj.get(), t));
    }
    // Taking one member out, handed back owned (an empty handle when none)
    Owned<M, R> popFront() { return Owned<M, R>::adopt(List_seqRemoveFirst(this->w_)); }  ///< seqRemoveFirst
    Owned<M, R> popBack() { return Owned<M, R>::adopt(List_seqRemoveLast(this->w_)); }    ///< seqRemoveLast
    Owned<M, R> removeAt(int32_t position) {                                              ///< seqRemoveAt
        return Owned<M, R>::adopt(List_seqRemoveAt(this->w_, position));
    }
    Owned<M, R> unlink(Token t) { return Owned<M, R>::adopt(List_seqDelete(this->w_, t)); }  ///< seqDelete
    // Member-making macros, several a line (no semicolons for the formatter to go by).
    // clang-format off
    KALDO_OWNING_ERASE(List<M>, eraseFront) KALDO_OWNING_ERASE(List<M>, eraseBack)
    KALDO_OWNING_ERASE(List<M>, eraseRange) KALDO_OWNING_ERASE(List<M>, eraseAt)
    KALDO_OWNING_ERASE(List<M>, eraseIf) KALDO_OWNING_ERASE(List<M>, erase)
    KALDO_OWNING_ERASE(List<M>, eraseAndNext) KALDO_OWNING_ERASE(List<M>, eraseAndPrevious)
    KALDO_OWNING_REFUSED(removeFront) KALDO_OWNING_REFUSED(removeBack) KALDO_OWNING_REFUSED(removeRange)
    KALDO_OWNING_REFUSED(pushFrontAll) KALDO_OWNING_REFUSED(pushBackAll) KALDO_OWNING_REFUSED(insertAllAt)
    KALDO_OWNING_REFUSED(insertAllAfterToken) KALDO_OWNING_REFUSED(append)
        // clang-format on

        protected : static Token took(Given<M, R> &obj, Token t) noexcept {
        if (t) obj.taken();
        return t;
    }
};

/**
 * A SortedList that owns its members: `SortedList<Owned<M>>`, a
 * `List<Owned<M>>` (see there) whose add places members in order.
 */
template <class M, class R> class SortedList<Owned<M, R>> : public List<Owned<M, R>> {
    static_assert(detail::Sortable<M>::value,
                  "kaldo: the members of a SortedList must compare themselves: M is kaldo::Object, a "
                  "kaldo::ContObject class, or a kaldo::Member<T> whose T has compare, operator< or operator<=>");

public:
    using List<Owned<M, R>>::List;
    KALDO_LIBRARY_CLASS(SortedList, SortedList)
    /** seqAdd: obj taken over and placed in order; its token (0: refused, obj keeps it). */
    Token add(Given<M, R> obj) { return this->took(obj, SortedList_seqAdd(this->w_, obj.get())); }
    void sort() { SortedList_seqSort(this->w_); }  ///< seqSort
    KALDO_OWNING_REFUSED(addAll)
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
    void setCurrent(const Object &obj) { contLink_setCurrent(w_, obj.get()); }    ///< setCurrent
    void setPrevious(const Link &link) { contLink_setPrevious(w_, link.get()); }  ///< setPrevious
    void setNext(const Link &link) { contLink_setNext(w_, link.get()); }          ///< setNext
    /** setLink: previous, next and the object at once. */
    void set(const Link &previous, const Link &next, const Object &obj) {
        contLink_setLink(w_, previous.get(), next.get(), obj.get());
    }
    Object current() const { return Object(contLink_getCurrent(w_)); }  ///< getCurrent
    Link previous() const { return Link(contLink_getPrevious(w_)); }    ///< getPrevious
    Link next() const { return Link(contLink_getNext(w_)); }            ///< getNext
};

}  // namespace kaldo

#endif  // KALDO_CPP_LIST_HPP
