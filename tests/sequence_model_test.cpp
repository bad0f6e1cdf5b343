// Array, List and SortedList against plain models: long fixed-seed runs of
// mixed operations, each step compared with a std::vector of the member
// references (walks both ways by token and with an Iterator, count, the
// reads by order and position, the lookups by reference; for SortedList the
// order). Members are Nums; at the end of a run every member that an
// operation released has been released once and every other one is alive.
#include <algorithm>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <kaldo/array.h>
#include <kaldo/contobj.h>
#include <kaldo/iterator.h>
#include <kaldo/list.h>
#include <kaldo/sort.h>

#include "harness.h"

namespace {

using namespace kaldo::test;
using Refs = std::vector<tevWord>;
using ::testing::AssertionFailure;
using ::testing::AssertionResult;
using ::testing::AssertionSuccess;

// Fixed seeds make a failing run repeatable. Each one drives a new container with empty books, and
// its number is put in the failure trace.
constexpr unsigned kSeeds[] = {1, 7, 2024, 99991};
constexpr int kSteps = 2000;
// Tested before an operation runs, so a single one may pass it: a List of 23 members can still
// take 4 more from a source.
constexpr size_t kCap = 24;  // grow no further than this many members or slots
// Distance between the tokens of neighbouring Array slots; the token of slot i is the first token
// plus i times this.
constexpr tevWord kWord = sizeof(tevWord);
// Array's seqAt answers this for an index outside the slots, because 0 already stands for an empty
// slot.
constexpr tevWord kMinusOne = static_cast<tevWord>(-1);

// What the caller's functions saw; seqPurge and seqCollect select gSelected.
std::set<tevWord> gSelected;
// Calls of selectFn since the last reset; the seqPurge operation compares it with the number of
// distinct members.
long gTests;
Refs gApplied;
// Decides by the reference alone and does not read the object, so the selection must be filled in
// before the container calls it.
int32_t selectFn(tevWord m) {
    ++gTests;
    return gSelected.count(m) ? 1 : 0;
}
void applyFn(tevWord m) { gApplied.push_back(m); }

// The Array model also passes 0 here to count its empty slots.
long refs(const Refs &v, tevWord m) { return std::count(v.begin(), v.end(), m); }
long firstIndex(const Refs &v, tevWord m) {
    auto it = std::find(v.begin(), v.end(), m);
    return it == v.end() ? -1 : it - v.begin();
}

// The four removals at a token, chosen by direction and by whether the
// member is released, on the container and through an Iterator.
tevWord removeAt(tevWord c, tevWord t, bool fwd, bool fr) {
    return fwd ? (fr ? kupContainer_frAndNext(c, t) : kupContainer_deleteAndNext(c, t))
               : (fr ? kupContainer_frAndPrev(c, t) : kupContainer_deleteAndPrev(c, t));
}
// The Iterator forms return the neighbour's member, while the token forms in removeAt return the
// neighbour's token, so callers compare the two with different expectations.
tevWord removeHere(tevWord it, bool fwd, bool fr) {
    return fwd ? (fr ? Iterator_freeAndNext(it) : Iterator_removeAndNext(it))
               : (fr ? Iterator_freeAndPrev(it) : Iterator_removeAndPrev(it));
}
// At position 0 a removal takes nothing out and only steps to an end.
tevWord removeAtZero(tevWord c, bool fwd, bool fr) {
    // A newly associated Iterator stands at position 0. The result is what the first place holds
    // when going forward and the last when going back, or 0 for a container with no places.
    tevWord it = TEVClass_tevNew(IteratorClassData[0]);
    Iterator_associate(it, c);
    tevWord r = removeHere(it, fwd, fr);
    TEVObject_tevFree(it);
    return r;
}

// One weighted entry in an operation table. Its run function applies the operation to the
// container and to the model alike, and must return false before it has touched either.
struct Op {
    const char *name;
    int weight;
    bool grows;                 // skipped while the container is at kCap
    std::function<bool()> run;  // false: does not apply now, pick another
};

// Machinery shared by the List and Array models: the random choices, the books on who has been
// released, and the loop that runs operations and checks. A run calls drive() first, then gets rid
// of its container, then calls finish(), which settles the members.
class SequenceModel : public Fixture {
protected:
    // Operations, their arguments and the lookups in check() all draw from this one generator, so
    // adding, dropping or reordering a draw changes the rest of the run for a seed.
    std::mt19937 rng;
    Refs made;                // every member made in this run
    std::set<tevWord> freed;  // the members that an operation released

    // Both bounds are included: pick(0, 2) == 0 holds one time in three, and pick(0, n) can give n
    // itself.
    int pick(long lo, long hi) { return std::uniform_int_distribution<int>(int(lo), int(hi))(rng); }
    // With just thirteen values, different members often have equal ones. That separates matching
    // by reference from matching by value and gives the sorted list ties to place.
    tevWord fresh() {
        made.push_back(makeNum(pick(0, 12)));
        return made.back();
    }
    // A new member, or one made before and still alive (perhaps held already).
    tevWord member() {
        if (made.empty() || pick(0, 2) == 0) return fresh();
        tevWord m = made[pick(0, made.size() - 1)];
        // A released member must not go back into a container, so drawing one falls back to a new
        // member.
        return alive(m) && !freed.count(m) ? m : fresh();
    }
    // Any reference made in this run, released or not, to look up.
    tevWord probe() { return made.empty() ? 0 : made[pick(0, made.size() - 1)]; }
    // A 0 is ignored, so the content of an empty Array slot can be passed as it is. A failed
    // insert means the model itself expected two releases of one member.
    void released(tevWord m) {
        if (m) { EXPECT_TRUE(freed.insert(m).second) << "model released a member twice"; }
    }

    // Another container for the add-all and pour operations: a List, or an
    // Array whose walk ends at an empty slot. `walk` is what its walk yields.
    tevWord source(Refs &walk) {
        walk.clear();
        int k = pick(0, 4);
        for (int i = 0; i < k; ++i) walk.push_back(member());
        // Half of the sources are Lists, which may hold the same member twice and whose walk
        // yields all of it.
        if (pick(0, 1)) {
            tevWord l = TEVClass_tevNew(ListClassData[0]);
            for (tevWord m : walk) List_seqAddLast(l, m);
            return l;
        }
        // The Array is built with one extra slot for the gap. With k = 3 and gap = 1 there are 4
        // slots, the members go to slots 0, 2 and 3, and the walk is cut to the single member
        // before the gap.
        tevWord a = TEVClass_tevNew(ArrayClassData[0]);
        int gap = pick(0, 2) ? -1 : pick(0, k);  // an empty slot, when not -1
        int slots = k + (gap >= 0);
        Array_seqAlloc(a, slots);
        for (int i = 0, j = 0; i < slots; ++i)
            if (i != gap) Array_seqPut(a, walk[j++], i);
        // Members behind the gap leave the expected walk but stay in made, so finish() still
        // accounts for them.
        if (gap >= 0) walk.resize(gap);
        return a;
    }
    // Releases a source or copy; an Array's slots are emptied first, since
    // the members are not its own.
    static void drop(tevWord c) {
        // deleteAndNext empties a slot without releasing its member and gives the next slot's
        // token, so the loop ends after the last slot. Without it, freeing the Array would release
        // members that the model counts as alive.
        if (tevClassOf(c) == ArrayClassData[0])
            for (tevWord t = kupContainer_doNext(c, 0); t;) t = kupContainer_deleteAndNext(c, t);
        TEVObject_tevFree(c);
    }

    // Picks operations by weight until kSteps of them have run, checking the container against the
    // model after each. The size is passed as a function because it changes with the steps and the
    // two models store their contents differently.
    void drive(const std::vector<Op> &ops, const std::function<size_t()> &size,
               const std::function<AssertionResult()> &check) {
        int total = 0;
        for (const Op &op : ops) total += op.weight;
        for (int step = 0; step < kSteps;) {
            // The draw is taken down by each weight until it falls inside one. With weights 3, 2,
            // 2 a draw of 4 leaves 1 after the first entry, which is below 2, so the second entry
            // runs.
            int r = pick(0, total - 1);
            size_t i = 0;
            while (r >= ops[i].weight) r -= ops[i++].weight;
            // A pick that is skipped or does not apply is not counted as a step. The loop still
            // ends, because both tables have operations such as the copies that apply at any size.
            if ((ops[i].grows && size() >= kCap) || !ops[i].run()) continue;
            ++step;
            AssertionResult ok = check();
            // HasFailure catches the expectations inside the operation itself, which check() does
            // not report. The run stops at the first mismatch, since later steps would compare
            // with a model that has already drifted.
            if (!ok || HasFailure()) {
                ADD_FAILURE() << "step " << step << ", " << ops[i].name << ": " << ok.message();
                return;
            }
        }
        EXPECT_EQ(isSameCalls(), 0);  // these containers match by reference
    }

    // Every member released by an operation was released once; the others
    // are alive, and are released now.
    void finish() {
        // The container must be gone or emptied by now, because the members still alive are freed
        // here and it would be left with dead references.
        for (tevWord m : made) {
            if (freed.count(m)) {
                EXPECT_EQ(releases(m), 1);
            } else {
                EXPECT_TRUE(alive(m)) << "a member no operation released is gone";
                // Tested again so that a member already gone is reported once and not freed a
                // second time.
                if (alive(m)) TEVObject_tevFree(m);
            }
        }
        // The next seed starts with empty books; until it makes a member, probe() gives 0.
        made.clear();
        freed.clear();
    }
};

// ---- List and SortedList ----------------------------------------------------

struct Entry {
    // The member reference, which may occur in more than one entry, since a list can hold the same
    // member twice.
    tevWord m;
    // Several operations return no token for what they add, so 0 postpones the comparison to the
    // next check.
    tevWord token;  // 0 while not known; the check learns it and then holds it
};
using Chain = std::vector<Entry>;

Refs membersOf(const Chain &v) {
    Refs r;
    for (const Entry &e : v) r.push_back(e.m);
    return r;
}

// A list's members by token from the head.
Refs walkOf(tevWord l) {
    Refs r;
    for (tevWord t = kupContainer_doNext(l, 0); t; t = kupContainer_doNext(l, t))
        r.push_back(kupContainer_tokenValue(l, t));
    return r;
}

// Keeps a list and a vector of its entries in step. An operation changes the list first, compares
// the result with what the vector predicts, and then applies the same change through put and cut.
// Vector indexes start at 0 and list positions at 1, hence the many p - 1.
class ListModel : public SequenceModel {
protected:
    tevWord l = 0;
    Chain v;
    // Set from the run's kind at the start, cleared by operations that place members without
    // comparing them, and set again by seqSort. On a plain List it stays false, so the order is
    // not checked there.
    bool ordered = true;  // SortedList: nothing has disturbed the order since seqSort

    // Signed, so that expressions such as n() - k + 1 and comparisons with position -1 work on an
    // empty list too.
    long n() const { return long(v.size()); }
    // Index i may equal n(), which appends. Pass 0 as the token when the operation did not return
    // one.
    void put(long i, tevWord m, tevWord token) { v.insert(v.begin() + i, Entry{m, token}); }
    void cut(long i, long k = 1) { v.erase(v.begin() + i, v.begin() + i + k); }
    // True when the k members from index i on are each held once in the whole list. Releasing a
    // member that is also held elsewhere would leave a dead reference in the list.
    bool unique(long i, long k = 1) {
        Refs ms = membersOf(v);
        for (long j = i; j < i + k; ++j)
            if (refs(ms, ms[j]) != 1) return false;
        return true;
    }
    // Where seqAdd puts m: before the first member that it does not sort after.
    long placeOf(tevWord m) const {
        // Stopping at the first member that is not smaller puts a new one ahead of its equals: for
        // values 2, 5, 5, 9 a new 5 gets index 1. The scan also fits a list out of order: a 5
        // added to 7, 3 goes to index 0.
        long i = 0;
        while (i < n() && numValue(m) > numValue(v[i].m)) ++i;
        return i;
    }

    // Compares all that can be read from the list with the vector, without changing the list. The
    // forward walk comes first because it fills in the unknown tokens that the later comparisons
    // use.
    AssertionResult check() {
        long i = 0;
        for (tevWord t = kupContainer_doNext(l, 0); t; t = kupContainer_doNext(l, t), ++i) {
            if (i >= n()) return AssertionFailure() << "walk longer than " << n();
            if (kupContainer_tokenValue(l, t) != v[i].m) return AssertionFailure() << "member " << i;
            // An operation elsewhere in the list must leave a member's token as it was, so a node
            // that was replaced unexpectedly shows up here.
            if (v[i].token && v[i].token != t) return AssertionFailure() << "token of member " << i << " changed";
            v[i].token = t;
        }
        if (i != n()) return AssertionFailure() << "walk gives " << i << " of " << n();
        // After the forward walk i equals n(), and it is counted down before each comparison.
        // Tokens are enough here, since the forward walk has tied them to members.
        for (tevWord t = kupContainer_doPrevious(l, 0); t; t = kupContainer_doPrevious(l, t))
            if (i == 0 || v[--i].token != t) return AssertionFailure() << "backward walk at " << i;
        if (i != 0) return AssertionFailure() << "backward walk short by " << i;

        // The Iterator goes forward past the last member, where it yields 0 and holds state 0, and
        // from there a step back must give the last member again.
        tevWord it = TEVClass_tevNew(IteratorClassData[0]);
        Iterator_associate(it, l);
        bool itOk = true;
        for (const Entry &e : v) itOk = itOk && Iterator_next(it) == e.m && Iterator_getState(it) == e.token;
        itOk = itOk && Iterator_next(it) == 0 && Iterator_getState(it) == 0;
        for (long j = n() - 1; j >= 0; --j) itOk = itOk && Iterator_previous(it) == v[j].m;
        itOk = itOk && Iterator_previous(it) == 0;
        // Freed before the result is looked at, so a failing walk does not leave the Iterator
        // behind.
        TEVObject_tevFree(it);
        if (!itOk) return AssertionFailure() << "Iterator walk";

        if (kupContainer_count(l) != n() || kupContainer_size(l) != n() || kupContainer_isEmpty(l) != (n() == 0))
            return AssertionFailure() << "count, size or isEmpty";
        if (Sequence_seqFirst(l) != (n() ? v[0].m : 0) || Sequence_seqLast(l) != (n() ? v[n() - 1].m : 0))
            return AssertionFailure() << "seqFirst or seqLast";
        // Drawn from 1 to n() + 1, so the place just past the end is tried as well; on an empty
        // list that is position 1. Positions outside the list give 0.
        long p = pick(1, n() + 1);
        if (Sequence_seqAt(l, 0) != 0 || Sequence_seqAt(l, int32_t(n() + 1)) != 0 ||
            Sequence_seqAt(l, int32_t(p)) != (p <= n() ? v[p - 1].m : 0) ||
            List_seqTokenAt(l, int32_t(p)) != (p <= n() ? v[p - 1].token : 0) || List_seqTokenAt(l, -1) != 0)
            return AssertionFailure() << "seqAt or seqTokenAt " << p;

        Refs ms = membersOf(v);
        // Half of the lookups on a list with members use one it holds. The others may use a
        // reference that is absent or already released, which works because lookups compare
        // references and do not read the object.
        tevWord x = pick(0, 1) && n() ? ms[pick(0, n() - 1)] : probe();
        // With a member held twice, the lookups answer for its first place. For A, B, A and x = A
        // the index is 0, so seqBefore gives 0 and seqAfter gives B, while numberOf gives 2.
        long f = firstIndex(ms, x);
        if (kupContainer_isMember(l, x) != (f >= 0) || kupContainer_numberOf(l, x) != refs(ms, x) ||
            List_seqFindToken(l, x) != (f >= 0 ? v[f].token : 0) ||
            Sequence_seqBefore(l, x) != (f > 0 ? ms[f - 1] : 0) ||
            Sequence_seqAfter(l, x) != (f >= 0 && f + 1 < n() ? ms[f + 1] : 0))
            return AssertionFailure() << "lookups of the member at " << f;
        // Comparing neighbours is enough for the whole order, and equal neighbours are allowed.
        if (ordered)
            for (long j = 0; j + 1 < n(); ++j)
                if (contObject_compare(v[j].m, v[j + 1].m) > 0)
                    return AssertionFailure() << "member " << j << " sorts after its follower";
        return AssertionSuccess();
    }

    // The copy holds `want`, or is 0 when `want` is null; it is a plain List.
    AssertionResult copyHolds(tevWord copy, const Refs *want) {
        // No copy and an empty copy are different answers: a null want demands 0, while an empty
        // want demands a List with no members.
        if (!want) return copy ? AssertionFailure() << "a copy where none is due" : AssertionSuccess();
        if (!copy) return AssertionFailure() << "no copy";
        bool ok = tevClassOf(copy) == ListClassData[0] && walkOf(copy) == *want;
        // Freeing the copy releases no member, so the originals need no protection here, unlike
        // the slots of an Array copy.
        TEVObject_tevFree(copy);
        return ok ? AssertionSuccess() : AssertionFailure() << "copy";
    }

    // The n members a counted form takes from position p on (1 for the
    // ends), or -1 when it must refuse.
    long counted(long k, long p) const {
        // A negative count is refused and a count of 0 is accepted at whatever position. With 5
        // members, 2 from position 4 ends at 5 and is taken, while 2 from position 5 would end at
        // 6 and gives -1.
        if (k < 0) return -1;
        return k == 0 || (p >= 1 && p + k - 1 <= n()) ? k : -1;
    }

    // Builds the operation table for one run. The functions reach the list and the model through
    // this, so they see the current state at each call. A sorted run gets the plain List
    // operations as well, to disturb the order that seqSort must restore.
    std::vector<Op> ops(bool sorted) {
        // Disturbing the order matters only on a SortedList.
        auto disturbs = [this] { ordered = false; };
        std::vector<Op> t = {
            {"seqAddFirst/Last", 3, true,
             [=, this] {
                 tevWord m = member();
                 bool last = pick(0, 1);
                 tevWord tok = last ? List_seqAddLast(l, m) : List_seqAddFirst(l, m);
                 EXPECT_NE(tok, 0u);
                 // Storing the returned token makes the next check confirm that it is the one the
                 // walk finds at this place.
                 put(last ? n() : 0, m, tok);
                 disturbs();
                 return true;
             }},
            {"seqAddAt", 2, true,
             [=, this] {
                 tevWord m = member();
                 // Goes past both ends on purpose. Positions 1 to n() + 1 are accepted, the last
                 // of them appending, and the others must return 0 and add nothing.
                 long p = pick(-1, n() + 2);
                 tevWord tok = List_seqAddAt(l, m, int32_t(p));
                 bool in = p >= 1 && p <= n() + 1;
                 EXPECT_EQ(tok != 0, in) << "position " << p;
                 if (in) put(p - 1, m, tok), disturbs();
                 return true;
             }},
            {"seqAddAfter/Before", 2, true,
             [=, this] {
                 tevWord m = member();
                 Refs ms = membersOf(v);
                 // Three times in four the anchor is a member of the list; otherwise it may be
                 // absent, and then nothing may be added.
                 tevWord at = n() && pick(0, 3) ? ms[pick(0, n() - 1)] : probe();
                 long f = firstIndex(ms, at);
                 bool after = pick(0, 1);
                 tevWord tok = after ? List_seqAddAfter(l, m, at) : List_seqAddBefore(l, m, at);
                 EXPECT_EQ(tok != 0, f >= 0);
                 // The flag counts as 1 for seqAddAfter and 0 for seqAddBefore, so the new member
                 // lands behind or in front of the anchor's first occurrence.
                 if (f >= 0) put(f + after, m, tok), disturbs();
                 return true;
             }},
            {"seqAddAtToken", 2, true,
             [=, this] {
                 tevWord m = member();
                 // The new member goes behind the token's member. Position 2 is index 1 in the
                 // vector, so the new entry gets index 2; position 0 has no member, and the new
                 // one becomes the head.
                 long p = pick(0, n());
                 tevWord tok = List_seqAddAtToken(l, m, List_seqTokenAt(l, int32_t(p)));
                 EXPECT_NE(tok, 0u);
                 put(p, m, tok);
                 disturbs();
                 return true;
             }},
            {"seqAddAll*", 2, true,
             [=, this] {
                 Refs w;
                 tevWord src = source(w);
                 // The variable at is the index where the first added member should land, or -1
                 // when the position is out of range. It is fixed before the model grows, since
                 // n() changes with each put.
                 long p = pick(-1, n() + 2), at = -1;
                 int32_t r = 0;
                 switch (pick(0, 3)) {
                 case 0: r = List_seqAddAllFirst(l, src), at = 0; break;
                 case 1: r = List_seqAddAllLast(l, src), at = n(); break;
                 case 2:
                     // Unlike the counted removals, an add at a position out of range still
                     // returns 0; it just adds nothing.
                     r = List_seqAddAllAt(l, src, int32_t(p));
                     at = p >= 1 && p <= n() + 1 ? p - 1 : -1;
                     break;
                 default: p = pick(0, n()); r = List_seqAddAllAtToken(l, src, List_seqTokenAt(l, int32_t(p))), at = p;
                 }
                 // The source can go before the model is updated, because the expected walk was
                 // saved in w and dropping the source releases no member.
                 drop(src);
                 EXPECT_EQ(r, 0);
                 if (at >= 0)
                     for (size_t j = 0; j < w.size(); ++j) put(at + long(j), w[j], 0);
                 if (at >= 0 && !w.empty()) disturbs();
                 return true;
             }},
            {"seqPour", 1, true,
             [=, this] {
                 Refs w;
                 tevWord src = source(w);
                 // The answer is 1 even for an empty source. What the source's walk yields is
                 // appended in order, so a pour from an Array stops at its empty slot.
                 EXPECT_EQ(Sequence_seqPour(l, src), 1);
                 drop(src);
                 for (tevWord m : w) put(n(), m, 0);
                 if (!w.empty()) disturbs();
                 return true;
             }},
            {"seqRemoveFirst/Last/At", 3, false,
             [=, this] {
                 int kind = pick(0, 2);
                 // On an empty list the first form asks for position 1 and the last for position
                 // 0; both lie outside and must return 0. A removed member is handed back, not
                 // released.
                 long p = kind == 0 ? 1 : kind == 1 ? n() : pick(0, n() + 1);
                 tevWord r = kind == 0   ? List_seqRemoveFirst(l)
                             : kind == 1 ? List_seqRemoveLast(l)
                                         : List_seqRemoveAt(l, int32_t(p));
                 bool in = p >= 1 && p <= n();
                 EXPECT_EQ(r, in ? v[p - 1].m : 0) << "position " << p;
                 if (in) cut(p - 1);
                 return true;
             }},
            {"seqRemove*N*", 2, false,
             [=, this] {
                 int kind = pick(0, 2);
                 // For the last k members the start is n() - k + 1: with 5 members and k = 2 that
                 // is position 4.
                 long k = pick(-1, n() + 1), p = kind == 2 ? pick(0, n() + 1) : kind == 0 ? 1 : n() - k + 1;
                 int32_t r = kind == 0   ? List_seqRemoveFirstN(l, int32_t(k))
                             : kind == 1 ? List_seqRemoveLastN(l, int32_t(k))
                                         : List_seqRemoveNAt(l, int32_t(k), int32_t(p));
                 // The forms at the ends are tested as if from position 1, because for them just
                 // the count matters, not the start.
                 long take = kind == 2 ? counted(k, p) : counted(k, 1);
                 EXPECT_EQ(r, take < 0 ? -1 : 0) << k << " at " << p;
                 // A count of 0 succeeds without changing the list, so the model is cut for
                 // positive counts alone.
                 if (take > 0) cut(p - 1, take);
                 return true;
             }},
            {"seqFree*", 3, false,
             [=, this] {
                 // Kinds 0 to 2 free one member and kinds 3 to 5 free k; the remainder by 3
                 // chooses the first end, the last end or a position.
                 int kind = pick(0, 5);
                 long k = kind < 3 ? 1 : pick(-1, n() + 1);
                 long p = kind % 3 == 0 ? 1 : kind % 3 == 1 ? n() - k + 1 : pick(0, n() + 1);
                 // For the single forms an invalid place gives 0 rather than -1, as they have no
                 // result that reports a refusal.
                 long take = kind < 3 ? (p >= 1 && p <= n()) : counted(k, kind == 5 ? p : 1);
                 // Must come before the call, since returning false promises that the list is
                 // unchanged.
                 if (take > 0 && !unique(p - 1, take)) return false;
                 int32_t r = 0;
                 switch (kind) {
                 case 0: List_seqFreeFirst(l); break;
                 case 1: List_seqFreeLast(l); break;
                 case 2: List_seqFreeAt(l, int32_t(p)); break;
                 case 3: r = List_seqFreeFirstN(l, int32_t(k)); break;
                 case 4: r = List_seqFreeLastN(l, int32_t(k)); break;
                 default: r = List_seqFreeNAt(l, int32_t(k), int32_t(p));
                 }
                 EXPECT_EQ(r, kind >= 3 && take < 0 ? -1 : 0) << kind << ": " << k << " at " << p;
                 // The releases are entered while the vector still has the entries; after the cut
                 // these indexes would name other members.
                 for (long j = 0; j < take; ++j) released(v[p - 1 + j].m);
                 if (take > 0) cut(p - 1, take);
                 return true;
             }},
            {"seqDelete", 1, false,
             [=, this] {
                 if (!n()) return false;
                 long p = pick(1, n());
                 // Takes the node out by its token and returns the member, which stays alive.
                 EXPECT_EQ(List_seqDelete(l, List_seqTokenAt(l, int32_t(p))), v[p - 1].m);
                 cut(p - 1);
                 return true;
             }},
            {"token removals", 4, false,
             [=, this] {
                 if (!n()) return false;
                 long i = pick(0, n() - 1);
                 // A member held more than once is only removed, not released, since the other
                 // places would still refer to it.
                 bool fwd = pick(0, 1), fr = pick(0, 1) && unique(i);
                 long nb = fwd ? i + 1 : i - 1;  // the neighbour's index before the removal
                 // The neighbour's token and member are noted before the removal, while the
                 // indexes still match. Past either end both stay 0.
                 tevWord nbTok = nb >= 0 && nb < n() ? v[nb].token : 0;
                 tevWord nbM = nbTok ? v[nb].m : 0;
                 tevWord it = 0;
                 // Both ways must end at the same neighbour: the token call returns its token,
                 // whereas the Iterator returns its member and keeps the token as its state.
                 if (pick(0, 1)) {
                     EXPECT_EQ(removeAt(l, v[i].token, fwd, fr), nbTok);
                 } else {
                     // An Iterator brought to the member from either end.
                     it = TEVClass_tevNew(IteratorClassData[0]);
                     Iterator_associate(it, l);
                     // Member i is reached by i + 1 steps from the front or n() - i steps from the
                     // back, and the removal must work the same after both.
                     if (pick(0, 1))
                         for (long j = 0; j <= i; ++j) Iterator_next(it);
                     else
                         for (long j = n() - 1; j >= i; --j) Iterator_previous(it);
                     EXPECT_EQ(Iterator_getValue(it), v[i].m);
                     EXPECT_EQ(removeHere(it, fwd, fr), nbM);
                     EXPECT_EQ(Iterator_getState(it), nbTok);
                 }
                 if (fr) released(v[i].m);
                 cut(i);
                 if (it) {
                     // The walk goes on from the neighbour, or from position 0 at an end.
                     long j = !nbTok ? 0 : fwd ? i + 1 : i;
                     // After a forward removal the neighbour has moved down to index i, so the
                     // next member is i + 1; after a backward one it sits at i - 1 and the next is
                     // i. Removing index 2 of 4 forward leaves the Iterator on the last member,
                     // and the step gives 0.
                     EXPECT_EQ(Iterator_next(it), j < n() ? v[j].m : 0);
                     TEVObject_tevFree(it);
                 }
                 return true;
             }},
            {"removal at position 0", 1, false,
             [=, this] {
                 bool fwd = pick(0, 1);
                 // The releasing form is drawn as well, yet no release is entered, because at
                 // position 0 there is no member to take.
                 EXPECT_EQ(removeAtZero(l, fwd, pick(0, 1)), n() ? v[fwd ? 0 : n() - 1].m : 0);
                 return true;
             }},
            {"copies", 2, false,
             [=, this] {
                 Refs ms = membersOf(v);
                 long k = pick(-1, n() + 1), p = pick(-1, n() + 1);
                 // Cuts the length to what is left behind the start and treats a negative one as
                 // 0. The start itself must lie within the list.
                 auto slice = [&](long from, long len) {
                     len = std::max(0L, std::min(len, n() - from));
                     return Refs(ms.begin() + from, ms.begin() + from + len);
                 };
                 Refs want;
                 // Tells whether a copy is due. A count above n() gives none, while 0 or a
                 // negative count gives an empty List, as long as the position, where there is
                 // one, is valid.
                 bool some = k <= n();
                 tevWord c = 0;
                 switch (pick(0, 3)) {
                 case 0: c = Sequence_seqCopy(l), want = ms, some = true; break;
                 case 1: c = Sequence_seqCopyFirstN(l, int32_t(k)), want = slice(0, k); break;
                 case 2:
                     c = Sequence_seqCopyLastN(l, int32_t(k));
                     // The guard keeps the start inside the vector: 3 members and k = 4 would make
                     // it -1.
                     if (some) want = slice(n() - std::max(0L, k), k);
                     break;
                 default:
                     c = Sequence_seqCopyNAt(l, int32_t(k), int32_t(p));
                     some = some && p >= 1 && p <= n();
                     // A range that runs past the end is shortened, not refused: with 5 members, 4
                     // from position 3 gives the last three.
                     if (some) want = slice(p - 1, k);
                 }
                 EXPECT_TRUE(copyHolds(c, some ? &want : nullptr)) << "k " << k << ", p " << p;
                 return true;
             }},
            {"seqReverse", 1, false,
             [=, this] {
                 Sequence_seqReverse(l);
                 std::reverse(v.begin(), v.end());
                 for (Entry &e : v) e.token = 0;  // rebuilt: new nodes
                 // Reversing one member or none leaves the order intact, so the order check can
                 // stay on.
                 if (n() > 1) disturbs();
                 return true;
             }},
            {"seqPurge", 1, false,
             [=, this] {
                 int r = pick(0, 3);
                 Refs ms = membersOf(v);
                 // The selection is made before the purge, because the values cannot be read once
                 // the members are released.
                 gSelected.clear();
                 for (tevWord m : ms)
                     if (numValue(m) % 4 == r) gSelected.insert(m);
                 gTests = 0;
                 Sequence_seqPurge(l, selectFn);
                 EXPECT_EQ(gTests,
                           static_cast<long>(std::set<tevWord>(ms.begin(), ms.end()).size()));  // once an object
                 // A selected member held in several places is released once and leaves all of
                 // them; the erase below removes its entries together.
                 for (tevWord m : gSelected) released(m);
                 v.erase(std::remove_if(v.begin(), v.end(), [](const Entry &e) { return gSelected.count(e.m) > 0; }),
                         v.end());
                 return true;
             }},
            {"seqCollect/seqApply", 1, false,
             [=, this] {
                 Refs ms = membersOf(v), want;
                 tevWord target = TEVClass_tevNew(ListClassData[0]);
                 if (pick(0, 1)) {
                     want.push_back(member());
                     List_seqAddLast(target, want[0]);
                 }
                 // Selection is finished before the expected result is built. With A, B, A a draw
                 // on the second A selects both, so deciding and collecting in one loop would miss
                 // the first.
                 gSelected.clear();
                 for (tevWord m : ms)
                     if (pick(0, 1)) gSelected.insert(m);
                 for (tevWord m : ms)
                     if (gSelected.count(m)) want.push_back(m);
                 Sequence_seqCollect(l, selectFn, target);
                 // Collected members follow what the target held, in list order and once for each
                 // place, and they stay in the source list too.
                 EXPECT_EQ(walkOf(target), want);
                 TEVObject_tevFree(target);
                 gApplied.clear();
                 Sequence_seqApply(l, applyFn);
                 EXPECT_EQ(gApplied, ms);
                 return true;
             }},
        };
        if (!sorted) return t;
        // Operations that exist only for SortedList. The large weight of seqAdd makes ordered
        // additions common among the ones that disturb the order.
        std::vector<Op> s = {
            {"seqAdd", 14, true,
             [=, this] {
                 tevWord m = member();
                 tevWord tok = SortedList_seqAdd(l, m);
                 EXPECT_NE(tok, 0u);
                 // placeOf follows the same scan, so the prediction also holds while the list is
                 // out of order; that is why the order flag is left alone.
                 put(placeOf(m), m, tok);
                 return true;
             }},
            {"seqAddAll", 3, true,
             [=, this] {
                 Refs w;
                 tevWord src = source(w);
                 tevWord tok = SortedList_seqAddAll(l, src);
                 drop(src);
                 long last = -1;
                 // Members are placed one at a time, since each place depends on those added
                 // before. The index of the last one added is kept, because its token is what the
                 // call returns.
                 for (tevWord m : w) put(last = placeOf(m), m, 0);
                 // An empty source adds nothing, and the returned token is then 0.
                 EXPECT_EQ(tok != 0, last >= 0);
                 if (last >= 0) v[last].token = tok;
                 return true;
             }},
            {"seqSort", 3, false,
             [=, this] {
                 SortedList_seqSort(l);
                 // The insertion sort, step for step: a member out of order is
                 // taken out and put back by seqAdd with a new node.
                 for (long a = 0; a + 1 < n();) {
                     // For values 5, 3, 4 the 3 moves to the front, then 5 and 4 are out of order
                     // and 4 goes to index 1. Index a stays put after a move, so the pair there is
                     // compared again.
                     if (numValue(v[a].m) > numValue(v[a + 1].m)) {
                         tevWord y = v[a + 1].m;
                         cut(a + 1);
                         // The token is unknown again for a moved member alone; those not moved
                         // keep theirs, so the check notices a sort that rebuilds more than it
                         // should.
                         put(placeOf(y), y, 0);
                     } else {
                         ++a;
                     }
                 }
                 ordered = true;
                 return true;
             }},
        };
        t.insert(t.end(), s.begin(), s.end());
        return t;
    }

    // Seeds, builds and drives one list per seed. The model must be emptied with each new list,
    // since its entries hold tokens of the previous one.
    void runList(tevWord listClass, bool sorted) {
        for (unsigned seed : kSeeds) {
            SCOPED_TRACE("seed " + std::to_string(seed));
            rng.seed(seed);
            l = TEVClass_tevNew(listClass);
            v.clear();
            ordered = sorted;
            drive(
                ops(sorted), [this] { return v.size(); }, [this] { return check(); });
            // Done before finish(), which then finds the members alive and so confirms that
            // freeing a list leaves them alone.
            TEVObject_tevFree(l);  // releases no member
            finish();
        }
    }
};

TEST_F(ListModel, RandomRunsMatchTheModel) { runList(ListClassData[0], false); }
TEST_F(ListModel, SortedListRunsMatchTheModel) { runList(SortedListClassData[0], true); }

// ---- Array --------------------------------------------------------------------

class ArrayModel : public SequenceModel {
protected:
    tevWord a = 0;
    Refs s;  // the slots; 0 is an empty slot

    // Counts the slots, empty ones included, which is what kupContainer_size gives; the occupied
    // ones are counted in check().
    long n() const { return long(s.size()); }
    // A member in two slots would be released twice: empty all but its first.
    void keepOne() {
        // Slots A, 0, A become A, 0, 0. The container and the model are changed together, so the
        // following release expects one for each member.
        for (long i = 0; i < n(); ++i)
            if (s[i] && firstIndex(s, s[i]) < i) Array_seqPut(a, 0, int32_t(i)), s[i] = 0;
    }

    AssertionResult check() {
        long occupied = n() - refs(s, 0);
        if (kupContainer_size(a) != n() || kupContainer_count(a) != occupied ||
            kupContainer_isEmpty(a) != (occupied == 0))
            return AssertionFailure() << "size, count or isEmpty";
        // The first slot's token is read anew in each check, so nothing is assumed about the slots
        // staying in place when the Array grows.
        tevWord first = kupContainer_doNext(a, 0);
        long i = 0;
        // Walking by token visits empty slots as well, with a value of 0, so it must give exactly
        // n() tokens.
        for (tevWord t = first; t; t = kupContainer_doNext(a, t), ++i)
            if (i >= n() || t != first + tevWord(i) * kWord || kupContainer_tokenValue(a, t) != s[i])
                return AssertionFailure() << "slot " << i << " by token";
        if (i != n()) return AssertionFailure() << "walk gives " << i << " slots";
        for (tevWord t = kupContainer_doPrevious(a, 0); t; t = kupContainer_doPrevious(a, t))
            if (i == 0 || t != first + tevWord(--i) * kWord) return AssertionFailure() << "backward walk";
        if (i != 0) return AssertionFailure() << "backward walk short";

        // An Iterator yields 0 at an empty slot, whose token it then holds.
        tevWord it = TEVClass_tevNew(IteratorClassData[0]);
        Iterator_associate(it, a);
        bool itOk = true;
        // The walk stops at an empty slot, after checking that the state is that slot's token; the
        // end step is tested only when no slot was empty.
        for (i = 0; i < n() && itOk; ++i) {
            itOk = Iterator_next(it) == s[i] && Iterator_getState(it) == first + tevWord(i) * kWord;
            if (!s[i]) break;
        }
        if (i == n()) itOk = itOk && Iterator_next(it) == 0 && Iterator_getState(it) == 0;
        // Needed because the forward walk may have stopped at an empty slot in the middle, while
        // the backward one must start from the last slot.
        Iterator_reset(it);
        for (i = n() - 1; i >= 0 && itOk; --i) {
            itOk = Iterator_previous(it) == s[i];
            if (!s[i]) break;
        }
        TEVObject_tevFree(it);
        if (!itOk) return AssertionFailure() << "Iterator walk at slot " << i;

        long p = pick(0, std::max(0L, n() - 1));
        // seqFirst and seqLast skip empty slots and give 0 when nothing is held, whereas seqAt
        // reports a slot as it is.
        auto firstIn = [&](bool last) {
            for (long j = 0; j < n(); ++j)
                if (tevWord m = s[last ? n() - 1 - j : j]) return m;
            return tevWord(0);
        };
        if (Sequence_seqAt(a, -1) != kMinusOne || Sequence_seqAt(a, int32_t(n())) != kMinusOne ||
            Sequence_seqAt(a, int32_t(p)) != (n() ? s[p] : kMinusOne) || Sequence_seqFirst(a) != firstIn(false) ||
            Sequence_seqLast(a) != firstIn(true))
            return AssertionFailure() << "seqAt, seqFirst or seqLast";
        // Looking up 0 is valid on an Array: it finds the first empty slot, and numberOf then
        // counts the empty ones.
        tevWord x = pick(0, 3) == 0 ? 0 : pick(0, 1) && n() ? s[pick(0, n() - 1)] : probe();
        long f = firstIndex(s, x);
        if (Array_seqFindIndex(a, x) != f || kupContainer_isMember(a, x) != (f >= 0) ||
            kupContainer_numberOf(a, x) != refs(s, x) || Sequence_seqBefore(a, x) != (f > 0 ? s[f - 1] : 0) ||
            Sequence_seqAfter(a, x) != (f >= 0 && f + 1 < n() ? s[f + 1] : 0))
            return AssertionFailure() << "lookups of the member at " << f;
        return AssertionSuccess();
    }

    std::vector<Op> ops() {
        return {
            {"seqAlloc", 2, true,
             [=, this] {
                 long k = pick(-1, 12);
                 // Slots can be allocated once, and at least one; a second call or a count below 1
                 // must return -1 and leave the Array as it was.
                 bool ok = s.empty() && k >= 1;
                 EXPECT_EQ(Array_seqAlloc(a, int32_t(k)), ok ? 0 : -1) << k;
                 if (ok) s.assign(k, 0);
                 return true;
             }},
            {"seqRealloc", 2, true,
             [=, this] {
                 long k = pick(n() - 2, n() + 5);
                 // Growing needs existing slots and cannot shrink them, though the same size is
                 // accepted. Added slots start empty.
                 bool ok = !s.empty() && k >= n();
                 EXPECT_EQ(Array_seqRealloc(a, int32_t(k)), ok ? 0 : -1) << k;
                 if (ok) s.resize(k, 0);
                 return true;
             }},
            {"seqPut", 8, false,
             [=, this] {
                 // One time in six a 0 is put, which empties the slot.
                 tevWord m = pick(0, 5) ? member() : 0;
                 long i = pick(-1, n());
                 bool in = i >= 0 && i < n();
                 EXPECT_EQ(Array_seqPut(a, m, int32_t(i)), in ? 0 : -1) << i;
                 if (in) s[i] = m;  // what the slot held is not released
                 return true;
             }},
            {"token removals", 4, false,
             [=, this] {
                 if (!n()) return false;
                 long i = pick(0, n() - 1);
                 // An empty slot may take the releasing form, since it has nothing to release; a
                 // member must be in this slot alone.
                 bool fwd = pick(0, 1), fr = pick(0, 1) && (!s[i] || refs(s, s[i]) == 1);
                 tevWord first = kupContainer_doNext(a, 0);
                 // The neighbour is the adjacent slot even if that one is empty.
                 long nb = fwd ? i + 1 : i - 1;
                 bool hasNb = nb >= 0 && nb < n();
                 tevWord nbTok = hasNb ? first + tevWord(nb) * kWord : 0;
                 if (pick(0, 1)) {
                     EXPECT_EQ(removeAt(a, first + tevWord(i) * kWord, fwd, fr), nbTok);
                 } else {
                     tevWord it = TEVClass_tevNew(IteratorClassData[0]);
                     Iterator_associate(it, a);
                     for (long j = 0; j <= i; ++j) Iterator_next(it);
                     // A result of 0 can mean an empty neighbour or no neighbour; the state on the
                     // next line tells them apart, as it is 0 only in the second case.
                     EXPECT_EQ(removeHere(it, fwd, fr), hasNb ? s[nb] : 0);
                     EXPECT_EQ(Iterator_getState(it), nbTok);
                     TEVObject_tevFree(it);
                 }
                 if (fr) released(s[i]);
                 s[i] = 0;
                 return true;
             }},
            {"removal at position 0", 1, false,
             [=, this] {
                 bool fwd = pick(0, 1);
                 EXPECT_EQ(removeAtZero(a, fwd, pick(0, 1)), n() ? s[fwd ? 0 : n() - 1] : 0);
                 return true;
             }},
            {"seqReverse", 1, false,
             [=, this] {
                 Sequence_seqReverse(a);
                 std::reverse(s.begin(), s.end());
                 return true;
             }},
            {"copies", 2, false,
             [=, this] {
                 Refs want = s;
                 tevWord c;
                 if (pick(0, 2)) {
                     long k = pick(-1, n() + 2), at = pick(-2, n() + 1);
                     c = Sequence_seqCopyNAt(a, int32_t(k), int32_t(at));
                     // The copy has k slots, and those that fall outside the Array are empty.
                     // Slots A, B with k = 4 and start -1 give 0, A, B, 0; a negative k gives no
                     // slots.
                     want.assign(std::max(0L, k), 0);
                     for (long j = 0; j < k; ++j)
                         if (at + j >= 0 && at + j < n()) want[j] = s[at + j];
                 } else {
                     c = Sequence_seqCopy(a);
                 }
                 Refs got;
                 for (int32_t j = 0; j < kupContainer_size(c); ++j) got.push_back(Sequence_seqAt(c, j));
                 EXPECT_EQ(tevClassOf(c), ArrayClassData[0]);
                 EXPECT_EQ(got, want);
                 // The copy holds the same references without owning them, so its slots are
                 // emptied before it is freed.
                 drop(c);
                 return true;
             }},
            {"seqClear", 1, false,
             [=, this] {
                 // Without this, a member in two slots would be released twice by the clear. The
                 // slots themselves remain and are empty afterwards.
                 keepOne();
                 Sequence_seqClear(a);
                 for (tevWord &m : s) released(m), m = 0;
                 return true;
             }},
            {"tevFree, new Array", 1, false,
             [=, this] {
                 keepOne();
                 TEVObject_tevFree(a);  // releases what the slots hold
                 for (tevWord m : s) released(m);
                 // A new Array has no slots, which lets seqAlloc succeed again later in the run.
                 a = TEVClass_tevNew(ArrayClassData[0]);
                 s.clear();
                 return true;
             }},
            {"seqApply/seqInsert", 1, false,
             [=, this] {
                 gApplied.clear();
                 Sequence_seqApply(a, applyFn);
                 // seqApply ends at the first empty slot, so members behind it are not expected.
                 Refs want(s.begin(), std::find(s.begin(), s.end(), tevWord(0)));
                 EXPECT_EQ(gApplied, want);
                 // Returns 0 without adding anything; the check after the operation confirms that
                 // the slots are as before.
                 EXPECT_EQ(Array_seqInsert(a), 0);
                 return true;
             }},
        };
    }
};

TEST_F(ArrayModel, RandomRunsMatchTheModel) {
    for (unsigned seed : kSeeds) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        rng.seed(seed);
        a = TEVClass_tevNew(ArrayClassData[0]);
        s.clear();
        drive(
            ops(), [this] { return s.size(); }, [this] { return check(); });
        // Emptying the slots first keeps these members alive. A plain free would release them
        // without an entry in freed, and finish() would report them as gone.
        drop(a);  // the members left in the slots are released by finish
        finish();
    }
}

}  // namespace
