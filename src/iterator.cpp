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

// Array's and List's own doNext or doPrevious then tokenValue, done here.
template <bool Forward>
tevWord arrayStep(IteratorData *d, tevWord container) {
    const auto *a = KALDO_DATA(Array, kaldo::ArrayData, container);
    tevWord t = Forward ? kaldo::array::next(a, d->currentToken) : kaldo::array::previous(a, d->currentToken);
    d->currentToken = t;
    return t ? *reinterpret_cast<const tevWord *>(t) : 0;  // a slot of the vector: no second check
}
template <bool Forward>
[[gnu::noinline]] tevWord listStep(IteratorData *d, tevWord container) {
    const auto *l = KALDO_DATA(List, kaldo::ListData, container);
    tevWord t = Forward ? kaldo::list::next(l, d->currentToken) : kaldo::list::previous(l, d->currentToken);
    d->currentToken = t;
    return t ? kaldo::list::valueAt(t) : 0;
}

// The forward step of an exactly-Array or exactly-List walk, kept short:
// the token is the only thing carried from step to step, so the next one
// is computed from it in one addition (Array) or one load (List). Anything
// unusual (token 0 of a List, a dead node, a node of a contLink subclass,
// the end) takes the general step above.
inline tevWord arrayNext(IteratorData *d, tevWord container) {
    const auto *a = KALDO_DATA(Array, kaldo::ArrayData, container);
    constexpr tevWord word = sizeof(tevWord);
    tevWord token = d->currentToken;
    tevWord base = kaldo::array::tokenOf(a->slots);
    tevWord bytes = static_cast<tevWord>(a->slotCount) * word;
    tevWord off = token - base;
    tevWord t;
    if (token == 0) t = base;  // 0 without slots
    else if (base && off < bytes - word && off % word == 0) t = token + word;
    else t = 0;
    d->currentToken = t;
    return t ? *reinterpret_cast<const tevWord *>(t) : 0;
}
inline tevWord listNext(IteratorData *d, tevWord container) {
    const tev::MethodTable *linkTable = kaldo::ownTable(contLinkClassData);
    tevWord from = d->currentToken;
    if (from && tev::tableOf(from) == linkTable) {
        const auto *n = KALDO_DATA(contLink, kaldo::LinkData, from);
        if (n->previous != kaldo::link::deadMark) {
            tevWord t = n->next;
            if (t && t != KALDO_DATA(List, kaldo::ListData, container)->tailLink && tev::tableOf(t) == linkTable) {
                d->currentToken = t;
                return KALDO_DATA(contLink, kaldo::LinkData, t)->current;
            }
        }
    }
    return listStep<true>(d, container);
}

// The step of an Iterator whose container is not exactly an Array or a
// List: a subclass that keeps their steps still takes them here, anything
// else gets the calls (container 0 takes them too, and they answer 0).
template <tevWord (*Move)(tevWord, tevWord), int MoveSlot>
[[gnu::noinline]] tevWord dispatchedStep(IteratorData *d, tevWord c) {
    constexpr bool forward = MoveSlot == 6;
    if constexpr (MoveSlot != 0) {
        if (c && stepsAsOwn<MoveSlot>(c, ArrayClassData)) return arrayStep<forward>(d, c);
        if (c && stepsAsOwn<MoveSlot>(c, ListClassData)) return listStep<forward>(d, c);
    }
    d->currentToken = Move(c, d->currentToken);
    return d->currentToken ? kupContainer_tokenValue(c, d->currentToken) : 0;
}

// The one shape of the six moving methods: step with Move, keep the token,
// answer its value. The walk of an exactly-Array or exactly-List container
// (the common case) is decided by one comparison of method tables and runs
// without a call.
template <tevWord (*Move)(tevWord, tevWord), int MoveSlot = 0>
tevWord step(tevWord self) {
    IteratorData *d = data(self);
    tevWord c = d->container;
    if constexpr (MoveSlot != 0 && kaldo::fastPaths) {
        constexpr bool forward = MoveSlot == 6;
        if (c) {
            const tev::MethodTable *t = tev::tableOf(c);
            if (t == kaldo::ownTable(ArrayClassData)) return forward ? arrayNext(d, c) : arrayStep<false>(d, c);
            if (t == kaldo::ownTable(ListClassData)) return forward ? listNext(d, c) : listStep<false>(d, c);
        }
    }
    return dispatchedStep<Move, MoveSlot>(d, c);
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
