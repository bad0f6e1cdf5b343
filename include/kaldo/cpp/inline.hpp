/**
 * @file cpp/inline.hpp
 * @brief Part of kaldo.hpp: the reads it does inline instead of a call, where the receiver is
 * exactly the library's class (kaldo/layout.h).
 *
 * An Array's slot read and write (`a[i]`, `*it`), a List's or SortedList's
 * walk step and member read (its cursor), an IntDictionary's or
 * IIntDictionary's find, and a Member<T>'s data (`m->`, `*m`) are done here
 * without a call when the object's method table is exactly the library's
 * class (for a walk, the container and the node it steps from; for a find,
 * the dictionary and each entry and key it passes; for a Member, the class
 * kaldo.hpp built): same reads and writes as that class's own procedure.
 * Any other object takes the call, so a client subclass's override of
 * seqAt, seqPut, doNext, tokenValue, intDictFind or dictFind, or of a key's
 * methods, is reached, and a foreign or odd object gets the library's
 * answer.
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
#include <kaldo/key.h>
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

// The method table of obj (not 0).
inline const tevTableHead *tableOf(Word obj) noexcept { return *reinterpret_cast<const tevTableHead *const *>(obj); }

// The table of exactly the library's class of that kind, null until its
// NewClass marks it (layout.h's tevKindTables). The word goes from null to
// the table once and any value read answers right (null: take the call),
// so it is read as the constant layout.h declares it, which lets the
// compiler keep it in a register across the calls of a loop. A
// ThreadSanitizer build, which would report the plain read of a word that
// another thread may mark, reads it atomically.
#if defined(__SANITIZE_THREAD__)
#define KALDO_KIND_TABLES_ATOMIC 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define KALDO_KIND_TABLES_ATOMIC 1
#endif
#endif
// A sanitizer build: reads it must see are written as plain loads.
#if defined(KALDO_KIND_TABLES_ATOMIC) || defined(__SANITIZE_ADDRESS__)
#define KALDO_INLINE_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer)
#define KALDO_INLINE_SANITIZED 1
#endif
#endif
inline const tevTableHead *kindTable(uint32_t kind) noexcept {
#if defined(KALDO_KIND_TABLES_ATOMIC) && KALDO_INLINE_PATHS
    return __atomic_load_n(&tevKindTables[kind], __ATOMIC_RELAXED);
#else
    return tevKindTables[kind];
#endif
}
// obj is an instance of exactly the library's class of that kind: told by
// its header word, where the kind is one more load behind it.
inline bool exactly(Word obj, uint32_t kind) noexcept {
    return KALDO_INLINE_EXPECTED(inlinePaths && obj && tableOf(obj) == kindTable(kind));
}

template <class D> const D *dataOf(Word obj, size_t offset) noexcept {
    return reinterpret_cast<const D *>(obj + offset);
}

// ---- Array ------------------------------------------------------------

// The data of a (an Array of exactly the library's class).
inline const kaldoArrayData *arrayData(Word a) noexcept { return dataOf<kaldoArrayData>(a, KALDO_ARRAY_DATA_OFFSET); }
// An Array-shaped record that no object is: a header that points at a
// table no object has, no slots, a count of 0. Read in place of a null
// Array handle's words.
inline const tevTableHead noTable{};
struct StandIn {
    const tevTableHead *header;
    kaldoArrayData data;
};
inline const StandIn standIn{&noTable, {nullptr, 0}};
static_assert(offsetof(StandIn, data) == KALDO_ARRAY_DATA_OFFSET, "the stand-in is Array-shaped");

// The words of an Array that a call cannot make wrong for the inline path
// are read as values of the handle alone: the compiler may keep them
// across calls and out of a loop, as it may not keep loads.
//  - Its header never changes while the object lives (its class is fixed
//    at its making).
//  - Its slot count only grows while it lives (seqAlloc from none,
//    seqRealloc to more; refused below): a count kept from an earlier read
//    sends an index the Array has since grown to through the call, which
//    answers right. The slot vector, which moves when the Array grows, is
//    a plain load at each use.
// The compiler takes such a read for one that cannot fault and may make it
// before the test it stood behind. So the reads are of wordsOf(a): a
// itself, which an Array handle holds (an Array, the library's or a
// subclass's, three words at least), or the stand-in for a null handle,
// chosen where the compiler cannot split the choice into two ways. A handle
// used after its object's release is a fault already, and the checked
// build, which stops that, takes no inline path. Where no such read is
// written below, and under a sanitizer (which must see the reads), they
// are plain loads of the same words.
#if KALDO_INLINE_PATHS && !defined(KALDO_INLINE_SANITIZED)
#if defined(__x86_64__) && __SIZEOF_POINTER__ == 8
#define KALDO_WORDS_OF(w, a, none)                                                 \
    __asm__("{testq %1, %1|test %1, %1}\n\tjnz 1f\n\t{movq %2, %0|mov %0, %2}\n1:" \
            : "=r"(w)                                                              \
            : "r"(a), "r"(none), "0"(a)                                            \
            : "cc")
#define KALDO_FIXED_READ(w, p) __asm__("{movq (%1), %0|mov %0, QWORD PTR [%1]}" : "=r"(w) : "r"(p))
#elif defined(__i386__)
#define KALDO_WORDS_OF(w, a, none)                                                 \
    __asm__("{testl %1, %1|test %1, %1}\n\tjnz 1f\n\t{movl %2, %0|mov %0, %2}\n1:" \
            : "=r"(w)                                                              \
            : "r"(a), "r"(none), "0"(a)                                            \
            : "cc")
#define KALDO_FIXED_READ(w, p) __asm__("{movl (%1), %0|mov %0, DWORD PTR [%1]}" : "=r"(w) : "r"(p))
#elif defined(__aarch64__) && __SIZEOF_POINTER__ == 8
#define KALDO_WORDS_OF(w, a, none) __asm__("cmp %1, #0\n\tcsel %0, %2, %1, eq" : "=r"(w) : "r"(a), "r"(none) : "cc")
#define KALDO_FIXED_READ(w, p) __asm__("ldr %0, [%1]" : "=r"(w) : "r"(p))
#elif defined(__arm__)
#define KALDO_WORDS_OF(w, a, none) \
    __asm__("cmp %1, #0\n\tbne 1f\n\tmov %0, %2\n1:" : "=r"(w) : "r"(a), "r"(none), "0"(a) : "cc")
#define KALDO_FIXED_READ(w, p) __asm__("ldr %0, [%1]" : "=r"(w) : "r"(p))
#elif defined(__s390x__)
#define KALDO_WORDS_OF(w, a, none) \
    __asm__("cghi %1,0\n\tjne 1f\n\tlgr %0,%2\n1:" : "=d"(w) : "d"(a), "d"(none), "0"(a) : "cc")
#define KALDO_FIXED_READ(w, p) __asm__("lg %0,0(%1)" : "=d"(w) : "a"(p))
#endif
#endif
// a, or the stand-in's address for a null a.
inline Word wordsOf(Word a) noexcept {
    auto none = reinterpret_cast<Word>(&standIn);
#if defined(KALDO_WORDS_OF)
    Word w;
    KALDO_WORDS_OF(w, a, none);
    return w;
#else
    return a ? a : none;
#endif
}
// The word at p, one of wordsOf(a)'s.
inline Word fixedWord(Word p) noexcept {
#if defined(KALDO_FIXED_READ)
    Word w;
    KALDO_FIXED_READ(w, p);
    return w;
#else
    return *reinterpret_cast<const Word *>(p);
#endif
}
#undef KALDO_WORDS_OF
#undef KALDO_FIXED_READ

// The header word of a (of the stand-in for a null a).
inline Word headerOf(Word a) noexcept { return fixedWord(wordsOf(a)); }
// The slot count of an Array a (0 for a null a), as seqAt compares an
// index with it (at most the count now: see above).
inline uint32_t slotCount(Word a) noexcept {
    Word count = fixedWord(wordsOf(a) + KALDO_ARRAY_DATA_OFFSET + offsetof(kaldoArrayData, slotCount));
    return static_cast<uint32_t>(static_cast<int32_t>(count));
}
// a is an Array of exactly the library's class (false for 0).
inline bool isArray(Word a) noexcept {
    return inlinePaths && KALDO_INLINE_EXPECTED(headerOf(a) == reinterpret_cast<Word>(kindTable(KALDO_KIND_ARRAY)));
}
// seqAt and seqPut of a would read or write slot index of its vector
// (arrayData(a)->slots[index]), a being an Array of exactly the library's
// class; false when the calls must answer (another class, an index
// outside, or one the count read has not seen yet).
inline bool inSlots(Word a, int32_t index) noexcept {
    if (!inlinePaths) return false;
    // One test of both: each word is kept in a register in a loop, and a
    // loop with one way out to the call stays one straight run.
    int exact = isArray(a), inside = static_cast<uint32_t>(index) < slotCount(a);
    return KALDO_INLINE_EXPECTED(exact & inside);
}
// An Array's slots may have grown (allocate, grow, resize): the handle word
// w is made a new value for the compiler, so no slot count read before is
// kept for it.
inline void slotsChanged(Word &w) noexcept {
#if KALDO_INLINE_PATHS
    __asm__("" : "+r"(w));
#else
    (void)w;
#endif
}

// The calls a slot's inline path falls back on, out of line and cold: a
// loop around the inline path then stays one straight run, whose speed
// does not hang on where the compiler put the call.
#if KALDO_INLINE_PATHS
#define KALDO_COLD_CALL __attribute__((cold, noinline))
#else
#define KALDO_COLD_CALL
#endif
// seqAt of a (through its entry): the member, or 0 for none.
KALDO_COLD_CALL inline Word seqAtCall(Word a, int32_t index) { return orNull(Sequence_seqAt(a, index)); }
// seqPut of a (through its entry); its answer is not the caller's.
KALDO_COLD_CALL inline void seqPutCall(Word a, Word obj, int32_t index) { (void)Array_seqPut(a, obj, index); }
#undef KALDO_COLD_CALL

// ---- List and SortedList walks -------------------------------------------

inline bool isList(Word c) noexcept {
    if (!inlinePaths || !c) return false;
    const tevTableHead *t = tableOf(c);
    return t == kindTable(KALDO_KIND_LIST) || t == kindTable(KALDO_KIND_SORTEDLIST);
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

// ---- IntDictionary and IIntDictionary lookups --------------------------

// intDictFind (iIntDictFind) of d, exactly the library's class of that
// kind, for key: Dictionary's own search by value over entries that are
// exactly dictObject with keys exactly dictKeyInt. False, having read
// only, when the call must answer: another class, or an entry or key of
// another class in the chain before the one found (its dictCompare may
// be a client's).
template <uint32_t Kind> inline bool intFind(Word d, int32_t key, Word &member) noexcept {
    if (!exactly(d, Kind)) return false;
    const kaldoDictionaryData *dd = dataOf<kaldoDictionaryData>(d, KALDO_DICTIONARY_DATA_OFFSET);
    const Word *buckets = dd->buckets;
    int32_t size = static_cast<int32_t>(dd->hashTableSize);
    member = 0;
    if (!buckets || size < 1) return true;
    const tevTableHead *entries = kindTable(KALDO_KIND_DICTOBJECT), *keys = kindTable(KALDO_KIND_DICTKEYINT);
    for (Word e = buckets[dictKeyBucketOf(key, size)]; e;) {
        if (!KALDO_INLINE_EXPECTED(tableOf(e) == entries)) return false;
        const kaldoEntryData *entry = dataOf<kaldoEntryData>(e, KALDO_ENTRY_DATA_OFFSET);
        Word k = entry->key;
        if (!KALDO_INLINE_EXPECTED(k && tableOf(k) == keys)) return false;
        if (static_cast<int32_t>(dataOf<kaldoIntKeyData>(k, KALDO_INTKEY_DATA_OFFSET)->intKey) == key) {
            member = entry->object;
            return true;
        }
        e = entry->nextEntry;
    }
    return true;
}
// The find of a typed dictionary of that kind: inline for an integer key
// where intFind answers, else call(d, key) (the method entry).
template <uint32_t Kind, class Call> inline Word typedFind(Word d, int32_t key, Call call) {
    Word member;
    if (intFind<Kind>(d, key, member)) return member;
    return call(d, key);
}
template <uint32_t Kind, class K, class Call> inline Word typedFind(Word d, const K &key, Call call) {
    return call(d, key);
}

}  // namespace detail
/** @endcond */
}  // namespace kaldo

#endif  // KALDO_CPP_INLINE_HPP
