// dispatch.h -- how libkaldo calls methods (internal; the build puts it in
// front of every source file of the library, before any class header).
//
// The class headers call Cls_method(...) through the exported entry in
// Cls##ClassData. Inside the library the same names call straight through
// the receiver's method table: the procedure the entry would run, found the
// way the entry finds it, so every override is reached, without the detour
// through the entry. A receiver 0 answers 0, as the entry does.
#pragma once

#include <stdint.h>

namespace kaldo {
template <const uintptr_t *IntroducerClassData, int Slot>
inline uintptr_t send(uintptr_t self, uintptr_t a1, uintptr_t a2, uintptr_t a3);
}  // namespace kaldo

#define TEV_CALL_(C, s, self, a1, a2, a3) kaldo::send<C##ClassData, s>(self, a1, a2, a3)
// The slot of method m of class C, written once in C's public header:
// kaldo::slot::C_m (KALDO_SLOT(C, m), frame/frame.h).
#define TEV_SLOT_(C, s, m)          \
    namespace kaldo::slot {         \
    enum : int32_t { C##_##m = s }; \
    }

#include "tevimpl.h"

namespace kaldo {

// The table index of method Slot introduced by the class of
// IntroducerClassData: the one place that knows how indices are numbered.
// The introducing class is built whenever an instance of it exists.
template <const tevWord *IntroducerClassData, int Slot> inline uint32_t methodIndex() {
    return tev::recOf(tevLoadClassObject(IntroducerClassData))->firstIndex + static_cast<uint32_t>(Slot - 1);
}

// The procedure that obj's class runs for that method (obj not 0).
template <const tevWord *IntroducerClassData, int Slot> inline tevProc procOf(tevWord obj) {
    return tev::tableOf(obj)->proc[methodIndex<IntroducerClassData, Slot>()];
}

#if KALDO_CHECKED
// The checked build's report of a method called on an object outside the
// chain of its class, worded as the entries' (runtime/checked.cpp).
template <const tevWord *IntroducerClassData, int Slot>
[[noreturn, gnu::noinline, gnu::cold]] void notOfTheClass(tevWord self) {
    const tev::ClassRec *c = tev::recOf(tevLoadClassObject(IntroducerClassData));
    const char *name = c->methods[Slot - 1].name;
    fprintf(stderr, "kaldo: %s::%s: object 0x%lx is not a %s\n", tev::tableOf(self)->owner->name, name ? name : "?",
            static_cast<unsigned long>(self), c->name);
    abort();
}
#endif

template <const uintptr_t *IntroducerClassData, int Slot>
inline uintptr_t send(uintptr_t self, uintptr_t a1, uintptr_t a2, uintptr_t a3) {
    if (self == 0) return 0;
#if KALDO_CHECKED
    if (!tev::isOfClass(self, tev::recOf(tevLoadClassObject(IntroducerClassData))))
        notOfTheClass<IntroducerClassData, Slot>(self);
#endif
    return procOf<IntroducerClassData, Slot>(self)(self, a1, a2, a3);
}

}  // namespace kaldo
