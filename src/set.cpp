// Set: members in a chain of contLink nodes, newest first; the nodes are the
// tokens. firstLink and lastLink are both 0 or both set.

#include <kaldo/set.h>

#include <kaldo/contobj.h>
#include <kaldo/link.h>

#include "checked.h"
#include "frame.h"
#include "link_data.h"
#include "purge.h"

namespace {

namespace link = kaldo::link;

struct SetData {
    tevWord firstLink;  // newest member's node
    tevWord lastLink;   // oldest member's node
};

SetData *data(tevWord self) { return KALDO_DATA(Set, SetData, self); }

constexpr tevWord refused = ~tevWord{0};  // -1 across the whole word

#if KALDO_CHECKED
const char *badToken(tevWord self, tevWord token) {
    return kaldo::checked::notOwned(self, token, "token 0x%lx is not a node of this set");
}
#endif

// ---- Chain --------------------------------------------------------------

bool held(tevWord self, tevWord obj);  // the receiver's isMember

tevWord setAdd(tevWord self, tevWord obj) {
    KALDO_CHECK(kaldo::checked::notComparable(obj), self, "setAdd", obj);
    if (!obj || held(self, obj)) return refused;
    SetData *d = data(self);
    tevWord node = KALDO_NEW(contLink);
    KALDO_OWN(node, self);
    tevWord oldFirst = d->firstLink;
    link::setLink(node, 0, oldFirst, obj);
    d->firstLink = node;
    if (!oldFirst) d->lastLink = node;
    else link::setPrevious(oldFirst, node);
    return node;
}

tevWord setDelete(tevWord self, tevWord token) {
    KALDO_CHECK(badToken(self, token), self, "setDelete", token);
    if (!token || link::isDead(token)) return 0;
    SetData *d = data(self);
    tevWord before = link::previous(token);
    tevWord after = link::next(token);
    tevWord obj = link::current(token);
    kaldo::deferRoom(self, 1);
    link::setCurrent(token, 0);
    if (!before) d->firstLink = after;
    else link::setNext(before, after);
    if (!after) d->lastLink = before;
    else link::setPrevious(after, before);
    link::retire(self, token);
    return obj;
}

tevWord setRemoveAny(tevWord self) {
    SetData *d = data(self);
    tevWord node = d->firstLink;
    if (!node) return 0;
    tevWord obj = link::current(node);
    kaldo::deferRoom(self, 1);
    link::setCurrent(node, 0);
    d->firstLink = link::next(node);
    if (!d->firstLink) d->lastLink = 0;
    else link::setPrevious(d->firstLink, 0);
    link::retire(self, node);
    return obj;
}

tevWord setGetMember(tevWord self, tevWord token) {
    KALDO_CHECK(badToken(self, token), self, "setGetMember", token);
    return link::current(token);
}

tevWord doNext(tevWord self, tevWord token) {
    KALDO_CHECK(badToken(self, token), self, "doNext", token);
    if (!token) return data(self)->firstLink;
    tevWord t = link::next(token);
    return link::isDead(token) ? link::liveFrom(t) : t;
}

tevWord doPrevious(tevWord self, tevWord token) {
    KALDO_CHECK(badToken(self, token), self, "doPrevious", token);
    if (!token) return data(self)->lastLink;
    if (!link::isDead(token)) return link::previous(token);
    // Dead: the node before the first live one after it.
    tevWord live = link::liveFrom(link::next(token));
    return live ? link::previous(live) : data(self)->lastLink;
}

int32_t isEmpty(tevWord self) { return data(self)->firstLink == 0; }

// ---- Release ------------------------------------------------------------

// Releases obj, which has just been taken out. setAdd refuses an object
// that is the same as itself once it is a member, so only an object that is
// not can be in another node too: those nodes are taken out first, so that
// obj neither stays behind released nor is released twice.
void releaseOnce(tevWord self, tevWord obj) {
    if (!obj) return;
    if (!contObject_isSame(obj, obj)) {
        kaldo::Walk w(self);
        for (tevWord m = w.next(); m;) m = m == obj ? Iterator_removeAndNext(w.iterator()) : w.next();
    }
    kaldo::release(obj);
}

// frAndNext and frAndPrev release what setDelete gives back and answer the
// neighbour in the direction of Step that survives the removal of every
// node holding it (more than one only for an object not the same as itself).
template <tevWord (*Step)(tevWord, tevWord)> tevWord freeAt(tevWord self, tevWord token) {
    KALDO_CHECK(badToken(self, token), self, kaldo::checked::removal(Step == kupContainer_doNext, true), token);
    tevWord neighbour = Step(self, token);
    tevWord obj = Set_setDelete(self, token);
    while (obj && neighbour && link::current(neighbour) == obj) neighbour = Step(self, neighbour);
    releaseOnce(self, obj);
    return neighbour;
}

template <tevWord (*Step)(tevWord, tevWord)> tevWord deleteAt(tevWord self, tevWord token) {
    KALDO_CHECK(badToken(self, token), self, kaldo::checked::removal(Step == kupContainer_doNext, false), token);
    tevWord neighbour = Step(self, token);
    Set_setDelete(self, token);
    return neighbour;
}

void setClear(tevWord self) {
    while (tevWord obj = Set_setRemoveAny(self)) releaseOnce(self, obj);
}

void tevUninit(tevWord self) {
    while (KALDO_SEND_OWN(Set, setRemoveAny, self)) {}
}

// ---- Search -------------------------------------------------------------

// setFind's scan from node t on: steps by the receiver's doNext (this
// class's, taken directly, when ownSteps) and reads each node by its
// methods unless it is exactly contLink.
[[gnu::noinline]] tevWord scanFrom(tevWord self, tevWord obj, tevWord t, bool ownSteps) {
    auto step = [&](tevWord t) { return ownSteps ? doNext(self, t) : kupContainer_doNext(self, t); };
    for (; t; t = step(t))
        if (contObject_isSame(obj, link::current(t)) && !link::isDead(t)) return t;
    return 0;
}

// Steps by doNext and reads each node itself: no Iterator. When the
// receiver's doNext is this class's, its steps are taken here and the
// nodes that are exactly contLink are read in place, so that the loop's one
// call is obj's isSame. Nothing that isSame may do changes an object's
// class or a class's table, so obj's procedure and contLink's table (that
// of the first node, when it is exactly contLink) are read once; a node's
// words are read after the call, as doNext reads them.
// The first node of another class hands the rest of the scan to scanFrom.
// isSame is obj's, so a client's: a node it takes out stays, dead, until
// the scan ends (the scope); it is not answered, even when isSame held,
// and the scan goes on by its way forward.
tevWord setFind(tevWord self, tevWord obj) {
    KALDO_CHECK(kaldo::checked::notComparable(obj), self, "setFind", obj);
    if (!obj) return 0;
    kaldo::DeferScope scope(self);
    if (!kaldo::runs<kupContainerClassData, KALDO_SLOT(kupContainer, doNext)>(self, kaldo::proc<&doNext>))
        return scanFrom(self, obj, kupContainer_doNext(self, 0), false);
    tevWord t = data(self)->firstLink;
    if (!t) return 0;  // obj's table is read only when there is a member to ask about
    const tev::MethodTable *linkTable = kaldo::tableIfExactly(t, kaldo::classKind("contLink"));
    tevProc isSame = kaldo::procOf<contObjectClassData, KALDO_SLOT(contObject, isSame)>(obj);
    while (t) {
        if (tev::tableOf(t) != linkTable) [[unlikely]]
            return scanFrom(self, obj, t, true);
        const kaldo::LinkData *n = KALDO_DATA(contLink, kaldo::LinkData, t);
        bool same = kaldo::fromWord<int32_t>(isSame(obj, n->current, 0, 0));
        if (n->previous == link::deadMark) [[unlikely]]  // isSame took it out
            t = link::liveFrom(n->next);
        else if (same) return t;
        else t = n->next;
    }
    return 0;
}

int32_t isMember(tevWord self, tevWord obj) {
    KALDO_CHECK(kaldo::checked::notComparable(obj), self, "isMember", obj);
    return KALDO_SEND_OWN(Set, setFind, self, obj) ? 1 : 0;
}

bool held(tevWord self, tevWord obj) { return KALDO_SEND_OWN(kupContainer, isMember, self, obj); }

int32_t setRemove(tevWord self, tevWord obj) {
    KALDO_CHECK(kaldo::checked::notComparable(obj), self, "setRemove", obj);
    tevWord token = Set_setFind(self, obj);
    if (!token) return -1;
    Set_setDelete(self, token);
    return 0;
}

void setRemoveAndFree(tevWord self, tevWord obj) {
    KALDO_CHECK(kaldo::checked::notComparable(obj), self, "setRemoveAndFree", obj);
    if (!obj) return;
    Set_setRemove(self, obj);
    releaseOnce(self, obj);
}

int32_t count(tevWord self) {
    int32_t n = 0;
    for (kaldo::Walk w(self); w.next();) ++n;
    return n;
}

int32_t numberOf(tevWord self, tevWord obj) {
    if (!obj) return 0;
    int32_t n = 0;
    for (kaldo::Walk w(self); tevWord m = w.next();) {
        KALDO_CHECK(kaldo::checked::notComparable(m), self, "numberOf", m);
        if (contObject_isSame(m, obj)) ++n;
    }
    return n;
}

int32_t size(tevWord self) {
    return static_cast<int32_t>(
        kaldo::parent<SetCClassData, kupContainerClassData, KALDO_SLOT(kupContainer, size)>(self));
}

// ---- Bulk ---------------------------------------------------------------

int32_t setPour(tevWord self, tevWord container) {
    for (kaldo::Walk w(container); tevWord m = w.next();) Set_setAdd(self, m);
    return 1;
}

void setApply(tevWord self, kaldoApplyFn apply) {
    if (!apply) return;
    for (kaldo::Walk w(self); tevWord m = w.next();) apply(m);
}

// Each member is tested once; a selected one leaves through
// setRemoveAndFree. A member that is not the same as itself cannot be found
// by value (and may stand in other nodes too), so it is taken out at its
// node instead, and released as setRemoveAndFree would. The Iterator steps
// on only after the removal, whose isSame calls may take out any member:
// from the selected member's dead node it passes all they took out.
void setPurge(tevWord self, kaldoTestFn test) {
    if (!test) return;
    kaldo::Walk w(self);
    for (tevWord m = w.next(); m; m = w.next()) {
        // A member whose node the test took out is the test's.
        if (!test(m) || link::isDead(w.token())) continue;
        kaldo::PurgeRecord::releasing(m);  // an outer purge that selected it leaves it to this one
        if (contObject_isSame(m, m)) {
            Set_setRemoveAndFree(self, m);
        } else {
            Set_setDelete(self, w.token());
            releaseOnce(self, m);
        }
    }
}

// Only a Set (or below) has setAdd; any other target is left alone.
void setCollect(tevWord self, kaldoTestFn test, tevWord target) {
    KALDO_CHECK(kaldo::checked::released(target), self, "setCollect", target);
    if (!test || !tevIsA(target, SetClassData[0])) return;
    for (kaldo::Walk w(self); tevWord m = w.next();)
        if (test(m) && !link::isDead(w.token())) Set_setAdd(target, m);  // else the test's
}

// clang-format off
constexpr std::array methods{
    KALDO_METHOD(Set, setClear),
    KALDO_METHOD(Set, setAdd),
    KALDO_METHOD(Set, setRemoveAny),
    KALDO_METHOD(Set, setRemove),
    KALDO_METHOD(Set, setRemoveAndFree),
    KALDO_METHOD(Set, setPour),
    KALDO_METHOD(Set, setApply),
    KALDO_METHOD(Set, setPurge),
    KALDO_METHOD(Set, setCollect),
    KALDO_METHOD(Set, setGetMember),
    KALDO_METHOD(Set, setFind),
    KALDO_METHOD(Set, setDelete),
};
constexpr std::array overrides{
    KALDO_OVERRIDE(kupContainer, count),
    KALDO_OVERRIDE(kupContainer, size),
    KALDO_OVERRIDE_FN(kupContainer, tokenValue, kaldo::proc<&setGetMember>),
    KALDO_OVERRIDE(kupContainer, doNext),
    KALDO_OVERRIDE(kupContainer, doPrevious),
    KALDO_OVERRIDE_FN(kupContainer, deleteAndNext, kaldo::proc<&deleteAt<kupContainer_doNext>>),
    KALDO_OVERRIDE_FN(kupContainer, deleteAndPrev, kaldo::proc<&deleteAt<kupContainer_doPrevious>>),
    KALDO_OVERRIDE_FN(kupContainer, frAndNext, kaldo::proc<&freeAt<kupContainer_doNext>>),
    KALDO_OVERRIDE_FN(kupContainer, frAndPrev, kaldo::proc<&freeAt<kupContainer_doPrevious>>),
    KALDO_OVERRIDE(kupContainer, isMember),
    KALDO_OVERRIDE(kupContainer, isEmpty),
    KALDO_OVERRIDE(kupContainer, numberOf),
    KALDO_OVERRIDE(TEVObject, tevUninit),
};
// clang-format on

}  // namespace

KALDO_CLASS(Set, kupContainer, 2, methods, overrides, contLinkNewClass)
