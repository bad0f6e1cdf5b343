// The numbered member class of the test programs: a client class below
// contObject, built as a client builds one (tevBuildClass), whose instances
// hold a number and a word their maker gives (a serial, a release counter).
// isSame: the other is accepted (by default an instance of this class or a
// subclass) and holds the same number. compare: the sign of this number
// minus the other's, an other not accepted (or 0) standing for 0.
//
// Each program that links numbered.cpp defines numberedClass, the class's
// name and what its procedures report; a constant, so that threads that
// build the class on first use read it without a race.
#pragma once

#include <kaldo/tev.h>

namespace kaldo::test {

struct NumberedClass {
    const char *name;
    void (*onIsSame)();              // each isSame call (may be null)
    void (*onCompare)();             // each compare call (may be null)
    void (*onUninit)(tevWord self);  // each release, before the block goes
    bool (*accepts)(tevWord other);  // null: an instance of the class or a subclass
};
extern const NumberedClass numberedClass;

struct NumberedData {
    tevWord number;  // an int32_t, sign-extended
    tevWord tag;     // the maker's
};

extern tevWord numberedClassData[1];
// Builds the class (version 1.0, contObject first) on first use from any
// thread: its class object.
tevWord numberedNewClass();
// A new instance of cls, the class or a client subclass of it.
tevWord makeNumbered(tevWord cls, int32_t number, tevWord tag = 0);
NumberedData *numbered(tevWord obj);
inline int32_t numberOf(tevWord obj) { return static_cast<int32_t>(static_cast<intptr_t>(numbered(obj)->number)); }

}  // namespace kaldo::test
