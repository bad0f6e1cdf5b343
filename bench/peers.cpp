// The shared members, inputs, allocators and byte counts of the benchmarks
// (peers.h).
#include "peers.h"

#include <dlfcn.h>
#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_set>

#include <kaldo/contobj.h>

namespace bench {
namespace {

// ---- The allocator of the process ----------------------------------------

void *mallocAlloc(size_t n) { return std::malloc(n ? n : 1); }
// realloc with size 0 may free the block and return null, so a zero size is raised to 1 and the
// caller keeps a live block.
void *mallocRealloc(void *p, size_t n) { return std::realloc(p, n ? n : 1); }
void mallocFree(void *p) { std::free(p); }
// mimalloc, opened with its symbols kept local: Debian's build also
// defines malloc, which must stay glibc's for the peers.
struct Mimalloc {
    // The pointers stay null until mimallocOpened binds them, so miAlloc and its siblings may run
    // only when that flag is true.
    void *(*malloc)(size_t);
    void *(*realloc)(void *, size_t);
    void (*free)(void *);
    size_t (*usableSize)(const void *);
} mi;
// F is deduced from the field passed in, which gives dlsym's untyped address the right signature.
template <class F> void bind(void *lib, F &f, const char *name) {
    f = reinterpret_cast<F>(dlsym(lib, name));
    if (!f) {
        std::fprintf(stderr, "bench: libmimalloc.so.2 lacks %s\n", name);
        std::exit(2);
    }
}
// libtev's default allocator is mimalloc when libtev brought the library in.
const bool libraryUsesMimalloc = dlopen("libmimalloc.so.2", RTLD_NOW | RTLD_NOLOAD) != nullptr;
// Names the allocator whose blocks realBytes measures, so it has to change together with the
// tevMem pointers.
Allocator behindTev = libraryUsesMimalloc ? Allocator::Mimalloc : Allocator::Malloc;

// Has to follow libraryUsesMimalloc: this dlopen loads the library itself, after which the
// RTLD_NOLOAD test would succeed regardless of libtev. A failed load is no error until a
// UseAllocator asks for mimalloc.
const bool mimallocOpened = [] {
    void *lib = dlopen("libmimalloc.so.2", RTLD_NOW | RTLD_LOCAL);
    if (!lib) return false;
    bind(lib, mi.malloc, "mi_malloc");
    bind(lib, mi.realloc, "mi_realloc");
    bind(lib, mi.free, "mi_free");
    bind(lib, mi.usableSize, "mi_usable_size");
    return true;
}();
void *miAlloc(size_t n) { return mi.malloc(n); }
void *miRealloc(void *p, size_t n) { return mi.realloc(p, n); }
void miFree(void *p) { mi.free(p); }

// malloc_usable_size and mallinfo2 describe glibc's heap only, so the run stops if the global
// malloc resolves to another library.
[[maybe_unused]] const bool mallocIsGlibcs = [] {
    Dl_info where;
    if (!dladdr(dlsym(RTLD_DEFAULT, "malloc"), &where) || !std::strstr(where.dli_fname, "libc.so")) {
        std::fprintf(stderr, "bench: malloc is not the C library's\n");
        std::exit(2);
    }
    return true;
}();

// ---- BenchNum --------------------------------------------------------------

tevWord numClassData[1];
tevWord numCClassData[2];

// Equality is by number, so two distinct objects can be the same. A null other never is, and a
// non-null one must be a BenchNum, as its number is read unchecked.
tevWord numIsSame(tevWord self, tevWord other, tevWord, tevWord) { return other && numberOf(self) == numberOf(other); }
const tevOverrideDescription numOverrides[] = {{"contObject::isSame", numIsSame}};
// clang-format off
const tevClassDescription numDescription = {
    4, "BenchNum", "contObject", 1, 0, sizeof(tevWord), sizeof(tevWord), 0,
    numClassData, numCClassData, 0, nullptr, 1, numOverrides};
// clang-format on

// A small generator of its own, so that every run draws the same inputs.
struct Random {
    uint64_t s;
    uint32_t next() {
        s = s * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<uint32_t>(s >> 33);
    }
};

// Never reset, and lowered also when a block from before the counting is freed, so only the
// difference of two readings has a meaning.
long long tevLive;

}  // namespace

// Built on first use. The parent comes first because numDescription names contObject as its
// superclass.
tevWord numClass() {
    if (!numClassData[0]) {
        contObjectNewClass(2, 1);
        tevBuildClass(1, &numDescription, 1, 0);
    }
    return numClassData[0];
}
tevWord makeNum(int32_t n) {
    tevWord obj = TEVClass_tevNew(numClass());
    numberOf(obj) = n;
    return obj;
}
// The reference points into the object's own data, which is how makeNum sets the number; it is
// valid only while the object lives.
int32_t &numberOf(tevWord num) { return *static_cast<int32_t *>(tevData(numCClassData, num)); }

std::vector<tevWord> makeNums(size_t n) {
    std::vector<tevWord> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = makeNum(static_cast<int32_t>(i));
    return v;
}
void freeNums(const std::vector<tevWord> &nums) {
    for (tevWord o : nums) TEVObject_tevFree(o);
}
std::vector<Obj *> makeObjs(size_t n) {
    std::vector<Obj *> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = new Obj(static_cast<int32_t>(i));
    return v;
}
void freeObjs(const std::vector<Obj *> &objs) {
    for (Obj *o : objs) delete o;
}

std::vector<int32_t> intKeys(size_t n) {
    // i -> a*i + c modulo 2^31 is a bijection for odd a.
    std::vector<int32_t> v(n);
    // Unsigned arithmetic wraps without undefined behaviour, and the mask keeps keys non-negative:
    // i = 1 gives 1103527590, while i = 2 gives 2207042835, masked to 59559187.
    for (size_t i = 0; i < n; ++i)
        v[i] = static_cast<int32_t>((static_cast<uint32_t>(i) * 1103515245u + 12345u) & 0x7fffffffu);
    return v;
}

// Word lengths run from 3 to longest, which must be at least 3 to keep the modulus above zero.
// Duplicates are drawn again, so n must not exceed the words that exist: 17576 for longest = 3.
std::vector<std::string> charKeys(size_t n, size_t longest) {
    Random r{42};
    std::unordered_set<std::string> seen;
    std::vector<std::string> v;
    v.reserve(n);
    while (v.size() < n) {
        std::string w(3 + r.next() % (longest - 2), 'a');
        for (char &c : w) c = static_cast<char>('a' + r.next() % 26);
        if (seen.insert(w).second) v.push_back(std::move(w));
    }
    return v;
}

const std::string &wordText() {
    static const std::string text = [] {
        // 20000 words; rank k is drawn with probability about 1/(k+1), and
        // shorter words get the better ranks, as in prose.
        std::vector<std::string> vocabulary = charKeys(20000, 12);
        // A stable sort keeps words of equal length in drawing order, so the ranks do not depend
        // on the library's sort.
        std::stable_sort(vocabulary.begin(), vocabulary.end(),
                         [](const std::string &a, const std::string &b) { return a.size() < b.size(); });
        std::vector<double> cumulative(vocabulary.size());
        double sum = 0;
        // Running sums 1, 1.5, 1.833 and so on, ascending as lower_bound needs: u = 1.2 falls in
        // the second interval and picks k = 1.
        for (size_t k = 0; k < cumulative.size(); ++k) cumulative[k] = sum += 1.0 / static_cast<double>(k + 1);
        Random r{7};
        std::string t;
        t.reserve(20u << 20);
        for (size_t words = 0; t.size() < (20u << 20); ++words) {
            double u = sum * (r.next() / 4294967296.0);
            size_t k =
                static_cast<size_t>(std::lower_bound(cumulative.begin(), cumulative.end(), u) - cumulative.begin());
            t += vocabulary[std::min(k, vocabulary.size() - 1)];
            t += words % 12 == 11 ? '\n' : ' ';
        }
        return t;
    }();
    return text;
}

// The allocator given must be the one that made p. glibc's usable size leaves out the size word
// before the block, so it is added: a 24-byte request on a 64-bit system counts as 32.
size_t realBytes(void *p, Allocator a) {
    if (a == Allocator::Mimalloc) return mi.usableSize(p);
    return malloc_usable_size(p) + sizeof(size_t);
}

// The old pointers are saved before the body replaces them. A block must go back to the allocator
// it came from, so objects made in this scope have to be released before it ends.
UseAllocator::UseAllocator(Allocator a)
    : alloc_(tevMemAlloc), realloc_(tevMemRealloc), free_(tevMemFree), was_(behindTev) {
    behindTev = a;
    if (a == Allocator::Malloc) {
        tevMemAlloc = mallocAlloc, tevMemRealloc = mallocRealloc, tevMemFree = mallocFree;
    } else {
        if (!mimallocOpened) {
            std::fprintf(stderr, "bench: libmimalloc.so.2 not found\n");
            std::exit(2);
        }
        tevMemAlloc = miAlloc, tevMemRealloc = miRealloc, tevMemFree = miFree;
    }
}
UseAllocator::~UseAllocator() {
    tevMemAlloc = alloc_, tevMemRealloc = realloc_, tevMemFree = free_;
    behindTev = was_;
}

// The hooks are plain function pointers, so the lambdas cannot capture and reach the previous
// functions through statics. Those are shared, so only one TevBytes may be alive at a time,
// created after any UseAllocator, which would otherwise replace the counting hooks.
TevBytes::TevBytes() : alloc_(tevMemAlloc), realloc_(tevMemRealloc), free_(tevMemFree) {
    static void *(*prevAlloc)(size_t);
    static void *(*prevRealloc)(void *, size_t);
    static void (*prevFree)(void *);
    prevAlloc = alloc_, prevRealloc = realloc_, prevFree = free_;
    tevMemAlloc = [](size_t n) {
        void *p = prevAlloc(n);
        tevLive += static_cast<long long>(realBytes(p, behindTev));
        return p;
    };
    tevMemRealloc = [](void *old, size_t n) {
        // The old size is read first, since the block may be gone once realloc returns.
        if (old) tevLive -= static_cast<long long>(realBytes(old, behindTev));
        void *p = prevRealloc(old, n);
        tevLive += static_cast<long long>(realBytes(p, behindTev));
        return p;
    };
    tevMemFree = [](void *p) {
        if (p) tevLive -= static_cast<long long>(realBytes(p, behindTev));
        prevFree(p);
    };
}
TevBytes::~TevBytes() { tevMemAlloc = alloc_, tevMemRealloc = realloc_, tevMemFree = free_; }
long long TevBytes::live() { return tevLive; }

long long &stdLive() {
    static long long n;
    return n;
}

// Blocks that glibc maps separately, as it does for large arrays, are missing from uordblks, hence
// hblkhd. The figure covers the whole process, so any other allocation between two readings enters
// their difference.
long long mallocInUse() {
    struct mallinfo2 m = mallinfo2();
    return static_cast<long long>(m.uordblks + m.hblkhd);
}

}  // namespace bench
