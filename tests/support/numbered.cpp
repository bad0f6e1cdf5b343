// The numbered member class (numbered.h).
#include "numbered.h"

#include <kaldo/contobj.h>
#include <kaldo/version.h>

namespace kaldo::test {

tevWord numberedClassData[1];

namespace {

tevWord numberedCClassData[2];

// Tests for 0 first, so neither the accepts hook nor tevIsA is handed it. A hook replaces the
// class test altogether, and what it accepts must hold a NumberedData, since both callers go on to
// read its number.
bool accepted(tevWord other) {
    if (!other) return false;
    if (numberedClass.accepts) return numberedClass.accepts(other);
    return tevIsA(other, tevLoadClassObject(numberedClassData)) != 0;
}

// Reports before testing other, so a call with 0 or a foreign object is reported too; the && keeps
// numberOf off an other not accepted.
tevWord isSame(tevWord self, tevWord other, tevWord, tevWord) {
    if (numberedClass.onIsSame) numberedClass.onIsSame();
    return accepted(other) && numberOf(self) == numberOf(other);
}

tevWord compare(tevWord self, tevWord other, tevWord, tevWord) {
    if (numberedClass.onCompare) numberedClass.onCompare();
    // An other not accepted counts as 0: against it -3 gives -1, and 0 gives 0 although isSame
    // denies the pair.
    int32_t a = numberOf(self), b = accepted(other) ? numberOf(other) : 0;
    // Compares instead of subtracting, which could overflow int32_t, as with INT32_MIN and 1.
    return TEV_ARG(a > b ? 1 : a < b ? -1 : 0);
}

// Calls onUninit without a null test, so unlike the other hooks it must be set.
tevWord uninit(tevWord self, tevWord, tevWord, tevWord) {
    numberedClass.onUninit(self);
    return 0;
}

const tevOverrideDescription overrides[] = {
    {"contObject::isSame", isSame},
    {"contObject::compare", compare},
    {"TEVObject::tevUninit", uninit},
};

}  // namespace

tevWord numberedNewClass() {
    // clang-format off
    static const tevClassDescription description = {
        4, numberedClass.name, "contObject", 1, 0, sizeof(NumberedData), sizeof(tevWord), 0,
        numberedClassData, numberedCClassData, 0, nullptr, 3, overrides};
    // clang-format on
    contObjectNewClass(KALDO_VERSION_MAJOR, KALDO_VERSION_MINOR);
    return tevBuildClass(1, &description, 1, 0);
}

NumberedData *numbered(tevWord obj) { return static_cast<NumberedData *>(tevData(numberedCClassData, obj)); }

tevWord makeNumbered(tevWord cls, int32_t number, tevWord tag) {
    tevWord obj = TEVClass_tevNew(cls);
    *numbered(obj) = NumberedData{TEV_ARG(number), tag};
    return obj;
}

}  // namespace kaldo::test
