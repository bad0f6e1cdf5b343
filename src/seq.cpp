// Sequence: do-nothing defaults, and the container protocol handed on to
// kupContainer's implementation (resolved once and kept).

#include <kaldo/seq.h>

#include "frame.h"

namespace {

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
void tevUninit(tevWord) {}

template <int Slot>
constexpr tevProc toContainer = kaldo::forwardToParent<SequenceCClassData, kupContainerClassData, Slot>;

// clang-format off
constexpr std::array methods{
    KALDO_METHOD(Sequence, 1, seqClear),
    KALDO_METHOD(Sequence, 2, seqCopy),
    KALDO_METHOD(Sequence, 3, seqCopyFirstN),
    KALDO_METHOD(Sequence, 4, seqCopyLastN),
    KALDO_METHOD(Sequence, 5, seqCopyNAt),
    KALDO_METHOD(Sequence, 6, seqFirst),
    KALDO_METHOD(Sequence, 7, seqLast),
    KALDO_METHOD(Sequence, 8, seqBefore),
    KALDO_METHOD(Sequence, 9, seqAfter),
    KALDO_METHOD(Sequence, 10, seqAt),
    KALDO_METHOD(Sequence, 11, seqReverse),
    KALDO_METHOD(Sequence, 12, seqPour),
    KALDO_METHOD(Sequence, 13, seqApply),
    KALDO_METHOD(Sequence, 14, seqPurge),
    KALDO_METHOD(Sequence, 15, seqCollect),
};
constexpr std::array overrides{
    KALDO_OVERRIDE_FN(kupContainer, size, toContainer<1>),
    KALDO_OVERRIDE_FN(kupContainer, isEmpty, toContainer<2>),
    KALDO_OVERRIDE_FN(kupContainer, isMember, toContainer<3>),
    KALDO_OVERRIDE_FN(kupContainer, count, toContainer<4>),
    KALDO_OVERRIDE_FN(kupContainer, numberOf, toContainer<5>),
    KALDO_OVERRIDE_FN(kupContainer, doNext, toContainer<6>),
    KALDO_OVERRIDE_FN(kupContainer, doPrevious, toContainer<7>),
    KALDO_OVERRIDE_FN(kupContainer, tokenValue, toContainer<8>),
    KALDO_OVERRIDE_FN(kupContainer, deleteAndNext, toContainer<9>),
    KALDO_OVERRIDE_FN(kupContainer, frAndNext, toContainer<10>),
    KALDO_OVERRIDE_FN(kupContainer, deleteAndPrev, toContainer<11>),
    KALDO_OVERRIDE_FN(kupContainer, frAndPrev, toContainer<12>),
    KALDO_OVERRIDE(TEVObject, tevUninit),
};
// clang-format on

}  // namespace

KALDO_CLASS(Sequence, kupContainer, 0, methods, overrides)
