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
    Cursor(Word container, Token t) : c_(container), t_(t), value_(t ? detail::valueAt(container, t) : 0) {}
    /** The member at the position. */
    M operator*() const noexcept { return value_; }
    /** The member's own operator-> when it has one (a Member's T), else the M. */
    auto operator->() const noexcept { return detail::arrow(value_); }
    /** Steps on (doNext, or doPrevious backward). */
    Cursor &operator++() {
        *this = Cursor(c_, detail::step(c_, t_, Backward));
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

}  // namespace kaldo

#endif  // KALDO_CPP_CURSOR_HPP
