/**
 * @file cpp/inline.hpp
 * @brief Part of kaldo.hpp: the reads it does inline instead of a call, where the receiver is
 * exactly the library's class (kaldo/layout.h).
 *
 * An Array's slot read and write (`a[i]`, `*it`), a List's or SortedList's
 * walk step and member read (its cursor), and a Member<T>'s data (`m->`,
 * `*m`) are done here without a call when the object's method table is
 * exactly the library's class (for a walk, the container and the node it
 * steps from; for a Member, the class kaldo.hpp built): same reads and
 * writes as that class's own procedure. Any other object takes the call, so
 * a client subclass's override of seqAt, seqPut, doNext or tokenValue is
 * reached, and a foreign or odd object gets the library's answer.
 *
 * No inline path is taken against the checked build (kaldo/config.h), so
 * that each call reaches its checks, nor by a compiler without GNU
 * atomics, nor where the client defines KALDO_INLINE_PATHS to 0 before
 * including kaldo.hpp (every call then goes through its method entry).
 *
 * Included by <kaldo/kaldo.hpp>, after the parts before it there;
 * include that header, not this one.
 */
#ifndef KALDO_CPP_INLINE_HPP
#define KALDO_CPP_INLINE_HPP

#ifndef KALDO_KALDO_HPP
#error "include <kaldo/kaldo.hpp>: this file is one of its parts"
#endif

#include <kaldo/cpp/detail.hpp>
#include <kaldo/layout.h>

#if defined(__has_include)
#if __has_include(<kaldo/config.h>)
#include <kaldo/config.h>
#endif
#endif

// Inline paths only where the installed build is known not to be the
// checked one, and the compiler has the atomic built-ins; a client's 0 turns
// them off.
#if !defined(KALDO_CONFIG_CHECKED) || KALDO_CONFIG_CHECKED || !(defined(__GNUC__) || defined(__clang__))
#undef KALDO_INLINE_PATHS
#define KALDO_INLINE_PATHS 0
#elif !defined(KALDO_INLINE_PATHS)
#define KALDO_INLINE_PATHS 1
#endif

// The inline path is the one expected: the compiler lays it out straight.
#if KALDO_INLINE_PATHS
#define KALDO_INLINE_EXPECTED(x) __builtin_expect(!!(x), 1)
#else
#define KALDO_INLINE_EXPECTED(x) (x)
#endif

namespace kaldo {
/** @cond detail */
namespace detail {

[[noreturn]] inline void unreachable() noexcept {
#if KALDO_INLINE_PATHS
    __builtin_unreachable();
#else
    std::abort();
#endif
}

/** Whether this client's kaldo.hpp reads inline (see cpp/inline.hpp). */
inline constexpr bool inlinePaths = KALDO_INLINE_PATHS != 0;

// The method table of obj (not 0) and its kind. The kind goes from 0 to
// the class's once, stored by the library after it publishes the class,
// so another thread may hold instances while it is written: read with a
// relaxed load, as the library reads it (a plain one would race); a stale
// 0 only sends the call.
inline const tevTableHead *tableOf(Word obj) noexcept { return *reinterpret_cast<const tevTableHead *const *>(obj); }
inline uint32_t kindOf(Word obj) noexcept {
#if KALDO_INLINE_PATHS
    return __atomic_load_n(&tableOf(obj)->kind, __ATOMIC_RELAXED);
#else
    (void)obj;
    return TEV_KIND_NONE;
#endif
}
// obj is an instance of exactly the library's class of that kind.
inline bool exactly(Word obj, uint32_t kind) noexcept {
    return KALDO_INLINE_EXPECTED(inlinePaths && obj && kindOf(obj) == kind);
}

template <class D> const D *dataOf(Word obj, size_t offset) noexcept {
    return reinterpret_cast<const D *>(obj + offset);
}

// ---- Array ------------------------------------------------------------

// The data of a (an Array of exactly the library's class).
inline const kaldoArrayData *arrayData(Word a) noexcept { return dataOf<kaldoArrayData>(a, KALDO_ARRAY_DATA_OFFSET); }
// The exact Array class's method table, learnt from the first Array of
// exactly the library's class that this module meets (null until then):
// an Array is then told by its header word alone, a load that the slot's
// address does not wait on, where the kind is a load behind the header.
// Tables never move or change (libkaldo stays loaded), so the word goes
// from null to the table once, and a reader that races that store sees
// either, each of which answers right (null: learn again). It is read as a
// plain word: an atomic load here makes GCC read the Array's handle from
// memory again at each slot (about 35 % of a write loop's time); a
// ThreadSanitizer build, which would report the race, reads it atomically.
inline const tevTableHead *knownArrayTable = nullptr;
#if defined(__SANITIZE_THREAD__)
#define KALDO_KNOWN_TABLE_ATOMIC 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define KALDO_KNOWN_TABLE_ATOMIC 1
#endif
#endif
inline const tevTableHead *knownArray() noexcept {
#if defined(KALDO_KNOWN_TABLE_ATOMIC) && KALDO_INLINE_PATHS
    return __atomic_load_n(&knownArrayTable, __ATOMIC_RELAXED);
#else
    return knownArrayTable;
#endif
}
#if KALDO_INLINE_PATHS
[[gnu::cold, gnu::noinline]]
#endif
inline bool
learnArray(Word a) noexcept {
    if (!exactly(a, KALDO_KIND_ARRAY)) return false;
#if KALDO_INLINE_PATHS
    __atomic_store_n(&knownArrayTable, tableOf(a), __ATOMIC_RELAXED);
#endif
    return true;
}
// a is an Array of exactly the library's class.
inline bool isArray(Word a) noexcept {
#if KALDO_INLINE_PATHS
    if (KALDO_INLINE_EXPECTED(a && tableOf(a) == knownArray())) return true;
#endif
    return learnArray(a);
}
// The number of slots of an Array of exactly the library's class, as
// seqAt compares an index with it.
inline uint32_t slotCount(Word a) noexcept {
    return static_cast<uint32_t>(static_cast<int32_t>(arrayData(a)->slotCount));
}
// seqAt and seqPut of a would read or write slot index of its vector
// (arrayData(a)->slots[index]); false when the calls must answer (another
// class, an index outside). The caller reaches the slot itself: a pointer
// handed out here would be tested again at each access.
inline bool inSlots(Word a, int32_t index) noexcept {
    return isArray(a) && KALDO_INLINE_EXPECTED(static_cast<uint32_t>(index) < slotCount(a));
}

// ---- List and SortedList walks -------------------------------------------

inline bool isList(Word c) noexcept {
    if (!inlinePaths || !c) return false;
    uint32_t k = kindOf(c);
    return k == KALDO_KIND_LIST || k == KALDO_KIND_SORTEDLIST;
}
inline const kaldoLinkData *liveLink(Word node) noexcept {
    if (!exactly(node, KALDO_KIND_CONTLINK)) return nullptr;
    const kaldoLinkData *n = dataOf<kaldoLinkData>(node, KALDO_LINK_DATA_OFFSET);
    return n->previous == KALDO_LINK_DEAD ? nullptr : n;
}
// The List's step from token t (0: from the end), forward or backward,
// into to; false when the call must answer (not a List of the library's,
// a node of another class, a node unlinked under a walk).
inline bool listStep(Word c, Word t, bool backward, Word &to) noexcept {
    if (!isList(c)) return false;
    const kaldoListData *d = dataOf<kaldoListData>(c, KALDO_LIST_DATA_OFFSET);
    const kaldoLinkData *n = liveLink(t ? t : backward ? d->tailLink : d->headLink);
    if (!KALDO_INLINE_EXPECTED(n)) return false;
    Word next = backward ? n->previous : n->next;
    to = next == (backward ? d->headLink : d->tailLink) ? 0 : next;
    return true;
}
// doNext / doPrevious of container c from token t.
inline Token walkStep(Word c, Token t, bool backward) {
    Word to;
    if (listStep(c, t, backward, to)) return to;
    return backward ? kupContainer_doPrevious(c, t) : kupContainer_doNext(c, t);
}
// tokenValue of container c at token t (not 0).
inline Word walkValue(Word c, Token t) {
    if (KALDO_INLINE_EXPECTED(isList(c)))
        if (const kaldoLinkData *n = liveLink(t); KALDO_INLINE_EXPECTED(n)) return n->current;
    return kupContainer_tokenValue(c, t);
}

}  // namespace detail
/** @endcond */
}  // namespace kaldo

#endif  // KALDO_CPP_INLINE_HPP
