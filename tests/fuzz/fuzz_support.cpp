/*
 * Checks the library's containers against a model and aborts at the first difference. Setup swaps
 * in an allocator that counts live blocks and then builds the classes. For each input, a pool
 * creates numbered members, whose uninit hook counts real releases while the model marks the
 * expected ones. Bulk operations reach the test through plain callbacks that read shared globals,
 * set up by a scoped object and cleared when it goes. Walk checks compare tokens, values and an
 * Iterator with the model's order, and the closing step compares releases and live blocks.
 */
#include "fuzz.h"
#include "numbered.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include <kaldo/contobj.h>

// The class list is included twice with this macro defined differently: here each row declares a
// class builder, in initialise() each row calls it.
#define KALDO_CLASS_ROW(cls, parent, file, words, methods, o1, o2, o3) \
    extern "C" tevWord cls##NewClass(int32_t, int32_t);
#include "kaldo_classes.inc"
#undef KALDO_CLASS_ROW

namespace kfuzz {

Pool pool;
std::vector<tevWord> seen;
// The library is handed plain functions, which can carry no state of their own, so the current
// choice and action live in these globals. An empty selects chooses nothing and an empty hostile
// does nothing.
std::function<bool(tevWord)> selects;
std::function<void(tevWord)> hostile;

namespace {

const char *operation = "";

// ---- Counting allocator: blocks live now, and each block's size so that
// a reallocation always moves (a stale address is then never valid).
void *(*prevAlloc)(size_t);
void (*prevFree)(void *);
// A local static is constructed at the first call, so the map exists however early the first
// allocation comes.
std::unordered_map<void *, size_t> &blocks() {
    static std::unordered_map<void *, size_t> b;
    return b;
}
void *countingAlloc(size_t bytes) {
    void *p = prevAlloc(bytes);
    blocks()[p] = bytes;
    return p;
}
void countingFree(void *p) {
    if (!p) return;
    auto it = blocks().find(p);
    expect(it != blocks().end(), "a block given back twice or never allocated");
    // The entry goes before the block is handed back, so a second release of the same address
    // finds nothing and fails in the check above.
    blocks().erase(it);
    prevFree(p);
}
void *countingRealloc(void *p, size_t bytes) {
    if (!p) return countingAlloc(bytes);
    auto it = blocks().find(p);
    expect(it != blocks().end(), "reallocation of a block that is not live");
    // The old block is still live while the new one is allocated, so the two addresses must
    // differ.
    void *q = countingAlloc(bytes);
    std::memcpy(q, p, it->second < bytes ? it->second : bytes);
    countingFree(p);
    return q;
}

// ---- Num ---------------------------------------------------------------
// The numbered class (numbered.h); its tag is the member's serial.
using kaldo::test::makeNumbered;
using kaldo::test::numbered;
using kaldo::test::numberedClassData;
using kaldo::test::numberedNewClass;
// Runs parallel to the pool's members: the serial given by Pool::make is the index in both.
std::vector<int> releaseCount;  // by serial, for this input

// Counts a real release. Since at() throws on an unknown serial and Pool::begin empties the
// counts, a member must not outlive its input.
void numUninit(tevWord self) { ++releaseCount.at(static_cast<size_t>(numbered(self)->tag)); }
// A Num, not a Plain: a Num is never the same as a Plain.
bool isNum(tevWord obj) { return tevClassOf(obj) == numberedClassData[0]; }

// A Plain is a Num that answers 0 to isSame and compare, as contObject does.
tevWord answerZero(tevWord, tevWord, tevWord, tevWord) { return 0; }
const tevOverrideDescription plainOverrides[] = {
    {"contObject::isSame", answerZero},
    {"contObject::compare", answerZero},
};
tevWord plainClassData[1];
tevWord plainCClassData[2];
// clang-format off
const tevClassDescription plainDescription = {
    4, "FuzzPlain", "FuzzNum", 1, 0, 0, 0, 0, plainClassData, plainCClassData, 0, nullptr, 2, plainOverrides};
// clang-format on

}  // namespace

// KALDO_FUZZ_TRACE=1 names every operation on stderr, to read a found input.
void setOperation(const char *name) {
    // The environment is read once, at the first call. The name is kept as a pointer for fail() to
    // print, so callers must pass a string that stays valid, such as a literal.
    static const bool trace = std::getenv("KALDO_FUZZ_TRACE") != nullptr;
    if (trace && std::strcmp(name, "walks") != 0) std::fprintf(stderr, "  %s\n", name);
    operation = name;
}

// Prints the operation last set, then aborts, so that a fuzzer sees the input as a crash.
void fail(const char *what, long got, long want) {
    std::fprintf(stderr, "divergence in %s: %s (library %ld, model %ld)\n", operation, what, got, want);
    std::abort();
}

void initialise() {
    // A second call does nothing. Without this guard the counting functions would be saved as the
    // previous ones and would call themselves without end.
    if (prevAlloc) return;
    prevAlloc = tevMemAlloc;
    prevFree = tevMemFree;
    // All three hooks change before any class is built, so that blocks allocated from here on are
    // in the map when they are freed. The old realloc is not saved, because countingRealloc uses
    // only the other two.
    tevMemAlloc = countingAlloc;
    tevMemRealloc = countingRealloc;
    tevMemFree = countingFree;
#define KALDO_CLASS_ROW(cls, parent, file, words, methods, o1, o2, o3) cls##NewClass(2, 1);
#include "kaldo_classes.inc"
#undef KALDO_CLASS_ROW
    // FuzzPlain names FuzzNum as its parent, so the numbered class is built first.
    numberedNewClass();
    tevBuildClass(1, &plainDescription, 1, 0);
}

long liveBlocks() { return static_cast<long>(blocks().size()); }

// ---- Pool --------------------------------------------------------------

void Pool::begin() {
    members_.clear();
    releaseCount.clear();
}

size_t Pool::make(int32_t value, bool plain) {
    // The size before the push is the new member's serial; it becomes the object's tag and its
    // index, so both vectors must grow together.
    tevWord obj = makeNumbered(plain ? plainClassData[0] : numberedClassData[0], value, members_.size());
    members_.push_back({obj, value, plain, false});
    releaseCount.push_back(0);
    return members_.size() - 1;
}

long Pool::index(tevWord obj) const {
    if (!obj) return -1;
    // Searches from the newest and skips released members, because a freed address may be used
    // again. If member 2 was released and member 5 now has its address, the answer is 5.
    for (size_t i = members_.size(); i-- > 0;)
        if (members_[i].obj == obj && !members_[i].released) return static_cast<long>(i);
    return -1;
}

int32_t Pool::valueOf(tevWord obj) const {
    long i = index(obj);
    expect(i >= 0, "a value that is no live member");
    return members_[static_cast<size_t>(i)].value;
}

bool Pool::plain(tevWord obj) const {
    long i = index(obj);
    expect(i >= 0, "a Plain that is no live member");
    return members_[static_cast<size_t>(i)].plain;
}

bool Pool::isSame(tevWord a, tevWord b) const { return a && b && !plain(a) && !plain(b) && valueOf(a) == valueOf(b); }

int Pool::compare(tevWord a, tevWord b) const {
    // A Plain as receiver answers 0 whatever the other is. Otherwise a null or Plain argument
    // counts as value 0: a Num of 3 against a Plain gives 1, a Num of -2 gives -1.
    if (plain(a)) return 0;
    int32_t x = valueOf(a), y = b && !plain(b) ? valueOf(b) : 0;
    return x > y ? 1 : x < y ? -1 : 0;
}

void Pool::expectRelease(tevWord obj) {
    long i = index(obj);
    expect(i >= 0, "the model releases what is no live member");
    // Marks the model only; the library's own release is counted in numUninit. Once marked,
    // index() no longer finds the member, so expecting its release twice fails.
    members_[static_cast<size_t>(i)].released = true;
}

void Pool::check() const {
    for (size_t i = 0; i < members_.size(); ++i)
        if (releaseCount[i] != (members_[i].released ? 1 : 0))
            fail("releases of a member", releaseCount[i], members_[i].released);
}

void Pool::end(long blocksBefore) {
    // Checked before the cleanup: a member the library released against the model would otherwise
    // be freed a second time below. The second check proves that the cleanup released each
    // remaining member once.
    check();
    for (Member &m : members_)
        if (!m.released) {
            TEVObject_tevFree(m.obj);
            m.released = true;
        }
    check();
    setOperation("end of input");
    // Containers and Iterators must be gone by now, since their blocks count too.
    same(liveBlocks(), blocksBefore, "blocks live after everything was released");
}

// ---- The caller's functions --------------------------------------------

std::vector<tevWord> taken;

void noteTaken(tevWord c, tevWord current) {
    // The limit ends the walk even if a damaged chain runs in a circle. A member that some
    // position still holds is not noted as taken.
    for (tevWord t : tokens(c, 100000))
        if (kupContainer_tokenValue(c, t) == current) return;
    taken.push_back(current);
}
long holdersOf(tevWord c, const std::vector<tevWord> &t, tevWord m) {
    return std::count_if(t.begin(), t.end(), [&](tevWord u) { return kupContainer_tokenValue(c, u) == m; });
}
long givenOrAfter(tevWord c, const std::vector<tevWord> &t, tevWord current, bool after) {
    auto at = std::find_if(t.begin(), t.end(), [&](tevWord u) { return kupContainer_tokenValue(c, u) == current; });
    // With the member at two positions its value cannot tell which one the walk stands on, so the
    // answer is -1.
    if (at == t.end() || holdersOf(c, t, current) != 1) return -1;
    // after adds 0 or 1. In a walk of three, a member at index 1 gives 1 or 2, and one at index 2
    // gives 2 or, past the end, -1.
    long i = (at - t.begin()) + after;
    return i < static_cast<long>(t.size()) ? i : -1;
}
bool wasTaken(tevWord m) { return std::find(taken.begin(), taken.end(), m) != taken.end(); }
std::vector<tevWord> keptSelection(const std::vector<tevWord> &selected) {
    std::vector<tevWord> kept;
    for (tevWord m : selected)
        if (!wasTaken(m)) kept.push_back(m);
    return kept;
}

// A function is never handed a member that was released (by the library
// or by a hostile action).
void calledWith(tevWord obj) {
    expect(obj != 0, "a function called with 0");
    long i = pool.index(obj);
    expect(i < 0 || !pool.released(static_cast<size_t>(i)), "a released member handed to a function");
}

void applyFn(tevWord obj) {
    calledWith(obj);
    seen.push_back(obj);
    // Comes last because the action may release obj; seen keeps just the word.
    if (hostile) hostile(obj);
}

int32_t testFn(tevWord obj) {
    calledWith(obj);
    seen.push_back(obj);
    bool s = selects && selects(obj);  // decided before the hostile action
    if (hostile) hostile(obj);
    return s;
}

std::function<bool(tevWord)> selection(uint8_t b) {
    // For b = 45 the modulus is 2 and the remainder 11 % 2 = 1, so odd values are selected. From
    // 192 to 223 nothing is selected, from 224 up everything.
    int mod = 2 + b % 3, rest = (b >> 2) % mod;
    if ((b >> 5) == 7) return [](tevWord) { return true; };
    if ((b >> 5) == 6) return [](tevWord) { return false; };
    return [mod, rest](tevWord m) {
        // Unsigned, so that a negative value has a remainder in range: -1 % 2 would be -1 and
        // match no rest, while the unsigned form gives 1.
        uint32_t v = static_cast<uint32_t>(pool.valueOf(m));
        return v % static_cast<uint32_t>(mod) == static_cast<uint32_t>(rest);
    };
}

BulkCall::BulkCall(Input &in, std::function<void(tevWord)> act) : hostile_(in.pick(4) == 0), pick_(selection(in.u8())) {
    // The globals now hold this object's address, so it must stay in place until its destructor
    // clears them, and two such objects must not overlap.
    selects = [this](tevWord m) {
        bool s = pick_(m);
        if (s) selected_.push_back(m);
        return s;
    };
    if (hostile_)
        hostile = [this, act](tevWord m) {
            // The budget bounds the actions, since one that adds members could keep a walk going.
            // Once it is spent, the callbacks go on without acting.
            if (budget_-- > 0) act(m);
        };
    seen.clear();
    taken.clear();
}

BulkCall::~BulkCall() {
    selects = nullptr;
    hostile = nullptr;
}

// ---- Walks -------------------------------------------------------------

std::vector<tevWord> tokens(tevWord c, size_t limit) {
    std::vector<tevWord> t;
    // Stops at limit + 1 tokens, one more than expected, so that a surplus or a cycle shows up as
    // a wrong count. With limit 3 and five positions, four tokens come back.
    for (tevWord k = kupContainer_doNext(c, 0); k && t.size() <= limit; k = kupContainer_doNext(c, k)) t.push_back(k);
    return t;
}

std::vector<tevWord> checkWalks(tevWord c, const Order &order, bool backwards) {
    std::vector<tevWord> t = tokens(c, order.size());
    same(static_cast<long>(t.size()), static_cast<long>(order.size()), "positions of a doNext walk");
    for (size_t i = 0; i < t.size(); ++i)
        same(static_cast<long>(kupContainer_tokenValue(c, t[i])), static_cast<long>(order[i].value),
             "value at a position of the walk");
    if (backwards) {
        size_t i = t.size();
        for (tevWord k = kupContainer_doPrevious(c, 0); k; k = kupContainer_doPrevious(c, k)) {
            // Checked before the decrement below, which also stops a backward walk that would go
            // round forever.
            expect(i > 0, "doPrevious walks further than doNext");
            same(static_cast<long>(k), static_cast<long>(t[--i]), "token of a doPrevious walk");
        }
        same(static_cast<long>(i), 0, "doPrevious walk ends early");
    } else {
        same(static_cast<long>(kupContainer_doPrevious(c, 0)), 0, "doPrevious of a forward container");
    }
    tevWord it = TEVClass_tevNew(IteratorClassData[0]);
    Iterator_associate(it, c);
    for (size_t i = 0;; ++i) {
        tevWord v = Iterator_next(it);
        // One step past the last member wants 0, so the Iterator must also end where the model
        // does.
        tevWord want = i < order.size() ? order[i].value : 0;
        same(static_cast<long>(v), static_cast<long>(want), "member of an Iterator walk");
        if (!want) break;
    }
    TEVObject_tevFree(it);
    return t;
}

long find(const Order &order, long id) {
    // Compares ids because the same value may stand at several positions.
    for (size_t i = 0; i < order.size(); ++i)
        if (order[i].id == id) return static_cast<long>(i);
    return -1;
}

void IterCheck::begin(tevWord container) {
    // Before its first associate, or associated with 0, an Iterator has no
    // container: every method answers 0 and calls nothing.
    setOperation("Iterator without a container");
    tevWord lone = TEVClass_tevNew(IteratorClassData[0]);
    tevWord (*const calls[])(tevWord) = {Iterator_next,        Iterator_previous,      Iterator_getValue,
                                         Iterator_getState,    Iterator_removeAndNext, Iterator_removeAndPrev,
                                         Iterator_freeAndNext, Iterator_freeAndPrev};
    for (auto call : calls) same(static_cast<long>(call(lone)), 0, "a method before associate");
    Iterator_associate(lone, 0);  // and with no container given
    for (auto call : calls) same(static_cast<long>(call(lone)), 0, "a method after associate(0)");
    Iterator_reset(lone);
    TEVObject_tevFree(lone);
    container_ = container;
    it_ = TEVClass_tevNew(IteratorClassData[0]);
    Iterator_associate(it_, container);
    // -1 means the Iterator stands nowhere, as it does before its first step.
    cur_ = -1;
}

void IterCheck::end() {
    TEVObject_tevFree(it_);
    it_ = 0;
}

void IterCheck::follow(const Order &order) {
    // The position may have gone through an operation outside the Iterator; then both the Iterator
    // and the model start afresh.
    if (cur_ != -1 && find(order, cur_) < 0) {
        Iterator_reset(it_);
        cur_ = -1;
    }
}

// After a removal at position i of `before`: the nearest position in the
// direction that is still there (a removal may take more than one, as a
// Plain released from a Set), as it stands now; {-1, 0} for none.
static Pos survivor(const Order &before, long i, int direction, const Order &now) {
    for (long j = i + direction; j >= 0 && j < static_cast<long>(before.size()); j += direction) {
        // With a, b, c, d before and b and c both gone, a search forward from b passes c and
        // answers d.
        long k = find(now, before[static_cast<size_t>(j)].id);
        if (k >= 0) return now[static_cast<size_t>(k)];
    }
    return Pos{-1, 0};
}

// `order` is a copy: the removal changes the model it came from.
void IterCheck::step(Input &in, Order order, bool backwards, const Remove &remove,
                     const std::function<Order()> &orderNow) {
    follow(order);
    long n = static_cast<long>(order.size());
    long i = cur_ == -1 ? -1 : find(order, cur_);
    // Out of range gives id -1 and value 0, so stepping off an end answers 0 and leaves no
    // position.
    auto at = [&](const Order &o, long k) { return k >= 0 && k < static_cast<long>(o.size()) ? o[k] : Pos{-1, 0}; };
    long after = i + 1 < n ? i + 1 : -1;
    // From no position a step back begins at the last member: with n = 3 that is index 2. From
    // index 0 it gives -1, none.
    long before = i == -1 ? n - 1 : i - 1;
    Pos want{-1, 0};
    tevWord got = 0;
    int op = in.pick(9);
    bool fr = op == 6 || op == 8;
    switch (op) {
    case 0:
        setOperation("Iterator next");
        got = Iterator_next(it_);
        want = at(order, after);
        break;
    case 1:
        setOperation("Iterator previous");
        got = Iterator_previous(it_);
        // A forward container answers 0 here, and the Iterator loses its position even from the
        // middle of a walk.
        want = backwards ? at(order, before) : Pos{-1, 0};
        break;
    case 2:
        setOperation("Iterator getValue");
        got = Iterator_getValue(it_);
        want = at(order, i);
        same(static_cast<long>(got), static_cast<long>(want.value), "getValue");
        // Nothing moved, so the position check at the end is skipped.
        return;
    case 3:
        setOperation("Iterator reset");
        Iterator_reset(it_);
        break;
    case 4:
        setOperation("Iterator associate");
        Iterator_associate(it_, container_);
        break;
    case 5:
    case 6:  // removeAndNext, freeAndNext
        setOperation(fr ? "Iterator freeAndNext" : "Iterator removeAndNext");
        // With no position there is nothing to remove, so the call only steps like next.
        if (i == -1) {
            got = fr ? Iterator_freeAndNext(it_) : Iterator_removeAndNext(it_);
            want = at(order, after);
            break;
        }
        {
            // The model goes first: it may refuse, and then the library is not called and neither
            // side changes.
            if (!remove(static_cast<size_t>(i), fr)) return;  // the model refuses: skipped
            got = fr ? Iterator_freeAndNext(it_) : Iterator_removeAndNext(it_);
            // orderNow() is read after the removal, while order still shows the state before it;
            // survivor needs both.
            want = survivor(order, i, +1, orderNow());
        }
        break;
    default:  // removeAndPrev, freeAndPrev
        setOperation(fr ? "Iterator freeAndPrev" : "Iterator removeAndPrev");
        // Without a way back the call must answer 0 and remove nothing, so the model's remove is
        // not run.
        if (!backwards) {
            got = fr ? Iterator_freeAndPrev(it_) : Iterator_removeAndPrev(it_);
            break;
        }
        if (i == -1) {
            got = fr ? Iterator_freeAndPrev(it_) : Iterator_removeAndPrev(it_);
            want = at(order, before);
            break;
        }
        {
            if (!remove(static_cast<size_t>(i), fr)) return;
            got = fr ? Iterator_freeAndPrev(it_) : Iterator_removeAndPrev(it_);
            want = survivor(order, i, -1, orderNow());
        }
        break;
    }
    if (op == 3 || op == 4) {
        cur_ = -1;
    } else {
        same(static_cast<long>(got), static_cast<long>(want.value), "member the Iterator answers");
        cur_ = want.id;
    }
    // The Iterator stands on the model's position: compare tokens.
    Order now = orderNow();
    // Tokens may have changed with the removal, so they are read anew and matched by index with
    // the model's present order.
    std::vector<tevWord> t = tokens(container_, now.size());
    long k = cur_ == -1 ? -1 : find(now, cur_);
    tevWord wantToken = k >= 0 && k < static_cast<long>(t.size()) ? t[static_cast<size_t>(k)] : 0;
    same(static_cast<long>(Iterator_getState(it_)), static_cast<long>(wantToken), "Iterator position");
}

}  // namespace kfuzz

// The name must stay equal to the parent named in plainDescription. The uninit hook feeds the
// counts that Pool::check compares.
const kaldo::test::NumberedClass kaldo::test::numberedClass = {"FuzzNum", nullptr, nullptr, kfuzz::numUninit,
                                                               kfuzz::isNum};
