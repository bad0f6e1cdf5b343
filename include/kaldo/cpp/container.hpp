/**
 * @file cpp/container.hpp
 * @brief Part of kaldo.hpp: ContObject (contObject), Container (kupContainer: the questions and the
 * token protocol of every container) and Iterator.
 *
 * Included by <kaldo/kaldo.hpp>, after the parts before it there;
 * include that header, not this one.
 */
#ifndef KALDO_CPP_CONTAINER_HPP
#define KALDO_CPP_CONTAINER_HPP

#ifndef KALDO_KALDO_HPP
#error "include <kaldo/kaldo.hpp>: this file is one of its parts"
#endif

#include <kaldo/cpp/detail.hpp>

namespace kaldo {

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
 *
 * Cost: count(), contains and countOf walk the container (a List, a Set, a
 * dictionary keep no count; an Array walks its slots); empty() and the
 * token steps take constant time.
 */
template <class M = Object> class Container : public Object {
public:
    using Object::Object;
    /** The type the members are read as. */
    using member_type = M;
    /** A bidirectional cursor of the walk. */
    using iterator = Cursor<M, false>;
    /** The same: a walk does not change the container. */
    using const_iterator = Cursor<M, false>;
    KALDO_LIBRARY_CLASS(Container, kupContainer)

    // Questions
    int32_t capacity() const { return kupContainer_size(w_); }    ///< size: slots, buckets, ...
    bool empty() const { return kupContainer_isEmpty(w_) != 0; }  ///< isEmpty
    bool contains(const M &obj) const { return kupContainer_isMember(w_, obj.get()) != 0; }  ///< isMember
    int32_t count() const { return kupContainer_count(w_); }                                 ///< count: members
    int32_t countOf(const M &obj) const { return kupContainer_numberOf(w_, obj.get()); }     ///< numberOf
    // Traversal tokens
    Token next(Token t) const { return kupContainer_doNext(w_, t); }                ///< doNext
    Token previous(Token t) const { return kupContainer_doPrevious(w_, t); }        ///< doPrevious
    M valueAt(Token t) const { return M(kupContainer_tokenValue(w_, t)); }          ///< tokenValue
    Token removeAndNext(Token t) { return kupContainer_deleteAndNext(w_, t); }      ///< deleteAndNext
    Token eraseAndNext(Token t) { return kupContainer_frAndNext(w_, t); }           ///< frAndNext
    Token removeAndPrevious(Token t) { return kupContainer_deleteAndPrev(w_, t); }  ///< deleteAndPrev
    Token eraseAndPrevious(Token t) { return kupContainer_frAndPrev(w_, t); }       ///< frAndPrev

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
template <class M = Object> class Iterator : public Object {
public:
    using Object::Object;
    KALDO_LIBRARY_CLASS(Iterator, Iterator)
    /** A new Iterator walking container. */
    static Owned<Iterator> make(const Object &container) {
        Owned<Iterator> it = make();
        it.attach(container);
        return it;
    }

    void attach(const Object &container) { Iterator_associate(w_, container.get()); }  ///< associate
    void reset() { Iterator_reset(w_); }                                               ///< reset: back to position 0
    M next() { return M(Iterator_next(w_)); }                                          ///< next
    M previous() { return M(Iterator_previous(w_)); }                                  ///< previous
    M value() const { return M(Iterator_getValue(w_)); }                               ///< getValue
    Token position() const { return Iterator_getState(w_); }                           ///< getState
    M removeAndNext() { return M(Iterator_removeAndNext(w_)); }                        ///< removeAndNext
    M removeAndPrevious() { return M(Iterator_removeAndPrev(w_)); }                    ///< removeAndPrev
    M eraseAndNext() { return M(Iterator_freeAndNext(w_)); }                           ///< freeAndNext
    M eraseAndPrevious() { return M(Iterator_freeAndPrev(w_)); }                       ///< freeAndPrev
};

}  // namespace kaldo

#endif  // KALDO_CPP_CONTAINER_HPP
