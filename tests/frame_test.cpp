// The class frame, checked for every class built into libkaldo against the
// class table: class objects, parents, method counts, data sizes, entries,
// names and descriptors by slot, and the version rule of NewClass.
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <kaldo/array.h>
#include <kaldo/contain.h>
#include <kaldo/layout.h>
#include <kaldo/sort.h>

#include "harness.h"

// The class table is expanded twice, first into declarations of each class's NewClass and data
// tables and then into the rows array, so the tests loop over the same list the library is
// described by. They read the exported words directly: word 0 of a ClassData table is the class
// object, the words after it are method entries, and word 0 of CClassData is the handle that
// parent resolution starts from. The classes must already be built when a test body starts,
// because word 0 is read before the test calls any NewClass.
#define KALDO_CLASS_ROW(cls, parent, file, words, methods, o1, o2, o3) \
    extern "C" tevWord cls##NewClass(int32_t, int32_t);                \
    extern "C" tevWord cls##ClassData[];                               \
    extern "C" tevWord cls##CClassData[];
#include "kaldo_classes.inc"
#undef KALDO_CLASS_ROW

namespace {

using kaldo::test::Fixture;

// One class as the class table states it, next to the live tables it is checked against. Both
// counts cover only what the class adds: words is its own instance data beyond the parent's, and
// methods is the number of slots it introduces.
struct Row {
    const char *name, *parent;
    int words, methods;
    tevWord (*newClass)(int32_t, int32_t);
    tevWord *classData, *cclassData;
};
// The order of the rows matters: the kind test below expects row i to have kind 2 + i.
const Row rows[] = {
#define KALDO_CLASS_ROW(cls, parent, file, words, methods, o1, o2, o3) \
    {#cls, #parent, words, methods, cls##NewClass, cls##ClassData, cls##CClassData},
#include "kaldo_classes.inc"
#undef KALDO_CLASS_ROW
};

// Method names in slot order, for the classes whose slots are fixed here.
const std::map<std::string, std::vector<const char *>> slotNames = {
    {"kupContainer",
     {"size", "isEmpty", "isMember", "count", "numberOf", "doNext", "doPrevious", "tokenValue", "deleteAndNext",
      "frAndNext", "deleteAndPrev", "frAndPrev"}},
    {"contObject", {"isSame", "compare"}},
    {"Iterator",
     {"associate", "reset", "next", "previous", "getValue", "getState", "removeAndNext", "removeAndPrev", "freeAndNext",
      "freeAndPrev"}},
    {"Sequence",
     {"seqClear", "seqCopy", "seqCopyFirstN", "seqCopyLastN", "seqCopyNAt", "seqFirst", "seqLast", "seqBefore",
      "seqAfter", "seqAt", "seqReverse", "seqPour", "seqApply", "seqPurge", "seqCollect"}},
    {"List", {"seqAddFirst",     "seqAddLast",       "seqAddAfter",  "seqAddBefore",   "seqAddAt",
              "seqAddAllFirst",  "seqAddAllLast",    "seqAddAllAt",  "seqRemoveFirst", "seqRemoveLast",
              "seqRemoveFirstN", "seqRemoveLastN",   "seqRemoveNAt", "seqRemoveAt",    "seqFreeFirst",
              "seqFreeLast",     "seqFreeFirstN",    "seqFreeLastN", "seqFreeNAt",     "seqFreeAt",
              "seqAddAtToken",   "seqAddAllAtToken", "seqDelete",    "seqFindToken",   "seqTokenAt"}},
    {"SortedList", {"seqAdd", "seqAddAll", "seqSort"}},
    {"Array", {"seqPut", "seqInsert", "seqAlloc", "seqRealloc", "seqFindIndex"}},
    {"Set",
     {"setClear", "setAdd", "setRemoveAny", "setRemove", "setRemoveAndFree", "setPour", "setApply", "setPurge",
      "setCollect", "setGetMember", "setFind", "setDelete"}},
    {"dictKey", {"dictHash", "dictCompare"}},
    {"dictKeyChar", {"dictSetCharKey", "dictGetCharKey"}},
    {"dictKeyInt", {"dictSetIntKey", "dictGetIntKey"}},
    {"dictObject",
     {"dictSetObject", "dictSetKey", "dictSetNext", "dictGetObject", "dictGetKey", "dictGetNext", "dictMatch"}},
    {"Dictionary",
     {"_get_a", "_get_hashTableSize", "dictSetSize", "dictAdd", "dictClear", "dictRemove", "dictRemoveAndFree",
      "dictRemoveAny", "dictFind", "dictPour", "dictApply", "dictPurge", "dictCollect", "_set_a",
      "_set_hashTableSize"}},
    {"CharDictionary", {"charDictAdd", "charDictRemove", "charDictFind", "charDictGetKey"}},
    {"IntDictionary", {"intDictAdd", "intDictRemove", "intDictFind"}},
    {"ICharDictionary", {"iCharDictAdd", "iCharDictRemove", "iCharDictFind", "iCharDictGetKey"}},
    {"IIntDictionary", {"iIntDictAdd", "iIntDictRemove", "iIntDictFind"}},
    {"contLink", {"setCurrent", "setPrevious", "setNext", "setLink", "getCurrent", "getPrevious", "getNext"}},
};

using Frame = Fixture;

// An unbuilt class or an undescribed slot ends the whole test through an assert, since the lines
// after it would use the missing value. Other mismatches are recorded and the loop goes on to the
// next class.
TEST_F(Frame, EveryClassIsBuiltAsTheClassTableSays) {
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        tevWord cls = r.classData[0];
        ASSERT_NE(cls, 0u);
        EXPECT_EQ(r.newClass(2, 1), cls);
        EXPECT_EQ(tevClassFind(r.name), cls);
        EXPECT_STREQ(tevClassName(cls), r.name);
        tevWord parent = tevClassParent(cls);
        EXPECT_STREQ(tevClassName(parent), r.parent);
        EXPECT_EQ(tevClassMethodCount(cls), r.methods);
        // Instance data is laid out after the parent's, so a row with 3 words must give instances
        // exactly three tevWords larger than the parent's.
        EXPECT_EQ(tevClassInstanceSize(cls), tevClassInstanceSize(parent) + r.words * sizeof(tevWord));
        EXPECT_NE(r.cclassData[0], 0u);
        EXPECT_NE(r.cclassData[1], 0u);

        std::string prefix = std::string("::") + r.name + "::";
        // Slots count from 1 because word 0 holds the class object; a class with 12 methods fills
        // words 1 to 12.
        for (int slot = 1; slot <= r.methods; ++slot) {
            EXPECT_NE(r.classData[slot], 0u) << "entry " << slot;
            const char *name = nullptr, *descriptor = nullptr;
            // This has to hold before the strings are made below, because building a std::string
            // from a null pointer is undefined.
            ASSERT_EQ(tevClassMethod(cls, slot, &name, &descriptor), 1) << "slot " << slot;
            std::string n = name, d = descriptor;
            // Attribute accessors carry the attribute's descriptor.
            std::string described = n.rfind("_get_", 0) == 0 || n.rfind("_set_", 0) == 0 ? n.substr(5) : n;
            // For Dictionary, dictAdd must carry ::Dictionary::dictAdd, while _get_hashTableSize
            // loses its first five characters and must carry ::Dictionary::hashTableSize.
            EXPECT_EQ(d, prefix + described) << "slot " << slot;
            // Only dictMatch has a one-byte result, with 8 bytes of arguments.
            const tevMethodInfo *info = tevClassMethodInfo(cls, slot);
            if (n == "dictMatch") {
                ASSERT_NE(info, nullptr);
                EXPECT_EQ(info->resultKind, 10);
                EXPECT_EQ(info->argumentBytes, 8);
            } else {
                EXPECT_EQ(info, nullptr) << n;
            }
            auto expected = slotNames.find(r.name);
            // The name list counts from 0, hence slot - 1. If the class table gives a class more
            // methods than are listed, at() throws and the test fails. Classes without a list skip
            // this check.
            if (expected != slotNames.end()) { EXPECT_EQ(n, expected->second.at(slot - 1)) << "slot " << slot; }
        }
    }
}

TEST_F(Frame, NewClassAppliesTheVersionRuleAndKeepsTheClass) {
    // Major 2 is accepted up to minor 1, and major 0 with either minor tried. A newer minor (2.2)
    // and other majors (1.4, 3.0) are refused.
    struct {
        int32_t major, minor;
        bool accepted;
    } cases[] = {{2, 1, true}, {2, 0, true}, {0, 0, true}, {0, 7, true}, {2, 2, false}, {1, 4, false}, {3, 0, false}};
    for (const Row &r : rows) {
        tevWord cls = r.classData[0];
        for (auto &c : cases) {
            // A refusal answers 0 but must not disturb the class already built, which the next
            // line confirms after each call.
            EXPECT_EQ(r.newClass(c.major, c.minor), c.accepted ? cls : 0) << r.name << " " << c.major << "." << c.minor;
            EXPECT_EQ(r.classData[0], cls);
        }
    }
    // Accepted or refused, a call for a class that is already built must return without
    // allocating.
    EXPECT_EQ(kaldo::test::allocStats().allocations, 0);
}

// Every method of every class has an entry word of its own, and resolving a
// class's parent implementation of an entry answers a procedure exactly when
// the entry's method belongs to the parent or one of its ancestors: never
// another chain's method at the same place (List's seqAddFirst for Array's
// seqPut below SortedList).
TEST_F(Frame, EntriesAreDistinctAndResolveOnlyInTheParentsChain) {
    struct Cls {
        const char *name;
        const tevWord *classData, *cclassData;
        int methods;
    };
    // The two root classes are added by hand with their method counts, so that their entries are
    // checked for sharing and resolution too.
    std::vector<Cls> classes = {{"TEVObject", TEVObjectClassData, TEVObjectCClassData, 3},
                                {"TEVClass", TEVClassClassData, TEVClassCClassData, 1}};
    for (const Row &r : rows) classes.push_back({r.name, r.classData, r.cclassData, r.methods});

    std::map<tevWord, std::string> owner;
    for (const Cls &e : classes)
        for (int slot = 1; slot <= e.methods; ++slot) {
            std::string method = std::string(e.name) + "[" + std::to_string(slot) + "]";
            // When the word is already present, emplace keeps the first owner and returns its
            // position, so the message can name both methods.
            auto [at, fresh] = owner.emplace(e.classData[slot], method);
            EXPECT_TRUE(fresh) << method << " shares its entry with " << at->second;
        }

    for (const Cls &c : classes) {
        tevWord parent = tevClassParent(c.classData[0]);
        for (const Cls &e : classes) {
            bool inChain = false;
            // The walk starts at the parent, so a class is not in its own chain: SortedList's
            // seqAdd must resolve to null from SortedList's parent. A class with no parent skips
            // the walk, and then no entry may resolve.
            for (tevWord a = parent; a; a = tevClassParent(a)) inChain |= a == e.classData[0];
            for (int slot = 1; slot <= e.methods; ++slot)
                EXPECT_EQ(tevResolveParent(c.cclassData[0], 1, e.classData[slot]) != nullptr, inChain)
                    << c.name << "'s parent, " << e.name << "[" << slot << "]";
        }
    }
    // The case named above, stated outright so that it does not depend on the chain computed in
    // the loop. Array's slot 1 is seqPut.
    EXPECT_EQ(tevResolveParent(SortedListCClassData[0], 1, ArrayClassData[1]), nullptr);
}

// Each class's table carries its kind (2 + its row), and tevKindTables
// holds that table under the kind; a client's subclass has a table of its
// own, which carries no kind and is under none.
TEST_F(Frame, EachClassTableIsMarkedWithItsKindAndListedUnderIt) {
    // The first word of an object points to its class's method table. Class objects are objects as
    // well, so this also works on a ClassData word 0.
    auto header = [](tevWord obj) { return *reinterpret_cast<const tevTableHead *const *>(obj); };
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].name);
        tevWord obj = TEVClass_tevNew(rows[i].classData[0]);
        // Row 0 has kind 2 and row 5 has kind 7, so moving a row in the class table changes the
        // kinds expected here.
        uint32_t kind = static_cast<uint32_t>(2 + i);
        EXPECT_EQ(header(obj)->kind, kind);
        EXPECT_EQ(tevKindTables[kind], header(obj));
        TEVObject_tevFree(obj);
    }
    // The header of a class object leads to TEVClass's table, not to the table that Array's
    // instances use.
    EXPECT_EQ(tevKindTables[TEV_KIND_TEVCLASS], header(ArrayClassData[0]));
    EXPECT_EQ(tevKindTables[TEV_KIND_NONE], nullptr);

    // Static, because the class stays built after the test returns and its tables must outlive
    // this function. One word of class data is enough for a class that adds no methods.
    static tevWord heirData[1], heirCData[2];
    static tevClassDescription heir = {4, "FrameArrayHeir", "Array",   1, 0,       0, 0,
                                       0, heirData,         heirCData, 0, nullptr, 0, nullptr};
    ASSERT_NE(tevBuildClass(1, &heir, 1, 0), 0u);
    // Called after the class is built and before the instance is made, so it covers the blocks
    // that stay with the class and not the instance, which is freed below.
    kaldo::test::adoptPermanentBlocks();
    tevWord obj = TEVClass_tevNew(heirData[0]);
    EXPECT_EQ(header(obj)->kind, uint32_t{TEV_KIND_NONE});
    // Searching every kind also covers Array's own: building a subclass must not put its table in
    // place of the parent's.
    for (uint32_t kind = 0; kind < TEV_KIND_LIMIT; ++kind) EXPECT_NE(tevKindTables[kind], header(obj)) << kind;
    TEVObject_tevFree(obj);
}

// The calls use kupContainer's entries although the object belongs to a client class, so count
// must reach the override and answer 1, while size still reaches the inherited method and answers
// 0.
TEST_F(Frame, AClientOverrideIsReachedThroughTheIntroducingEntry) {
    tevWord box = kaldo::test::makeBox();
    tevWord x = kaldo::test::makeNum(4);
    kaldo::test::boxAdd(box, x);
    EXPECT_EQ(kupContainer_count(box), 1);  // the box's own count
    EXPECT_EQ(kupContainer_isEmpty(box), 0);
    EXPECT_EQ(kupContainer_size(box), 0);  // not overridden: kupContainer's
    // The box goes first so that it never holds a freed member. Freeing it leaves x alive, so x
    // needs a free of its own.
    TEVObject_tevFree(box);
    TEVObject_tevFree(x);
}

}  // namespace
