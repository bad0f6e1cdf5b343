// dictKey: the constant answers of the key protocol.

#include <kaldo/key.h>

#include "frame.h"

namespace {

int32_t dictHash(tevWord, int32_t) { return 0; }
int32_t dictCompare(tevWord, tevWord) { return 0; }

// clang-format off
constexpr std::array methods{
    KALDO_METHOD(dictKey, dictHash),
    KALDO_METHOD(dictKey, dictCompare),
};
// clang-format on

}  // namespace

KALDO_CLASS(dictKey, TEVObject, 0, methods, kaldo::noOverrides)
