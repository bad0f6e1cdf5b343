// kupContainer: the fixed answers of an always-empty container.

#include <kaldo/contain.h>

#include "frame.h"

namespace {

int32_t size(tevWord) { return 0; }
int32_t isEmpty(tevWord) { return -1; }
int32_t isMember(tevWord, tevWord) { return -1; }
int32_t count(tevWord) { return 0; }
int32_t numberOf(tevWord, tevWord) { return -1; }
tevWord doNext(tevWord, tevWord) { return 0; }
tevWord doPrevious(tevWord, tevWord) { return 0; }
tevWord tokenValue(tevWord, tevWord) { return 0; }
tevWord deleteAndNext(tevWord, tevWord) { return 0; }
tevWord frAndNext(tevWord, tevWord) { return 0; }
tevWord deleteAndPrev(tevWord, tevWord) { return 0; }
tevWord frAndPrev(tevWord, tevWord) { return 0; }

// clang-format off
constexpr std::array methods{
    KALDO_METHOD(kupContainer, 1, size),
    KALDO_METHOD(kupContainer, 2, isEmpty),
    KALDO_METHOD(kupContainer, 3, isMember),
    KALDO_METHOD(kupContainer, 4, count),
    KALDO_METHOD(kupContainer, 5, numberOf),
    KALDO_METHOD(kupContainer, 6, doNext),
    KALDO_METHOD(kupContainer, 7, doPrevious),
    KALDO_METHOD(kupContainer, 8, tokenValue),
    KALDO_METHOD(kupContainer, 9, deleteAndNext),
    KALDO_METHOD(kupContainer, 10, frAndNext),
    KALDO_METHOD(kupContainer, 11, deleteAndPrev),
    KALDO_METHOD(kupContainer, 12, frAndPrev),
};
// clang-format on

}  // namespace

KALDO_CLASS(kupContainer, TEVObject, 0, methods, kaldo::noOverrides, IteratorNewClass)
