// tevBuildClass fed class descriptions decoded from the input: null,
// empty, overlong and taken names; parents missing, null, the class itself,
// a library class or one built before; bad layouts, versions, slots,
// counts, alignments and data sizes; overrides naming nothing; null tables.
// Each build is refused with 0 exactly when the description breaks a rule
// of the runtime, and a class that is built works: found by name, its
// parent and methods as described, instances made and released.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <kaldo/contain.h>
#include <kaldo/contobj.h>

#include "fuzz.h"

using namespace kfuzz;

namespace {

// Holds tevBuildClass against a second statement of its rules. Each Case decodes a description
// into an Owned and asks sound for the verdict before building, because afterwards the name would
// be taken. A refused build must leave the block count as it was; a built class is queried,
// instanced where its roots allow it, and recorded in `built`, `builtSlots` and `kept`. These last
// as long as the process, so later cases can inherit from a built class or reuse its name, and its
// method slots count against the limit. The three procedures answer 1, 2 and 0, so a call shows
// which one ran.
tevWord procA(tevWord, tevWord, tevWord, tevWord) { return 1; }
tevWord procB(tevWord, tevWord, tevWord, tevWord) { return 2; }
tevWord none(tevWord, tevWord, tevWord, tevWord) { return 0; }  // also a tevUninit

// A description and everything it points to. A built class keeps it for
// the life of the process; a refused one is dropped.
struct Owned {
    tevClassDescription d{};
    std::string name, parent;
    std::vector<std::string> methodNames, overrideNames;
    std::vector<tevMethodDescription> methods;
    std::vector<tevOverrideDescription> overrides;
    std::vector<tevWord> classData, cclassData;
};

struct Built {
    std::string name;
    bool instances;  // below roots whose instances need no set-up of theirs
    std::vector<std::string> methods;
};
std::vector<Built> built;
// Holds pointers so that growth of the vector does not move an Owned, whose strings and tables the
// runtime was given by address.
std::vector<std::unique_ptr<Owned>> kept;
// Goes into each fresh name, so that it differs from those made by earlier cases.
long serial;
// Method slots of the process in use: every class's maxMethods, the roots'
// and the library's included (all built by initialise).
long slotsUsed() {
    // Summed once, at the first call, which therefore has to come after initialise. Classes built
    // by the cases are left to builtSlots.
    static long used = [] {
        long n = tevClassMethodCount(tevClassFind("TEVObject")) + tevClassMethodCount(tevClassFind("TEVClass"));
#define KALDO_CLASS_ROW(cls, parent, file, words, methods, o1, o2, o3) n += tevClassMethodCount(tevClassFind(#cls));
#include "kaldo_classes.inc"
#undef KALDO_CLASS_ROW
        return n;
    }();
    return used;
}
long builtSlots;
constexpr size_t kMaxBuilt = 4000;  // class objects live forever

// Only the first three have instances that need no set-up of their own, and run relies on that.
// The picks from this list use its length, 6.
const char *const libraryParents[] = {"TEVObject", "contObject", "kupContainer", "List", "Dictionary", "Iterator"};

// Rounds n up to a multiple of a, which must not be 0: 12 with 8 gives 19 / 8 * 8 = 16.
size_t alignUp(size_t n, size_t a) { return (n + a - 1) / a * a; }

struct Case {
    Input &in;
    std::unique_ptr<Owned> o = std::make_unique<Owned>();
    bool nullName = false, nullParent = false, nullMethods = false, nullOverrides = false;
    // Points into `built`, whose elements may move when run adds the new class, so it must not be
    // read after that. Null when the parent is not a class built by a case.
    const Built *parentBuilt = nullptr;

    explicit Case(Input &input) : in(input) {}

    void decode() {
        tevClassDescription &d = o->d;
        switch (in.pick(6)) {
        case 0: nullName = true; break;
        case 1: o->name = std::string(200 + in.pick(4) * 1000, 'x') + std::to_string(serial++); break;
        case 2: o->name = built.empty() ? "" : built[in.pick(static_cast<int>(built.size()))].name; break;
        case 3: o->name = libraryParents[in.pick(6)]; break;
        default: o->name = "F" + std::to_string(serial++); break;
        }
        switch (in.pick(6)) {
        case 0: nullParent = true; break;
        case 1: o->parent = "NoSuchClass"; break;
        // Refused either way: a fresh name is not yet found as a parent, and a taken one already
        // fails as the class name.
        case 2: o->parent = o->name; break;
        case 3:
            if (!built.empty()) {
                parentBuilt = &built[in.pick(static_cast<int>(built.size()))];
                o->parent = parentBuilt->name;
                break;
            }
            [[fallthrough]];
        default: o->parent = libraryParents[in.pick(6)]; break;
        }
        // Seven draws in eight give the layout that sound accepts; the others give 0 .. 7, which
        // can be 4 again.
        d.layout = in.pick(8) ? 4 : in.pick(8);
        d.className = nullName ? nullptr : o->name.c_str();
        d.parentName = nullParent ? nullptr : o->parent.c_str();
        d.majorVersion = in.pick(3);
        d.minorVersion = in.pick(3);
        static const int32_t sizes[] = {0, 4, 8, 100, -1, INT32_MAX, 1 << 20, INT32_MIN};
        static const int32_t aligns[] = {0, 4, 8, 3, 16, -8, 1 << 20, 4096};
        static const int32_t maxes[] = {0, 1, 2, 3, 4, 5, -1, 1025, INT32_MAX, INT32_MIN};
        d.dataSize = sizes[in.pick(8)];
        d.dataAlignment = aligns[in.pick(8)];
        d.maxMethods = maxes[in.pick(10)];
        // The slot range the methods aim at. With maxMethods 2 the draw slots + 1 is 3 and gets
        // refused; with 1025 the range falls back to 3, and the same draw, 4, is a valid slot.
        int32_t slots = d.maxMethods > 0 && d.maxMethods < 6 ? d.maxMethods : 3;
        int methodCount = in.pick(5);
        // All names are in place before the next loop takes their c_str, because growth moves the
        // strings and a short one may keep its characters inside itself. Names can repeat; only a
        // repeated slot is refused.
        for (int i = 0; i < methodCount; ++i) o->methodNames.push_back("m" + std::to_string(in.pick(4)));
        for (int i = 0; i < methodCount; ++i) {
            static tevProc procs[] = {procA, procB, nullptr};
            int k = in.pick(8);
            int32_t slot = k == 0 ? 0 : k == 1 ? -1 : k == 2 ? slots + 1 : 1 + in.pick(slots);
            const char *name = in.pick(10) == 0 ? nullptr : o->methodNames[static_cast<size_t>(i)].c_str();
            o->methods.push_back({slot, name, nullptr, procs[in.pick(8) == 0 ? 2 : in.pick(2)], nullptr});
        }
        int overrideCount = in.pick(4);
        for (int i = 0; i < overrideCount; ++i) {
            switch (in.pick(9)) {
            case 0: o->overrideNames.push_back("TEVObject::tevInit"); break;
            case 1: o->overrideNames.push_back("TEVObject::tevUninit"); break;
            case 2: o->overrideNames.push_back("kupContainer::count"); break;
            case 3: o->overrideNames.push_back("contObject::isSame"); break;
            // Can name a method that a built parent introduced, so sound overrides also occur
            // below the cases' own classes.
            case 4: o->overrideNames.push_back(o->parent + "::m" + std::to_string(in.pick(4))); break;
            // Names the class's own method, which is refused because only methods of ancestors can
            // be overridden.
            case 5: o->overrideNames.push_back(o->name + "::m1"); break;
            case 6: o->overrideNames.push_back("NoColon"); break;
            case 7: o->overrideNames.push_back("::"); break;
            default: o->overrideNames.push_back(""); break;  // null
            }
        }
        for (size_t i = 0; i < o->overrideNames.size(); ++i) {
            const std::string &s = o->overrideNames[i];
            o->overrides.push_back({s.empty() ? nullptr : s.c_str(), in.pick(8) ? none : nullptr});
        }
        nullMethods = methodCount && in.pick(8) == 0;
        nullOverrides = overrideCount && in.pick(8) == 0;
        d.methodCount = methodCount;
        d.methods = nullMethods ? nullptr : o->methods.data();
        d.overrideCount = overrideCount;
        d.overrides = nullOverrides ? nullptr : o->overrides.data();
        // Word 0 takes the class object and words 1 .. maxMethods the method entries, so a maximum
        // of 1025 needs 1026 words. Negative or huge counts get a single word, since no entries
        // may be written for them.
        size_t words = d.maxMethods > 0 && d.maxMethods < 1100 ? static_cast<size_t>(d.maxMethods) + 1 : 1;
        o->classData.assign(words, 0);
        o->cclassData.assign(2, 0);
        d.classData = in.pick(16) ? o->classData.data() : nullptr;
        d.cclassData = in.pick(16) ? o->cclassData.data() : nullptr;
    }

    // The runtime's rules (tev.h): refused with 0 when any fails.
    bool sound(int32_t major, int32_t minor) const {
        const tevClassDescription &d = o->d;
        if (d.layout != 4 || !d.className || !d.parentName || !d.classData || !d.cclassData) return false;
        // Major 0 accepts any version. Otherwise the major must be equal and the minor no higher:
        // version 2.1 serves a request for 2.0 or 2.1, but not for 2.2 or 1.0.
        if (major != 0 && (major != d.majorVersion || minor > d.minorVersion)) return false;
        if (tevClassFind(d.className)) return false;  // a new description of a taken name
        tevWord parent = tevClassFind(d.parentName);
        if (!parent) return false;
        if (d.dataSize < 0 || d.maxMethods < 0 || d.methodCount > d.maxMethods) return false;
        // Lets 0 and powers of two through: 4096 & 4095 is 0, while 3 & 2 is 2 and refused.
        if (d.dataAlignment < 0 || (d.dataAlignment & (d.dataAlignment - 1))) return false;
        // Has to come before the loops, which read both tables.
        if ((d.methodCount && !d.methods) || (d.overrideCount && !d.overrides)) return false;
        for (int32_t i = 0; i < d.methodCount; ++i) {
            const tevMethodDescription &m = d.methods[i];
            if (m.slot < 1 || m.slot > d.maxMethods || !m.name || !m.procedure) return false;
            for (int32_t j = 0; j < i; ++j)
                if (d.methods[j].slot == m.slot) return false;
        }
        // A class uses up its full maxMethods, including slots it gives no method, and the limit
        // is shared by the whole process.
        if (slotsUsed() + builtSlots + static_cast<long>(d.maxMethods) > TEV_MAX_METHODS) return false;
        size_t align = d.dataAlignment > static_cast<int32_t>(sizeof(tevWord)) ? static_cast<size_t>(d.dataAlignment)
                                                                               : sizeof(tevWord);
        // Measures the parent's instance size after rounding, in words; the class's own dataSize
        // does not enter. With 8-byte words, a parent of 24 bytes and alignment 16 give 32 bytes,
        // or 4 words.
        if (alignUp(tevClassInstanceSize(parent), align) / sizeof(tevWord) > TEV_MAX_DATA_WORDS) return false;
        for (int32_t i = 0; i < d.overrideCount; ++i) {
            const tevOverrideDescription &v = d.overrides[i];
            if (!v.method || !v.procedure || !namesAncestorMethod(parent, v.method)) return false;
        }
        return true;
    }
    static bool namesAncestorMethod(tevWord parent, const std::string &q) {
        size_t sep = q.find("::");
        if (sep == std::string::npos) return false;
        // Climbs from the parent to the class named before the "::" and looks for the method there
        // alone. For "F7::m1" below F9, a child of F7, F9 is passed over and the slots of F7 are
        // searched; slots without a method are skipped.
        for (tevWord c = parent; c; c = tevClassParent(c)) {
            if (q.compare(0, sep, tevClassName(c)) != 0 || std::strlen(tevClassName(c)) != sep) continue;
            for (int32_t s = 1; s <= tevClassMethodCount(c); ++s) {
                const char *name = nullptr;
                if (tevClassMethod(c, s, &name, nullptr) && q.compare(sep + 2, std::string::npos, name) == 0)
                    return true;
            }
            return false;
        }
        return false;
    }

    void run() {
        decode();
        int32_t major = in.pick(3), minor = in.pick(4);
        bool want = sound(major, minor);
        long before = liveBlocks();
        // Past the limit only sound descriptions are dropped; those to be refused are still tried.
        if (want && built.size() >= kMaxBuilt) return;  // enough classes for one process
        setOperation("tevBuildClass");
        tevWord cls = tevBuildClass(1, &o->d, major, minor);
        same(cls != 0, want, "tevBuildClass builds");
        if (!cls) {
            same(liveBlocks(), before, "blocks kept by a refused build");
            return;
        }
        tevClassDescription &d = o->d;
        same(static_cast<long>(tevClassFind(d.className)), static_cast<long>(cls), "tevClassFind");
        same(static_cast<long>(tevClassParent(cls)), static_cast<long>(tevClassFind(d.parentName)), "tevClassParent");
        same(tevClassMethodCount(cls), d.maxMethods, "tevClassMethodCount");
        same(static_cast<long>(d.classData[0]), static_cast<long>(cls), "class object in ClassData");
        // The same description gives back the class it built, unlike a new description of a taken
        // name, which is refused.
        same(static_cast<long>(tevBuildClass(1, &d, 0, 0)), static_cast<long>(cls), "a repeated build");
        // Visits the slots without a method too, for which tevClassMethod must answer 0.
        for (int32_t s = 1; s <= d.maxMethods; ++s) {
            const tevMethodDescription *m = nullptr;
            for (int32_t i = 0; i < d.methodCount; ++i)
                if (d.methods[i].slot == s) m = &d.methods[i];
            const char *name = nullptr;
            same(tevClassMethod(cls, s, &name, nullptr), m != nullptr, "tevClassMethod");
            expect(!m || std::strcmp(name, m->name) == 0, "method name");
        }
        // A built parent passes its own answer down, so a chain of built classes depends on the
        // library class at its root.
        bool instances = !parentBuilt
                             ? o->parent == "TEVObject" || o->parent == "contObject" || o->parent == "kupContainer"
                             : parentBuilt->instances;
        size_t size = tevClassInstanceSize(cls);
        expect(size >= sizeof(tevWord) + static_cast<size_t>(d.dataSize), "instance size holds the data");
        // Leaves out instances above 64 KiB, such as those with a data size of 1 << 20.
        if (instances && size <= (1u << 16)) {
            setOperation("an instance of a built class");
            long live = liveBlocks();
            tevWord obj = TEVClass_tevNew(cls);
            expect(obj && tevClassOf(obj) == cls && tevIsA(obj, tevClassParent(cls)), "instance of the class");
            for (int32_t s = 1; s <= d.maxMethods; ++s) {
                // Stays 0 for a slot without a method, and calling such a slot is expected to
                // answer 0.
                long wantR = 0;
                for (int32_t i = 0; i < d.methodCount; ++i)
                    if (d.methods[i].slot == s) wantR = d.methods[i].procedure == procA ? 1 : 2;
                same(static_cast<long>(tevCall(d.classData[s], obj, 0, 0, 0)), wantR, "an introduced method");
            }
            if (tevIsA(obj, kupContainerClassData[0])) {
                bool overridden = false;
                for (int32_t i = 0; i < d.overrideCount; ++i)
                    overridden |= o->overrideNames[static_cast<size_t>(i)] == "kupContainer::count";
                // An accepted override of count can only be `none`, since a null procedure is
                // refused, so the call must answer 0.
                if (overridden) same(kupContainer_count(obj), 0, "an overridden method");
            }
            TEVObject_tevFree(obj);
            same(liveBlocks(), live, "blocks of a released instance");
        }
        built.push_back({o->name, instances, o->methodNames});
        builtSlots += d.maxMethods;
        // Moving the pointer leaves the Owned at its address, so what the runtime points to stays
        // valid. Without this it would be destroyed with the Case, as happens after a refusal.
        kept.push_back(std::move(o));  // its classData lives as long as the class
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    initialise();
    Input in(data, size);
    // Up to 8 descriptions share one input, each reading on from where the one before stopped, so
    // a later one can build on an earlier class.
    for (int i = 0; i < 8 && in.more(); ++i) Case(in).run();
    return 0;
}
