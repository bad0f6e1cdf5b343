/**
 * @file cpp/cursor.hpp
 * @brief Part of kaldo.hpp: Cursor, the iterator of a walk over a container's traversal tokens, and
 * Reversed, a container walked backward.
 *
 * Included by <kaldo/kaldo.hpp>, after the parts before it there;
 * include that header, not this one.
 */
#ifndef KALDO_CPP_CURSOR_HPP
#define KALDO_CPP_CURSOR_HPP

#ifndef KALDO_KALDO_HPP
#error "include <kaldo/kaldo.hpp>: this file is one of its parts"
#endif

#include <kaldo/cpp/detail.hpp>
#include <kaldo/cpp/inline.hpp>

namespace kaldo {

/**
 * A cursor of a walk over a container's traversal tokens: the container,
 * the token of the position and the member there. A bidirectional iterator
 * of members read as M (`*` gives a value, as vector<bool>'s does, so its
 * C++17 category is bidirectional too, and std::prev, std::reverse_iterator
 * and the C++20 concept std::bidirectional_iterator all hold); `begin()`
 * and `end()` are of this type, `end()` the token 0. `++` steps with
 * doNext (doPrevious for a backward walk), `--` the other way; `--end()`
 * is the last member. A class whose doPrevious answers nothing (the
 * dictionaries, kupContainer's own) ends a walk at the first step back.
 *
 * What a cursor keeps valid across changes: it is the container, a token
 * and the member it read when it came there. It stays valid while its
 * token does, as the class's header says: for a List, a SortedList and a
 * Set until the member under it is taken out (adding or taking out other
 * members leaves it valid, and a step from it follows the container as it
 * is then; `end()` never goes stale); for a dictionary until its entry is
 * taken out or the table is resized. `it = c.erase(it)` and `it =
 * c.remove(it)` answer a valid cursor. `*it` is the member read on
 * arrival: a member replaced under it afterwards is seen after a step.
 * Copies walk on their own. (An Array's SlotIterator: see there.)
 */
template <class M, bool Backward>
class Cursor : public detail::IteratorTypes<M, M, std::bidirectional_iterator_tag, std::bidirectional_iterator_tag> {
public:
    Cursor() = default;
    /** The position t in container (0: the end). */
    Cursor(Word container, Token t) : c_(container), t_(t), value_(t ? detail::walkValue(container, t) : 0) {}
    /** The member at the position. */
    M operator*() const noexcept { return value_; }
    /** The member's own operator-> when it has one (a Member's T), else the M. */
    auto operator->() const noexcept { return detail::arrow(value_); }
    /** Steps on (doNext, or doPrevious backward). */
    Cursor &operator++() {
        *this = Cursor(c_, detail::walkStep(c_, t_, Backward));
        return *this;
    }
    /** Steps on; answers the position before the step. */
    Cursor operator++(int) {
        Cursor before = *this;
        ++*this;
        return before;
    }
    /** Steps back (doPrevious, or doNext backward); from the end, to the last position. */
    Cursor &operator--() {
        *this = Cursor(c_, detail::walkStep(c_, t_, !Backward));
        return *this;
    }
    /** Steps back; answers the position before the step. */
    Cursor operator--(int) {
        Cursor before = *this;
        --*this;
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
template <class M> class Reversed {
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

}  // namespace kaldo

#endif  // KALDO_CPP_CURSOR_HPP
