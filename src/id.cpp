// IdentityDict: membership by reference.

#include <kaldo/id.h>

#include "frame.h"

namespace {

// Counts by address, so an equal but distinct object adds nothing. Each match adds 1 through the
// bool. The walk ends at the first 0, so obj 0 counts 0.
int32_t numberOf(tevWord self, tevWord obj) {
    int32_t n = 0;
    for (kaldo::Walk w(self); tevWord m = w.next();) n += m == obj;
    return n;
}

int32_t isMember(tevWord self, tevWord obj) {
    for (kaldo::Walk w(self); tevWord m = w.next();)
        if (m == obj) return 1;
    return 0;
}

// clang-format off
constexpr std::array overrides{
    KALDO_OVERRIDE(kupContainer, isMember),
    KALDO_OVERRIDE(kupContainer, numberOf),
};
// clang-format on

}  // namespace

KALDO_CLASS(IdentityDict, Dictionary, 0, kaldo::noMethods, overrides)
