// Set against a vector of members, newest first: adding (refusing equal
// members and 0), finding and removing by value, removal at tokens (also 0),
// clear, pour (also from itself, a List, an Array or 0), apply, purge and
// collect (also into itself or a target that is no Set, and with functions
// that change the Set), and an Iterator over it.
#include <algorithm>

#include <kaldo/array.h>
#include <kaldo/list.h>
#include <kaldo/set.h>

#include "fuzz.h"

using namespace kfuzz;

namespace {

constexpr tevWord kMinusOne = static_cast<tevWord>(-1);

struct SetRun {
    Input &in;
    tevWord s = TEVClass_tevNew(SetClassData[0]);
    Order nodes;  // forward order: newest first
    long serial = 0;
    IterCheck iter;

    explicit SetRun(Input &input) : in(input) { iter.begin(s); }

    long n() const { return static_cast<long>(nodes.size()); }
    std::vector<tevWord> members() const {
        std::vector<tevWord> v;
        for (const Pos &p : nodes) v.push_back(p.value);
        return v;
    }
    // The first member, forward, that obj is the same as; -1 when none.
    long findEqual(const Order &o, tevWord obj) const {
        for (size_t i = 0; i < o.size(); ++i)
            if (pool.isSame(obj, o[i].value)) return static_cast<long>(i);
        return -1;
    }
    // A release takes out every node that holds a Plain (which cannot be
    // found by value), so no node is left holding a released object.
    void takeAll(tevWord m) {
        nodes.erase(std::remove_if(nodes.begin(), nodes.end(), [m](const Pos &p) { return p.value == m; }),
                    nodes.end());
    }
    void release(tevWord m) {
        takeAll(m);
        pool.expectRelease(m);
    }
    bool holds(tevWord obj) const {
        return std::any_of(nodes.begin(), nodes.end(), [obj](const Pos &p) { return p.value == obj; });
    }
    tevWord take(long i) {
        tevWord m = nodes[static_cast<size_t>(i)].value;
        nodes.erase(nodes.begin() + i);
        return m;
    }
    std::vector<tevWord> realTokens() { return checkWalks(s, nodes, true); }

    tevWord fresh() { return pool.obj(pool.make(in.number(0, 9), in.pick(6) == 0)); }
    // An object given to the Set: a new Num (its number may be a member's),
    // a member, or 0.
    tevWord object() {
        int k = in.pick(5);
        if (k == 0) return 0;
        if (k <= 2 || nodes.empty()) return fresh();
        return nodes[static_cast<size_t>(in.pick(static_cast<int>(n())))].value;
    }
    // A Num that no container holds (made now when none is at hand).
    tevWord loose() {
        for (size_t i = pool.size(); i-- > 0;)
            if (!pool.released(i) && !holds(pool.obj(i)) && in.pick(2)) return pool.obj(i);
        return fresh();
    }

    void add(tevWord m) {
        setOperation("setAdd");
        tevWord t = Set_setAdd(s, m);
        if (!m || findEqual(nodes, m) >= 0) {
            same(static_cast<long>(t), static_cast<long>(kMinusOne), "setAdd refuses");
            return;
        }
        nodes.insert(nodes.begin(), Pos{serial++, m});
        same(static_cast<long>(t), static_cast<long>(kupContainer_doNext(s, 0)), "setAdd answers the first token");
    }

    // A List or Array of new Nums, the Set itself, or 0, and what a walk of
    // it yields.
    struct Other {
        tevWord c = 0;
        bool list = false, array = false;
        std::vector<tevWord> yields;
    };
    Other source() {
        Other o;
        int k = in.pick(4);
        if (k == 0) {
            o.c = s, o.yields = members();
        } else if (k == 1) {
            o.c = TEVClass_tevNew(ListClassData[0]), o.list = true;
            for (int i = in.pick(5); i > 0; --i) {
                tevWord m = in.pick(3) ? fresh() : 0;  // a 0 ends the walk
                List_seqAddLast(o.c, m);
                if (!m) break;
                o.yields.push_back(m);
            }
        } else if (k == 2) {
            o.c = TEVClass_tevNew(ArrayClassData[0]), o.array = true;
            Array_seqAlloc(o.c, 2);
            tevWord m = fresh();
            Array_seqPut(o.c, m, 0);
            o.yields.push_back(m);
        }
        return o;
    }
    void drop(Other &o) {  // emptied without releasing, then freed
        if (o.list) {
            while (List_seqRemoveFirstN(o.c, 1) == 0 && kupContainer_doNext(o.c, 0)) {}
        }
        if (o.array) Array_seqPut(o.c, 0, 0);
        if (o.list || o.array) TEVObject_tevFree(o.c);
    }

    // Functions that change the Set under walk: add a new Num, or take out
    // (and maybe release) a member other than the one they were given.
    void hostileAction(tevWord current, bool mayRelease) {
        int k = in.pick(6);
        if (k == 0) {
            if (pool.size() < 80) Set_setAdd(s, fresh());
            return;
        }
        std::vector<tevWord> t = tokens(s, 100000);
        if (t.empty()) return;
        if (k >= 4) {
            // The given member, or the one after it: a Num (held once), so
            // that taking it out by value takes out that very node.
            long i = givenOrAfter(s, t, current, k == 5);
            if (i < 0) return;
            tevWord m = kupContainer_tokenValue(s, t[static_cast<size_t>(i)]);
            if (pool.plain(m) || pool.plain(current)) return;
            if (mayRelease && in.pick(2)) {
                pool.expectRelease(m);
                Set_setRemoveAndFree(s, m);
            } else {
                Set_setRemove(s, m);
            }
            noteTaken(s, current);
            return;
        }
        tevWord m = kupContainer_tokenValue(s, t[static_cast<size_t>(in.pick(static_cast<int>(t.size())))]);
        if (m == current) return;
        if (k == 1) {
            Set_setRemove(s, m);
        } else if (k == 2 && mayRelease) {
            pool.expectRelease(m);
            Set_setRemoveAndFree(s, m);
        } else if (kupContainer_tokenValue(s, t[0]) != current) {
            Set_setRemoveAny(s);
        }
    }
    void resync() {
        nodes.clear();
        for (tevWord t : tokens(s, 100000)) nodes.push_back({serial++, kupContainer_tokenValue(s, t)});
    }

    void bulkStep() {
        int kind = in.pick(3);
        // A collected member may not be released while the target holds it.
        BulkCall call(in, [this, kind](tevWord m) { hostileAction(m, kind != 2); });
        bool bad = call.isHostile();
        const std::vector<tevWord> &selected = call.selected();
        std::vector<tevWord> v = members();
        if (kind == 0) {
            setOperation(bad ? "setApply, hostile" : "setApply");
            Set_setApply(s, applyFn);
            if (!bad) expect(seen == v, "members setApply visits");
        } else if (kind == 1) {
            setOperation(bad ? "setPurge, hostile" : "setPurge");
            Set_setPurge(s, testFn);
            if (!bad) {
                // Each node left is tested once, in order.
                std::vector<tevWord> tested;
                for (size_t i = 0; i < nodes.size();) {
                    tevWord m = nodes[i].value;
                    tested.push_back(m);
                    if (std::find(selected.begin(), selected.end(), m) == selected.end()) ++i;
                    else if (pool.plain(m)) takeAll(m);
                    else take(static_cast<long>(i));
                }
                expect(seen == tested, "members setPurge tests");
            }
            for (tevWord m : keptSelection(selected)) release(m);
        } else {
            // The target: a new Set with some Nums, the Set itself, a List, or 0.
            int k = in.pick(4);
            tevWord target = k == 0   ? TEVClass_tevNew(SetClassData[0])
                             : k == 1 ? s
                             : k == 2 ? TEVClass_tevNew(ListClassData[0])
                                      : 0;
            Order want;
            if (k == 0)
                for (int i = in.pick(3); i > 0; --i) {
                    tevWord m = fresh();
                    if (findEqual(want, m) < 0) want.insert(want.begin(), Pos{0, m});
                    Set_setAdd(target, m);
                }
            setOperation(bad ? "setCollect, hostile" : "setCollect");
            Set_setCollect(s, testFn, target);
            if (!bad) {
                expect(k >= 2 ? seen.empty() : seen == v, "members setCollect tests");
                for (tevWord m : selected)
                    if (findEqual(want, m) < 0) want.insert(want.begin(), Pos{0, m});
                // Into itself: only what is not the same as itself (a Plain)
                // goes in again, in front of the walk.
                if (k == 1)
                    for (tevWord m : selected)
                        if (findEqual(nodes, m) < 0) nodes.insert(nodes.begin(), Pos{serial++, m});
            }
            if (k == 0) {
                std::vector<tevWord> got;
                while (tevWord m = Set_setRemoveAny(target)) got.push_back(m);
                if (!bad) {
                    std::vector<tevWord> w;
                    for (const Pos &p : want) w.push_back(p.value);
                    expect(got == w, "members of the collect target");
                }
            }
            if (k != 1) TEVObject_tevFree(target);
        }
        if (bad) resync();
    }

    void step() {
        switch (in.pick(12)) {
        case 0:
        case 1: add(object()); break;
        case 2: {
            setOperation("setRemoveAny");
            tevWord want = n() ? take(0) : 0;
            same(static_cast<long>(Set_setRemoveAny(s)), static_cast<long>(want), "setRemoveAny");
            break;
        }
        case 3: {
            tevWord obj = object();
            setOperation("setRemove");
            long i = findEqual(nodes, obj);
            same(Set_setRemove(s, obj), i >= 0 ? 0 : -1, "setRemove");
            if (i >= 0) take(i);
            break;
        }
        case 4: {
            // Its argument is released: a member, or a Num no container holds.
            tevWord obj = in.pick(3) == 0     ? 0
                          : in.pick(2) && n() ? nodes[static_cast<size_t>(in.pick(static_cast<int>(n())))].value
                                              : loose();
            setOperation("setRemoveAndFree");
            long i = findEqual(nodes, obj);
            if (i >= 0) take(i);  // an equal member other than obj stays the caller's
            if (obj) release(obj);
            Set_setRemoveAndFree(s, obj);
            break;
        }
        case 5: {
            tevWord obj = object();
            setOperation("setFind, isMember, numberOf, count, size, isEmpty");
            std::vector<tevWord> t = realTokens();
            long i = findEqual(nodes, obj);
            same(static_cast<long>(Set_setFind(s, obj)), i >= 0 ? static_cast<long>(t[static_cast<size_t>(i)]) : 0,
                 "setFind");
            same(kupContainer_isMember(s, obj), i >= 0, "isMember");
            same(kupContainer_numberOf(s, obj), i >= 0, "numberOf");
            same(kupContainer_count(s), n(), "count");
            same(kupContainer_size(s), 0, "size");
            same(kupContainer_isEmpty(s), n() == 0, "isEmpty");
            break;
        }
        case 6: {
            std::vector<tevWord> t = realTokens();
            long i = n() && in.pick(4) ? in.pick(static_cast<int>(n())) : -1;
            tevWord token = i >= 0 ? t[static_cast<size_t>(i)] : 0;
            int op = in.pick(6);
            bool fr = op == 1 || op == 3, fwd = op <= 1;
            if (op == 4) {
                setOperation("setGetMember, tokenValue, setDelete");
                tevWord want = i >= 0 ? nodes[static_cast<size_t>(i)].value : 0;
                same(static_cast<long>(Set_setGetMember(s, token)), static_cast<long>(want), "setGetMember");
                same(static_cast<long>(kupContainer_tokenValue(s, token)), static_cast<long>(want), "tokenValue");
                same(static_cast<long>(Set_setDelete(s, token)), static_cast<long>(want), "setDelete");
                if (i >= 0) take(i);
                break;
            }
            if (op == 5) {
                setOperation("setClear");
                while (n()) release(nodes.front().value);  // each object once
                Set_setClear(s);
                break;
            }
            setOperation(fr ? (fwd ? "frAndNext" : "frAndPrev") : (fwd ? "deleteAndNext" : "deleteAndPrev"));
            // The nearest node in the direction that stays: a released Plain
            // leaves with all its nodes.
            tevWord want = 0;
            if (i >= 0) {
                tevWord m = nodes[static_cast<size_t>(i)].value;
                for (long j = i + (fwd ? 1 : -1); j >= 0 && j < n(); j += fwd ? 1 : -1)
                    if (!(fr && pool.plain(m) && nodes[static_cast<size_t>(j)].value == m)) {
                        want = t[static_cast<size_t>(j)];
                        break;
                    }
            } else {
                want = n() ? (fwd ? t.front() : t.back()) : 0;
            }
            tevWord r = fwd ? (fr ? kupContainer_frAndNext(s, token) : kupContainer_deleteAndNext(s, token))
                            : (fr ? kupContainer_frAndPrev(s, token) : kupContainer_deleteAndPrev(s, token));
            same(static_cast<long>(r), static_cast<long>(want), "removal at a token");
            if (i >= 0) {
                tevWord m = take(i);
                if (fr) release(m);
            }
            break;
        }
        case 7: {
            Other o = source();
            setOperation("setPour");
            same(Set_setPour(s, o.c), 1, "setPour");
            for (tevWord m : o.yields)
                if (findEqual(nodes, m) < 0) nodes.insert(nodes.begin(), Pos{serial++, m});
            drop(o);
            break;
        }
        case 8:
        case 9: bulkStep(); break;
        case 10:
            iter.step(
                in, nodes, true,
                [this](size_t i, bool fr) {
                    tevWord m = take(static_cast<long>(i));
                    if (fr) release(m);
                    return true;
                },
                [this] { return nodes; });
            break;
        default:
            setOperation("null functions");
            Set_setApply(s, nullptr);
            Set_setPurge(s, nullptr);
            Set_setCollect(s, nullptr, s);
            break;
        }
    }

    void run() {
        for (int steps = 0; in.more() && steps < 200; ++steps) {
            if (n() > 40) {  // keep it small
                setOperation("setRemoveAny");
                while (n() > 20)
                    same(static_cast<long>(Set_setRemoveAny(s)), static_cast<long>(take(0)), "setRemoveAny");
                iter.follow(nodes);
            }
            step();
            checkStep(s, nodes, true, iter);
        }
        iter.end();
        setOperation("tevFree of the Set");
        TEVObject_tevFree(s);  // releases no member
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    return runInput(data, size, [](Input &in) { SetRun(in).run(); });
}
