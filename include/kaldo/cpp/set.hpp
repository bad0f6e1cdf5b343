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

template <class T> class Member;
/** @cond detail */
namespace detail {
template <class M> struct MemberValue {};
template <class T> struct MemberValue<Member<T>> { using type = T; };
// setFind of a Member<T> holding value, without one made when the Set's
// class is Set itself (client_class.hpp).
template <class T> Token findValue(Word set, const T &value);
}  // namespace detail
/** @endcond */

/**
 * Set (set.h): members without duplicates by their isSame. Holds
 * references; eraseAll, erase, eraseIf and the eraseAnd... token methods
 * release members, so a member given over with `add(Owned)` is released by
 * them; the Set's release releases none (a `Set<Owned<M>>` owns its
 * members: see there). M must compare itself: kaldo::Object, a ContObject
 * class, or a Member<T> whose T has isSame or `==`.
 *
 * Order: a walk goes from the newest member to the oldest.
 *
 * Cost: a Set is a chain, not a hash table. add, find, contains, remove,
 * erase, countOf and count() walk it, asking isSame of each member (adding
 * n members costs n squared isSame calls); removeAny, unlink, memberAt,
 * empty() and the token methods take constant time. For many members
 * looked up by value, a dictionary keyed by the value is the faster tool.
 */
template <class M = Object> class Set : public Container<M> {
    static_assert(detail::Sameable<M>::value,
                  "kaldo: the members of a Set must compare themselves: M is kaldo::Object, a "
                  "kaldo::ContObject class, or a kaldo::Member<T> whose T has isSame or operator==");

public:
    using Container<M>::Container;
    KALDO_LIBRARY_CLASS(Set, Set)
    KALDO_MAKE_FROM_LIST(Set, add)

    void eraseAll() { Set_setClear(this->w_); }  ///< setClear: releases every member
    /** setAdd: the new member's token; 0 when an equal member is there (or obj is null). */
    Token add(const M &obj) { return detail::orNull(Set_setAdd(this->w_, obj.get())); }
    /** setAdd of a member given over: an empty handle when the Set took
        it, else (an equal member is there) the member, still the caller's. */
    Owned<M> add(Owned<M> &&obj) {
        if (add(obj.ref())) obj.release();
        return std::move(obj);
    }
    M removeAny() { return M(Set_setRemoveAny(this->w_)); }                        ///< setRemoveAny
    bool remove(const M &obj) { return Set_setRemove(this->w_, obj.get()) == 0; }  ///< setRemove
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
    void insertAll(const Object &other) { Set_setPour(this->w_, other.get()); }  ///< setPour
    // forEach: setApply, eraseIf: setPurge (releases), copyIf: setCollect
    KALDO_FOR_EACH(Set_setApply)
    KALDO_ERASE_COPY_IF(Set_setPurge, Set_setCollect)
    M memberAt(Token t) const { return M(Set_setGetMember(this->w_, t)); }       ///< setGetMember
    Token find(const M &obj) const { return Set_setFind(this->w_, obj.get()); }  ///< setFind
    M unlink(Token t) { return M(Set_setDelete(this->w_, t)); }                  ///< setDelete
    /** For a Set of Member<T>: the token of the member the same as value (T's
        isSame, else `==`, asked of value), 0 when none; linear. No object is
        made when the Set's class is Set: the walk compares the T values
        (T's isSame or `==` must not change the Set meanwhile). A subclass of
        Set is asked through its own setFind, with a Member made from value. */
    template <class V = M> Token find(const typename detail::MemberValue<V>::type &value) const {
        return detail::findValue(this->w_, value);
    }
    /** For a Set of Member<T>: a member is the same as value (see find(value)). */
    template <class V = M> bool contains(const typename detail::MemberValue<V>::type &value) const {
        return find<V>(value) != 0;
    }
    using Container<M>::contains;
};

/**
 * A Set that owns its members: `Set<Owned<M>>` (R: the members' release
 * rule). It is a Set to the library and to C code, and a `Set<M>` to C++:
 * walks, lookups (find, contains, memberAt) and copyIf are Set<M>'s, with
 * M references.
 *
 * - add takes an `Owned<M>` rvalue (see Given): an empty handle when the
 *   Set took it, else (an equal member is there, or it is null) the member,
 *   handed back.
 * - removeAny, remove(probe) and unlink hand the member back as
 *   `Owned<M>`; erase(probe), eraseIf and `erase(it)` release it (with
 *   tevFree: see List<Owned<M, R>> for the members it does not fit).
 * - eraseAll() and the release of the Set's own handle release every
 *   member once.
 * - insertAll, `remove(it)` and the token removals do not compile.
 */
template <class M, class R> class Set<Owned<M, R>> : public Set<M> {
public:
    using Set<M>::Set;
    KALDO_LIBRARY_CLASS(Set, Set)
    KALDO_OWNING(M, R)

    /** setAdd: an empty handle when the Set took obj over, else obj handed back. */
    Owned<M, R> add(Given<M, R> obj) {
        if (!obj || detail::orNull(Set_setAdd(this->w_, obj.get())) == 0) return obj.back();
        obj.taken();
        return {};
    }
    Owned<M, R> removeAny() { return Owned<M, R>::adopt(Set_setRemoveAny(this->w_)); }  ///< setRemoveAny
    /** Takes out the member the same as probe (setFind, setDelete) and hands
        it back; an empty handle when there is none. The probe is left alone. */
    Owned<M, R> remove(const M &probe) {
        Token t = Set_setFind(this->w_, probe.get());
        return t ? unlink(t) : Owned<M, R>();
    }
    Owned<M, R> unlink(Token t) { return Owned<M, R>::adopt(Set_setDelete(this->w_, t)); }  ///< setDelete
    // Member-making macros, several a line (no semicolons for the formatter to go by).
    // clang-format off
    KALDO_OWNING_ERASE(Set<M>, erase) KALDO_OWNING_ERASE(Set<M>, eraseIf)
    KALDO_OWNING_ERASE(Set<M>, eraseAndNext) KALDO_OWNING_ERASE(Set<M>, eraseAndPrevious)
    KALDO_OWNING_REFUSED(insertAll)
    // clang-format on
};

}  // namespace kaldo

#endif  // KALDO_CPP_SET_HPP
