// Iterator: a token and a container, moved through the token protocol.

#include <kaldo/iterator.h>

#include <kaldo/contain.h>

#include "array_data.h"
#include "frame.h"
#include "link_data.h"
#include "list_data.h"

namespace {

struct IteratorData {
    tevWord currentToken;
    tevWord container;  // not owned
};

IteratorData *data(tevWord self) { return KALDO_DATA(Iterator, IteratorData, self); }

// Whether container runs OwnClassData's own procedures for the step of
// method MoveSlot of kupContainer and for tokenValue (a subclass of Array
// or List that keeps them).
template <int MoveSlot> bool stepsAsOwn(tevWord container, const tevWord *ownClassData) {
    return kaldo::runsOwn<kupContainerClassData, MoveSlot>(container, ownClassData) &&
           kaldo::runsOwn<kupContainerClassData, KALDO_SLOT(kupContainer, tokenValue)>(container, ownClassData);
}

// Array's and List's own doNext or doPrevious then tokenValue, done here.
template <bool Forward> tevWord arrayStep(IteratorData *d, tevWord container) {
    const auto *a = KALDO_DATA(Array, kaldo::ArrayData, container);
    tevWord t = Forward ? kaldo::array::next(a, d->currentToken) : kaldo::array::previous(a, d->currentToken);
    d->currentToken = t;
    return t ? *reinterpret_cast<const tevWord *>(t) : 0;  // a slot of the vector: no second check
}
// The steps out of line take only the Iterator, whose container they read
// again, so that the inline step keeps no register for either until it
// jumps to them (i386 has few).
template <bool Forward> [[gnu::noinline]] tevWord arrayStepOut(tevWord self) {
    IteratorData *d = data(self);
    return arrayStep<Forward>(d, d->container);
}
template <bool Forward> [[gnu::noinline]] tevWord listStep(tevWord self) {
    IteratorData *d = data(self);
    const auto *l = KALDO_DATA(List, kaldo::ListData, d->container);
    tevWord t = Forward ? kaldo::list::next(l, d->currentToken) : kaldo::list::previous(l, d->currentToken);
    d->currentToken = t;
    return t ? kaldo::list::valueAt(t) : 0;
}

// The forward step of an exactly-Array or exactly-List walk, kept short:
// the token is the only thing carried from step to step, so the next one
// is computed from it in one addition (Array) or one load (List). Anything
// unusual (token 0, a dead node, a node of a contLink subclass, the end)
// takes the general step above. The empty asm statements make the compiler
// read the token or the container again instead of keeping them in
// registers across the tests.
inline tevWord arrayNext(tevWord self, tevWord container) {
    IteratorData *d = data(self);
    const auto *a = KALDO_DATA(Array, kaldo::ArrayData, container);
    constexpr tevWord word = sizeof(tevWord);
    // A slot before the last steps on by one word. The vector is an
    // allocator's block, aligned, so an aligned token has an aligned
    // offset; token 0 and anything outside the vector have an offset beyond
    // every slot (no vector reaches the end of the address space, so the
    // sum does not wrap).
    tevWord token = d->currentToken;
    if (token % word == 0 && (token - kaldo::array::tokenOf(a->slots)) / word + 1 < static_cast<tevWord>(a->slotCount))
        [[likely]] {
        __asm__("" ::: "memory");
        tevWord t = d->currentToken + word;
        d->currentToken = t;
        return *reinterpret_cast<const tevWord *>(t);
    }
    return arrayStepOut<true>(self);
}
// Inline, the List's step would make i386 save a register on every step,
// the Array's included; there it is jumped to instead.
#if defined(__i386__)
[[gnu::noinline]]
#else
inline
#endif
tevWord
listNext(tevWord self) {
    IteratorData *d = data(self);
    constexpr uint32_t link = kaldo::classKind("contLink");
    tevWord from = d->currentToken;
    if (kaldo::isExactly(from, link)) {
        const auto *n = KALDO_DATA(contLink, kaldo::LinkData, from);
        if (n->previous != kaldo::link::deadMark) {
            tevWord t = n->next;
            __asm__("" ::: "memory");
            if (t != KALDO_DATA(List, kaldo::ListData, d->container)->tailLink && kaldo::isExactly(t, link)) {
                d->currentToken = t;
                return KALDO_DATA(contLink, kaldo::LinkData, t)->current;
            }
        }
    }
    return listStep<true>(self);
}

// The step of an Iterator whose container is not exactly an Array or a
// List: a subclass that keeps their steps still takes them here, anything
// else gets the calls (container 0 takes them too, and they answer 0).
template <tevWord (*Move)(tevWord, tevWord), int MoveSlot>
[[gnu::noinline]] tevWord dispatchedStep(tevWord self, tevWord c) {
    IteratorData *d = data(self);
    constexpr bool forward = MoveSlot == 6;
    if constexpr (MoveSlot != 0) {
        if (c && stepsAsOwn<MoveSlot>(c, ArrayClassData)) return arrayStep<forward>(d, c);
        if (c && stepsAsOwn<MoveSlot>(c, ListClassData)) return listStep<forward>(self);
    }
    d->currentToken = Move(c, d->currentToken);
    return d->currentToken ? kupContainer_tokenValue(c, d->currentToken) : 0;
}

// The one shape of the six moving methods: step with Move, keep the token,
// answer its value. The walk of an exactly-Array or exactly-List container
// (the common case) is decided by its table's kind and runs
// without a call.
template <tevWord (*Move)(tevWord, tevWord), int MoveSlot = 0> tevWord step(tevWord self) {
    IteratorData *d = data(self);
    tevWord c = d->container;
    if constexpr (MoveSlot != 0 && kaldo::fastPaths) {
        constexpr bool forward = MoveSlot == 6;
        if (c) {
            uint32_t kind = kaldo::kindOf(c);
            if (kind == kaldo::classKind("Array")) [[likely]]
                return forward ? arrayNext(self, c) : arrayStep<false>(d, c);
            if (kind == kaldo::classKind("List")) return forward ? listNext(self) : listStep<false>(self);
        }
    }
    return dispatchedStep<Move, MoveSlot>(self, c);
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

// clang-format off
constexpr std::array methods{
    KALDO_METHOD(Iterator, associate),
    KALDO_METHOD(Iterator, reset),
    KALDO_METHOD_FN(Iterator, next, (step<kupContainer_doNext, 6>)),
    KALDO_METHOD_FN(Iterator, previous, (step<kupContainer_doPrevious, 7>)),
    KALDO_METHOD(Iterator, getValue),
    KALDO_METHOD(Iterator, getState),
    KALDO_METHOD_FN(Iterator, removeAndNext, step<kupContainer_deleteAndNext>),
    KALDO_METHOD_FN(Iterator, removeAndPrev, step<kupContainer_deleteAndPrev>),
    KALDO_METHOD_FN(Iterator, freeAndNext, step<kupContainer_frAndNext>),
    KALDO_METHOD_FN(Iterator, freeAndPrev, step<kupContainer_frAndPrev>),
};
constexpr std::array overrides{
    KALDO_OVERRIDE(TEVObject, tevInit),
};
// clang-format on

}  // namespace

KALDO_CLASS(Iterator, TEVObject, 2, methods, overrides)
