// kupContainer: the fixed answers of an always-empty container.

#include <kaldo/contain.h>

#include "frame.h"

namespace {

int32_t size(tevWord) { return 0; }
// Non-zero, so a caller testing against 0 takes the container as empty, in line with count.
int32_t isEmpty(tevWord) { return -1; }
int32_t isMember(tevWord, tevWord) { return -1; }
int32_t count(tevWord) { return 0; }
int32_t numberOf(tevWord, tevWord) { return -1; }
// Answering 0 even to token 0 ends a walk before its first step.
tevWord doNext(tevWord, tevWord) { return 0; }
tevWord doPrevious(tevWord, tevWord) { return 0; }
tevWord tokenValue(tevWord, tevWord) { return 0; }
tevWord deleteAndNext(tevWord, tevWord) { return 0; }
tevWord frAndNext(tevWord, tevWord) { return 0; }
// Dictionary doesn't override this, doPrevious or frAndPrev, so its backward calls land here and
// remove nothing.
tevWord deleteAndPrev(tevWord, tevWord) { return 0; }
tevWord frAndPrev(tevWord, tevWord) { return 0; }

// clang-format off
constexpr std::array methods{
    KALDO_METHOD(kupContainer, size),
    KALDO_METHOD(kupContainer, isEmpty),
    KALDO_METHOD(kupContainer, isMember),
    KALDO_METHOD(kupContainer, count),
    KALDO_METHOD(kupContainer, numberOf),
    KALDO_METHOD(kupContainer, doNext),
    KALDO_METHOD(kupContainer, doPrevious),
    KALDO_METHOD(kupContainer, tokenValue),
    KALDO_METHOD(kupContainer, deleteAndNext),
    KALDO_METHOD(kupContainer, frAndNext),
    KALDO_METHOD(kupContainer, deleteAndPrev),
    KALDO_METHOD(kupContainer, frAndPrev),
};
// clang-format on

}  // namespace

KALDO_CLASS(kupContainer, TEVObject, 0, methods, kaldo::noOverrides, IteratorNewClass)
