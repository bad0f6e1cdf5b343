// contLink: three words, stored and read back.

#include <kaldo/link.h>

#include "frame.h"
#include "link_data.h"

namespace {

using kaldo::LinkData;

LinkData *data(tevWord self) { return KALDO_DATA(contLink, LinkData, self); }

void setCurrent(tevWord self, tevWord obj) { data(self)->current = obj; }
// Changes this node alone. Whoever links it must also set the neighbour's next, or forward and
// backward walks disagree.
void setPrevious(tevWord self, tevWord link) { data(self)->previous = link; }
void setNext(tevWord self, tevWord link) { data(self)->next = link; }
// The braces follow LinkData's field order (current, previous, next), not the parameters' order,
// so obj comes first.
void setLink(tevWord self, tevWord previous, tevWord next, tevWord obj) { *data(self) = LinkData{obj, previous, next}; }
tevWord getCurrent(tevWord self) { return data(self)->current; }
// On a node retired during a walk this answers link::deadMark, which is no node: test for it
// before following the result. The node's next still leads forward.
tevWord getPrevious(tevWord self) { return data(self)->previous; }
tevWord getNext(tevWord self) { return data(self)->next; }

// clang-format off
constexpr std::array methods{
    KALDO_METHOD(contLink, setCurrent),
    KALDO_METHOD(contLink, setPrevious),
    KALDO_METHOD(contLink, setNext),
    KALDO_METHOD(contLink, setLink),
    KALDO_METHOD(contLink, getCurrent),
    KALDO_METHOD(contLink, getPrevious),
    KALDO_METHOD(contLink, getNext),
};
// clang-format on

}  // namespace

KALDO_CLASS(contLink, TEVObject, 3, methods, kaldo::noOverrides)
