// Array: a vector of slots from the runtime's allocator; a token is the
// address of its slot.

#include <kaldo/array.h>

#include "checked.h"
#include "frame.h"
#include "array_data.h"

namespace {

using kaldo::ArrayData;
using kaldo::array::slotOf;
using kaldo::array::tokenOf;

// Keeps object references in one heap vector of word-sized slots, where 0 marks an empty slot that
// still counts as a position. seqAlloc creates the vector, seqRealloc grows it and tevUninit gives
// it back; slots and slotCount change together there, so loops bounded by slotCount need no null
// test. Queries scan the slots directly, while the token methods use the kaldo::array helpers to
// map an address back to a slot. The two tables at the end bind these functions to the class's
// methods.
ArrayData *data(tevWord self) { return KALDO_DATA(Array, ArrayData, self); }

constexpr tevWord word = sizeof(tevWord);
constexpr tevWord notFound = static_cast<tevWord>(-1);  // seqAt's -1, the whole word
// The most slots whose vector still has a byte size and pointer differences
// that the target can express; reached on 32-bit targets only.
constexpr int64_t maxSlots = PTRDIFF_MAX / sizeof(tevWord);

bool countFits(int32_t n) {
    if constexpr (sizeof(tevWord) >= sizeof(int64_t)) return true;  // every int32_t fits
    else return n <= maxSlots;
}

#if KALDO_CHECKED
const char *badToken(tevWord self, tevWord token) {
    return token && !slotOf(data(self), token) ? "token 0x%lx is not a slot of this array" : nullptr;
}
#endif

// Scans upward, so among duplicates the lowest index wins; seqBefore and seqAfter therefore answer
// neighbours of the first occurrence only.
int32_t indexOf(const ArrayData *d, tevWord obj) {
    for (int32_t i = 0; i < d->slotCount; ++i)
        if (d->slots[i] == obj) return i;
    return -1;
}

// Without slots slotCount is 0 and every index fails, which keeps callers from reading through a
// null vector.
bool inRange(const ArrayData *d, int32_t index) { return index >= 0 && index < d->slotCount; }

// Releases what the slot holds, then empties it: the member's tevUninit
// still finds itself in its slot, and no released member is left behind.
void releaseSlot(tevWord *slot) {
    if (*slot) kaldo::release(*slot);
    *slot = 0;
}

// The vector and its length stay, so after seqClear the array has the same size with its slots
// emptied.
void releaseAll(ArrayData *d) {
    for (int32_t i = 0; i < d->slotCount; ++i) releaseSlot(&d->slots[i]);
}

// ---- Introduced methods ---------------------------------------------------

int32_t seqPut(tevWord self, tevWord obj, int32_t index) {
    ArrayData *d = data(self);
    if (!inRange(d, index)) return -1;
    d->slots[index] = obj;  // what the slot held is the caller's
    return 0;
}

int32_t seqInsert(tevWord) { return 0; }

int32_t seqAlloc(tevWord self, int32_t n) {
    ArrayData *d = data(self);
    // The slotCount test keeps an existing vector from being overwritten and leaked; n < 1 also
    // keeps a negative count from becoming a huge size_t below.
    if (n < 1 || d->slotCount > 0 || !countFits(n)) return -1;
    d->slots = static_cast<tevWord *>(tev::memAlloc(static_cast<size_t>(n) * word));
    // The allocator does not promise zeroed memory, and a leftover nonzero word would later be
    // released as if it were a member.
    for (int32_t i = 0; i < n; ++i) d->slots[i] = 0;
    d->slotCount = n;
    return 0;
}

int32_t seqRealloc(tevWord self, int32_t n) {
    ArrayData *d = data(self);
    // An equal n passes and still goes through memRealloc. Since n is at least slotCount, which is
    // at least 1 here, the requested size is never zero.
    if (d->slotCount == 0 || n < d->slotCount || !countFits(n)) return -1;
    // memRealloc aborts instead of answering null, so assigning straight to d->slots cannot lose
    // the old vector.
    d->slots = static_cast<tevWord *>(tev::memRealloc(d->slots, static_cast<size_t>(n) * word));
    // Only the new tail is cleared: growing from 3 to 5 slots writes slots 3 and 4.
    for (int32_t i = d->slotCount; i < n; ++i) d->slots[i] = 0;
    d->slotCount = n;
    return 0;
}

int32_t seqFindIndex(tevWord self, tevWord obj) { return indexOf(data(self), obj); }

// ---- Sequence overrides ---------------------------------------------------

tevWord seqCopy(tevWord self) {
    const ArrayData *d = data(self);
    kaldo::Temporary copy(KALDO_NEW(Array));   // released if the allocator throws
    Array_seqAlloc(copy.get(), d->slotCount);  // refused without slots: the copy has none
    for (int32_t i = 0; i < d->slotCount; ++i) Array_seqPut(copy.get(), d->slots[i], i);
    return copy.hand();
}

tevWord seqCopyNAt(tevWord self, int32_t n, int32_t index) {
    const ArrayData *d = data(self);
    kaldo::Temporary copy(KALDO_NEW(Array));
    Array_seqAlloc(copy.get(), n);
    // Copy slot k takes source slot index + k where that slot exists.
    int64_t first = index < 0 ? -int64_t{index} : 0;
    for (int64_t k = first; k < n && index + k < d->slotCount; ++k)
        Array_seqPut(copy.get(), d->slots[index + k], static_cast<int32_t>(k));
    return copy.hand();
}

void seqClear(tevWord self) { releaseAll(data(self)); }

tevWord seqFirst(tevWord self) {
    const ArrayData *d = data(self);
    // Empty slots are passed over, so this may answer a member from a slot other than 0.
    for (int32_t i = 0; i < d->slotCount; ++i)
        if (d->slots[i]) return d->slots[i];
    return 0;
}

tevWord seqLast(tevWord self) {
    const ArrayData *d = data(self);
    for (int32_t i = d->slotCount - 1; i >= 0; --i)
        if (d->slots[i]) return d->slots[i];
    return 0;
}

tevWord seqBefore(tevWord self, tevWord obj) {
    const ArrayData *d = data(self);
    int32_t i = indexOf(d, obj);
    // The one test i > 0 covers both an absent obj (-1) and one in slot 0. A 0 answer can also
    // mean that the slot before is empty.
    return i > 0 ? d->slots[i - 1] : 0;
}

tevWord seqAfter(tevWord self, tevWord obj) {
    const ArrayData *d = data(self);
    int32_t i = indexOf(d, obj);
    // Without i >= 0, an absent obj would give -1 + 1 = 0 and answer slot 0.
    return i >= 0 && i + 1 < d->slotCount ? d->slots[i + 1] : 0;
}

tevWord seqAt(tevWord self, int32_t index) {
    const ArrayData *d = data(self);
    // notFound keeps an index outside the slots distinct from an empty slot, which answers 0.
    return inRange(d, index) ? d->slots[index] : notFound;
}

void seqReverse(tevWord self) {
    ArrayData *d = data(self);
    // Empty slots are swapped too: a, b, 0 becomes 0, b, a, after which seqApply stops at once.
    // Tokens stay valid but may now name a different member.
    for (int32_t i = 0, j = d->slotCount - 1; i < j; ++i, --j) {
        tevWord t = d->slots[i];
        d->slots[i] = d->slots[j];
        d->slots[j] = t;
    }
}

// Up to the first empty slot: the walk ends at the first 0.
void seqApply(tevWord self, kaldoApplyFn apply) {
    if (!apply) return;
    for (kaldo::Walk w(self); tevWord m = w.next();) apply(m);
}

// ---- kupContainer overrides -------------------------------------------------

int32_t count(tevWord self) {
    const ArrayData *d = data(self);
    int32_t n = 0;
    // Counts occupied slots only, so the result can be below size().
    for (int32_t i = 0; i < d->slotCount; ++i) n += d->slots[i] != 0;
    return n;
}

int32_t size(tevWord self) { return data(self)->slotCount; }

int32_t isEmpty(tevWord self) {
    const ArrayData *d = data(self);
    for (int32_t i = 0; i < d->slotCount; ++i)
        if (d->slots[i]) return 0;
    // Also reached when slots exist but all hold 0, so an empty array may still have a nonzero
    // size().
    return 1;
}

int32_t isMember(tevWord self, tevWord obj) { return indexOf(data(self), obj) >= 0; }

int32_t numberOf(tevWord self, tevWord obj) {
    const ArrayData *d = data(self);
    int32_t n = 0;
    for (int32_t i = 0; i < d->slotCount; ++i) n += d->slots[i] == obj;
    return n;
}

tevWord tokenValue(tevWord self, tevWord token) {
    KALDO_CHECK(badToken(self, token), self, "tokenValue", token);
    return kaldo::array::valueAt(data(self), token);
}

tevWord doNext(tevWord self, tevWord token) {
    KALDO_CHECK(badToken(self, token), self, "doNext", token);
    return kaldo::array::next(data(self), token);
}

tevWord doPrevious(tevWord self, tevWord token) {
    KALDO_CHECK(badToken(self, token), self, "doPrevious", token);
    return kaldo::array::previous(data(self), token);
}

// The four removals: empty the slot (releasing its member when Release),
// then answer the neighbour that Step gives. The slot stays, so its token
// stays valid.
template <bool Release, tevWord (*Step)(tevWord, tevWord)> tevWord takeOut(tevWord self, tevWord token) {
    KALDO_CHECK(badToken(self, token), self, kaldo::checked::removal(Step == kupContainer_doNext, Release), token);
    if (token == 0) return Step(self, 0);
    tevWord *slot = slotOf(data(self), token);
    if (!slot) return 0;
    if (Release) releaseSlot(slot);
    else *slot = 0;
    return Step(self, token);
}

// ---- Life of an instance --------------------------------------------------

void tevInit(tevWord) {}

void tevUninit(tevWord self) {
    ArrayData *d = data(self);
    // Members must go before the vector, because releaseAll reads them from it.
    releaseAll(d);
    if (d->slots) tev::memFree(d->slots);
    // Returns the fields to the state without slots, so a repeated call finds nothing to release
    // or free.
    d->slots = nullptr;
    d->slotCount = 0;
}

// clang-format off
constexpr std::array methods{
    KALDO_METHOD(Array, seqPut),
    KALDO_METHOD(Array, seqInsert),
    KALDO_METHOD(Array, seqAlloc),
    KALDO_METHOD(Array, seqRealloc),
    KALDO_METHOD(Array, seqFindIndex),
};
// The four removals share takeOut: the bool selects releasing the member or only emptying its
// slot, and the function selects the direction of the answer.
constexpr std::array overrides{
    KALDO_OVERRIDE(Sequence, seqCopy),
    KALDO_OVERRIDE(Sequence, seqCopyNAt),
    KALDO_OVERRIDE(Sequence, seqClear),
    KALDO_OVERRIDE(Sequence, seqFirst),
    KALDO_OVERRIDE(Sequence, seqLast),
    KALDO_OVERRIDE(Sequence, seqBefore),
    KALDO_OVERRIDE(Sequence, seqAfter),
    KALDO_OVERRIDE(Sequence, seqAt),
    KALDO_OVERRIDE(Sequence, seqReverse),
    KALDO_OVERRIDE(Sequence, seqApply),
    KALDO_OVERRIDE(kupContainer, count),
    KALDO_OVERRIDE(kupContainer, size),
    KALDO_OVERRIDE(kupContainer, tokenValue),
    KALDO_OVERRIDE(kupContainer, doNext),
    KALDO_OVERRIDE(kupContainer, doPrevious),
    KALDO_OVERRIDE_FN(kupContainer, deleteAndNext, (kaldo::proc<&takeOut<false, kupContainer_doNext>>)),
    KALDO_OVERRIDE_FN(kupContainer, deleteAndPrev, (kaldo::proc<&takeOut<false, kupContainer_doPrevious>>)),
    KALDO_OVERRIDE_FN(kupContainer, frAndNext, (kaldo::proc<&takeOut<true, kupContainer_doNext>>)),
    KALDO_OVERRIDE_FN(kupContainer, frAndPrev, (kaldo::proc<&takeOut<true, kupContainer_doPrevious>>)),
    KALDO_OVERRIDE(kupContainer, isMember),
    KALDO_OVERRIDE(kupContainer, isEmpty),
    KALDO_OVERRIDE(kupContainer, numberOf),
    KALDO_OVERRIDE(TEVObject, tevUninit),
    KALDO_OVERRIDE(TEVObject, tevInit),
};
// clang-format on

}  // namespace

KALDO_CLASS(Array, Sequence, 2, methods, overrides)
