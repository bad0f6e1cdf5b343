// checked.h -- the misuse checks of the checked build (internal).
//
// In a build with -DKALDO_CHECKED=ON a procedure starts with one line per
// check:
//     KALDO_CHECK(why, self, "seqDelete", token);
// `why` is an expression that gives null when all is well, or a printf
// format with one %lx for the bad value ("token 0x%lx is an end node").
// A failed check prints "kaldo: Class::method: <why>" on stderr, Class
// being the receiver's class, and aborts. In the default build the line is
// empty: `why` is neither compiled nor evaluated, so its helpers exist in
// the checked build only.
#pragma once

#include "tevimpl.h"

#if KALDO_CHECKED

#include <cstdio>
#include <cstdlib>

#include <kaldo/contobj.h>

namespace kaldo::checked {

[[noreturn, gnu::noinline, gnu::cold]] inline void fail(tevWord self, const char *method, const char *why,
                                                        tevWord value) {
    char what[160];
    std::snprintf(what, sizeof what, why, static_cast<unsigned long>(value));
    std::fprintf(stderr, "kaldo: %s::%s: %s\n", tevClassName(tevClassOf(self)), method, what);
    std::abort();
}

// Why `token` is not a live object tagged with `owner` (null when it is);
// `foreign` is the answer for any other object, and for every token when
// owner is 0. Token 0 is the callers' to judge.
inline const char *notOwned(tevWord owner, tevWord token, const char *foreign) {
    if (token == 0) return nullptr;
    if (tev::isReleased(token)) return "token 0x%lx is dead: its node or entry was released";
    return owner && tev::tagOf(token) == owner ? nullptr : foreign;
}

// Why obj, an argument whose class a procedure asks (tevIsA reads through
// its table), cannot be asked: it was released. Null otherwise, also for 0.
inline const char *released(tevWord obj) { return obj && tev::isReleased(obj) ? "object 0x%lx was released" : nullptr; }

// Why obj, not 0, is not an instance of the class of classData (null when
// it is); `notA` names the class in the answer, `released` the object.
inline const char *notInstance(tevWord obj, const tevWord *classData, const char *notA,
                               const char *released = "object 0x%lx was released") {
    if (obj == 0) return nullptr;
    if (tev::isReleased(obj)) return released;
    return classData[0] && tevIsA(obj, classData[0]) ? nullptr : notA;
}

// A member compared by isSame or compare must be a contObject.
inline const char *notComparable(tevWord obj) {
    return notInstance(obj, contObjectClassData, "object 0x%lx is not a contObject");
}

// The name of the token removal that steps forward or not and releases or not.
constexpr const char *removal(bool forward, bool release) {
    return forward ? (release ? "frAndNext" : "deleteAndNext") : (release ? "frAndPrev" : "deleteAndPrev");
}

// Marks obj, just made by owner, as owner's own.
inline void own(tevWord obj, tevWord owner) { tev::tagOf(obj) = owner; }

}  // namespace kaldo::checked

#define KALDO_CHECK(why, self, method, value)                                                    \
    do {                                                                                         \
        if (const char *kaldoWhy_ = (why)) kaldo::checked::fail(self, method, kaldoWhy_, value); \
    } while (0)
#define KALDO_OWN(obj, owner) kaldo::checked::own(obj, owner)

#else

// Names their arguments unevaluated, so a procedure that reads them only in
// its checks compiles without warnings.
#define KALDO_CHECK(why, self, method, value) ((void)sizeof(self), (void)sizeof(value))
#define KALDO_OWN(obj, owner) ((void)sizeof(obj), (void)sizeof(owner))

#endif
