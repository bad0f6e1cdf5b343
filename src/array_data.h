// array_data.h -- the instance data of Array and its walk's steps, which the Iterator runs directly (internal).
#pragma once

#include <kaldo/array.h>
#include <kaldo/layout.h>

#include "frame.h"

namespace kaldo {

struct ArrayData {
    tevWord *slots;      // the vector; null exactly when slotCount is 0
    LongWord slotCount;  // never negative
};
// Clients read it inline (layout.h): the same words at the same place.
static_assert(sizeof(ArrayData) == sizeof(kaldoArrayData) &&
              offsetof(ArrayData, slots) == offsetof(kaldoArrayData, slots) &&
              offsetof(ArrayData, slotCount) == offsetof(kaldoArrayData, slotCount) &&
              dataOffset("Array") == KALDO_ARRAY_DATA_OFFSET);

namespace array {

inline tevWord tokenOf(const tevWord *slot) { return reinterpret_cast<tevWord>(slot); }

// The slot that `token` names, or null when it is not one of this Array's
// slots (0, stale, misaligned, another container's). Constant time.
inline tevWord *slotOf(const ArrayData *d, tevWord token) {
    tevWord base = tokenOf(d->slots);
    if (!base || token < base) return nullptr;
    tevWord offset = token - base;
    if (offset % sizeof(tevWord) || offset / sizeof(tevWord) >= static_cast<tevWord>(d->slotCount)) return nullptr;
    return d->slots + offset / sizeof(tevWord);
}

// Array's doNext, doPrevious and tokenValue.
inline tevWord next(const ArrayData *d, tevWord token) {
    if (token == 0) return tokenOf(d->slots);
    const tevWord *slot = slotOf(d, token);
    return slot && slot + 1 < d->slots + d->slotCount ? tokenOf(slot + 1) : 0;
}
inline tevWord previous(const ArrayData *d, tevWord token) {
    if (token == 0) return d->slotCount ? tokenOf(d->slots + d->slotCount - 1) : 0;
    const tevWord *slot = slotOf(d, token);
    return slot && slot > d->slots ? tokenOf(slot - 1) : 0;
}
inline tevWord valueAt(const ArrayData *d, tevWord token) {
    const tevWord *slot = slotOf(d, token);
    return slot ? *slot : 0;
}

}  // namespace array

}  // namespace kaldo
