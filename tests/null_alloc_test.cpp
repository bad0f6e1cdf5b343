// A replacement allocator that breaks its rule and answers null: the runtime
// and the library stop with the line of exhaustion, never writing through
// null. Each case sets its objects up with the working allocator, breaks it,
// then makes one block.
#include <string>

#include <kaldo/array.h>
#include <kaldo/dictchar.h>
#include <kaldo/iterator.h>

#include "harness.h"

namespace {

void *answerNull(size_t) { return nullptr; }
void *reallocNull(void *, size_t) { return nullptr; }

void breakAllocator() {
    tevMemAlloc = answerNull;
    tevMemRealloc = reallocNull;
}

// Breaks the allocator after it has given `blocks` more blocks.
void *(*workingAlloc)(size_t);
int blocksLeft;
void *answerNullAfterBlocks(size_t n) { return blocksLeft-- > 0 ? workingAlloc(n) : nullptr; }
void breakAllocatorAfter(int blocks) {
    workingAlloc = tevMemAlloc;
    blocksLeft = blocks;
    tevMemAlloc = answerNullAfterBlocks;
}

tevWord newOf(const tevWord *classData) { return TEVClass_tevNew(classData[0]); }

tevWord lateClassData[1], lateCClassData[2];
// clang-format off
const tevClassDescription lateDescription = {
    4, "NullAllocLate", "TEVObject", 1, 0, 0, 0, 0, lateClassData, lateCClassData, 0, nullptr, 0, nullptr};
// clang-format on

struct NullCase {
    const char *name;
    const char *bytes;  // the number the line names
    void (*act)();
};

// An Iterator's block: its header and two words, and in the checked build
// the hidden tag word after them.
#if KALDO_CHECKED
const char *const iteratorBytes = sizeof(tevWord) == 8 ? "32" : "16";
#else
const char *const iteratorBytes = sizeof(tevWord) == 8 ? "24" : "12";
#endif

const NullCase cases[] = {
    {"Instance", iteratorBytes,
     [] {
         breakAllocator();
         newOf(IteratorClassData);
     }},
    {"Vector", sizeof(tevWord) == 8 ? "80" : "40",
     [] {
         tevWord a = newOf(ArrayClassData);
         breakAllocator();
         Array_seqAlloc(a, 10);
     }},
    {"GrownVector", sizeof(tevWord) == 8 ? "160" : "80",
     [] {
         tevWord a = newOf(ArrayClassData);
         Array_seqAlloc(a, 10);
         breakAllocator();
         Array_seqRealloc(a, 20);
     }},
    {"BucketArray", sizeof(tevWord) == 8 ? "56" : "28",
     [] {
         tevWord d = newOf(CharDictionaryClassData);
         breakAllocator();
         Dictionary_dictSetSize(d, 7);
     }},
    {"DefaultBucketArray", sizeof(tevWord) == 8 ? "808" : "404",  // 101 buckets on the first add
     [] {
         tevWord d = newOf(CharDictionaryClassData);
         tevWord key = dictKeyCharNew("k"), member = newOf(IteratorClassData);
         breakAllocator();
         Dictionary_dictAdd(d, key, member);
     }},
    {"StringCopy", "6",
     [] {
         tevWord k = newOf(dictKeyCharClassData);
         breakAllocator();
         dictKeyChar_dictSetCharKey(k, "hello");
     }},
    {"ClassBuild", "[0-9]+",
     [] {
         breakAllocator();
         tevBuildClass(1, &lateDescription, 1, 0);
     }},
    {"ClassRecord", "[0-9]+",  // the build's second block, after the method table
     [] {
         breakAllocatorAfter(1);
         tevBuildClass(1, &lateDescription, 1, 0);
     }},
};

void PrintTo(const NullCase &c, std::ostream *os) { *os << c.name; }

class NullAllocatorDeathTest : public kaldo::test::Fixture, public ::testing::WithParamInterface<NullCase> {};

TEST_P(NullAllocatorDeathTest, StopsWithTheLineOfExhaustion) {
    const NullCase &c = GetParam();
    EXPECT_DEATH(c.act(), std::string("tev: out of memory \\(") + c.bytes + " bytes\\)");
}

INSTANTIATE_TEST_SUITE_P(Blocks, NullAllocatorDeathTest, ::testing::ValuesIn(cases),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
