// Sequence: do-nothing defaults, and the container protocol handed on to
// kupContainer's implementation (resolved once and kept).

#include <kaldo/seq.h>

#include "frame.h"

namespace {

// Gives a container class whose own fifteen operations have empty bodies: they read no argument,
// change nothing and, where they return a value, answer 0. A caller therefore gets the same 0 from
// seqFirst or seqCopy whatever the receiver holds, and must test it before use. The methods table
// publishes these defaults, while the overrides table sends the size, membership, walking and
// removal calls to the parent class. The functions share no state.
void seqClear(tevWord) {}
tevWord seqCopy(tevWord) { return 0; }
tevWord seqCopyFirstN(tevWord, int32_t) { return 0; }
tevWord seqCopyLastN(tevWord, int32_t) { return 0; }
tevWord seqCopyNAt(tevWord, int32_t, int32_t) { return 0; }
tevWord seqFirst(tevWord) { return 0; }
tevWord seqLast(tevWord) { return 0; }
tevWord seqBefore(tevWord, tevWord) { return 0; }
tevWord seqAfter(tevWord, tevWord) { return 0; }
tevWord seqAt(tevWord, int32_t) { return 0; }
void seqReverse(tevWord) {}
int32_t seqPour(tevWord, tevWord) { return 0; }
void seqApply(tevWord, kaldoApplyFn) {}
void seqPurge(tevWord, kaldoTestFn) {}
void seqCollect(tevWord, kaldoTestFn, tevWord) {}
// Empty because the class declares no data words of its own, so there is nothing here to take
// down.
void tevUninit(tevWord) {}

// Every instantiation is a tevProc whatever its Slot, so the compiler cannot notice a forwarder
// placed in the wrong row.
template <int Slot>
constexpr tevProc toContainer = kaldo::forwardToParent<SequenceCClassData, kupContainerClassData, Slot>;

// clang-format off
constexpr std::array methods{
    KALDO_METHOD(Sequence, seqClear),
    KALDO_METHOD(Sequence, seqCopy),
    KALDO_METHOD(Sequence, seqCopyFirstN),
    KALDO_METHOD(Sequence, seqCopyLastN),
    KALDO_METHOD(Sequence, seqCopyNAt),
    KALDO_METHOD(Sequence, seqFirst),
    KALDO_METHOD(Sequence, seqLast),
    KALDO_METHOD(Sequence, seqBefore),
    KALDO_METHOD(Sequence, seqAfter),
    KALDO_METHOD(Sequence, seqAt),
    KALDO_METHOD(Sequence, seqReverse),
    KALDO_METHOD(Sequence, seqPour),
    KALDO_METHOD(Sequence, seqApply),
    KALDO_METHOD(Sequence, seqPurge),
    KALDO_METHOD(Sequence, seqCollect),
};
// Each forwarding row names its slot twice and the two must agree: with count's slot inside the
// size row, size would run count's implementation.
constexpr std::array overrides{
    KALDO_OVERRIDE_FN(kupContainer, size, toContainer<KALDO_SLOT(kupContainer, size)>),
    KALDO_OVERRIDE_FN(kupContainer, isEmpty, toContainer<KALDO_SLOT(kupContainer, isEmpty)>),
    KALDO_OVERRIDE_FN(kupContainer, isMember, toContainer<KALDO_SLOT(kupContainer, isMember)>),
    KALDO_OVERRIDE_FN(kupContainer, count, toContainer<KALDO_SLOT(kupContainer, count)>),
    KALDO_OVERRIDE_FN(kupContainer, numberOf, toContainer<KALDO_SLOT(kupContainer, numberOf)>),
    KALDO_OVERRIDE_FN(kupContainer, doNext, toContainer<KALDO_SLOT(kupContainer, doNext)>),
    KALDO_OVERRIDE_FN(kupContainer, doPrevious, toContainer<KALDO_SLOT(kupContainer, doPrevious)>),
    KALDO_OVERRIDE_FN(kupContainer, tokenValue, toContainer<KALDO_SLOT(kupContainer, tokenValue)>),
    KALDO_OVERRIDE_FN(kupContainer, deleteAndNext, toContainer<KALDO_SLOT(kupContainer, deleteAndNext)>),
    KALDO_OVERRIDE_FN(kupContainer, frAndNext, toContainer<KALDO_SLOT(kupContainer, frAndNext)>),
    KALDO_OVERRIDE_FN(kupContainer, deleteAndPrev, toContainer<KALDO_SLOT(kupContainer, deleteAndPrev)>),
    KALDO_OVERRIDE_FN(kupContainer, frAndPrev, toContainer<KALDO_SLOT(kupContainer, frAndPrev)>),
    KALDO_OVERRIDE(TEVObject, tevUninit),
};
// clang-format on

}  // namespace

// The 0 is the number of instance words added.
KALDO_CLASS(Sequence, kupContainer, 0, methods, overrides)
