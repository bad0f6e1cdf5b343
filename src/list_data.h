// list_data.h -- the instance data of List and its walk's steps, which the Iterator runs directly (internal).
#pragma once

#include <kaldo/layout.h>
#include <kaldo/list.h>

#include "frame.h"
#include "link_data.h"

namespace kaldo {

struct ListData {
    tevWord headLink;  // end nodes: they hold no member and never move
    tevWord tailLink;
};
// Clients read it inline (layout.h): the same words at the same place.
static_assert(sizeof(ListData) == sizeof(kaldoListData) &&
              offsetof(ListData, headLink) == offsetof(kaldoListData, headLink) &&
              offsetof(ListData, tailLink) == offsetof(kaldoListData, tailLink) &&
              dataOffset("List") == KALDO_LIST_DATA_OFFSET);

namespace list {

// List's doNext, doPrevious and tokenValue.
// From a dead node (link::isDead) they step as from where it stood: to the
// first live node after it, or to the one before that.
// The list's own nodes are read once, directly.
inline tevWord next(const ListData *d, tevWord token) {
    tevWord from = token ? token : d->headLink;
    tevWord t;
    bool dead;
    if (const LinkData *n = KALDO_OWN_DATA(contLink, LinkData, from)) {
        t = n->next;
        dead = n->previous == link::deadMark;
    } else {
        t = link::next(from);
        dead = link::isDead(from);
    }
    if (dead) t = link::liveFrom(t);
    return t == d->tailLink ? 0 : t;
}
inline tevWord previous(const ListData *d, tevWord token) {
    tevWord from = token ? token : d->tailLink;
    if (link::isDead(from)) from = link::liveFrom(link::next(from));
    tevWord t = link::previous(from);
    return t == d->headLink ? 0 : t;
}
inline tevWord valueAt(tevWord token) { return link::current(token); }

}  // namespace list

}  // namespace kaldo
