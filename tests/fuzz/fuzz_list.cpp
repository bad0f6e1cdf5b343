// List and SortedList against a vector of nodes: every insertion, removal
// and counted removal (whole range or nothing), the token methods with 0
// and the head end node, lookups, copies, reversal, pour and the add-all
// methods (also from the list itself, an Array or 0), apply, purge and
// collect (also with functions that change the list), the SortedList
// methods, and an Iterator over the list. The first byte picks the class.
#include <algorithm>

#include <kaldo/array.h>
#include <kaldo/list.h>
#include <kaldo/sort.h>

#include "fuzz.h"

using namespace kfuzz;

namespace {

// A threshold tested between steps, not a hard limit: 39 members added to themselves make 78, and
// the next step then takes out 39.
constexpr size_t kMaxMembers = 40;

// Every step changes the real list and nodes in the same way, then compares answers, tokens and
// walks. Hostile callbacks are the exception: they change the list alone, and resync() copies the
// result back. Member 0 is never put in the list, so a 0 answer can stand for "none".
struct ListRun {
    Input &in;
    bool sorted;
    tevWord l;
    Order nodes;  // the model: node serial and member, head to tail
    // Rises with every node, so a member that is taken out and put back counts as a new node and
    // not as the old one.
    long serial = 0;
    IterCheck iter;

    // The initialisers depend on the declaration order: in is set first, sorted is read from it,
    // and sorted then picks the class of l.
    explicit ListRun(Input &input)
        : in(input), sorted(in.pick(2)), l(TEVClass_tevNew(sorted ? SortedListClassData[0] : ListClassData[0])) {
        iter.begin(l);
    }

    long n() const { return static_cast<long>(nodes.size()); }
    std::vector<tevWord> members() const {
        std::vector<tevWord> v;
        for (const Pos &p : nodes) v.push_back(p.value);
        return v;
    }
    long refs(tevWord m) const {
        return std::count_if(nodes.begin(), nodes.end(), [m](const Pos &p) { return p.value == m; });
    }
    // Compares addresses and gives the first of several places. It is -1 for 0 as well, since no
    // node holds 0.
    long firstIndex(tevWord m) const {
        for (size_t i = 0; i < nodes.size(); ++i)
            if (nodes[i].value == m) return static_cast<long>(i);
        return -1;
    }
    // The index counts from 0 and may equal n(), which appends.
    void insert(long at, tevWord m) { nodes.insert(nodes.begin() + at, Pos{serial++, m}); }
    // Touches only the model. A caller whose real call releases the member reports that to the
    // pool itself.
    tevWord take(long at) {
        tevWord m = nodes[static_cast<size_t>(at)].value;
        nodes.erase(nodes.begin() + at);
        return m;
    }
    // Releasing is the model's only while the list is the member's one holder.
    bool releasable(long from, long count) const {
        for (long i = from; i < from + count; ++i)
            if (refs(nodes[static_cast<size_t>(i)].value) > 1) return false;
        return true;
    }
    // Checks the walks in passing and answers the real tokens in model order, so index i means the
    // same node in both.
    std::vector<tevWord> realTokens() { return checkWalks(l, nodes, true); }

    tevWord fresh() { return pool.obj(pool.make(in.number(-4, 12), in.pick(8) == 0)); }
    // A member for an insertion: a new Num, or one the list holds already.
    tevWord member() {
        if (nodes.empty() || pool.size() > 60 || in.pick(3)) return fresh();
        return nodes[static_cast<size_t>(in.pick(static_cast<int>(n())))].value;
    }
    // An object to look for: a member, a Num the list does not hold, or 0.
    tevWord probe() {
        int k = in.pick(4);
        if (k == 0) return 0;
        if (k == 1 || nodes.empty()) return fresh();
        return nodes[static_cast<size_t>(in.pick(static_cast<int>(n())))].value;
    }
    // Positions count from 1, so -1, 0 and the values beyond n() are included to test both edges.
    // One byte value in 256 asks for the lowest integer.
    int32_t position() { return in.u8() == 0xff ? INT32_MIN : in.number(-1, static_cast<int32_t>(n() + 2)); }
    // The highest integer as a count makes position plus count overflow 32 bits; removeStep() does
    // that sum in 64 bits.
    int32_t amount() { return in.u8() == 0xff ? INT32_MAX : in.number(-2, static_cast<int32_t>(n() + 1)); }
    // Strict, so equal members do not sort after each other. add() and the sort model both rest on
    // this.
    bool sortsAfter(tevWord x, tevWord y) const { return pool.compare(x, y) > 0; }

    // Another container for the add-all methods, pour and collect: the list
    // itself, a new List or Array of fresh members, or 0. `yields` is what a
    // walk of it gives (before the call, for the list itself).
    struct Other {
        tevWord c = 0;
        bool own = false, isList = false;
        std::vector<tevWord> yields;
    };
    Other other() {
        Other o;
        int k = in.pick(4);
        if (k == 0) {
            // The members are copied before the call, so adding the list to itself is expected to
            // add each present member once and not chase its own additions.
            o.c = l, o.isList = true, o.yields = members();
        } else if (k == 1) {
            o.c = TEVClass_tevNew(ListClassData[0]), o.own = o.isList = true;
            for (int i = in.pick(4); i > 0; --i) {
                tevWord m = fresh();
                List_seqAddLast(o.c, m);
                o.yields.push_back(m);
            }
        } else if (k == 2) {
            // An Array may have empty slots, and its walk ends at the first: with slots a, 0, b
            // only a is expected to be added.
            o.c = TEVClass_tevNew(ArrayClassData[0]), o.own = true;
            int slots = 1 + in.pick(3);
            Array_seqAlloc(o.c, slots);
            bool gap = false;
            for (int i = 0; i < slots; ++i) {
                tevWord m = in.pick(4) ? fresh() : 0;
                Array_seqPut(o.c, m, i);
                gap = gap || !m;
                if (!gap) o.yields.push_back(m);
            }
        }
        return o;
    }
    // The other container still holds what it held; then it is emptied
    // without releasing (its members may now stand in the list) and freed.
    void done(Other &o, const std::vector<tevWord> &holds) {
        if (!o.own) return;
        if (o.isList) {
            std::vector<tevWord> now;
            while (tevWord m = List_seqRemoveFirst(o.c)) now.push_back(m);
            expect(now == holds, "the other list keeps its members");
        } else {
            // Runs over the number of slots and not the count, so that members behind an empty
            // slot are taken out too.
            for (int i = 0; i < kupContainer_size(o.c); ++i) Array_seqPut(o.c, 0, i);
        }
        TEVObject_tevFree(o.c);
    }

    // Takes over the copy and frees it. The copy of a SortedList has to be a plain List as well.
    void compareCopy(tevWord copy, const std::vector<tevWord> &want) {
        expect(copy && tevClassOf(copy) == ListClassData[0], "a copy is a plain List");
        std::vector<tevWord> got;
        // Reads at most one member more than expected, so a copy that is too long or runs in a
        // circle fails the comparison instead of looping for ever.
        for (tevWord t = kupContainer_doNext(copy, 0); t && got.size() <= want.size(); t = kupContainer_doNext(copy, t))
            got.push_back(kupContainer_tokenValue(copy, t));
        expect(got == want, "members of the copy");
        TEVObject_tevFree(copy);
    }

    // A walk whose function acts on the list: adds a fresh member (bounded),
    // or takes out (and maybe releases) a member: any one, the one it was
    // given or the one after it. Only a member held once is released, and
    // the given one or its follower only when it is held once. Under a
    // purge it may also file a member the purge selected and took out
    // again and purge it with an inner purge, which releases it (once: the
    // outer purge leaves it to the inner one).
    const std::vector<tevWord> *purgeSelection = nullptr;  // while a purge runs
    std::vector<tevWord> innerReleased;                    // by its inner purges
    // Static, because seqPurge takes a plain function that is given nothing but the member, so the
    // target has to be reachable without an object.
    static inline tevWord innerTarget = 0;
    static int32_t selectInnerTarget(tevWord m) { return m == innerTarget; }
    // Looks for members that the running purge has selected and that are alive but no longer in
    // the list, each listed once. Without a candidate it answers false and changes nothing, and
    // the caller carries on with its ordinary action.
    bool purgeAgain() {
        std::vector<tevWord> t = tokens(l, 100000), gone;
        for (tevWord m : *purgeSelection) {
            long i = pool.index(m);
            if (i >= 0 && !pool.released(static_cast<size_t>(i)) && !wasTaken(m) && !holdersOf(l, t, m) &&
                std::find(gone.begin(), gone.end(), m) == gone.end())
                gone.push_back(m);
        }
        if (gone.empty()) return false;
        innerTarget = gone[static_cast<size_t>(in.pick(static_cast<int>(gone.size())))];
        if (sorted) SortedList_seqAdd(l, innerTarget);
        else List_seqAddLast(l, innerTarget);
        pool.expectRelease(innerTarget);
        // Remembered so that bulkStep() can strike this member off the outer purge's releases;
        // otherwise one release would be expected twice.
        innerReleased.push_back(innerTarget);
        Sequence_seqPurge(l, selectInnerTarget);
        return true;
    }
    // Draws 0 and 1 add, 2 takes out without releasing, 3 may release, 4 aims at the current
    // member and 5 at its follower. Where releasing is not allowed, members are only taken out.
    void hostileAction(tevWord current, bool mayRelease) {
        int k = in.pick(6);
        // The conditions are tried in this order so that input is used up only while a purge is
        // running.
        if (k == 2 && purgeSelection && in.pick(3) == 0 && purgeAgain()) return;
        if (k <= 1) {
            // Without this bound a callback that adds at the end could keep the walk going for
            // ever.
            if (pool.size() >= 60) return;
            if (k == 0) List_seqAddLast(l, fresh());
            else if (sorted) SortedList_seqAdd(l, fresh());
            else List_seqAddFirst(l, fresh());
            return;
        }
        // Read the list back: the model is not kept during the walk.
        std::vector<tevWord> t = tokens(l, 100000);
        if (t.empty()) return;
        auto holders = [&](tevWord m) { return holdersOf(l, t, m); };
        long i = k >= 4 ? givenOrAfter(l, t, current, k == 5) : in.pick(static_cast<int>(t.size()));
        if (i < 0) return;
        tevWord m = kupContainer_tokenValue(l, t[static_cast<size_t>(i)]);
        // Random picks leave the current member alone; that case belongs to draw 4.
        if (k < 4 && m == current) return;
        // With both the draw and the permission in favour, draw 4 goes on to the releasing branch
        // below, which still insists on a single holder.
        if (k == 4 && !(in.pick(2) && mayRelease)) {
            List_seqDelete(l, t[static_cast<size_t>(i)]);
        } else if (k == 2 || !mayRelease) {
            if (k == 5 && holders(m) != 1) return;
            List_seqDelete(l, t[static_cast<size_t>(i)]);
        } else {
            // A second place in the list would be left pointing to a released object, and a member
            // the pool does not know could not be accounted for.
            if (holders(m) != 1 || pool.index(m) < 0) return;
            pool.expectRelease(m);
            // Through the free method by position, or at the token.
            if (in.pick(2)) List_seqFreeAt(l, static_cast<int32_t>(i + 1));
            else kupContainer_frAndNext(l, t[static_cast<size_t>(i)]);
        }
        noteTaken(l, current);
    }
    // All nodes get new serials, so nothing remembered about the old ones applies any more, and
    // the Iterator's checker must be told the new order.
    void resync() {
        nodes.clear();
        for (tevWord t : tokens(l, 100000)) nodes.push_back({serial++, kupContainer_tokenValue(l, t)});
        iter.follow(nodes);
    }

    // These insertions run on a SortedList too and can leave it out of order. The model therefore
    // never assumes that a SortedList is sorted.
    void addStep() {
        tevWord m = member();
        switch (in.pick(6)) {
        case 0:
            setOperation("seqAddFirst");
            expect(List_seqAddFirst(l, m) != 0, "seqAddFirst answers a token");
            insert(0, m);
            break;
        case 1:
            setOperation("seqAddLast");
            expect(List_seqAddLast(l, m) != 0, "seqAddLast answers a token");
            insert(n(), m);
            break;
        case 2:
        case 3: {
            bool after = in.pick(2);
            tevWord e = probe();
            setOperation(after ? "seqAddAfter" : "seqAddBefore");
            // Looked up before the call. If the reference is 0 or not in the list, nothing may be
            // added and the answer must be 0; with duplicates the first one counts.
            long i = firstIndex(e);
            tevWord t = after ? List_seqAddAfter(l, m, e) : List_seqAddBefore(l, m, e);
            same(t != 0, i >= 0, "added next to a member");
            if (i >= 0) insert(after ? i + 1 : i, m);
            break;
        }
        case 4: {
            int32_t p = position();
            setOperation("seqAddAt");
            // Position n() + 1 is allowed and appends; 0 is not.
            bool ok = p >= 1 && p <= n() + 1;
            same(List_seqAddAt(l, m, p) != 0, ok, "seqAddAt adds");
            if (ok) insert(p - 1, m);
            break;
        }
        default: {
            // The new member goes in behind the token. Token 0 of seqTokenAt is the head end node,
            // so k = 0 inserts at index 0, and k = 2 inserts behind the second member, at index 2.
            long k = in.pick(static_cast<int>(n() + 2)) - 1;  // -1: token 0
            std::vector<tevWord> t = realTokens();
            tevWord token = k < 0 ? 0 : List_seqTokenAt(l, static_cast<int32_t>(k));
            setOperation("seqAddAtToken");
            tevWord r = List_seqAddAtToken(l, m, token);
            same(r != 0, k >= 0, "seqAddAtToken adds");
            if (k >= 0) insert(k, m);
            break;
        }
        }
    }

    // The same four kinds of source are run through each method; only the starting index differs.
    void addAllStep() {
        Other o = other();
        int kind = in.pick(4);
        int32_t p = kind == 2 ? position() : 0;
        setOperation(kind == 0   ? "seqAddAllFirst"
                     : kind == 1 ? "seqAddAllLast"
                     : kind == 2 ? "seqAddAllAt"
                                 : "seqPour");
        // -1 means that nothing is added, which happens for a position outside 1 to n() + 1. The
        // index is fixed before the call, as n() must be the old length.
        long at = kind == 0 ? 0 : kind == 2 ? (p >= 1 && p <= n() + 1 ? p - 1 : -1) : n();
        long r = kind == 0   ? List_seqAddAllFirst(l, o.c)
                 : kind == 1 ? List_seqAddAllLast(l, o.c)
                 : kind == 2 ? List_seqAddAllAt(l, o.c, p)
                             : Sequence_seqPour(l, o.c);
        // The add-all methods answer 0 even when the position is refused, so the refusal shows
        // only in the unchanged list.
        same(r, kind == 3 ? 1 : 0, "answer of an add-all");
        if (at >= 0)
            for (size_t i = 0; i < o.yields.size(); ++i) insert(at + static_cast<long>(i), o.yields[i]);
        done(o, o.yields);
    }

    // The kinds are first, last, first N, last N, N at a position, and one at a position, each
    // with or without release. A kind that takes no count or position has 1 there.
    void removeStep() {
        bool fr = in.pick(2);
        int kind = in.pick(6);
        int32_t count = kind >= 2 && kind <= 4 ? amount() : 1;
        int32_t p = kind >= 4 ? position() : 1;
        // The range the model takes out, or none.
        long from = 0, len = 0;
        bool ok = false;
        if (kind <= 1) {  // first, last
            if ((ok = n() > 0)) from = kind == 0 ? 0 : n() - 1, len = 1;
        } else if (kind == 5) {  // at
            if ((ok = p >= 1 && p <= n())) from = p - 1, len = 1;
        } else {
            // The whole range must fit or nothing goes. With five members, position 4 and count 2
            // end at 4 + 2 - 1 = 5 and pass, while count 3 ends at 6 and fails. A count of 0
            // succeeds at any position and removes nothing.
            ok = count >= 0 && (count == 0 || (p >= 1 && static_cast<int64_t>(p) + count - 1 <= n()));
            if (ok && count > 0) len = count, from = kind == 2 ? 0 : kind == 3 ? n() - count : p - 1;
        }
        // The call is skipped altogether if the release would hit a member that stands elsewhere
        // in the list as well.
        if (fr && ok && !releasable(from, len)) return;
        static const char *names[2][6] = {
            {"seqRemoveFirst", "seqRemoveLast", "seqRemoveFirstN", "seqRemoveLastN", "seqRemoveNAt", "seqRemoveAt"},
            {"seqFreeFirst", "seqFreeLast", "seqFreeFirstN", "seqFreeLastN", "seqFreeNAt", "seqFreeAt"}};
        setOperation(names[fr][kind]);
        tevWord want = ok && len == 1 ? nodes[static_cast<size_t>(from)].value : 0;
        long got = 0;
        // Even numbers take out, odd ones release. The release methods for a single member give no
        // answer, so got stays 0 there and is not compared.
        switch (kind * 2 + fr) {
        case 0: got = static_cast<long>(List_seqRemoveFirst(l)); break;
        case 1: List_seqFreeFirst(l); break;
        case 2: got = static_cast<long>(List_seqRemoveLast(l)); break;
        case 3: List_seqFreeLast(l); break;
        case 4: got = List_seqRemoveFirstN(l, count); break;
        case 5: got = List_seqFreeFirstN(l, count); break;
        case 6: got = List_seqRemoveLastN(l, count); break;
        case 7: got = List_seqFreeLastN(l, count); break;
        case 8: got = List_seqRemoveNAt(l, count, p); break;
        case 9: got = List_seqFreeNAt(l, count, p); break;
        case 10: got = static_cast<long>(List_seqRemoveAt(l, p)); break;
        default: List_seqFreeAt(l, p); break;
        }
        if (kind >= 2 && kind <= 4) same(got, ok ? 0 : -1, "counted removal");
        else if (!fr) same(got, static_cast<long>(want), "member taken out");
        for (long i = 0; i < len; ++i) {
            // Always the same index, because the next member of the range moves into the gap.
            tevWord m = take(from);
            if (fr) pool.expectRelease(m);
        }
    }

    // The token methods with a member's token, 0 or the head end node.
    void tokenStep() {
        // t holds the tokens from before the call; expected neighbours are compared against them
        // by value, even when the node in between is gone.
        std::vector<tevWord> t = realTokens();
        int kind = in.pick(3);
        // Stays at -1 for the head end node and for token 0. An empty list has no member token, so
        // kind 0 then uses token 0.
        long i = kind == 0 && n() ? in.pick(static_cast<int>(n())) : -1;
        tevWord token = i >= 0 ? t[static_cast<size_t>(i)] : kind == 1 ? List_seqTokenAt(l, 0) : 0;
        bool head = i < 0 && kind == 1;
        int op = in.pick(6);
        // Operations 0 and 1 go forward, 2 and 3 backward, and the odd ones release the member.
        bool fr = op == 1 || op == 3, fwd = op <= 1;
        tevWord first = n() ? t.front() : 0, last = n() ? t.back() : 0;
        if (op == 4) {
            setOperation("seqDelete");
            tevWord want = i >= 0 ? nodes[static_cast<size_t>(i)].value : 0;
            same(static_cast<long>(List_seqDelete(l, token)), static_cast<long>(want), "seqDelete");
            if (i >= 0) take(i);
            return;
        }
        if (op == 5) {
            setOperation("doNext, doPrevious, tokenValue");
            // Forward, the head end node and token 0 both lead to the first member. Backward they
            // differ: the head gives 0, while token 0 starts from the last member.
            tevWord next = i >= 0 ? (i + 1 < n() ? t[static_cast<size_t>(i + 1)] : 0) : head || !token ? first : 0;
            tevWord prev = i >= 0 ? (i > 0 ? t[static_cast<size_t>(i - 1)] : 0) : head ? 0 : last;
            same(static_cast<long>(kupContainer_doNext(l, token)), static_cast<long>(next), "doNext");
            same(static_cast<long>(kupContainer_doPrevious(l, token)), static_cast<long>(prev), "doPrevious");
            if (token)
                same(static_cast<long>(kupContainer_tokenValue(l, token)),
                     static_cast<long>(i >= 0 ? nodes[static_cast<size_t>(i)].value : 0), "tokenValue");
            return;
        }
        if (fr && i >= 0 && !releasable(i, 1)) return;
        setOperation(fr ? (fwd ? "frAndNext" : "frAndPrev") : (fwd ? "deleteAndNext" : "deleteAndPrev"));
        tevWord want;
        // A removal answers the neighbour the node had. The head end node and 0 are not removed,
        // so there the call acts like a plain step of a walk.
        if (i >= 0)
            want =
                fwd ? (i + 1 < n() ? t[static_cast<size_t>(i + 1)] : 0) : (i > 0 ? t[static_cast<size_t>(i - 1)] : 0);
        else if (head) want = fwd ? first : 0;
        else want = fwd ? first : last;
        tevWord r = fwd ? (fr ? kupContainer_frAndNext(l, token) : kupContainer_deleteAndNext(l, token))
                        : (fr ? kupContainer_frAndPrev(l, token) : kupContainer_deleteAndPrev(l, token));
        same(static_cast<long>(r), static_cast<long>(want), "removal at a token");
        if (i >= 0) {
            tevWord m = take(i);
            if (fr) pool.expectRelease(m);
        }
    }

    // All expected values come from one lookup of the first place that holds m, and from one
    // position that may lie outside the list.
    void queryStep() {
        tevWord m = probe();
        int32_t p = position();
        setOperation("queries");
        std::vector<tevWord> t = realTokens();
        long i = firstIndex(m);
        // Walks end at a member 0; members are never 0 here.
        same(kupContainer_count(l), n(), "count");
        same(kupContainer_size(l), n(), "size");
        same(kupContainer_isEmpty(l), n() == 0, "isEmpty");
        same(kupContainer_isMember(l, m), m && i >= 0, "isMember");
        same(kupContainer_numberOf(l, m), m ? refs(m) : 0, "numberOf");
        same(static_cast<long>(List_seqFindToken(l, m)), i >= 0 ? static_cast<long>(t[static_cast<size_t>(i)]) : 0,
             "seqFindToken");
        tevWord at = p >= 1 && p <= n() ? nodes[static_cast<size_t>(p - 1)].value : 0;
        same(static_cast<long>(Sequence_seqAt(l, p)), static_cast<long>(at), "seqAt");
        tevWord tokenAt = List_seqTokenAt(l, p);
        if (p >= 1 && p <= n())
            same(static_cast<long>(tokenAt), static_cast<long>(t[static_cast<size_t>(p - 1)]), "seqTokenAt");
        else if (p == 0)
            expect(tokenAt != 0 && kupContainer_doNext(l, tokenAt) == (n() ? t[0] : 0), "seqTokenAt(0) is the head");
        else same(static_cast<long>(tokenAt), 0, "seqTokenAt outside");
        same(static_cast<long>(Sequence_seqFirst(l)), n() ? static_cast<long>(nodes.front().value) : 0, "seqFirst");
        same(static_cast<long>(Sequence_seqLast(l)), n() ? static_cast<long>(nodes.back().value) : 0, "seqLast");
        // A member in first place and one that is absent both have no predecessor, and i > 0
        // covers the two cases at once.
        same(static_cast<long>(Sequence_seqBefore(l, m)),
             i > 0 ? static_cast<long>(nodes[static_cast<size_t>(i - 1)].value) : 0, "seqBefore");
        same(static_cast<long>(Sequence_seqAfter(l, m)),
             i >= 0 && i + 1 < n() ? static_cast<long>(nodes[static_cast<size_t>(i + 1)].value) : 0, "seqAfter");
    }

    void copyStep() {
        int kind = in.pick(4);
        // Both are drawn for every kind, so the kind does not change how much input a step uses.
        int32_t k = amount(), p = position();
        std::vector<tevWord> v = members();
        switch (kind) {
        case 0:
            setOperation("seqCopy");
            compareCopy(Sequence_seqCopy(l), v);
            break;
        case 1:
        case 2: {
            setOperation(kind == 1 ? "seqCopyFirstN" : "seqCopyLastN");
            tevWord c = kind == 1 ? Sequence_seqCopyFirstN(l, k) : Sequence_seqCopyLastN(l, k);
            // Asking for more than there is gives no copy at all, while 0 or a negative count
            // gives an empty List.
            if (k > n()) {
                same(static_cast<long>(c), 0, "copy of more than count");
                break;
            }
            long len = std::max(k, 0);
            compareCopy(c, kind == 1 ? std::vector<tevWord>(v.begin(), v.begin() + len)
                                     : std::vector<tevWord>(v.end() - len, v.end()));
            break;
        }
        default: {
            setOperation("seqCopyNAt");
            tevWord c = Sequence_seqCopyNAt(l, k, p);
            if (k > n() || p < 1 || p > n()) {
                same(static_cast<long>(c), 0, "seqCopyNAt outside");
                break;
            }
            // Unlike the counted removals, a copy that runs past the end is cut short: with five
            // members, a count of 4 from position 4 copies min(4, 5 - 4 + 1) = 2.
            long len = std::min<long>(std::max(k, 0), n() - p + 1);
            compareCopy(c, std::vector<tevWord>(v.begin() + p - 1, v.begin() + p - 1 + len));
        }
        }
    }

    void bulkStep() {
        int kind = in.pick(5);
        // Collecting puts members where a release by the function would leave
        // them dangling: in the target, or in the copy walked for the list itself.
        bool mayRelease = kind != 2;
        BulkCall call(in, [this, mayRelease](tevWord m) { hostileAction(m, mayRelease); });
        bool bad = call.isHostile();
        const std::vector<tevWord> &selected = call.selected();
        std::vector<tevWord> v = members();
        switch (kind) {
        case 0:
            setOperation(bad ? "seqApply, hostile" : "seqApply");
            Sequence_seqApply(l, applyFn);
            if (!bad) expect(seen == v, "members seqApply visits");
            break;
        case 1: {
            setOperation(bad ? "seqPurge, hostile" : "seqPurge");
            bool shared = false;
            // The purge is left out if it would release a member that has a second place in the
            // list.
            for (tevWord m : v) shared = shared || (call.picks(m) && refs(m) > 1);
            if (shared) break;  // the list is not their only holder
            // Set only around this one call, so that purgeAgain() cannot run in an apply or a
            // collect.
            purgeSelection = &selected;
            innerReleased.clear();
            Sequence_seqPurge(l, testFn);
            purgeSelection = nullptr;
            if (!bad) {
                // Each object once, at the first place the walk meets it.
                std::vector<tevWord> once;
                for (tevWord m : v)
                    if (std::find(once.begin(), once.end(), m) == once.end()) once.push_back(m);
                expect(seen == once, "members seqPurge tests");
                Order kept;
                for (const Pos &p : nodes)
                    if (std::find(selected.begin(), selected.end(), p.value) == selected.end()) kept.push_back(p);
                nodes = kept;
            }
            // Less the objects an inner purge released: the first selection
            // of each such address (a later one is a new object there).
            std::vector<tevWord> releasedHere = keptSelection(selected);
            // Erases one occurrence for each inner release and not all equal addresses, since a
            // later equal one stands for another object.
            for (tevWord m : innerReleased) releasedHere.erase(std::find(releasedHere.begin(), releasedHere.end(), m));
            for (tevWord m : releasedHere) pool.expectRelease(m);
            break;
        }
        case 2: {
            setOperation(bad ? "seqCollect, hostile" : "seqCollect");
            Other o = other();
            std::vector<tevWord> before = o.yields;
            Sequence_seqCollect(l, testFn, o.c);
            if (!bad) {
                if (o.isList) expect(seen == v, "members seqCollect tests");
                else same(static_cast<long>(seen.size()), 0, "tests with a target that is no List");
            }
            // A new target List keeps its own members in front and gets the collected ones behind
            // them, in the order of their selection.
            if (o.isList && o.own) {
                std::vector<tevWord> holds = before;
                std::vector<tevWord> added = keptSelection(selected);
                holds.insert(holds.end(), added.begin(), added.end());
                done(o, holds);
            } else {
                // Collecting into the list itself appends the selected members a second time, so
                // the list then holds them twice.
                if (o.c == l && !bad)
                    for (tevWord m : selected) insert(n(), m);
                done(o, before);
            }
            break;
        }
        case 3:
            setOperation("seqClear");
            Sequence_seqClear(l);  // keeps Sequence's default: nothing
            break;
        default:
            setOperation("seqReverse");
            Sequence_seqReverse(l);
            std::reverse(nodes.begin(), nodes.end());
            // The reversed nodes count as new ones, so an id from before the reversal matches no
            // position.
            for (Pos &p : nodes) p.id = serial++;
            break;
        }
        if (bad) resync();
    }

    // Reached only for a SortedList, as run() draws this case for no other class.
    void sortedStep() {
        int kind = in.pick(3);
        if (kind == 0) {
            tevWord m = fresh();
            setOperation("seqAdd");
            tevWord t = SortedList_seqAdd(l, m);
            long at = add(m);
            // The tokens are read after both the list and the model have the new member, so index
            // at holds its token if both chose the same place.
            same(static_cast<long>(t), static_cast<long>(realTokens()[static_cast<size_t>(at)]),
                 "token seqAdd answers");
        } else if (kind == 1) {
            Other o = other();
            setOperation("seqAddAll");
            tevWord t = SortedList_seqAddAll(l, o.c);
            long at = -1;
            for (tevWord m : o.yields) at = add(m);
            // The answer is the token of the last member added. Its index is still right, because
            // no insertion came after it. An empty source answers 0.
            same(static_cast<long>(t), at < 0 ? 0 : static_cast<long>(realTokens()[static_cast<size_t>(at)]),
                 "token seqAddAll answers");
            done(o, o.yields);
        } else {
            setOperation("seqSort");
            SortedList_seqSort(l);
            // Restates the sort: while a member sorts after its follower, the follower is taken
            // out and filed again from the head. 3 1 2 becomes 1 3 2, then 1 2 3. Each moved
            // member gets a new serial, as it does in a new node.
            long a = 0, moves = n();
            while (a + 1 < n()) {
                tevWord x = nodes[static_cast<size_t>(a)].value, y = nodes[static_cast<size_t>(a + 1)].value;
                if (!sortsAfter(x, y)) {
                    ++a;
                    continue;
                }
                // At most as many moves as there are members, which ends the loop whatever the
                // comparison answers.
                if (moves-- == 0) break;
                take(a + 1);
                add(y);
            }
        }
    }
    // seqAdd in the model: after the leading members that m sorts after.
    long add(tevWord m) {
        // Stops at the first member that is not smaller, so an equal one ends up behind the new
        // one: adding 3 to 1 3 5 gives index 1, before the old 3.
        long at = 0;
        while (at < n() && sortsAfter(m, nodes[static_cast<size_t>(at)].value)) ++at;
        insert(at, m);
        return at;
    }

    void run() {
        for (int steps = 0; in.more() && steps < 200; ++steps) {
            // Cuts the front half off without releasing it, so duplicates need no check here: 41
            // members lose 20 and keep 21.
            if (n() >= static_cast<long>(kMaxMembers)) {  // keep it small
                setOperation("seqRemoveFirstN");
                same(List_seqRemoveFirstN(l, static_cast<int32_t>(n() / 2)), 0, "counted removal");
                nodes.erase(nodes.begin(), nodes.begin() + n() / 2);
                iter.follow(nodes);
            }
            // The ninth case exists only for a SortedList; the default branch is out of reach for
            // a plain List.
            switch (in.pick(sorted ? 9 : 8)) {
            case 0: addStep(); break;
            case 1: addAllStep(); break;
            case 2: removeStep(); break;
            case 3: tokenStep(); break;
            case 4: queryStep(); break;
            case 5: copyStep(); break;
            case 6: bulkStep(); break;
            case 7:
                iter.step(
                    in, nodes, true,
                    [this](size_t i, bool fr) {
                        // The check comes before the model is touched, so a refused release leaves
                        // the list and nodes alike.
                        if (fr && !releasable(static_cast<long>(i), 1)) return false;
                        tevWord m = take(static_cast<long>(i));
                        if (fr) pool.expectRelease(m);
                        return true;
                    },
                    [this] { return nodes; });
                break;
            default: sortedStep(); break;
            }
            checkStep(l, nodes, true, iter);
        }
        // The Iterator is finished while its list still exists; the list is freed after it.
        iter.end();
        setOperation("tevFree of the list");
        TEVObject_tevFree(l);  // releases no member
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    return runInput(data, size, [](Input &in) { ListRun(in).run(); });
}
