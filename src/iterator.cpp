// Iterator: a token and a container, moved through the token protocol.

#include "iterator.h"

#include "contain.h"
#include "frame.h"

namespace {

struct IteratorData {
    tevWord currentToken;
    tevWord container;  // not owned
};

IteratorData *data(tevWord self) { return KALDO_DATA(Iterator, IteratorData, self); }

// The one shape of the six moving methods: step with Move, keep the token,
// answer its value.
template <tevWord (*Move)(tevWord, tevWord)>
tevWord step(tevWord self) {
    IteratorData *d = data(self);
    d->currentToken = Move(d->container, d->currentToken);
    return d->currentToken ? kupContainer_tokenValue(d->container, d->currentToken) : 0;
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
    KALDO_METHOD_FN(Iterator, 3, next, step<kupContainer_doNext>),
    KALDO_METHOD_FN(Iterator, 4, previous, step<kupContainer_doPrevious>),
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
