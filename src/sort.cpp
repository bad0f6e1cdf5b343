// SortedList: List's chain, with members placed by their own compare.

#include <kaldo/sort.h>

#include <kaldo/contobj.h>
#include <kaldo/link.h>

#include "checked.h"
#include "frame.h"
#include "link_data.h"

namespace {

bool sortsAfter(tevWord x, tevWord y) { return contObject_compare(x, y) > 0; }

// compare is obj's, a client's: while the search lasts (the scope) a node
// that it takes out stays, dead; a p taken out places nothing.
tevWord seqAdd(tevWord self, tevWord obj) {
    KALDO_CHECK(kaldo::checked::notComparable(obj), self, "seqAdd", obj);
    tevWord p = 0, t;  // p: the last member obj sorts after
    {
        kaldo::DeferScope scope(self);
        while ((t = kupContainer_doNext(self, p)) && sortsAfter(obj, contLink_getCurrent(t))) p = t;
        if (p && kaldo::link::isDead(p)) return 0;
    }
    if (p) return List_seqAddAtToken(self, obj, p);
    return t ? List_seqAddFirst(self, obj) : List_seqAddLast(self, obj);
}

tevWord seqAddAll(tevWord self, tevWord other) {
    if (other == self) {  // walk what it held before the call
        kaldo::Temporary snapshot(KALDO_NEW(List));
        List_seqAddAllLast(snapshot.get(), self);
        return SortedList_seqAddAll(self, snapshot.get());
    }
    tevWord last = 0;
    for (kaldo::Walk w(other); tevWord m = w.next();) last = SortedList_seqAdd(self, m);
    return last;
}

// Members up to a are in order. A follower b that sorts before a's member is
// unlinked and put back by seqAdd, which, for a consistent compare, places it
// before a: each move, like each step of a, lengthens the ordered run, so
// count moves are never needed. Past them compare is not consistent: stop.
// The count is taken at the first move, so a list in order costs no walk.
// Under the scope a node that compare takes out stays, dead, until the sort
// ends: the steps from it go on by its way forward.
void seqSort(tevWord self) {
    kaldo::DeferScope scope(self);
    int32_t movesLeft = -1;
    tevWord a = kupContainer_doNext(self, 0);
    for (tevWord b; (b = kupContainer_doNext(self, a));) {
        tevWord y = contLink_getCurrent(b);
        KALDO_CHECK(kaldo::checked::notComparable(contLink_getCurrent(a)), self, "seqSort", contLink_getCurrent(a));
        KALDO_CHECK(kaldo::checked::notComparable(y), self, "seqSort", y);
        if (!sortsAfter(contLink_getCurrent(a), y)) {
            a = b;
            continue;
        }
        if (kaldo::link::isDead(b)) continue;  // compare took y out: nothing to move
        if (movesLeft < 0) movesLeft = kupContainer_count(self);
        if (movesLeft-- == 0) return;
        List_seqDelete(self, b);
        // A compare that throws in seqAdd: y goes back, at the end.
        kaldo::UndoOnThrow putBack([&] { List_seqAddLast(self, y); });
        SortedList_seqAdd(self, y);
        putBack.done();
    }
}

// clang-format off
constexpr std::array methods{
    KALDO_METHOD(SortedList, seqAdd),
    KALDO_METHOD(SortedList, seqAddAll),
    KALDO_METHOD(SortedList, seqSort),
};
// clang-format on

}  // namespace

KALDO_CLASS(SortedList, List, 0, methods, kaldo::noOverrides)
