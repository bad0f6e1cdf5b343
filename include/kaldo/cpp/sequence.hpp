/**
 * @file cpp/sequence.hpp
 * @brief Part of kaldo.hpp: Sequence, what Array and List share.
 *
 * Included by <kaldo/kaldo.hpp>, after the parts before it there;
 * include that header, not this one.
 */
#ifndef KALDO_CPP_SEQUENCE_HPP
#define KALDO_CPP_SEQUENCE_HPP

#ifndef KALDO_KALDO_HPP
#error "include <kaldo/kaldo.hpp>: this file is one of its parts"
#endif

#include <kaldo/cpp/detail.hpp>

namespace kaldo {

/**
 * Sequence (seq.h): the abstract ordered container. Copy is the owning
 * handle type of the copies that the concrete class makes. What both
 * Array and List do is here; what only one of them does is on that class.
 */
template <class M, class Copy> class Sequence : public Container<M> {
public:
    using Container<M>::Container;
    KALDO_LIBRARY_CLASS(Sequence, Sequence)
    /** The owning handle of a copy. */
    using copy_type = Copy;

    Copy copy() const { return Copy::adopt(Sequence_seqCopy(this->w_)); }  ///< seqCopy
    /** seqCopyNAt: n members from position on. A List answers null when n is
        greater than count or no member stands at position, and copies up to
        the end when fewer than n stand there; an Array's copy has n slots,
        empty where the source has none. */
    Copy copyRange(int32_t n, int32_t position) const {
        return Copy::adopt(Sequence_seqCopyNAt(this->w_, n, position));
    }
    M first() const { return M(Sequence_seqFirst(this->w_)); }                           ///< seqFirst
    M last() const { return M(Sequence_seqLast(this->w_)); }                             ///< seqLast
    M before(const M &obj) const { return M(Sequence_seqBefore(this->w_, obj.get())); }  ///< seqBefore
    M after(const M &obj) const { return M(Sequence_seqAfter(this->w_, obj.get())); }    ///< seqAfter
    M at(int32_t position) const {
        return M(detail::orNull(Sequence_seqAt(this->w_, position)));
    }                                                  ///< seqAt; null outside
    void reverse() { Sequence_seqReverse(this->w_); }  ///< seqReverse
};

}  // namespace kaldo

#endif  // KALDO_CPP_SEQUENCE_HPP
