// contObject: the defaults of a member that compares itself.

#include <kaldo/contobj.h>

#include "frame.h"

namespace {

int32_t isSame(tevWord, tevWord) { return 0; }
int32_t compare(tevWord, tevWord) { return 0; }

// clang-format off
constexpr std::array methods{
    KALDO_METHOD(contObject, isSame),
    KALDO_METHOD(contObject, compare),
};
// clang-format on

}  // namespace

KALDO_CLASS(contObject, TEVObject, 0, methods, kaldo::noOverrides)
