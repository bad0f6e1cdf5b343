// Array against a vector of slots: slot access, growth, the reads by order,
// copies, apply, the kept Sequence defaults, token walks and removals (also
// with 0, foreign and misaligned tokens), and an Iterator over it.
#include <algorithm>

#include <kaldo/array.h>
#include <kaldo/list.h>

#include "fuzz.h"

using namespace kfuzz;

namespace {

// Keeps a vector of member words beside a live Array and applies each decoded operation to both.
// step picks the operation, compares its answer with the model's and updates `slots`; checkStep
// then compares releases, walks and the Iterator's position. Member lifetimes are the pool's
// affair: a slot overwritten or emptied without a release leaves its member alive there, while a
// release the Array should make has to be announced to the pool. A walk that the called function
// interferes with reverses the direction: its result is read back into `slots`.
constexpr int kMaxSlots = 16;
// What seqAt answers for an index outside the slots; 0 would not do, since an empty slot gives 0
// too.
constexpr tevWord kMinusOne = static_cast<tevWord>(-1);

struct ArrayRun {
    Input &in;
    // Made before the constructor's body hands it to the Iterator, and after runInput has called
    // initialise, so ArrayClassData[0] holds the class by then.
    tevWord a = TEVClass_tevNew(ArrayClassData[0]);
    std::vector<tevWord> slots;  // the model
    IterCheck iter;

    explicit ArrayRun(Input &input) : in(input) { iter.begin(a); }

    long size() const { return static_cast<long>(slots.size()); }
    // The slot index is the position's id. Emptying a slot keeps it as a position with value 0, so
    // the other ids stay valid.
    Order order() const {
        Order o;
        for (size_t i = 0; i < slots.size(); ++i) o.push_back({static_cast<long>(i), slots[i]});
        return o;
    }
    // Compares words, not numbers, so two members of equal value count apart; refs(0) is the
    // number of empty slots.
    long refs(tevWord m) const { return std::count(slots.begin(), slots.end(), m); }
    long firstIndex(tevWord m) const {
        auto it = std::find(slots.begin(), slots.end(), m);
        return it == slots.end() ? -1 : it - slots.begin();
    }

    // A live member, or 0 now and then.
    tevWord member() {
        if (pool.size() < 12 && in.pick(4) == 0) pool.make(in.number(-3, 9));
        std::vector<tevWord> live;
        for (size_t i = 0; i < pool.size(); ++i)
            if (!pool.released(i)) live.push_back(pool.obj(i));
        // k = 0 stands for no member. With 3 live members a byte of 6 gives 6 % 4 = 2, which is
        // live[1].
        int k = in.pick(static_cast<int>(live.size()) + 1);
        return k == 0 ? 0 : live[static_cast<size_t>(k - 1)];
    }
    // Stays close to the valid range: with 3 slots and extra 1 it is -2 .. 4, so a byte of 5 gives
    // -2 + 5 % 7 = 3, one past the last slot.
    int32_t index(long extra) {
        return in.u8() == 0xff ? INT32_MIN : in.number(-2, static_cast<int32_t>(size() + extra));
    }
    // Gives -2 .. 17 or INT32_MIN. 17 is above kMaxSlots, and seqAlloc and seqRealloc are not
    // called with it.
    int32_t count() { return in.u8() == 0xff ? INT32_MIN : static_cast<int32_t>(in.pick(kMaxSlots + 4)) - 2; }

    // A member released by the Array may stand in one slot only: the others
    // are emptied first (what a caller does before clearing).
    void dedupe() {
        // The first slot keeps the member: [A, B, A] becomes [A, B, 0]. seqPut does not release
        // what it replaces, so nothing is announced to the pool.
        for (size_t i = 0; i < slots.size(); ++i)
            if (slots[i] && std::find(slots.begin(), slots.begin() + static_cast<long>(i), slots[i]) !=
                                slots.begin() + static_cast<long>(i)) {
                same(Array_seqPut(a, 0, static_cast<int32_t>(i)), 0, "seqPut 0");
                slots[i] = 0;
            }
    }
    void release(tevWord m) {
        if (m) pool.expectRelease(m);
    }

    // Slot tokens lie one word apart from the first. That one is asked for each time, because
    // growth may move the slots; there must be at least one slot.
    tevWord tokenOf(size_t i) { return kupContainer_doNext(a, 0) + i * sizeof(tevWord); }

    // The copy holds the same members as its source, so each slot is emptied once compared;
    // otherwise freeing the copy would release members that the model counts as alive.
    void compareCopy(tevWord copy, const std::vector<tevWord> &want) {
        expect(copy && tevClassOf(copy) == ArrayClassData[0], "a copy is an Array");
        same(kupContainer_size(copy), static_cast<long>(want.size()), "slots of the copy");
        for (size_t i = 0; i < want.size(); ++i) {
            same(static_cast<long>(Sequence_seqAt(copy, static_cast<int32_t>(i))), static_cast<long>(want[i]),
                 "slot of the copy");
            Array_seqPut(copy, 0, static_cast<int32_t>(i));  // the copy releases nothing
        }
        TEVObject_tevFree(copy);
    }

    // Runs in the middle of seqApply's walk and picks its own slot, whatever member it is given.
    // Puts and growth leave `slots` alone, since the resync at the end reads their result.
    void hostileAction(tevWord) {
        switch (in.pick(4)) {
        case 0: {
            tevWord m = member();
            if (size()) Array_seqPut(a, m, in.pick(static_cast<int>(size())));
            break;
        }
        case 1:
            if (size()) Array_seqPut(a, 0, in.pick(static_cast<int>(size())));
            break;
        case 2:
            if (size()) {
                size_t i = static_cast<size_t>(in.pick(static_cast<int>(size())));
                tevWord m = slots[i];  // the model follows each action
                // A member in two slots is not released here, as the other slot would be left
                // holding a dead object.
                if (m && refs(m) == 1) {
                    release(m);
                    kupContainer_frAndNext(a, tokenOf(i));
                }
            }
            break;
        default:
            if (size() && size() < kMaxSlots) Array_seqRealloc(a, static_cast<int32_t>(size() + 1));
            break;
        }
        resync();
    }
    // After a hostile walk the model reads the slots back.
    void resync() {
        // Takes the Array's own contents as the new model. The walk is limited to the reported
        // size, and a slot it does not reach stays 0.
        slots.assign(static_cast<size_t>(kupContainer_size(a)), 0);
        std::vector<tevWord> t = tokens(a, slots.size());
        for (size_t i = 0; i < t.size() && i < slots.size(); ++i) slots[i] = kupContainer_tokenValue(a, t[i]);
    }

    void step() {
        switch (in.pick(15)) {
        case 0: {
            int32_t n = count();
            setOperation("seqAlloc");
            // Only an Array without slots can be allocated. No step takes slots away again, so
            // after one success further calls expect -1.
            bool ok = n >= 1 && slots.empty() && n <= kMaxSlots;
            if (n > kMaxSlots) return;
            same(Array_seqAlloc(a, n), ok ? 0 : -1, "seqAlloc");
            if (ok) slots.assign(static_cast<size_t>(n), 0);
            break;
        }
        case 1: {
            int32_t n = count();
            setOperation("seqRealloc");
            if (n > kMaxSlots) return;
            // Shrinking is refused: with 5 slots, 4 answers -1. Asking for 5 again succeeds, and
            // the tokens count as dead all the same.
            bool ok = !slots.empty() && n >= size();
            same(Array_seqRealloc(a, n), ok ? 0 : -1, "seqRealloc");
            if (ok) {
                slots.resize(static_cast<size_t>(n), 0);
                iter.follow(Order{});  // tokens handed out before are dead
            }
            break;
        }
        case 2: {
            tevWord m = member();
            int32_t i = index(1);
            setOperation("seqPut");
            bool ok = i >= 0 && i < size();
            same(Array_seqPut(a, m, i), ok ? 0 : -1, "seqPut");
            // The member replaced is not released; it stays alive in the pool and may still stand
            // in other slots.
            if (ok) slots[static_cast<size_t>(i)] = m;
            break;
        }
        case 3: {
            int32_t i = index(1);
            setOperation("seqAt");
            tevWord want = i >= 0 && i < size() ? slots[static_cast<size_t>(i)] : kMinusOne;
            same(static_cast<long>(Sequence_seqAt(a, i)), static_cast<long>(want), "seqAt");
            break;
        }
        case 4: {
            tevWord m = member();
            setOperation("queries by reference");
            same(Array_seqFindIndex(a, m), firstIndex(m), "seqFindIndex");
            same(kupContainer_isMember(a, m), refs(m) > 0, "isMember");
            same(kupContainer_numberOf(a, m), refs(m), "numberOf");
            // The first slot holding m decides, and index 0 or no slot at all gives 0. m may be 0
            // itself, which looks for the first empty slot.
            long i = firstIndex(m);
            same(static_cast<long>(Sequence_seqBefore(a, m)),
                 static_cast<long>(i > 0 ? slots[static_cast<size_t>(i - 1)] : 0), "seqBefore");
            // The search leaves out the last slot, which has nothing after it. In [A, B], looking
            // for B stops at end() - 1 and gives 0, while A gives B.
            auto it = std::find(slots.begin(), slots.end() - (slots.empty() ? 0 : 1), m);
            tevWord after = slots.empty() || it == slots.end() - 1 ? 0 : *(it + 1);
            same(static_cast<long>(Sequence_seqAfter(a, m)), static_cast<long>(after), "seqAfter");
            break;
        }
        case 5: {
            setOperation("count, size, isEmpty, seqFirst, seqLast");
            // Empty slots count for the size only: [0, A, 0, B] has size 4, count 2, first A and
            // last B.
            long occupied = size() - refs(0);
            same(kupContainer_count(a), occupied, "count");
            same(kupContainer_size(a), size(), "size");
            same(kupContainer_isEmpty(a), occupied == 0, "isEmpty");
            tevWord first = 0, last = 0;
            for (tevWord m : slots)
                if (m) last = m, first = first ? first : m;
            same(static_cast<long>(Sequence_seqFirst(a)), static_cast<long>(first), "seqFirst");
            same(static_cast<long>(Sequence_seqLast(a)), static_cast<long>(last), "seqLast");
            break;
        }
        case 6:
            setOperation("seqReverse");
            Sequence_seqReverse(a);
            std::reverse(slots.begin(), slots.end());
            break;
        case 7:
            setOperation("seqClear");
            // Needed so that each member is released once. The slots themselves remain, all 0, and
            // the size does not change.
            dedupe();
            for (tevWord &m : slots) release(m), m = 0;
            Sequence_seqClear(a);
            break;
        case 8:
            setOperation("seqCopy");
            compareCopy(Sequence_seqCopy(a), slots);
            break;
        case 9: {
            int32_t n = in.number(-2, 8), at = in.number(-3, static_cast<int32_t>(size() + 2));
            if (n > kMaxSlots) return;
            setOperation("seqCopyNAt");
            std::vector<tevWord> want(static_cast<size_t>(std::max(n, 0)), 0);
            for (int32_t k = 0; k < n; ++k) {
                // Added in 64 bits because `at` can be INT32_MAX. Places outside the source stay
                // 0: 3 slots copied with n = 4 and at = -1 give [0, s0, s1, s2].
                int64_t src = static_cast<int64_t>(at) + k;
                if (src >= 0 && src < size()) want[static_cast<size_t>(k)] = slots[static_cast<size_t>(src)];
            }
            compareCopy(Sequence_seqCopyNAt(a, n, at), want);
            break;
        }
        case 10: {
            BulkCall call(in, [this](tevWord m) { hostileAction(m); });
            bool bad = call.isHostile();
            setOperation(bad ? "seqApply, hostile" : "seqApply");
            Sequence_seqApply(a, applyFn);
            // The actions change what the walk meets, so the visited members are not compared in
            // this case.
            if (bad) {
                resync();
                iter.follow(Order{});  // a move of the vector ended its tokens
                break;
            }
            std::vector<tevWord> want;
            // The walk ends at the first empty slot: [A, 0, B] visits A alone.
            for (tevWord m : slots) {
                if (!m) break;
                want.push_back(m);
            }
            expect(seen == want, "members seqApply visits");
            break;
        }
        case 11: {
            setOperation("kept Sequence defaults");
            seen.clear();
            // Selects everything, so that a purge or collect that did call testFn would show up in
            // `seen`.
            selects = [](tevWord) { return true; };
            same(static_cast<long>(Sequence_seqCopyFirstN(a, in.number(-1, 4))), 0, "seqCopyFirstN");
            same(static_cast<long>(Sequence_seqCopyLastN(a, in.number(-1, 4))), 0, "seqCopyLastN");
            same(Sequence_seqPour(a, a), 0, "seqPour");
            Sequence_seqPurge(a, testFn);
            Sequence_seqCollect(a, testFn, a);
            same(Array_seqInsert(a), 0, "seqInsert");
            same(static_cast<long>(seen.size()), 0, "test calls");
            Sequence_seqApply(a, nullptr);
            break;
        }
        case 12: tokenStep(); break;
        case 13:
            iter.step(
                in, order(), true,
                [this](size_t i, bool fr) {
                    // Answering false skips a release while another slot holds the member. A
                    // removal empties the slot without erasing it, so later positions keep their
                    // index.
                    tevWord m = slots[i];
                    if (fr && m && refs(m) > 1) return false;
                    if (fr) release(m);
                    slots[i] = 0;
                    return true;
                },
                [this] { return order(); });
            break;
        default: member(); break;
        }
    }

    // A token of a slot, 0, or a value that is no slot's token.
    void tokenStep() {
        // Kinds 0 to 2 need a slot; without one t stays 0, the position before the first slot and
        // after the last.
        int kind = in.pick(4);
        size_t i = size() ? static_cast<size_t>(in.pick(static_cast<int>(size()))) : 0;
        tevWord list = 0, t = 0;
        bool slot = kind == 0 && size();
        if (slot) t = tokenOf(i);
        else if (kind == 1 && size()) t = tokenOf(i) + 1;                         // inside, off a boundary
        else if (kind == 2 && size()) t = tokenOf(0) + size() * sizeof(tevWord);  // past the end
        else if (kind == 3) {                                                     // another container's
            list = TEVClass_tevNew(ListClassData[0]);
            t = List_seqAddLast(list, 0);
        }
        // 0 is tokenValue, 1 doNext, 2 doPrevious; 3 and 4 remove and go forward, 5 and 6 remove
        // and go back, with 4 and 6 releasing the member as well.
        int op = in.pick(7);
        bool fr = op == 4 || op == 6, fwd = op == 3 || op == 4;
        // Worked out before the removal and still right after it, since no slot moves. A token
        // that is no slot's gets 0 either way.
        long next = slot && i + 1 < slots.size() ? static_cast<long>(tokenOf(i + 1)) : 0;
        long prev = slot && i > 0 ? static_cast<long>(tokenOf(i - 1)) : 0;
        long first = size() ? static_cast<long>(tokenOf(0)) : 0,
             last = size() ? static_cast<long>(tokenOf(slots.size() - 1)) : 0;
        setOperation("token methods");
        switch (op) {
        case 0:
            same(static_cast<long>(kupContainer_tokenValue(a, t)), slot ? static_cast<long>(slots[i]) : 0,
                 "tokenValue");
            break;
        case 1: same(static_cast<long>(kupContainer_doNext(a, t)), t == 0 ? first : next, "doNext"); break;
        case 2: same(static_cast<long>(kupContainer_doPrevious(a, t)), t == 0 ? last : prev, "doPrevious"); break;
        default: {
            tevWord m = slot ? slots[i] : 0;
            if (fr && m && refs(m) > 1) break;
            tevWord r = fwd ? (fr ? kupContainer_frAndNext(a, t) : kupContainer_deleteAndNext(a, t))
                            : (fr ? kupContainer_frAndPrev(a, t) : kupContainer_deleteAndPrev(a, t));
            if (slot) {
                if (fr) release(m);
                slots[i] = 0;
            }
            same(static_cast<long>(r), t == 0 ? (fwd ? first : last) : fwd ? next : prev, "removal at a token");
        }
        }
        TEVObject_tevFree(list);
    }

    void run() {
        for (int steps = 0; in.more() && steps < 200; ++steps) {
            step();
            checkStep(a, order(), true, iter);
        }
        iter.end();
        setOperation("tevFree of the Array");
        // The releases are announced before the Array is freed, so that pool.end, which releases
        // what the model holds alive, leaves these members alone.
        dedupe();
        for (tevWord m : slots) release(m);
        TEVObject_tevFree(a);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    return runInput(data, size, [](Input &in) { ArrayRun(in).run(); });
}
