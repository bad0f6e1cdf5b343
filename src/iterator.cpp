// Iterator: a token and a container, moved through the token protocol.

#include "iterator.h"

#include "contain.h"
#include "frame.h"
#include "layouts.h"

namespace {

struct IteratorData {
    tevWord currentToken;
    tevWord container;  // not owned
};

IteratorData *data(tevWord self) { return KALDO_DATA(Iterator, IteratorData, self); }

// Whether container runs OwnClassData's own procedures for the step of
// method MoveSlot of kupContainer and for tokenValue.
template <int MoveSlot>
bool stepsAsOwn(tevWord container, const tevWord *ownClassData) {
    return kaldo::isExactly(container, ownClassData) ||
           (kaldo::runsOwn<kupContainerClassData, MoveSlot>(container, ownClassData) &&
            kaldo::runsOwn<kupContainerClassData, 8>(container, ownClassData));
}

// The one shape of the six moving methods: step with Move, keep the token,
// answer its value. An Array's or List's own doNext or doPrevious and
// tokenValue are done here (container 0 takes the calls, which answer 0).
template <tevWord (*Move)(tevWord, tevWord), int MoveSlot = 0>
tevWord step(tevWord self) {
    IteratorData *d = data(self);
    tevWord c = d->container;
    constexpr bool forward = MoveSlot == 6;
    if constexpr (MoveSlot != 0) {
        if (c && stepsAsOwn<MoveSlot>(c, ArrayClassData)) {
            const auto *a = KALDO_DATA(Array, kaldo::ArrayData, c);
            tevWord t = forward ? kaldo::array::next(a, d->currentToken) : kaldo::array::previous(a, d->currentToken);
            d->currentToken = t;
            return t ? kaldo::array::valueAt(a, t) : 0;
        }
        if (c && stepsAsOwn<MoveSlot>(c, ListClassData)) {
            const auto *l = KALDO_DATA(List, kaldo::ListData, c);
            tevWord t = forward ? kaldo::list::next(l, d->currentToken) : kaldo::list::previous(l, d->currentToken);
            d->currentToken = t;
            return t ? kaldo::list::valueAt(t) : 0;
        }
    }
    d->currentToken = Move(c, d->currentToken);
    return d->currentToken ? kupContainer_tokenValue(c, d->currentToken) : 0;
}

void associate(tevWord self, tevWord container) {
    IteratorData *d = data(self);
    d->container = container;
    d->currentToken = 0;
}

void reset(tevWord self) { data(self)->currentToken = 0; }

tevWord getValue(tevWord self) {
    IteratorData *d = data(self);
    return d->currentToken ? kupContainer_tokenValue(d->container, d->currentToken) : 0;
}

tevWord getState(tevWord self) { return data(self)->currentToken; }

void tevInit(tevWord) {}

constexpr std::array methods{
    KALDO_METHOD(Iterator, 1, associate),
    KALDO_METHOD(Iterator, 2, reset),
    KALDO_METHOD_FN(Iterator, 3, next, (step<kupContainer_doNext, 6>)),
    KALDO_METHOD_FN(Iterator, 4, previous, (step<kupContainer_doPrevious, 7>)),
    KALDO_METHOD(Iterator, 5, getValue),
    KALDO_METHOD(Iterator, 6, getState),
    KALDO_METHOD_FN(Iterator, 7, removeAndNext, step<kupContainer_deleteAndNext>),
    KALDO_METHOD_FN(Iterator, 8, removeAndPrev, step<kupContainer_deleteAndPrev>),
    KALDO_METHOD_FN(Iterator, 9, freeAndNext, step<kupContainer_frAndNext>),
    KALDO_METHOD_FN(Iterator, 10, freeAndPrev, step<kupContainer_frAndPrev>),
};
constexpr std::array overrides{
    KALDO_OVERRIDE(TEVObject, tevInit),
};

}  // namespace

KALDO_CLASS(Iterator, TEVObject, 2, methods, overrides)
