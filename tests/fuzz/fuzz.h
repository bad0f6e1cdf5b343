// Shared by the differential fuzzers: the input decoder, a counting
// allocator, a member class that records its releases, the caller's
// functions handed to the bulk operations, and the checks of a container's
// walks and of an Iterator over it against a model's order.
//
// Each fuzzer decodes its input into operations, runs each on the library
// and on a plain model, and stops the process (abort, so libFuzzer keeps the
// input) at the first answer, walk order or release that differs, or at a
// block left live when the input is done.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <kaldo/contain.h>
#include <kaldo/iterator.h>

namespace kfuzz {

// ---- Input -------------------------------------------------------------

// Reads the input front to back; past its end every read answers 0.
class Input {
public:
    Input(const uint8_t *data, size_t size) : p_(data), end_(data + size) {}
    bool more() const { return p_ < end_; }
    uint8_t u8() { return p_ < end_ ? *p_++ : 0; }
    uint32_t u32() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v = v << 8 | u8();
        return v;
    }
    // 0 .. n-1 (n >= 1).
    int pick(int n) { return u8() % n; }
    // lo .. hi, with the extremes of a long now and then.
    int32_t number(int32_t lo, int32_t hi) {
        uint8_t b = u8();
        if (b == 0xff) return INT32_MIN;
        if (b == 0xfe) return INT32_MAX;
        return lo + static_cast<int32_t>(b % static_cast<uint32_t>(hi - lo + 1));
    }

private:
    const uint8_t *p_, *end_;
};

// ---- Reporting ---------------------------------------------------------

// One line naming the operation and what differed, then abort.
[[noreturn]] void fail(const char *what, long got, long want);
void setOperation(const char *name);  // named in the report
inline void expect(bool ok, const char *what, long got = 0, long want = 0) {
    if (!ok) fail(what, got, want);
}
inline void same(long got, long want, const char *what) { expect(got == want, what, got, want); }

// ---- Process set-up and the counting allocator -------------------------

// Wraps the three allocator pointers, builds every class and the member
// class; class objects are the process's and are not counted.
void initialise();
long liveBlocks();

// ---- Members -----------------------------------------------------------
//
// A Num holds a number; isSame: another Num of the same number; compare:
// the sign of this number minus the other's (a number 0 for what is no
// Num). A Plain holds a number too but keeps contObject's isSame and
// compare, which answer 0: it is not even the same as itself. Their
// tevUninit records the release by serial number, so a release is seen
// even after the block is gone. The pool of one input: each member the
// driver made and what the model says about it.
struct Member {
    tevWord obj;
    int32_t value;
    bool plain;
    bool released;  // the model's word: the library has released it
};

class Pool {
public:
    void begin();                                    // a new input: no members
    size_t make(int32_t value, bool plain = false);  // a new Num or Plain; its index
    size_t size() const { return members_.size(); }
    tevWord obj(size_t i) const { return members_[i].obj; }
    int32_t value(size_t i) const { return members_[i].value; }
    bool released(size_t i) const { return members_[i].released; }
    // The index of a member object, or -1 (0 or no Num of this input).
    long index(tevWord obj) const;
    int32_t valueOf(tevWord obj) const;  // a member's number
    bool plain(tevWord obj) const;
    // What the members answer: a isSame b, and the sign of a compare b.
    bool isSame(tevWord a, tevWord b) const;
    int compare(tevWord a, tevWord b) const;
    // The model says the library released it now.
    void expectRelease(tevWord obj);
    // Every member released exactly as often as the model says (0 or 1).
    void check() const;
    // Releases the members the model still holds alive, then checks that no
    // block of the input is left live.
    void end(long blocksBefore);

private:
    std::vector<Member> members_;
};
extern Pool pool;

// ---- The caller's functions --------------------------------------------
//
// applyFn records each member it is given; testFn records it too and
// selects the members that `selects` picks. Either first runs `hostile`
// (when set) with the member: an action on the container under walk.
extern std::vector<tevWord> seen;
extern std::function<bool(tevWord)> selects;
extern std::function<void(tevWord)> hostile;
void applyFn(tevWord obj);
int32_t testFn(tevWord obj);
// Members whose own node or entry a hostile action took out during their
// call: the walk leaves them to the caller (no release by a purge, no copy
// by a collect). noteTaken(c, current) records current when c no longer
// holds it after the action; wasTaken asks.
void noteTaken(tevWord c, tevWord current);
bool wasTaken(tevWord m);
// How many of the tokens t of c hold m.
long holdersOf(tevWord c, const std::vector<tevWord> &t, tevWord m);
// The index in t of the token that holds current, or of the one after it
// (after), when current is held once; -1 otherwise or past the end.
long givenOrAfter(tevWord c, const std::vector<tevWord> &t, tevWord current, bool after);
// The selected members that the walk itself released or copied.
std::vector<tevWord> keptSelection(const std::vector<tevWord> &selected);
// A selection decoded from one byte: by number modulo 2 to 4, or all, or
// none.
std::function<bool(tevWord)> selection(uint8_t b);

// The functions of one bulk operation: testFn selects by a selection
// decoded from the input and records each member it selected; a hostile
// call (one in four) first runs `act` with the member, at most six times.
// Both are taken away when the call object goes.
class BulkCall {
public:
    BulkCall(Input &in, std::function<void(tevWord)> act);
    ~BulkCall();
    BulkCall(const BulkCall &) = delete;
    BulkCall &operator=(const BulkCall &) = delete;
    bool isHostile() const { return hostile_; }
    bool picks(tevWord m) const { return pick_(m); }
    const std::vector<tevWord> &selected() const { return selected_; }

private:
    bool hostile_;
    int budget_ = 6;
    std::function<bool(tevWord)> pick_;
    std::vector<tevWord> selected_;
};

// ---- Walks -------------------------------------------------------------

// One position of a model's order: a name for the position that lasts as
// long as the position (a slot index, a node serial number, a key) and its
// value.
struct Pos {
    long id;
    tevWord value;
};
using Order = std::vector<Pos>;

// The tokens of a doNext walk from 0, at most `limit` of them.
std::vector<tevWord> tokens(tevWord c, size_t limit);
// Checks that doNext walks the model's order and tokenValue gives each
// value; that doPrevious walks it backwards (or, when backwards is false,
// answers 0); and that an Iterator walk yields the values up to the first
// 0. Answers the tokens in order.
std::vector<tevWord> checkWalks(tevWord c, const Order &order, bool backwards);

// An Iterator over the container, with the model of its position: the id
// of the position it stands on, or -1 for position 0. `remove(index, fr)`
// takes the model's position `index` out (releasing it when fr), or answers
// false when the model would not have it released (the step is skipped).
class IterCheck {
public:
    using Remove = std::function<bool(size_t index, bool release)>;
    void begin(tevWord container);  // a new Iterator associated with it
    void end();                     // releases the Iterator
    // Decodes and runs one Iterator operation.
    void step(Input &in, Order order, bool backwards, const Remove &remove, const std::function<Order()> &orderNow);
    // After any other operation: back to 0 when the position has gone.
    void follow(const Order &order);
    tevWord iterator() const { return it_; }

private:
    tevWord it_ = 0;
    tevWord container_ = 0;
    long cur_ = -1;
};

long find(const Order &order, long id);

// After each operation: every release as the model says, the walks of the
// container, and the Iterator back at 0 when its position went.
inline void checkStep(tevWord c, const Order &order, bool backwards, IterCheck &iter) {
    setOperation("walks");
    pool.check();
    checkWalks(c, order, backwards);
    iter.follow(order);
}

// One input: the pool begun, the family's run, then every member released
// and the blocks counted.
template <class Run> int runInput(const uint8_t *data, size_t size, Run run) {
    initialise();
    long before = liveBlocks();
    pool.begin();
    Input in(data, size);
    run(in);
    pool.end(before);
    seen.clear();
    selects = nullptr;
    hostile = nullptr;
    return 0;
}

}  // namespace kfuzz
