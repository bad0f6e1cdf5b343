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
#include <kaldo/cpp/inline.hpp>

#include <algorithm>
#include <exception>
#include <vector>

namespace kaldo {

/** The release rule of an Array copy: empty its slots, then release it. */
struct EmptySlotsFirst {
    /** Empties every slot of the Array w, then releases w. */
    static void release(Word w) noexcept {
        for (int32_t i = 0, n = kupContainer_size(w); i < n; ++i) Array_seqPut(w, 0, i);
        TEVObject_tevFree(w);
    }
};

template <class M> class SlotValue;

/** @cond detail */
namespace detail {
// Exceptions in flight now, for SlotValue (0 where the client is built
// without exceptions: nothing can unwind through it there).
inline int inFlight() noexcept {
#if defined(__cpp_exceptions) || defined(__EXCEPTIONS)
    return std::uncaught_exceptions();
#else
    return 0;
#endif
}
// Puts member back into the Array a, which an exception interrupted while
// an algorithm held member taken from slot origin (SlotValue). Nothing
// changes when a slot holds member, or, for an empty slot's value, when
// slot origin is empty still: what the value stood for is in the Array.
// Otherwise it goes into a slot whose member stands in another slot too
// (origin first), or for a member into an empty slot when no member stands
// twice: the algorithm had copied a member over the slot it had taken the
// value from, and this undoes that copy. Time: a walk of the slots, and a
// sort of a copy of their words when something goes back; an allocator
// that fails there stops the program (std::terminate), as any throw out of
// a cleanup does. A member the Array held in two slots before may end in
// one (the other emptied): an Array releases each slot's member, so it
// would have been released twice.
[[gnu::cold]] inline void putBack(Word a, Word member, int32_t origin) noexcept {
    int32_t n = kupContainer_size(a);
    auto at = [a](int32_t i) { return orNull(Sequence_seqAt(a, i)); };
    bool inside = origin >= 0 && origin < n;
    if (inside && at(origin) == member) return;
    std::vector<Word> words;
    words.reserve(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        Word w = at(i);
        if (member && w == member) return;
        words.push_back(w);
    }
    std::vector<Word> sorted = words;
    std::sort(sorted.begin(), sorted.end());
    auto twice = [&](Word w) {
        auto r = std::equal_range(sorted.begin(), sorted.end(), w);
        return w && r.second - r.first > 1;
    };
    int32_t to = -1;
    if (inside && twice(words[static_cast<size_t>(origin)])) to = origin;
    for (int32_t i = 0; to < 0 && i < n; ++i)
        if (twice(words[static_cast<size_t>(i)])) to = i;
    for (int32_t i = 0; to < 0 && member && i < n; ++i)
        if (!words[static_cast<size_t>(i)]) to = i;
    if (to >= 0) Array_seqPut(a, member, to);
}
}  // namespace detail
/** @endcond */

/**
 * One slot of an Array, as `a[i]` and `*it` give it: reads as the member
 * there (null when empty); assigning stores a member in the slot with
 * seqPut, which releases nothing and takes nothing over. That is what
 * reordering wants (std::sort, std::swap, std::reverse move the Array's own
 * members between its slots); to replace a member use Array::put, which
 * releases the one it replaces.
 *
 * Against an Array of exactly the library's class a Slot reads and writes
 * its slot inline (cpp/inline.hpp); a Slot, as an iterator, then stays
 * valid until the Array's slots are reallocated (grow, resize).
 *
 * A Slot that is not a temporary (`auto s = a[i]`, a copy an algorithm
 * keeps) is a position: assigning it another Slot makes it that slot and
 * stores nothing, as copying an iterator would. So an algorithm that only
 * reads keeps "the best so far" in such a copy without writing the Array
 * (libstdc++'s std::ranges::min does). `a[i] = a[j]` and `*it = *jt`
 * assign a temporary: they store.
 */
template <class M> class Slot {
public:
    /** Slot index of the Array array. */
    Slot(Word array, int32_t index) noexcept : a_(array), i_(index), p_(nullptr) {}
    /** Slot index of the Array array, whose word is at p (null: see above). */
    Slot(Word array, int32_t index, Word *p) noexcept : a_(array), i_(index), p_(p) {}
    Slot(const Slot &) = default;
    /** This copy is the slot s now (see above); nothing is stored. */
    Slot &operator=(const Slot &s) & = default;
    /** The member in the slot (seqAt; null when empty or outside). */
    operator M() const {
        if (p_) return M(*p_);
        if (detail::inSlots(a_, i_)) return M(detail::arrayData(a_)->slots[i_]);
        return M(detail::seqAtCall(a_, i_));
    }
    /** The member in the slot. */
    M get() const { return *this; }
    /** The member's own operator-> when it has one (a Member's T). */
    auto operator->() const { return M(*this).operator->(); }
    /** Stores m in the slot (seqPut): nothing is released or taken over. */
    const Slot &operator=(Filed<M> m) const {
        if (p_) *p_ = m.get();
        else if (detail::inSlots(a_, i_)) detail::arrayData(a_)->slots[i_] = m.get();
        else detail::seqPutCall(a_, m.get(), i_);
        return *this;
    }
    /** Stores the member of another slot here. */
    const Slot &operator=(const Slot &s) const && { return *this = s.get(); }
    /** Stores the member an algorithm held here; the value holds nothing after. */
    const Slot &operator=(SlotValue<M> &&v) const { return *this = v.hand(); }
    /** Stores the member an algorithm holds here. */
    const Slot &operator=(const SlotValue<M> &v) const { return *this = v.get(); }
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
    /** The Array. */
    Word array() const noexcept { return a_; }
    /** The slot index. */
    int32_t index() const noexcept { return i_; }

private:
    Word a_;
    int32_t i_;
    Word *p_;  // the slot's word, kept by the iterator that made the Slot; null: look (inSlots)
};

/**
 * The value type of an Array's iterator: a member that an algorithm holds
 * while it moves members between slots (std::sort's pivot and the value
 * it inserts, std::stable_sort's buffer, a heap's hole). It reads as the
 * member (converts to M, and has M's `->`) and remembers the Array and the
 * slot it was taken from.
 *
 * Why: an algorithm moves a member out into such a value, copies other
 * members over its slot, and stores it back at the end. A comparison that
 * throws in between would leave one member in two slots (released twice)
 * and this one in none (lost). A value destroyed by an exception thrown
 * after it was made therefore puts its member back when no slot holds it,
 * in place of the surplus copy (detail::putBack). So after any exception
 * from a comparison or predicate of an algorithm that reorders an Array,
 * every member the Array held before is held once, in some order (std's
 * basic guarantee). Reading never changes the Array: a value whose member
 * still stands in the Array, or whose slot is still empty, puts nothing
 * back (std::ranges::min answers one; `M m = a[i]` and range-for make M,
 * not this). Cost on the normal path: two reads of the exception count
 * per value. Moving a value empties the source.
 */
template <class M> class SlotValue {
public:
    SlotValue() noexcept : inFlight_(detail::inFlight()) {}
    /** The member of slot s. */
    SlotValue(const Slot<M> &s) : a_(s.array()), m_(s.get().get()), i_(s.index()), inFlight_(detail::inFlight()) {}
    SlotValue(const SlotValue &) = default;
    SlotValue(SlotValue &&v) noexcept : a_(v.a_), m_(v.m_), i_(v.i_), inFlight_(v.inFlight_) { v.a_ = 0; }
    SlotValue &operator=(const SlotValue &) = default;
    SlotValue &operator=(SlotValue &&v) noexcept {
        a_ = v.a_, m_ = v.m_, i_ = v.i_;
        v.a_ = 0;
        return *this;
    }
    /** Now the member of slot s. */
    SlotValue &operator=(const Slot<M> &s) {
        a_ = s.array(), m_ = s.get().get(), i_ = s.index();
        return *this;
    }
    ~SlotValue() {
        if (a_ && detail::inFlight() > inFlight_) detail::putBack(a_, m_, i_);
    }
    /** The member. */
    operator M() const noexcept { return M(m_); }
    /** The member. */
    M get() const noexcept { return M(m_); }
    /** The member's own operator-> when it has one (a Member's T). */
    auto operator->() const { return get().operator->(); }
    /** The member; the value stands for nothing after (it was stored). */
    M hand() noexcept {
        a_ = 0;
        return M(m_);
    }
    /** Holds obj. */
    friend bool operator==(const SlotValue &v, const M &obj) { return v.get() == obj; }
    /** Does not hold obj. */
    friend bool operator!=(const SlotValue &v, const M &obj) { return v.get() != obj; }

private:
    Word a_ = 0;  // 0: stands for no slot (moved from, stored, or made empty)
    Word m_ = 0;
    int32_t i_ = 0;
    int inFlight_;
};

/**
 * The random-access iterator of an Array: slot indices from 0 to size.
 * `*it` and `it[n]` are Slots, its value_type a SlotValue; every slot is
 * visited, an empty one as a null M. It keeps the Array's slot vector
 * (an Array of exactly the library's class), so, as with std::vector, it
 * stays valid while the slots do: writing slots keeps it, and grow,
 * resize or allocate, which may move the vector, leave it invalid.
 */
template <class M>
class SlotIterator : public detail::IteratorTypes<SlotValue<M>, Slot<M>, std::random_access_iterator_tag,
                                                  std::random_access_iterator_tag> {
public:
    using typename SlotIterator::IteratorTypes::difference_type;

    SlotIterator() = default;
    /** Slot index of the Array array. */
    SlotIterator(Word array, int32_t index) noexcept : a_(array), i_(index) {
        if (detail::isArray(array)) {
            base_ = detail::arrayData(array)->slots;
            n_ = detail::slotCount(array);
        }
    }
    /** The slot here. */
    Slot<M> operator*() const noexcept { return at(i_); }
    /** The slot n on. */
    Slot<M> operator[](difference_type n) const noexcept { return at(i_ + static_cast<int32_t>(n)); }
    /** The member's own operator-> when it has one (a Member's T). */
    auto operator->() const { return at(i_).operator->(); }
    /** The slot index. */
    int32_t index() const noexcept { return i_; }
    SlotIterator &operator++() noexcept { return ++i_, *this; }
    SlotIterator &operator--() noexcept { return --i_, *this; }
    SlotIterator operator++(int) noexcept {
        SlotIterator before = *this;
        return ++i_, before;
    }
    SlotIterator operator--(int) noexcept {
        SlotIterator before = *this;
        return --i_, before;
    }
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
    /** The member, as the value an algorithm holds (std::ranges' moves). */
    friend SlotValue<M> iter_move(const SlotIterator &it) { return *it; }
    /** Exchanges the members of two slots. */
    friend void iter_swap(const SlotIterator &a, const SlotIterator &b) { swap(*a, *b); }

private:
    Slot<M> at(int32_t i) const noexcept {
        if (KALDO_INLINE_EXPECTED(static_cast<uint32_t>(i) < n_)) {
            Word *p = base_ + i;
            if (!p) detail::unreachable();  // n_ is 0 without a vector
            return {a_, i, p};
        }
        return {a_, i, nullptr};
    }

    Word a_ = 0;
    int32_t i_ = 0;
    // The slot vector, kept from the iterator's making where the Array is
    // exactly the library's (else null, n_ 0: the calls).
    Word *base_ = nullptr;
    uint32_t n_ = 0;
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
template <class M = Object> class Array : public Sequence<M, Owned<Array<M>, EmptySlotsFirst>> {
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
    /** Slot index (see Slot). On an Array of exactly the library's class
        a read or write is inline: two compares (of its header and slot
        count, which a loop keeps after its first slot) and a load of the
        slot vector; any other Array, and an index the count kept does not
        cover, takes the call. */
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
    void eraseAll() { Sequence_seqClear(this->w_); }  ///< seqClear: releases every member
    /** seqAlloc: n empty slots for an Array without any. */
    bool allocate(int32_t n) {
        bool done = Array_seqAlloc(this->w_, n) == 0;
        detail::slotsChanged(this->w_);
        return done;
    }
    /** seqRealloc: n slots, the new ones empty, for an Array with fewer. */
    bool grow(int32_t n) {
        bool done = Array_seqRealloc(this->w_, n) == 0;
        detail::slotsChanged(this->w_);
        return done;
    }
    /** n slots, whether or not the Array has any yet: the slots it has
        keep their members, the new ones are empty (seqAlloc without slots,
        else seqRealloc). An Array never shrinks: n below size() is
        refused (false), as is n < 0; resize(0) of an Array without slots
        does nothing and answers true. */
    bool resize(int32_t n) {
        int32_t now = size();
        if (n == now) return true;
        if (n < now) return false;
        return now == 0 ? allocate(n) : grow(n);
    }
    int32_t indexOf(const M &obj) const { return Array_seqFindIndex(this->w_, obj.get()); }  ///< seqFindIndex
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
template <class M, class R> class Array<Owned<M, R>> : public Array<M> {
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
    // Member-making macros, several a line (no semicolons for the formatter to go by).
    // clang-format off
    KALDO_OWNING_ERASE(Array<M>, erase)
    KALDO_OWNING_ERASE(Array<M>, eraseAndNext) KALDO_OWNING_ERASE(Array<M>, eraseAndPrevious)
    // clang-format on
};

}  // namespace kaldo

#endif  // KALDO_CPP_ARRAY_HPP
