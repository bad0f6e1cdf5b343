// List: a chain of contLink nodes between two end nodes that hold no member.
//
// Invariants: headLink's previous and tailLink's next are 0; following next
// from headLink meets every member's node and then tailLink, and previous
// from tailLink the same backwards. The list is empty exactly when the next
// of headLink is tailLink. The end nodes never move and never leave.

#include <kaldo/list.h>

#include <kaldo/iterator.h>
#include <kaldo/link.h>

#include "checked.h"
#include "frame.h"
#include "link_data.h"
#include "list_data.h"
#include "purge.h"

namespace {

using kaldo::LinkData;
using kaldo::ListData;
namespace link = kaldo::link;

ListData *data(tevWord self) { return KALDO_DATA(List, ListData, self); }

tevWord head(tevWord self) { return data(self)->headLink; }
tevWord tail(tevWord self) { return data(self)->tailLink; }
bool isEndNode(tevWord self, tevWord node) { return node == head(self) || node == tail(self); }

#if KALDO_CHECKED
// Why token cannot be used here (null when it can). headLink is a place
// (seqTokenAt(0)): it may be read, stepped from and added after, but not
// removed; tailLink is never handed out.
const char *badToken(tevWord self, tevWord token, bool removal = false) {
    if (token != 0 && (token == tail(self) || (token == head(self) && removal))) return "token 0x%lx is an end node";
    return kaldo::checked::notOwned(self, token, "token 0x%lx is not a node of this list");
}

// Why the place at token may not hand out its member (null when it may):
// the member was released at another place (seqFree..., frAndNext).
const char *releasedMember(tevWord token) {
    tevWord m = token ? link::current(token) : 0;
    return m && tev::isReleased(m) ? "token 0x%lx holds a released member" : nullptr;
}
#endif

// The member at place t (0 for an end node), which the caller hands out.
tevWord heldAt(tevWord self, tevWord t, [[maybe_unused]] const char *method) {
    KALDO_CHECK(releasedMember(t), self, method, t);
    return link::current(t);
}

// A temporary List holding self's members as a walk yields them. Adding a
// list to itself walks this instead, so the walk never meets the members it
// adds; the caller releases it (kaldo::Temporary).
tevWord snapshotOf(tevWord self) {
    kaldo::Temporary snapshot(KALDO_NEW(List));
    List_seqAddAllLast(snapshot.get(), self);
    return snapshot.hand();
}

// Calls add(m) for each member that a walk of `other` yields; when other is
// the receiver itself, for each member it held before the call.
template <class Add> void eachMemberOf(tevWord self, tevWord other, Add add) {
    kaldo::Temporary snapshot(other == self ? snapshotOf(self) : 0);
    for (kaldo::Walk w(snapshot.get() ? snapshot.get() : other); tevWord m = w.next();) add(m);
}

// ---- Set-up and taking apart -------------------------------------------

void tevInit(tevWord self) {
    ListData *d = data(self);
    kaldo::Temporary tailLink(KALDO_NEW(contLink));  // released if the allocator throws
    d->headLink = KALDO_NEW(contLink);
    d->tailLink = tailLink.hand();
    KALDO_OWN(d->tailLink, self);
    KALDO_OWN(d->headLink, self);
    link::setLink(d->headLink, 0, d->tailLink, 0);
    link::setLink(d->tailLink, d->headLink, 0, 0);
}

// seqRemoveFirst answers a member 0 like an empty list; the nodes that are
// left then are released here, so no node outlives the list.
void tevUninit(tevWord self) {
    while (List_seqRemoveFirst(self)) {}
    for (tevWord n = link::next(head(self)); n != tail(self);) {
        tevWord next = link::next(n);
        kaldo::release(n);
        n = next;
    }
    kaldo::release(head(self));
    kaldo::release(tail(self));
}

// ---- The two primitives and the lookups ----------------------------------

// Nodes made for members on this thread, ever (it may wrap): a purge
// compares it before and after its walk to know whether the test filed
// anything. Initial-exec, as frame.h's activeWalks.
#ifdef _WIN32
thread_local uint32_t nodesMade = 0;
#else
__attribute__((tls_model("initial-exec"))) thread_local uint32_t nodesMade = 0;
#endif

// The two primitives read and write the nodes next to the change in place
// when they are exactly contLink, the nodes the list makes itself; any
// other node, or a dead one, takes the general way below, out of line,
// through the nodes' methods.

// The data of node n when it is exactly contLink.
LinkData *ownLink(tevWord n) { return KALDO_OWN_DATA(contLink, LinkData, n); }

[[gnu::noinline]] tevWord linkAfter(tevWord self, tevWord obj, tevWord token) {
    if (link::isDead(token)) return 0;
    tevWord node = KALDO_NEW(contLink);
    ++nodesMade;
    KALDO_OWN(node, self);
    tevWord s = link::next(token);
    link::setLink(node, token, s, obj);
    link::setNext(token, node);
    link::setPrevious(s, node);
    return node;
}

[[gnu::noinline]] tevWord unlink(tevWord self, tevWord token) {
    if (link::isDead(token)) return 0;
    tevWord p = link::previous(token);
    tevWord s = link::next(token);
    tevWord m = link::current(token);
    kaldo::deferRoom(self, 1);
    link::setPrevious(s, p);
    link::setNext(p, s);
    link::retire(self, token);
    return m;
}

// Inline in seqAddLast's exact path as well as in its own entry.
[[gnu::always_inline]] inline tevWord seqAddAtToken(tevWord self, tevWord obj, tevWord token) {
    KALDO_CHECK(badToken(self, token), self, "seqAddAtToken", token);
    if (token == 0 || token == tail(self)) return 0;
    LinkData *t = ownLink(token);
    LinkData *s = t && t->previous != link::deadMark ? ownLink(t->next) : nullptr;
    if (!s) return linkAfter(self, obj, token);
    tevWord node = link::newLink(token, t->next, obj);
    ++nodesMade;
    KALDO_OWN(node, self);
    s->previous = node;
    t->next = node;
    return node;
}

// Inline in seqRemoveFirst's exact path as well as in its own entry.
[[gnu::always_inline]] inline tevWord seqDelete(tevWord self, tevWord token) {
    KALDO_CHECK(badToken(self, token, true), self, "seqDelete", token);
    if (token == 0 || isEndNode(self, token)) return 0;
    LinkData *t = ownLink(token);
    LinkData *p = t && t->previous != link::deadMark ? ownLink(t->previous) : nullptr;
    LinkData *s = p ? ownLink(t->next) : nullptr;
    if (!s) return unlink(self, token);
    tevWord m = t->current;
    kaldo::deferRoom(self, 1);
    s->previous = t->previous;
    p->next = t->next;
    link::retireOwn(self, token);
    return m;
}

tevWord seqFindToken(tevWord self, tevWord obj) {
    for (tevWord n = link::next(head(self)); n != tail(self); n = link::next(n))
        if (link::current(n) == obj) return n;
    return 0;
}

tevWord seqTokenAt(tevWord self, int32_t position) {
    if (position < 0) return 0;
    tevWord n = head(self);
    for (; n != tail(self); n = link::next(n))
        if (position-- == 0) return n;
    return 0;
}

// ---- Adding one member -------------------------------------------------

int32_t isEmpty(tevWord self);

tevWord seqAddFirst(tevWord self, tevWord obj) { return List_seqAddAtToken(self, obj, head(self)); }

// An exact List's table holds this file's procedures: one test of its kind
// (KALDO_IS_EXACTLY) stands for the tests of each method it runs here.

tevWord seqAddLast(tevWord self, tevWord obj) {
    if (LinkData *t = KALDO_IS_EXACTLY(List, self) ? ownLink(tail(self)) : nullptr)
        return seqAddAtToken(self, obj, t->previous);
    return KALDO_SEND_OWN(List, seqAddAtToken, self, obj, link::previous(tail(self)));
}

tevWord seqAddAfter(tevWord self, tevWord obj, tevWord existing) {
    tevWord t = List_seqFindToken(self, existing);
    return t ? List_seqAddAtToken(self, obj, t) : 0;
}

tevWord seqAddBefore(tevWord self, tevWord obj, tevWord existing) {
    tevWord t = List_seqFindToken(self, existing);
    return t ? List_seqAddAtToken(self, obj, link::previous(t)) : 0;
}

// The place before `position`, looked up through seqTokenAt for every
// position; below 1 that answers 0. (The lowest long has no place before.)
tevWord placeBefore(tevWord self, int32_t position) {
    return position > INT32_MIN ? List_seqTokenAt(self, position - 1) : 0;
}

tevWord seqAddAt(tevWord self, tevWord obj, int32_t position) {
    if (kupContainer_count(self) == static_cast<int64_t>(position) - 1) return List_seqAddLast(self, obj);
    tevWord t = placeBefore(self, position);
    return t ? List_seqAddAtToken(self, obj, t) : 0;
}

// ---- Adding every member of another container ----------------------------

int32_t seqAddAllAtToken(tevWord self, tevWord other, tevWord token) {
    KALDO_CHECK(badToken(self, token), self, "seqAddAllAtToken", token);
    if (token == 0 || token == tail(self)) return 0;
    // Each member goes right after the one added before it.
    eachMemberOf(self, other, [&](tevWord m) { token = List_seqAddAtToken(self, m, token); });
    return 0;
}

int32_t seqAddAllFirst(tevWord self, tevWord other) { return List_seqAddAllAtToken(self, other, head(self)); }

int32_t seqAddAllLast(tevWord self, tevWord other) {
    return List_seqAddAllAtToken(self, other, link::previous(tail(self)));
}

int32_t seqAddAllAt(tevWord self, tevWord other, int32_t position) {
    if (tevWord t = placeBefore(self, position)) List_seqAddAllAtToken(self, other, t);
    return 0;
}

// ---- Taking one member out -----------------------------------------------

tevWord seqRemoveFirst(tevWord self) {
    if (LinkData *h = KALDO_IS_EXACTLY(List, self) ? ownLink(head(self)) : nullptr)
        return h->next == tail(self) ? 0 : seqDelete(self, h->next);
    if (KALDO_SEND_OWN(kupContainer, isEmpty, self)) return 0;
    return KALDO_SEND_OWN(List, seqDelete, self, link::next(head(self)));
}

tevWord seqRemoveLast(tevWord self) {
    if (kupContainer_isEmpty(self)) return 0;
    return List_seqDelete(self, link::previous(tail(self)));
}

// The token of the member at position, 0 for none (seqTokenAt's headLink
// for position 0 is no member), so seqDelete is never handed an end node.
tevWord memberAt(tevWord self, int32_t position) {
    tevWord t = List_seqTokenAt(self, position);
    return t == head(self) ? 0 : t;
}

tevWord seqRemoveAt(tevWord self, int32_t position) { return List_seqDelete(self, memberAt(self, position)); }

// The member leaves first, then it is released. These unlink through
// seqDelete themselves, not through the seqRemove methods.
void seqFreeFirst(tevWord self) {
    if (kupContainer_isEmpty(self)) return;
    kaldo::release(List_seqDelete(self, link::next(head(self))));
}
void seqFreeLast(tevWord self) {
    if (kupContainer_isEmpty(self)) return;
    kaldo::release(List_seqDelete(self, link::previous(tail(self))));
}
void seqFreeAt(tevWord self, int32_t position) { kaldo::release(List_seqDelete(self, memberAt(self, position))); }

// ---- Taking n members out ------------------------------------------------

// Whether n members stand from `position` on (position 1 for the ends).
// The list is counted whatever n is.
bool rangeHolds(tevWord self, int32_t n, int32_t position) {
    int32_t count = kupContainer_count(self);
    if (n < 0) return false;
    if (n == 0) return true;
    return position >= 1 && static_cast<int64_t>(position) + n - 1 <= count;
}

template <auto Step> int32_t repeatAtEnd(tevWord self, int32_t n) {
    if (!rangeHolds(self, n, 1)) return -1;
    for (int32_t i = 0; i < n; ++i) Step(self);
    return 0;
}

template <auto Step> int32_t repeatAt(tevWord self, int32_t n, int32_t position) {
    if (!rangeHolds(self, n, position)) return -1;
    for (int32_t i = 0; i < n; ++i) Step(self, position);
    return 0;
}

// ---- Container questions and walking by token -----------------------------

int32_t isEmpty(tevWord self) { return link::next(head(self)) == tail(self); }

int32_t count(tevWord self) {
    int32_t n = 0;
    for (kaldo::Walk w(self); w.next();) ++n;
    return n;
}

int32_t size(tevWord self) { return kupContainer_count(self); }

int32_t isMember(tevWord self, tevWord obj) {
    for (kaldo::Walk w(self); tevWord m = w.next();)
        if (m == obj) return 1;
    return 0;
}

int32_t numberOf(tevWord self, tevWord obj) {
    int32_t n = 0;
    for (kaldo::Walk w(self); tevWord m = w.next();) n += m == obj;
    return n;
}

tevWord doNext(tevWord self, tevWord token) {
    KALDO_CHECK(badToken(self, token), self, "doNext", token);
    return kaldo::list::next(data(self), token);
}

tevWord doPrevious(tevWord self, tevWord token) {
    KALDO_CHECK(badToken(self, token), self, "doPrevious", token);
    return kaldo::list::previous(data(self), token);
}

tevWord tokenValue(tevWord self, tevWord token) {
    KALDO_CHECK(badToken(self, token), self, "tokenValue", token);
    return heldAt(self, token, "tokenValue");
}

// ---- Token removals ----------------------------------------------------

// The neighbour is taken before the removal, so it stays valid. Token 0
// removes nothing and only steps (seqDelete refuses the end nodes itself);
// the fr forms read the node's member first and release it once the node
// is unlinked.
template <tevWord (*Step)(tevWord, tevWord), bool Release> tevWord removeAndStep(tevWord self, tevWord token) {
    KALDO_CHECK(badToken(self, token, true), self, kaldo::checked::removal(Step == kupContainer_doNext, Release),
                token);
    if (token == 0 || link::isDead(token)) return Step(self, token);
    tevWord m = Release ? heldAt(self, token, Step == kupContainer_doNext ? "frAndNext" : "frAndPrev") : 0;
    tevWord neighbour = Step(self, token);
    List_seqDelete(self, token);
    kaldo::release(m);
    return neighbour;
}

// ---- Copies ----------------------------------------------------------------

// A new plain List with up to n members from node `from` on, going towards
// the tail (or the head, adding each in front), never past an end node.
tevWord copyRun(tevWord self, tevWord from, int64_t n, bool backwards) {
    kaldo::Temporary copy(KALDO_NEW(List));  // released if the allocator throws
    for (tevWord node = from; n > 0 && !isEndNode(self, node); --n) {
        tevWord m = link::current(node);
        if (backwards) {
            List_seqAddFirst(copy.get(), m);
            node = link::previous(node);
        } else {
            List_seqAddLast(copy.get(), m);
            node = link::next(node);
        }
    }
    return copy.hand();
}

tevWord seqCopy(tevWord self) { return copyRun(self, link::next(head(self)), INT64_MAX, false); }

tevWord seqCopyFirstN(tevWord self, int32_t n) {
    if (n > kupContainer_count(self)) return 0;
    return copyRun(self, link::next(head(self)), n, false);
}

tevWord seqCopyLastN(tevWord self, int32_t n) {
    if (n > kupContainer_count(self)) return 0;
    return copyRun(self, link::previous(tail(self)), n, true);
}

tevWord seqCopyNAt(tevWord self, int32_t n, int32_t position) {
    if (n > kupContainer_count(self)) return 0;
    tevWord t = List_seqTokenAt(self, position);
    if (t == 0 || t == head(self)) return 0;
    return copyRun(self, t, n, false);
}

// ---- Reading by order ------------------------------------------------------

// An end node holds 0, so the empty list and the ends need no test.
tevWord seqFirst(tevWord self) { return heldAt(self, link::next(head(self)), "seqFirst"); }
tevWord seqLast(tevWord self) { return heldAt(self, link::previous(tail(self)), "seqLast"); }

tevWord seqBefore(tevWord self, tevWord obj) {
    tevWord t = List_seqFindToken(self, obj);
    return t ? heldAt(self, link::previous(t), "seqBefore") : 0;
}

tevWord seqAfter(tevWord self, tevWord obj) {
    tevWord t = List_seqFindToken(self, obj);
    return t ? heldAt(self, link::next(t), "seqAfter") : 0;
}

tevWord seqAt(tevWord self, int32_t position) {
    tevWord t = List_seqTokenAt(self, position);
    return t ? kupContainer_tokenValue(self, t) : 0;
}

// Rebuilds the list through a temporary copy: every member gets a new node,
// so every token given out before is dead afterwards. A member leaves the
// copy once it is added: if the allocator throws meanwhile, what the copy
// still holds goes back at the end of the list.
void seqReverse(tevWord self) {
    int32_t n = kupContainer_count(self);
    if (n < 2) return;
    kaldo::Temporary copy(Sequence_seqCopy(self));
    if (!copy.get()) return;
    while (List_seqRemoveFirst(self)) {}
    kaldo::UndoOnThrow putBack([&] {
        while (tevWord m = List_seqRemoveFirst(copy.get())) List_seqAddLast(self, m);
    });
    for (int32_t i = 0; i < n; ++i) {
        List_seqAddFirst(self, link::current(link::next(head(copy.get()))));
        List_seqRemoveFirst(copy.get());
    }
    putBack.done();
}

// ---- Bulk operations ---------------------------------------------------------

int32_t seqPour(tevWord self, tevWord container) {
    eachMemberOf(self, container, [self](tevWord m) { List_seqAddLast(self, m); });
    return 1;
}

// A null function: nothing is called, nothing changes (as in every class).
void seqApply(tevWord self, kaldoApplyFn apply) {
    if (!apply) return;
    for (kaldo::Walk w(self); tevWord m = w.next();) apply(m);
}

// Gives the record a row, its places counted, for each member that stands
// at several places in a walk (told by RepeatFilter): none in most lists.
// The walk's members are read into a temporary array that the filter's
// passes read.
void recordRepeats(tevWord self, kaldo::PurgeRecord &record) {
    struct Block {  // given back on every path, a client's exception included
        tevWord *p = nullptr;
        ~Block() {
            if (p) tev::memFree(p);
        }
    } block;
    size_t n = 0, capacity = 0;
    for (kaldo::Walk w(self); tevWord m = w.next();) {
        if (n == capacity) {
            capacity = capacity ? 2 * capacity : 64;
            block.p = static_cast<tevWord *>(tev::memRealloc(block.p, capacity * sizeof(tevWord)));
        }
        block.p[n++] = m;
    }
    tevWord *members = block.p;
    if (n > 1) {
        kaldo::RepeatFilter filter(n);
        bool any = false;
        for (size_t i = 0; i < n; ++i) any |= filter.see(members[i]);
        // The few that share a bit, counted, moved to the array's front.
        kaldo::PurgeRecord flagged;
        size_t k = 0;
        for (size_t i = 0; any && i < n; ++i)
            if (filter.mayRepeat(members[i]) && ++flagged.at(members[i]).filed == 1) members[k++] = members[i];
        for (size_t i = 0; i < k; ++i)
            if (int32_t places = flagged.find(members[i])->filed; places > 1) record.at(members[i]).filed = places;
    }
}

// One object may stand at several places. Each object is tested once, at
// the first place the walk meets; a selected one leaves at that place and
// at every later one the walk meets, and a last pass takes out the places
// left (before it, past a member 0, or filed by the test: then every place
// of a selected object is looked for). Then each selected object is
// released once. One whose node the test took out is the test's, and so
// are its other places. Only the objects that may stand twice have rows:
// the walk's test of the others, which stand once, is the old single step.
void seqPurge(tevWord self, kaldoTestFn test) {
    if (!test) return;
    using Row = kaldo::PurgeRecord::Row;
    kaldo::PurgeRecord record;
    recordRepeats(self, record);
    auto takeOut = [self, &record](Row &r, tevWord token) {
        record.takeOut(r, [&] { return List_seqDelete(self, token); });
    };
    record.purging(self, takeOut);
    uint32_t madeBefore = nodesMade;
    bool filing = false;        // the test filed something: a selected object may stand again
    bool stoppedAtZero = true;  // at a member 0 (or a throw): places after it were not met
    auto finish = [&] {
        bool unmet = stoppedAtZero || filing || nodesMade != madeBefore;  // places the walk may not have met
        if (unmet) record.rowsForSelected();
        if (unmet || record.placesLeft()) record.sweep(self, takeOut);
        record.releaseSelected();
    };
    // A test that throws leaves the purge finished as far as it went: what
    // it selected is taken out everywhere and released once.
    kaldo::UndoOnThrow finishOnThrow(finish);
    {
        kaldo::Walk w(self);
        for (tevWord m = w.next(); m; m = w.next()) {
            Row *r = record.find(m);
            if (!r || r->state == Row::Untested) {
                if (r) r->state = Row::Kept;
                bool picked = test(m);
                if (!filing && nodesMade != madeBefore) {
                    filing = true;
                    record.rowsForSelected();
                }
                r = record.find(m);                                // the test may have grown the table
                if (!picked || link::isDead(w.token())) continue;  // kept, or the test's
                if (!r && filing) r = &record.at(m);
                record.select(m, r);
                if (!r) {                             // its one place
                    List_seqDelete(self, w.token());  // then the walk steps from its dead node
                    continue;
                }
            }
            if (r->state == Row::Selected) takeOut(*r, w.token());
        }
        stoppedAtZero = w.token() != 0;
    }
    finishOnThrow.done();
    finish();
}

// Only a List (or below) has seqAddLast; any other target is left alone.
// A member whose node the test took out is the test's and is not added.
void seqCollect(tevWord self, kaldoTestFn test, tevWord target) {
    KALDO_CHECK(kaldo::checked::released(target), self, "seqCollect", target);
    if (!test || !tevIsA(target, ListClassData[0])) return;
    kaldo::Temporary snapshot(target == self ? snapshotOf(self) : 0);
    for (kaldo::Walk w(snapshot.get() ? snapshot.get() : self); tevWord m = w.next();)
        if (test(m) && !link::isDead(w.token())) List_seqAddLast(target, m);
}

// clang-format off
constexpr std::array methods{
    KALDO_METHOD(List, seqAddFirst),
    KALDO_METHOD(List, seqAddLast),
    KALDO_METHOD(List, seqAddAfter),
    KALDO_METHOD(List, seqAddBefore),
    KALDO_METHOD(List, seqAddAt),
    KALDO_METHOD(List, seqAddAllFirst),
    KALDO_METHOD(List, seqAddAllLast),
    KALDO_METHOD(List, seqAddAllAt),
    KALDO_METHOD(List, seqRemoveFirst),
    KALDO_METHOD(List, seqRemoveLast),
    KALDO_METHOD_FN(List, seqRemoveFirstN, (repeatAtEnd<List_seqRemoveFirst>)),
    KALDO_METHOD_FN(List, seqRemoveLastN, (repeatAtEnd<List_seqRemoveLast>)),
    KALDO_METHOD_FN(List, seqRemoveNAt, (repeatAt<List_seqRemoveAt>)),
    KALDO_METHOD(List, seqRemoveAt),
    KALDO_METHOD(List, seqFreeFirst),
    KALDO_METHOD(List, seqFreeLast),
    KALDO_METHOD_FN(List, seqFreeFirstN, (repeatAtEnd<List_seqFreeFirst>)),
    KALDO_METHOD_FN(List, seqFreeLastN, (repeatAtEnd<List_seqFreeLast>)),
    KALDO_METHOD_FN(List, seqFreeNAt, (repeatAt<List_seqFreeAt>)),
    KALDO_METHOD(List, seqFreeAt),
    KALDO_METHOD(List, seqAddAtToken),
    KALDO_METHOD(List, seqAddAllAtToken),
    KALDO_METHOD(List, seqDelete),
    KALDO_METHOD(List, seqFindToken),
    KALDO_METHOD(List, seqTokenAt),
};
constexpr std::array overrides{
    KALDO_OVERRIDE(TEVObject, tevInit),
    KALDO_OVERRIDE(TEVObject, tevUninit),
    KALDO_OVERRIDE(kupContainer, size),
    KALDO_OVERRIDE(kupContainer, isEmpty),
    KALDO_OVERRIDE(kupContainer, isMember),
    KALDO_OVERRIDE(kupContainer, count),
    KALDO_OVERRIDE(kupContainer, numberOf),
    KALDO_OVERRIDE(kupContainer, doNext),
    KALDO_OVERRIDE(kupContainer, doPrevious),
    KALDO_OVERRIDE(kupContainer, tokenValue),
    KALDO_OVERRIDE_FN(kupContainer, deleteAndNext, (kaldo::proc<removeAndStep<kupContainer_doNext, false>>)),
    KALDO_OVERRIDE_FN(kupContainer, frAndNext, (kaldo::proc<removeAndStep<kupContainer_doNext, true>>)),
    KALDO_OVERRIDE_FN(kupContainer, deleteAndPrev, (kaldo::proc<removeAndStep<kupContainer_doPrevious, false>>)),
    KALDO_OVERRIDE_FN(kupContainer, frAndPrev, (kaldo::proc<removeAndStep<kupContainer_doPrevious, true>>)),
    KALDO_OVERRIDE(Sequence, seqCopy),
    KALDO_OVERRIDE(Sequence, seqCopyFirstN),
    KALDO_OVERRIDE(Sequence, seqCopyLastN),
    KALDO_OVERRIDE(Sequence, seqCopyNAt),
    KALDO_OVERRIDE(Sequence, seqFirst),
    KALDO_OVERRIDE(Sequence, seqLast),
    KALDO_OVERRIDE(Sequence, seqBefore),
    KALDO_OVERRIDE(Sequence, seqAfter),
    KALDO_OVERRIDE(Sequence, seqAt),
    KALDO_OVERRIDE(Sequence, seqReverse),
    KALDO_OVERRIDE(Sequence, seqPour),
    KALDO_OVERRIDE(Sequence, seqApply),
    KALDO_OVERRIDE(Sequence, seqPurge),
    KALDO_OVERRIDE(Sequence, seqCollect),
};
// clang-format on

}  // namespace

KALDO_CLASS(List, Sequence, 2, methods, overrides, contLinkNewClass)
