// The checked build's hold-back of released instances and the runtime's
// reports of misuse (empty otherwise).
//
// tevFree runs tevUninit and then, instead of giving the block back, hands
// it to holdBack: the header goes to `releasedTable`, word 1 keeps the class
// the object had, the rest of the instance data is poisoned and the tag
// cleared. Every procedure of releasedTable reports and aborts, so a method
// called on a released object, tevFree included, stops at once with one
// line that names the class, the method and the object, whichever thread
// calls it.
//
// With the runtime's own allocator each thread holds its own last
// `heldBlocks` released blocks, in a quarantine of its own made at its
// first release: the oldest goes back to the allocator when a new one
// comes, so memory stays bounded, and releases in one thread share no line
// with another's. A thread that ends moves its held blocks, oldest first,
// to the quarantine of ended threads, one ring of `heldBlocks` shared by
// the process and written only at a thread's end: there each stays held
// until as many blocks of ended threads have come after it. (A thread whose
// end the runtime cannot see, or that releases once its end has begun,
// holds its blocks there directly.) A replacement allocator counts its
// blocks and must see each come back, so it gets the poisoned block at
// once: keeping it from reuse is then its own business (the test harness
// quarantines every freed block until the end of its test).
//
// The other reports: an entry called on an object outside the chain of
// its method's class (foreignEntry, from the entries of tev.cpp) and tevIsA
// of a released object (releasedArgument).

#include "tevimpl.h"

#if KALDO_CHECKED

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <utility>

using tev::ClassRec;

namespace {

constexpr size_t heldBlocks = size_t{1} << 14;
constexpr tevWord poison = static_cast<tevWord>(0xdeaddeaddeaddeadull);

inline tevWord word(const void *p) { return reinterpret_cast<tevWord>(p); }

// The name of the method at table index i of class c, or null.
const char *methodName(const ClassRec *c, size_t i) {
    for (const ClassRec *a = c; a; a = a->parent)
        if (i - a->firstIndex < a->methodCount) return a->methods[i - a->firstIndex].name;
    return nullptr;
}

// The class a released instance had (holdBack keeps it in word 1).
const ClassRec *formerClass(tevWord obj) {
    return reinterpret_cast<const ClassRec *>(reinterpret_cast<tevWord *>(obj)[1]);
}

template <size_t I> tevWord releasedProc(tevWord self, tevWord, tevWord, tevWord) {
    const ClassRec *c = formerClass(self);
    const char *cls = c->name;
    const char *name = methodName(c, I);
    if (!name) {  // another class's method, called on it all the same
        const ClassRec *in = tev::introducerOf(I);
        name = in ? methodName(in, I) : nullptr;
    }
    if (I == tev::freeIndex)
        std::fprintf(stderr, "tev: %s::tevFree: object 0x%lx released twice\n", cls, static_cast<unsigned long>(self));
    else if (name)
        std::fprintf(stderr, "tev: %s::%s: method called on a released object 0x%lx\n", cls, name,
                     static_cast<unsigned long>(self));
    else
        std::fprintf(stderr, "tev: %s: method %lu called on a released object 0x%lx\n", cls,
                     static_cast<unsigned long>(I), static_cast<unsigned long>(self));
    std::abort();
}

// Laid out as a MethodTable with TEV_MAX_METHODS procedures; owner null.
struct ReleasedTable {
    ClassRec *owner;
    uint32_t count;
    uint32_t kind;
    std::array<tevProc, TEV_MAX_METHODS> proc;
};
static_assert(offsetof(ReleasedTable, proc) == offsetof(tev::MethodTable, proc));

template <size_t... I> constexpr ReleasedTable makeReleasedTable(std::index_sequence<I...>) {
    return {nullptr, TEV_MAX_METHODS, 0, {&releasedProc<I>...}};
}
constinit const ReleasedTable releasedTable = makeReleasedTable(std::make_index_sequence<TEV_MAX_METHODS>{});

// ---- Quarantines ----------------------------------------------------------

// A thread's last releases: while fewer than heldBlocks, in release order
// from ring[0], the ring growing by doubling; then full, its oldest at
// `next`. Held blocks are the default allocator's (holdBack holds only
// while it is installed) and go back to it whatever is installed then.
struct Quarantine : tev::ThreadRecord {
    void **ring;
    size_t capacity;
    size_t count;
    size_t next;
};
constexpr size_t firstCapacity = 64;

[[gnu::tls_model("initial-exec")]] thread_local Quarantine *quarantine;
// Holds nothing: a thread that could not have its own, or whose own went
// to the quarantine of ended threads.
constinit Quarantine none{};

// The quarantine of ended threads, apart from the lines that every thread
// reads (the class registry's globals, the allocator pointers).
struct alignas(64) EndedRing {
    std::atomic<void *> held[heldBlocks];
};
struct alignas(64) EndedNext {
    std::atomic<size_t> next;
};
EndedRing ended;
EndedNext endedNext;

void holdEnded(void *block) {
    size_t at = endedNext.next.fetch_add(1, std::memory_order_relaxed) % heldBlocks;
    if (void *oldest = ended.held[at].exchange(block, std::memory_order_acq_rel)) tev::defaultFree(oldest);
}

void hold(Quarantine *q, void *block) {
    if (q->count == q->capacity) [[unlikely]] {
        if (q->capacity == heldBlocks) {
            void *oldest = q->ring[q->next];
            q->ring[q->next] = block;
            q->next = (q->next + 1) % heldBlocks;
            tev::defaultFree(oldest);
            return;
        }
        auto *grown = static_cast<void **>(tev::defaultAlloc(2 * q->capacity * sizeof(void *)));
        for (size_t i = 0; i < q->count; ++i) grown[i] = q->ring[i];
        tev::defaultFree(q->ring);
        q->ring = grown;
        q->capacity *= 2;
    }
    q->ring[q->count++] = block;
}

// A thread's end: its held blocks, oldest first, join the ended threads'.
void endQuarantine(tev::ThreadRecord *r) {
    auto *q = static_cast<Quarantine *>(r);
    for (size_t i = 0; i < q->count; ++i) holdEnded(q->ring[(q->next + i) % q->capacity]);
    tev::defaultFree(q->ring);
    tev::defaultFree(q);
    quarantine = &none;
}

[[gnu::noinline]] Quarantine *makeQuarantine() {
    auto *q = static_cast<Quarantine *>(tev::defaultAlloc(sizeof(Quarantine)));
    *q = Quarantine{};
    q->end = endQuarantine;
    q->ring = static_cast<void **>(tev::defaultAlloc(firstCapacity * sizeof(void *)));
    q->capacity = firstCapacity;
    if (!tev::atThreadEnd(q)) {
        tev::defaultFree(q->ring);
        tev::defaultFree(q);
        q = &none;
    }
    return quarantine = q;
}

}  // namespace

namespace tev {

// "Receiver::method: object is not a Introducer", as the library's checks.
void foreignEntry(tevWord obj, size_t i) {
    const ClassRec *c = introducerOf(i);
    const char *name = c ? methodName(c, i) : nullptr;
    std::fprintf(stderr, "tev: %s::%s: object 0x%lx is not a %s\n", tableOf(obj)->owner->name, name ? name : "?",
                 static_cast<unsigned long>(obj), c ? c->name : "class of this entry");
    std::abort();
}

void releasedArgument(const char *function, tevWord obj) {
    std::fprintf(stderr, "tev: %s: object 0x%lx was released (a %s)\n", function, static_cast<unsigned long>(obj),
                 formerClass(obj)->name);
    std::abort();
}

void holdBack(tevWord obj) {
    ClassRec *c = tableOf(obj)->owner;
    auto *w = reinterpret_cast<tevWord *>(obj);
    size_t words = c->instanceSize / sizeof(tevWord);
    for (size_t i = 2; i < words; ++i) w[i] = poison;
    w[words] = 0;  // the tag; word 1 when the instance is its header alone
    w[1] = word(c);
    w[0] = word(&releasedTable);
    if (tevMemFree != tev::defaultFree) {
        tevMemFree(w);
        return;
    }
    Quarantine *q = quarantine;
    if (!q) [[unlikely]]
        q = makeQuarantine();
    if (q == &none) holdEnded(w);
    else hold(q, w);
}

}  // namespace tev

#endif  // KALDO_CHECKED
