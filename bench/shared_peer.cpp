// Built as libkaldo_bench_peer.so (see shared_peer.h).
#include "shared_peer.h"

namespace bench {

SharedCounted::~SharedCounted() = default;
int32_t SharedCounted::get() const { return v; }

SharedCounted *makeSharedCounted(int32_t v) {
    auto *c = new SharedCounted;
    c->v = v;
    return c;
}
void freeSharedCounted(SharedCounted *c) { delete c; }

int32_t callBackFromShared(int32_t (*get)(const void *obj), const void *obj, int64_t n) {
    int32_t sum = 0;
    for (int64_t i = 0; i < n; ++i) {
        asm volatile("" : "+r"(get), "+r"(obj));  // one call per pass, not hoisted
        sum += get(obj);
    }
    return sum;
}

}  // namespace bench
