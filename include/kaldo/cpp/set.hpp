/**
 * @file cpp/set.hpp
 * @brief Part of kaldo.hpp: Set.
 *
 * Included by <kaldo/kaldo.hpp>, after the parts before it there;
 * include that header, not this one.
 */
#ifndef KALDO_CPP_SET_HPP
#define KALDO_CPP_SET_HPP

#ifndef KALDO_KALDO_HPP
#error "include <kaldo/kaldo.hpp>: this file is one of its parts"
#endif

#include <kaldo/cpp/detail.hpp>

namespace kaldo {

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

}  // namespace kaldo

#endif  // KALDO_CPP_SET_HPP
