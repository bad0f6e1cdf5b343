// The test harness: a counting allocator, a leak-checking fixture, a member
// class that records its releases, and a small client container.
//
// Every test derives from kaldo::test::Fixture. The fixture wraps the three
// allocator pointers once, builds every class of libkaldo before a test
// starts (class objects live forever and are not the test's blocks), and at
// the end fails the test if a block is still live, if a block was given
// back twice or was never allocated, or if a member was released twice.
// Freed blocks are quarantined until the end of the test, so a double
// release still reaches the member's tevUninit and is reported, not run
// into freed memory. (In the checked build the runtime poisons a released
// instance before giving it back, so the quarantine also makes any later
// call on it stop with the runtime's report.)
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include <kaldo/tev.h>

namespace kaldo::test {

// ---- Misuse ------------------------------------------------------------
//
// The checked build (-DKALDO_CHECKED=ON) stops at misuse with one line on
// stderr instead of answering it (tests/checked holds its death tests). A
// test, or the part of one, that checks the default build's answer to a
// misuse runs only where answersMisuse holds.
#if defined(KALDO_CHECKED) && KALDO_CHECKED
inline constexpr bool answersMisuse = false;
#else
inline constexpr bool answersMisuse = true;
#endif

// ---- Under an emulator -------------------------------------------------
//
// A cross build's tests run under qemu-user (KALDO_EMULATOR names it). It
// cannot start a foreign program, so a death test that re-runs the test
// program ("threadsafe") forks instead ("fast") there; and it reports a
// target's fatal signal with a line of its own after the program's.
bool underEmulator();
// For a death test that must run in a fresh run of the program natively.
void useFreshProcessDeathTests();
// The end of the regular expression for a dying program's whole stderr:
// nothing more natively, at most the emulator's line under one.
std::string endOfStderr();

// ---- The counting allocator --------------------------------------------

struct AllocStats {
    long live;         // blocks allocated and not yet given back
    long allocations;  // since the counters were last reset
    long badFrees;     // frees of blocks that are not live
};
AllocStats allocStats();
// Gives the allocator back to the runtime's own functions, for good: for a
// death test's child only, which then counts nothing.
void useRuntimeAllocator();
// The blocks live now belong to the process (class objects, which are never
// released): stop counting them. A test that builds a class calls this.
void adoptPermanentBlocks();
// For the rest of the test, an allocation takes the block of its size given
// back last, as a system allocator may, instead of a fresh one: a released
// object's address comes back with the next object of its size.
void reuseFreedBlocks();

// ---- Num: a member class derived from contObject -----------------------
//
// A Num holds a number. isSame: the other is a Num with the same number.
// compare: this number minus the other's, as a sign (1, 0, -1). Its
// tevUninit records every release; a second release of one object is
// counted as a double release and fails the test.
tevWord numClass();
tevWord makeNum(int32_t n);
tevWord makeNumOf(tevWord cls, int32_t n);  // of a client subclass of Num
int32_t numValue(tevWord num);
int releases(tevWord num);  // how often tevFree reached this object
bool alive(tevWord num);    // made and not released
long isSameCalls();         // calls of isSame on any Num since the test began
long compareCalls();
void resetCallCounts();

// ---- Plain: a member that keeps contObject's isSame and compare --------
//
// No Plain is the same as any object, not even itself (a Set accepts one
// twice). Its releases are recorded as a Num's are (releases, alive), and a
// second release of one object fails the test.
tevWord makePlain();

// ---- TestBox: a client container derived from kupContainer --------------
//
// Up to 8 members in order; token i + 1 names member i. Removal shifts the
// later members down. A box made with backwards false keeps kupContainer's
// doPrevious, deleteAndPrev and frAndPrev (answer 0, change nothing). Token
// 0 or a token past the end in a removal removes nothing and answers 0.
tevWord makeBox(bool backwards = true);
void boxAdd(tevWord box, tevWord member);
long boxTokenValueCalls();  // tokenValue calls on any box in this test

// ---- Entries of member 0 ------------------------------------------------
//
// dictAdd refuses member 0, but a client may still set an entry's member
// to 0 (dictSetObject on a token). fileMemberZero files key in dictionary
// d (the key becomes d's) and sets its entry's member to 0 that way;
// answers the entry, or 0 when d refused the key.
tevWord fileMemberZero(tevWord d, tevWord key);

// ---- The fixture ------------------------------------------------------

class Fixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
};

// ---- A fixture run once per class of a table ---------------------------
//
// For TEST_P over a table of rows that each name a class (a field
// `tevWord *classData`, that class's ClassData): `obj` is a new instance
// of the row's class, released after the test before the leak check.
template <class Row> class InstanceFixture : public Fixture, public ::testing::WithParamInterface<Row> {
protected:
    void SetUp() override {
        Fixture::SetUp();
        obj = TEVClass_tevNew(row.classData[0]);
    }
    void TearDown() override {
        TEVObject_tevFree(obj);
        Fixture::TearDown();
    }
    const Row &row = this->GetParam();
    tevWord obj = 0;
};

}  // namespace kaldo::test
