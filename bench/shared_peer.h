// The peer of a call into a shared library: the call row's C++ class with
// its member function defined in a shared library of its own
// (libkaldo_bench_peer.so), so that the executable reaches it as a client
// reaches libkaldo.so.
#pragma once

#include <cstdint>

namespace bench {

struct SharedCounted {
    virtual ~SharedCounted();
    virtual int32_t get() const;  // defined in the shared library
    int32_t v = 0;
};

SharedCounted *makeSharedCounted(int32_t v);  // made and released there too
void freeSharedCounted(SharedCounted *c);

// Calls get(obj) n times from inside the shared library: a library calling
// back into the executable, as setFind calls a client's isSame.
int32_t callBackFromShared(int32_t (*get)(const void *obj), const void *obj, int64_t n);

}  // namespace bench
