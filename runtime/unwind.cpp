// The names that unwind tables and their landing pads refer to, for a
// library that links only the C library (ELF targets that unwind by DWARF
// tables: x86, aarch64, s390x).
//
// Both libraries are compiled with exceptions so that a C++ exception from
// a client's code (a callback, an override, a replacement allocator) runs
// their cleanups on its way to the caller. Their tables then name the C++
// personality routine and their landing pads end in _Unwind_Resume, which
// the C++ run time and the unwinder define. Each library defines the two
// itself, hidden, forwarding to the process's own, looked up when first
// needed: an exception in flight means that the program that threw has
// them loaded. Where none is found no C++ exception can be in flight, and
// the personality lets any other unwinding (a thread's cancellation) pass
// without running cleanups, as a library without tables would.
//
// Compiled into each library (the names are hidden, one copy per library).

#if defined(__ELF__) && (defined(__x86_64__) || defined(__i386__) || defined(__aarch64__) || defined(__s390x__))

#include <dlfcn.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>

namespace {

// The unwinder's types, only passed on.
struct UnwindException;
struct UnwindContext;
using Personality = int (*)(int, int, uint64_t, UnwindException *, UnwindContext *);
using Resume = void (*)(UnwindException *);
using BeginCatch = void *(*)(void *);
using Terminate = void (*)();
constexpr int continueUnwind = 8;  // _URC_CONTINUE_UNWIND

std::atomic<Personality> personality{nullptr};
std::atomic<Resume> resume{nullptr};
std::atomic<BeginCatch> beginCatch{nullptr};
std::atomic<Terminate> terminate{nullptr};

// The process's definition of name, kept once found. Found or not, every
// thread finds the same, so relaxed ordering is enough.
template <class F>
F processOwn(std::atomic<F> &kept, const char *name) {
    F f = kept.load(std::memory_order_relaxed);
    if (!f) {
        f = reinterpret_cast<F>(dlsym(RTLD_DEFAULT, name));
        if (f) kept.store(f, std::memory_order_relaxed);
    }
    return f;
}

}  // namespace

extern "C" {

__attribute__((visibility("hidden"))) int __gxx_personality_v0(int version, int actions, uint64_t exceptionClass,
                                                               UnwindException *e, UnwindContext *context) {
    Personality p = processOwn(personality, "__gxx_personality_v0");
    return p ? p(version, actions, exceptionClass, e, context) : continueUnwind;
}

// Reached only from a landing pad, which only the process's personality
// enters: then the process has an unwinder.
__attribute__((visibility("hidden"), noreturn)) void _Unwind_Resume(UnwindException *e) {
    Resume r = processOwn(resume, "_Unwind_Resume");
    if (!r) std::abort();
    r(e);
    __builtin_unreachable();
}

// An exception that reaches a noexcept region (a destructor) ends the
// program: GCC's landing pad there calls std::terminate, clang's
// __clang_call_terminate takes the exception (__cxa_begin_catch) first.
// The same names, forwarded the same way; an exception in flight means the
// C++ run time is there.
__attribute__((visibility("hidden"))) void *__cxa_begin_catch(void *e) noexcept {
    BeginCatch f = processOwn(beginCatch, "__cxa_begin_catch");
    return f ? f(e) : e;
}

__attribute__((visibility("hidden"), noreturn)) void kaldoTerminate() noexcept __asm__("_ZSt9terminatev");
void kaldoTerminate() noexcept {
    if (Terminate f = processOwn(terminate, "_ZSt9terminatev")) f();
    std::abort();
}

}  // extern "C"

#endif
