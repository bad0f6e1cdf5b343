// frame.h -- what every class of libkaldo shares (internal, C++ only).
//
//  * kaldo::proc<&fn>     turns a typed procedure into a tevProc.
//  * KALDO_METHOD / KALDO_OVERRIDE / KALDO_CLASS
//                         declare a class: its introduced methods in slot
//                         order, its overrides, its data, its exports.
//  * kaldo::newInstance   makes an instance, building the class on first use.
//  * kaldo::parent<...>   calls the parent's implementation, resolved once.
//  * kaldo::Walk          the Iterator walk used by the bulk operations.
//  * kaldo::DeferScope    keeps what a container unlinks until it ends, for
//                         the walks and the searches that call a client.
//  * kaldo::forwardToParent<...>
//                         an override that hands the call to the parent.
//  * KALDO_DATA           a class's instance data, at its fixed offset.
//  * kaldo::runs / runsOwn / KALDO_IS_EXACTLY / kindOf
//                         whether an object runs the library's own
//                         procedure, for the fast paths.
//  * KALDO_OWN_DATA / KALDO_OWN_GETTER / KALDO_OWN_SETTER
//                         a class's data read directly where the object is
//                         exactly the library's class, the method otherwise.
//  * KALDO_SEND_OWN       a method call that runs this file's procedure
//                         inline where the receiver's table holds it.
//  * tev::memAlloc, tev::memRealloc, tev::memFree (tevimpl.h)
//                         the allocator, checked: every block goes through them.
//
// Procedures take the receiver as a tevWord, then typed arguments: tevWord
// for objects and tokens, int32_t for longs, pointers for strings and
// functions, bool for the one-byte truth value. They reach their instance
// data at their class's fixed offset (KALDO_DATA) and call every method,
// their own class's included, by the introducing class's Cls_method name,
// which inside the library dispatches through the receiver's table
// (dispatch.h).
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string_view>
#include <type_traits>
#include <utility>

#include <kaldo/iterator.h>
#include <kaldo/tev.h>
#include <kaldo/version.h>

#include "tevimpl.h"

// ELF: default visibility, narrowed by the version script. Windows: nothing;
// kaldo.def, made from classes.tab, decides kaldo.dll's exports and ordinals.
#ifdef _WIN32
#define KALDO_VISIBLE
#else
#define KALDO_VISIBLE __attribute__((visibility("default")))
#endif
#define KALDO_EXPORT extern "C" KALDO_VISIBLE
// Defines an exported C table (the braces make it a definition).
#define KALDO_EXPORT_TABLE(name, words)     \
    extern "C" {                            \
    KALDO_VISIBLE tevWord name[words] = {}; \
    }

namespace kaldo {

// The checked build runs every procedure itself, so that its checks see
// every call: it has no fast paths.
inline constexpr bool fastPaths = !KALDO_CHECKED;

// ---- Words --------------------------------------------------------------

template <class T> inline T fromWord(tevWord w) {
    if constexpr (std::is_same_v<T, tevWord>) return w;
    else if constexpr (std::is_same_v<T, bool>) return (w & 0xff) != 0;
    else if constexpr (std::is_integral_v<T>) return static_cast<T>(w);  // longs: low 32 bits
    else if constexpr (std::is_pointer_v<T>) return reinterpret_cast<T>(w);
    else static_assert(sizeof(T) == 0, "no word conversion for this type");
}

template <class T> inline tevWord toWord(T v) {
    if constexpr (std::is_same_v<T, tevWord>) return v;
    else if constexpr (std::is_same_v<T, bool>) return v ? 1 : 0;
    else if constexpr (std::is_integral_v<T>) return static_cast<tevWord>(static_cast<intptr_t>(v));
    else if constexpr (std::is_pointer_v<T>) return reinterpret_cast<tevWord>(v);
    else static_assert(sizeof(T) == 0, "no word conversion for this type");
}

// A long kept in an instance-data word, sign-extended.
struct LongWord {
    tevWord w;
    operator int32_t() const { return static_cast<int32_t>(w); }
    LongWord &operator=(int32_t v) {
        w = toWord(v);
        return *this;
    }
};
static_assert(sizeof(LongWord) == sizeof(tevWord));

// ---- The typed-procedure adapter ---------------------------------------

template <auto Fn> struct Adapter;

template <class R, class... A, R (*Fn)(tevWord, A...)> struct Adapter<Fn> {
    static_assert(sizeof...(A) <= 3, "a method takes at most three arguments");

    template <size_t... I> static tevWord invoke(tevWord self, const tevWord (&w)[3], std::index_sequence<I...>) {
        if constexpr (std::is_void_v<R>) {
            Fn(self, fromWord<A>(w[I])...);
            return 0;
        } else {
            return toWord(Fn(self, fromWord<A>(w[I])...));
        }
    }

    static tevWord call(tevWord self, tevWord a1, tevWord a2, tevWord a3) {
        const tevWord w[3] = {a1, a2, a3};
        return invoke(self, w, std::index_sequence_for<A...>{});
    }
};

template <auto Fn> inline constexpr tevProc proc = &Adapter<Fn>::call;

// ---- Instances and class objects ---------------------------------------

using NewClassFn = tevWord (*)(int32_t, int32_t);

// The class object, building the class on first use. Once built, one
// acquire load: the runtime publishes classData[0] after the class's tables.
inline tevWord classObject(const tevWord *classData, NewClassFn newClass) {
    tevWord cls = tevLoadClassObject(classData);
    return cls ? cls : newClass(KALDO_VERSION_MAJOR, KALDO_VERSION_MINOR);
}

// A NewClass on a built class of ours: its own table says it is built, and
// the version asked is judged by the one it was built as, this description's
// (the runtime's rule: major 0 takes any; otherwise the same major and a
// minor no newer). No look-up by name, no call per ancestor.
inline tevWord builtClass(tevWord cls, const tevClassDescription &d, int32_t major, int32_t minor) {
    return major == 0 || (major == d.majorVersion && minor <= d.minorVersion) ? cls : 0;
}

inline bool isExactly(tevWord obj, uint32_t kind);

// Windows: the DLL pins itself when it builds its first class
// (frame/pin_windows.cpp); elsewhere the link keeps it (-z nodelete).
#ifdef _WIN32
void pinLibrary();
#else
inline void pinLibrary() {}
#endif

// A class object is exactly TEVClass, whose tevNew is the runtime's: its
// work runs inline (the class's tevInit is still called unless it is the
// root's, which does nothing).
inline tevWord newInstance(const tevWord *classData, NewClassFn newClass) {
    tevWord cls = classObject(classData, newClass);
    if (isExactly(cls, tev::kindTEVClass)) return tev::makeInstance(tev::recOf(cls));
    return TEVClass_tevNew(cls);
}

// Where obj's class runs the root's tevFree, its work runs inline: the
// class's tevUninit is still called unless it is the root's.
inline void release(tevWord obj) {
#if !KALDO_CHECKED
    if (obj && tev::tableOf(obj)->owner->rootFree) return tev::releaseInstance(obj);
#endif
    TEVObject_tevFree(obj);
}

// ---- Instance data ------------------------------------------------------

// The runtime places each class's data right after its ancestors' (every
// block a whole number of words after the header word), so the offset
// follows from classes.tab's word counts. Each class checks it against the
// runtime's record when it is built (KALDO_CLASS).
// The slot of method m of class C, as C's public header declares it
// (TEV_SLOT_, frame/dispatch.h).
#define KALDO_SLOT(C, m) (kaldo::slot::C##_##m)

struct ClassRow {
    std::string_view name, parent;
    size_t words, methods;
};
inline constexpr ClassRow classRows[] = {
#define KALDO_CLASS_ROW(cls, parent, file, words, methods, n, d, c) {#cls, #parent, words, methods},
#include "kaldo_classes.inc"
#undef KALDO_CLASS_ROW
};

void noSuchClass();  // never defined: a name missing from classes.tab fails the build

consteval const ClassRow &classRow(std::string_view name) {
    for (const ClassRow &r : classRows)
        if (r.name == name) return r;
    noSuchClass();
    return classRows[0];
}

// Bytes from an instance's start to the data that class `name` introduced.
consteval size_t dataOffset(std::string_view name) {
    const ClassRow &r = classRow(name);
    if (r.parent == "TEVObject") return sizeof(tevWord);
    return dataOffset(r.parent) + classRow(r.parent).words * sizeof(tevWord);
}

// obj's data of the class at `offset` (obj is a procedure's receiver: not 0,
// and its data not at 0 either, so KALDO_OWN_DATA's answer needs no test).
template <class D> inline D *dataAt(size_t offset, tevWord obj) {
    if (obj == 0 || obj + offset == 0) __builtin_unreachable();
    return reinterpret_cast<D *>(obj + offset);
}

// A class whose built layout differs from the one compiled in: the two
// libraries come from different trees. Nothing can work; stop at once.
[[noreturn]] inline void layoutMismatch(const char *className) {
    std::fprintf(stderr, "kaldo: %s: instance data not where this library expects it\n", className);
    std::abort();
}

inline tevWord checkedLayout(tevWord cls, size_t offset, const char *className) {
    if (cls && tev::recOf(cls)->dataOffset != offset) layoutMismatch(className);
    return cls;
}

// ---- Kinds: the library's own classes, told by one load ----------------

// The kind of the library's class `name`: 2 + its row of the class table
// (1 is the runtime's TEVClass, 0 no class of ours).
consteval uint32_t classKind(std::string_view name) { return 2 + static_cast<uint32_t>(&classRow(name) - classRows); }

// The kind of obj's table (obj not 0): classKind(X) where obj is exactly an
// instance of X, whose table holds all of X's own procedures; 0 for a
// subclass or a client's class, which may override any of them, and always
// in the checked build.
inline uint32_t kindOf(tevWord obj) {
    if constexpr (!fastPaths) return 0;
    return tev::kindOf(tev::tableOf(obj));
}

// The kinds are binary interface (layout.h): clients compiled against it
// tell the library's classes by them.
static_assert(classKind("kupContainer") == KALDO_KIND_KUPCONTAINER &&
              classKind("contObject") == KALDO_KIND_CONTOBJECT && classKind("Iterator") == KALDO_KIND_ITERATOR &&
              classKind("Sequence") == KALDO_KIND_SEQUENCE && classKind("Array") == KALDO_KIND_ARRAY &&
              classKind("contLink") == KALDO_KIND_CONTLINK && classKind("List") == KALDO_KIND_LIST &&
              classKind("SortedList") == KALDO_KIND_SORTEDLIST && classKind("Set") == KALDO_KIND_SET &&
              classKind("dictKey") == KALDO_KIND_DICTKEY && classKind("dictKeyChar") == KALDO_KIND_DICTKEYCHAR &&
              classKind("dictKeyInt") == KALDO_KIND_DICTKEYINT && classKind("dictObject") == KALDO_KIND_DICTOBJECT &&
              classKind("Dictionary") == KALDO_KIND_DICTIONARY &&
              classKind("CharDictionary") == KALDO_KIND_CHARDICTIONARY &&
              classKind("IntDictionary") == KALDO_KIND_INTDICTIONARY &&
              classKind("IdentityDict") == KALDO_KIND_IDENTITYDICT &&
              classKind("ICharDictionary") == KALDO_KIND_ICHARDICTIONARY &&
              classKind("IIntDictionary") == KALDO_KIND_IINTDICTIONARY);

// Whether obj is an instance of exactly the class of that kind (0 answers
// false). A class just built by another thread may still answer false.
inline bool isExactly(tevWord obj, uint32_t kind) { return obj && kindOf(obj) == kind; }
#define KALDO_IS_EXACTLY(Cls, obj) kaldo::isExactly(obj, kaldo::classKind(#Cls))

// obj's table where obj is exactly the class of that kind, else null. A
// scan over objects that share one table (a chain's nodes or entries) takes
// it from the first and compares the others' headers with it.
inline const tev::MethodTable *tableIfExactly(tevWord obj, uint32_t kind) {
    return isExactly(obj, kind) ? tev::tableOf(obj) : nullptr;
}

// The table marked with kind (layout.h, tevKindTables), else null: the
// table of every instance of exactly that class, read without an object.
inline const tev::MethodTable *markedTable(uint32_t kind) {
    if constexpr (!fastPaths) return nullptr;
    return reinterpret_cast<const tev::MethodTable *>(__atomic_load_n(&tevKindTables[kind], __ATOMIC_RELAXED));
}

// Cls's NewClass marks the table of the class it built with its kind,
// once; until then its instances take the general paths.
inline tevWord markedKind(tevWord cls, const tevWord *classData, uint32_t kind) {
    if (!cls || tev::recOf(cls)->classData != classData) return cls;
    tev::MethodTable *table = tev::recOf(cls)->table;
    if (tev::kindOf(table) != kind) tev::setKind(table, kind);
    return cls;
}

// ---- Own data ------------------------------------------------------------
//
// Fast paths. Where an object's class runs the library's own procedure for
// a method, the library may do that procedure's work itself instead of
// calling it: same reads, same writes, same calls to anything a client can
// override, in the same order. An object of a client subclass has a table
// of its own, so it fails the test and gets the call. The accessors made
// with the macros below read a node, an entry or a key directly when it is
// an instance of exactly the library's class (which runs every procedure of
// that class) and call the method otherwise. A class whose data is read so
// keeps it, with those accessors, in its src/NAME_data.h.

// The data of obj when it is exactly the library's class Cls, else null.
#define KALDO_OWN_DATA(Cls, D, obj) (KALDO_IS_EXACTLY(Cls, obj) ? KALDO_DATA(Cls, D, obj) : nullptr)

// A getter and a setter of one word of Cls's data that read or write it
// directly for an instance of exactly Cls and call the method otherwise.
#define KALDO_OWN_GETTER(name, Cls, D, field, method)            \
    inline tevWord name(tevWord obj) {                           \
        if (D *d = KALDO_OWN_DATA(Cls, D, obj)) return d->field; \
        return method(obj);                                      \
    }
#define KALDO_OWN_SETTER(name, Cls, D, field, method)             \
    inline void name(tevWord obj, tevWord value) {                \
        if (D *d = KALDO_OWN_DATA(Cls, D, obj)) d->field = value; \
        else method(obj, value);                                  \
    }

// ---- Own procedures -----------------------------------------------------

// Whether obj's class runs, for method Slot of IntroducerClassData, the
// procedure that the library's class OwnClassData runs: then the library
// may do that procedure's work itself. A client subclass that overrides the
// method has a table of its own and fails the test.
template <const tevWord *IntroducerClassData, int Slot> inline bool runsOwn(tevWord obj, const tevWord *ownClassData) {
    if constexpr (!fastPaths) return false;
    tevWord own = tevLoadClassObject(ownClassData);  // may be being built elsewhere
    return own && procOf<IntroducerClassData, Slot>(obj) ==
                      tev::recOf(own)->table->proc[methodIndex<IntroducerClassData, Slot>()];
}

// Whether obj's class runs procedure p for method Slot of IntroducerClassData.
template <const tevWord *IntroducerClassData, int Slot> inline bool runs(tevWord obj, tevProc p) {
    if constexpr (!fastPaths) return false;
    return procOf<IntroducerClassData, Slot>(obj) == p;
}

// Method fn of Introducer on self, where fn is this file's procedure for
// it: fn runs directly (and may be inlined) where self's class runs it,
// otherwise the call goes through self's table and reaches any override.
#define KALDO_SEND_OWN(Introducer, fn, self, ...)                                           \
    (kaldo::runs<Introducer##ClassData, KALDO_SLOT(Introducer, fn)>(self, kaldo::proc<&fn>) \
         ? fn(self __VA_OPT__(, ) __VA_ARGS__)                                              \
         : Introducer##_##fn(self __VA_OPT__(, ) __VA_ARGS__))

// ---- Parent implementations --------------------------------------------

// Calls the parent class's implementation of the method in
// IntroducerClassData[Slot] on self. Resolved on the first call and kept in
// an atomic without a lock: threads that race resolve the same procedure,
// and a procedure is code, so relaxed ordering is enough.
template <const tevWord *CClassData, const tevWord *IntroducerClassData, int Slot>
inline tevWord parent(tevWord self, tevWord a1 = 0, tevWord a2 = 0, tevWord a3 = 0) {
    static std::atomic<tevProc> kept{nullptr};
    tevProc p = kept.load(std::memory_order_relaxed);
    if (!p) {
        p = tevResolveParent(CClassData[0], 1, IntroducerClassData[Slot]);
        kept.store(p, std::memory_order_relaxed);
    }
    return p(self, a1, a2, a3);
}

// A procedure that hands the call on to the parent's implementation.
template <const tevWord *CClassData, const tevWord *IntroducerClassData, int Slot>
tevWord forwardToParent(tevWord self, tevWord a1, tevWord a2, tevWord a3) {
    return parent<CClassData, IntroducerClassData, Slot>(self, a1, a2, a3);
}

// ---- Deferred release -----------------------------------------------------

// While a bulk operation walks container C on this thread, a node or entry
// that C unlinks is not released at once: the walk may stand on it, or a
// callback may have taken out the one the walk steps to next. C marks it
// dead (its own way, in place: the node keeps its way forward to the chain)
// and hands it here; it is released when the outermost walk of C on this
// thread ends. The active walks are a stack of records on the walkers'
// frames, so the common case, no walk at all, is one thread-local test.
struct ActiveWalk {
    tevWord container;
    ActiveWalk *outer;
    tevWord *deferred;  // from the allocator, kept by the outermost record only
    size_t count, capacity;
};

// Initial-exec: one load from the thread pointer, not a call per access
// (the block is a word; the C library keeps room for it when loaded late).
#ifdef _WIN32
inline thread_local ActiveWalk *activeWalks = nullptr;
#else
__attribute__((tls_model("initial-exec"), visibility("hidden"))) inline thread_local ActiveWalk *activeWalks = nullptr;
#endif

namespace detail {
// The outermost active walk of container on this thread, or null.
inline ActiveWalk *outermostWalk(tevWord container) {
    ActiveWalk *outermost = nullptr;
    for (ActiveWalk *w = activeWalks; w; w = w->outer)
        if (w->container == container) outermost = w;
    return outermost;
}
// Room for n more kept objects in w. The record changes only once the
// block is there: an allocator that throws leaves it as it was.
inline void growDeferred(ActiveWalk *w, size_t n) {
    if (w->capacity - w->count >= n) return;
    size_t capacity = w->capacity ? w->capacity : 8;
    while (capacity - w->count < n) capacity *= 2;
    w->deferred = static_cast<tevWord *>(tev::memRealloc(w->deferred, capacity * sizeof(tevWord)));
    w->capacity = capacity;
}
// deferRoom with walks active, out of line: the test before it is inline.
[[gnu::noinline]] inline void roomUnderWalk(tevWord container, size_t n) {
    if (ActiveWalk *w = outermostWalk(container)) growDeferred(w, n);
}
}  // namespace detail

// Makes room for n objects that container is about to unlink, before it
// changes anything: the allocator may throw here, and afterwards
// deferRelease does not allocate, so nothing is ever unlinked and then
// neither kept nor released (lost, with its member). One thread-local test
// when no walk is active.
[[gnu::always_inline]] inline void deferRoom(tevWord container, size_t n) {
    if (!activeWalks) [[likely]]
        return;
    detail::roomUnderWalk(container, n);
}

// Keeps obj, just unlinked from container, until the outermost walk of
// container ends; answers false (nothing kept) when none is active. The
// caller made room first (deferRoom); without it this may allocate.
inline bool deferRelease(tevWord container, tevWord obj) {
    ActiveWalk *outermost = detail::outermostWalk(container);
    if (!outermost) return false;
    detail::growDeferred(outermost, 1);
    outermost->deferred[outermost->count++] = obj;
    return true;
}

// While a DeferScope of container lasts, container defers the release of
// what it unlinks, as under a walk: a search that calls what a client
// overrides (isSame, compare, a key's dictCompare) opens one, so that the
// node or entry it stands on stays readable, dead, if the call takes it out.
//
// Exceptions: the libraries are exception-neutral. A C++ exception thrown
// by a client's code under a walk or a search (its callback, an override,
// the allocator) ends the scope on its way out: the record leaves the
// thread's list and what it kept is released, as at a normal end. That
// release runs the kept nodes' and entries' tevUninit; the scope's end is
// a destructor, so one that throws there stops the program
// (std::terminate), as a throwing destructor does.
class DeferScope {
public:
    explicit DeferScope(tevWord container) : active_{container, activeWalks, nullptr, 0, 0} { activeWalks = &active_; }
    ~DeferScope() {
        activeWalks = active_.outer;
        if (active_.deferred) [[unlikely]]
            releaseDeferred(active_);
    }
    DeferScope(const DeferScope &) = delete;
    DeferScope &operator=(const DeferScope &) = delete;

private:
    [[gnu::noinline]] static void releaseDeferred(ActiveWalk &a) {
        for (size_t i = 0; i < a.count; ++i) release(a.deferred[i]);
        tev::memFree(a.deferred);
    }

    ActiveWalk active_;
};

// ---- Cleanups on an exception ---------------------------------------------

// An object the call made for itself (a snapshot, a copy), released when
// the scope ends, also when a client's exception leaves it; hand() gives
// it away instead.
class Temporary {
public:
    explicit Temporary(tevWord obj) : obj_(obj) {}
    ~Temporary() { release(obj_); }
    Temporary(const Temporary &) = delete;
    Temporary &operator=(const Temporary &) = delete;
    tevWord get() const { return obj_; }
    tevWord hand() { return std::exchange(obj_, 0); }

private:
    tevWord obj_;
};

// Runs undo if the scope is left by an exception (the normal path calls
// done() first): a step that a client's code interrupts is put back. An
// undo that adds a member needs the allocator: if that throws as well, the
// program stops (std::terminate), as for any throw out of a cleanup.
template <class F> class UndoOnThrow {
public:
    explicit UndoOnThrow(F undo) : undo_(undo) {}
    ~UndoOnThrow() {
        if (armed_) undo_();
    }
    UndoOnThrow(const UndoOnThrow &) = delete;
    UndoOnThrow &operator=(const UndoOnThrow &) = delete;
    void done() { armed_ = false; }

private:
    F undo_;
    bool armed_ = true;
};

// ---- The Iterator walk -------------------------------------------------

// A fresh Iterator associated with `container`, released when the Walk goes
// out of scope, on every path:
//     for (kaldo::Walk w(container); tevWord m = w.next();) { ... }
// A walk ends at the first 0 that next gives, so a member 0 ends it. While
// it lasts, container defers the release of what it unlinks (above), so a
// callback may add, remove and release members under the walk.
class Walk {
public:
    explicit Walk(tevWord container) : scope_(container), it_(newInstance(IteratorClassData, IteratorNewClass)) {
        Iterator_associate(it_, container);
    }
    ~Walk() { release(it_); }  // then scope_ releases what it kept
    Walk(const Walk &) = delete;
    Walk &operator=(const Walk &) = delete;

    tevWord next() { return Iterator_next(it_); }
    tevWord token() { return Iterator_getState(it_); }  // position of the last next
    tevWord iterator() const { return it_; }

private:
    DeferScope scope_;  // first: it lasts from before the Iterator to after it
    tevWord it_;
};

// ---- Class descriptions ------------------------------------------------

constexpr bool isRoot(std::string_view parent) { return parent == "TEVObject"; }

template <size_t N> constexpr const tevMethodDescription *first(const std::array<tevMethodDescription, N> &a) {
    return N ? a.data() : nullptr;
}
template <size_t N> constexpr const tevOverrideDescription *first(const std::array<tevOverrideDescription, N> &a) {
    return N ? a.data() : nullptr;
}

// Whether the methods hold each slot from 1 to N once.
template <size_t N> consteval bool slotsOnce(const std::array<tevMethodDescription, N> &a) {
    for (size_t slot = 1; slot <= N; ++slot) {
        size_t found = 0;
        for (const tevMethodDescription &m : a) found += static_cast<size_t>(m.slot) == slot;
        if (found != 1) return false;
    }
    return true;
}

// For a class that introduces no method or overrides none.
inline constexpr std::array<tevMethodDescription, 0> noMethods{};
inline constexpr std::array<tevOverrideDescription, 0> noOverrides{};

// The classes whose instances a class's own procedures make (a container's
// walks their Iterator, a List its nodes, a dictionary its entries and
// keys) are built before the class itself. The method slots of a process
// are limited (tev.h), and a client's classes may take the last of them at
// any time: once the class exists, nothing its instances need can be
// refused. False when one is refused; the class is then refused too.
inline bool builtNeeds(std::initializer_list<NewClassFn> needs) {
    for (NewClassFn newClass : needs)
        if (!newClass(KALDO_VERSION_MAJOR, KALDO_VERSION_MINOR)) return false;
    return true;
}

}  // namespace kaldo

// One introduced method: {slot, "name", "::Class::name", procedure, no info}.
// The slot is the one Cls's public header declares the method in
// (TEV_METHODn, KALDO_SLOT). The procedure is the function of the same name
// in the class's source file.
#define KALDO_METHOD(Cls, name) KALDO_METHOD_FN(Cls, name, &name)
// An introduced method implemented by the typed function fn.
#define KALDO_METHOD_FN(Cls, name, fn) \
    tevMethodDescription { KALDO_SLOT(Cls, name), #name, "::" #Cls "::" #name, kaldo::proc<fn>, nullptr }
// An accessor of attribute attr: method _call (_get_a), its procedure the
// function _call, its descriptor naming the attribute. The header calls it
// Cls_call (C++ reserves names holding "__") and gives its slot so.
#define KALDO_ATTRIBUTE(Cls, call, attr) \
    tevMethodDescription { KALDO_SLOT(Cls, call), "_" #call, "::" #Cls "::" #attr, kaldo::proc<&_##call>, nullptr }
// An override of Introducer::name by the procedure of the same name.
#define KALDO_OVERRIDE(Introducer, name) KALDO_OVERRIDE_FN(Introducer, name, kaldo::proc<&name>)
// An override by any tevProc (such as kaldo::forwardToParent<...>).
#define KALDO_OVERRIDE_FN(Introducer, name, tevproc) \
    tevOverrideDescription { #Introducer "::" #name, tevproc }

// Declares class Cls below Parent: its exported tables (sized from the
// method list), its description (version 2.1) and Cls##NewClass.
// Methods and Overrides are std::array objects; DataWords is the number of
// instance-data words the class introduces. The NewClass functions that
// follow name the classes Cls's procedures make instances of, built before
// Cls (kaldo::builtNeeds).
#define KALDO_CLASS(Cls, Parent, DataWords, Methods, Overrides, ...)                                                \
    KALDO_EXPORT_TABLE(Cls##ClassData, 1 + (Methods).size())                                                        \
    KALDO_EXPORT_TABLE(Cls##CClassData, 2)                                                                          \
    static const tevClassDescription Cls##Description = {4,                                                         \
                                                         #Cls,                                                      \
                                                         #Parent,                                                   \
                                                         KALDO_VERSION_MAJOR,                                       \
                                                         KALDO_VERSION_MINOR,                                       \
                                                         static_cast<int32_t>((DataWords) * sizeof(tevWord)),       \
                                                         (DataWords) ? static_cast<int32_t>(sizeof(tevWord)) : 0,   \
                                                         static_cast<int32_t>((Methods).size()),                    \
                                                         Cls##ClassData,                                            \
                                                         Cls##CClassData,                                           \
                                                         static_cast<int32_t>((Methods).size()),                    \
                                                         kaldo::first(Methods),                                     \
                                                         static_cast<int32_t>((Overrides).size()),                  \
                                                         kaldo::first(Overrides)};                                  \
    KALDO_EXPORT tevWord Cls##NewClass(int32_t major, int32_t minor) {                                              \
        if (tevWord built = tevLoadClassObject(Cls##ClassData)) [[likely]]                                          \
            return kaldo::builtClass(built, Cls##Description, major, minor);                                        \
        if constexpr (kaldo::isRoot(#Parent)) kaldo::pinLibrary(), TEVObjectNewClass(1, 4);                         \
        else Parent##NewClass(KALDO_VERSION_MAJOR, KALDO_VERSION_MINOR);                                            \
        if (!kaldo::builtNeeds({__VA_ARGS__})) return 0;                                                            \
        static_assert(kaldo::classRow(#Cls).words == (DataWords), "classes.tab's words");                           \
        static_assert(kaldo::classRow(#Cls).methods == (Methods).size(), "classes.tab's methods");                  \
        static_assert(kaldo::slotsOnce(Methods), "each slot of the header once");                                   \
        tevWord cls =                                                                                               \
            kaldo::checkedLayout(tevBuildClass(1, &Cls##Description, major, minor), kaldo::dataOffset(#Cls), #Cls); \
        return kaldo::markedKind(cls, Cls##ClassData, kaldo::classKind(#Cls));                                      \
    }

// The instance data of class Cls in its procedure's receiver self, as D.
#define KALDO_DATA(Cls, D, self) kaldo::dataAt<D>(kaldo::dataOffset(#Cls), self)

// A new instance of X, built on first use.
#define KALDO_NEW(X) kaldo::newInstance(X##ClassData, X##NewClass)
