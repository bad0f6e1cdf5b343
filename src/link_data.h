// link_data.h -- the instance data of contLink and the nodes' accessors that the containers' fast paths use (internal).
#pragma once

#include <kaldo/layout.h>
#include <kaldo/link.h>

#include "frame.h"

namespace kaldo {

struct LinkData {
    tevWord current;
    tevWord previous;
    tevWord next;
};
// Clients read it inline (layout.h): the same words at the same place.
static_assert(sizeof(LinkData) == sizeof(kaldoLinkData) &&
              offsetof(LinkData, current) == offsetof(kaldoLinkData, current) &&
              offsetof(LinkData, previous) == offsetof(kaldoLinkData, previous) &&
              offsetof(LinkData, next) == offsetof(kaldoLinkData, next) &&
              dataOffset("contLink") == KALDO_LINK_DATA_OFFSET);

// ---- contLink nodes ----------------------------------------------------

namespace link {

KALDO_OWN_GETTER(current, contLink, LinkData, current, contLink_getCurrent)
KALDO_OWN_GETTER(previous, contLink, LinkData, previous, contLink_getPrevious)
KALDO_OWN_GETTER(next, contLink, LinkData, next, contLink_getNext)
KALDO_OWN_SETTER(setCurrent, contLink, LinkData, current, contLink_setCurrent)
KALDO_OWN_SETTER(setPrevious, contLink, LinkData, previous, contLink_setPrevious)
KALDO_OWN_SETTER(setNext, contLink, LinkData, next, contLink_setNext)
inline void setLink(tevWord n, tevWord previous, tevWord next, tevWord obj) {
    if (LinkData *d = KALDO_OWN_DATA(contLink, LinkData, n)) *d = LinkData{obj, previous, next};
    else contLink_setLink(n, previous, next, obj);
}
// newLink's general way, out of line: tevNew, then setLink.
[[gnu::noinline]] inline tevWord newLinkByTevNew(tevWord previous, tevWord next, tevWord obj) {
    tevWord n = newInstance(contLinkClassData, contLinkNewClass);
    setLink(n, previous, next, obj);
    return n;
}
// A new node holding obj, its previous and next set (the neighbours are not
// touched). contLink runs the root's tevInit: where its class object is
// exactly TEVClass, the block gets its header and its three words at once,
// as TEVClass's tevNew and setLink would leave it, without the zero fill.
inline tevWord newLink(tevWord previous, tevWord next, tevWord obj) {
    tevWord cls = tevLoadClassObject(contLinkClassData);
    if (!isExactly(cls, tev::kindTEVClass) || !tev::recOf(cls)->rootInit) [[unlikely]]
        return newLinkByTevNew(previous, next, obj);
    const tev::ClassRec *c = tev::recOf(cls);
    tevWord n = reinterpret_cast<tevWord>(tev::memAlloc(c->instanceSize));
    *reinterpret_cast<tev::MethodTable **>(n) = c->table;
    *KALDO_DATA(contLink, LinkData, n) = LinkData{obj, previous, next};
    return n;
}

// A node that its container unlinked while a walk of it was active
// (deferRelease): it holds no member, its previous is deadMark and its next
// is the way it had forward, which leads through dead nodes only to a live
// node or the end.
inline constexpr tevWord deadMark = KALDO_LINK_DEAD;  // layout.h: clients see it
inline bool isDead(tevWord n) { return previous(n) == deadMark; }
// The first live node from n on (n when it is live), or 0 past the end.
inline tevWord liveFrom(tevWord n) {
    while (n && isDead(n)) n = next(n);
    return n;
}
// Releases node n, just unlinked from container, or keeps it dead until
// the walk that may stand on it ends. The container made room for it
// (deferRoom(container, 1)) before unlinking it.
[[gnu::noinline]] inline void retireUnderWalk(tevWord container, tevWord n) {
    if (!deferRelease(container, n)) {
        release(n);
        return;
    }
    setCurrent(n, 0);
    setPrevious(n, deadMark);
}
// Without a walk on this thread (one thread-local test) n goes at once,
// inline in the caller.
[[gnu::always_inline]] inline void retire(tevWord container, tevWord n) {
    if (!activeWalks) [[likely]]
        return release(n);
    retireUnderWalk(container, n);
}
// retire for a node that is exactly contLink, whose class runs the root's
// tevUninit and tevFree: released, its block goes straight back.
[[gnu::always_inline]] inline void retireOwn(tevWord container, tevWord n) {
    if (fastPaths && !activeWalks) [[likely]]
        return tev::memFree(reinterpret_cast<void *>(n));
    retire(container, n);
}

}  // namespace link

}  // namespace kaldo
