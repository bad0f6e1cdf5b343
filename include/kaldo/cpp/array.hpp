/**
 * @file cpp/array.hpp
 * @brief Part of kaldo.hpp: Array with its Slot and random-access SlotIterator, and EmptySlotsFirst,
 * the release rule of an Array's copy.
 *
 * Included by <kaldo/kaldo.hpp>, after the parts before it there;
 * include that header, not this one.
 */
#ifndef KALDO_CPP_ARRAY_HPP
#define KALDO_CPP_ARRAY_HPP

#ifndef KALDO_KALDO_HPP
#error "include <kaldo/kaldo.hpp>: this file is one of its parts"
#endif

#include <kaldo/cpp/detail.hpp>

namespace kaldo {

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

/**
 * An Array whose handle releases each member once: `Array<Owned<M>>` (R:
 * the members' release rule). An Array owns its members already; this one
 * takes them in only as `Owned<M>` rvalues (put, see Given), and eraseAll()
 * and the release of its handle release an object held in several slots
 * once (the library's release would release it once per slot). Slot
 * assignment (`a[i] = b[j]`, std::sort) moves the Array's own members
 * between its slots, as in any Array; copies are Array<M>'s.
 */
template <class M, class R>
class Array<Owned<M, R>> : public Array<M> {
public:
    using Array<M>::Array;
    KALDO_LIBRARY_CLASS(Array, Array)
    /** A new Array of n empty slots. */
    static Owned<Array> make(int32_t n) {
        Owned<Array> a = make();
        a.allocate(n);
        return a;
    }
    KALDO_OWNING(M, R)
    /** seqPut: obj, taken over, into slot index; what the slot held is
        released. On false (index outside) obj stays with the handle passed. */
    bool put(Given<M, R> obj, int32_t index) {
        Word old = detail::orNull(Sequence_seqAt(this->w_, index));
        if (Array_seqPut(this->w_, obj.get(), index) != 0) return false;
        obj.taken();
        if (old != obj.get()) Owned<M, R>::adopt(old);
        return true;
    }
    /** Empties slot index and hands its member over (null when none). */
    Owned<M, R> take(int32_t index) { return Owned<M, R>::adopt(Array<M>::take(index).release()); }
    KALDO_OWNING_ERASE(Array<M>, erase)
    KALDO_OWNING_ERASE(Array<M>, eraseAndNext) KALDO_OWNING_ERASE(Array<M>, eraseAndPrevious)
};

}  // namespace kaldo

#endif  // KALDO_CPP_ARRAY_HPP
