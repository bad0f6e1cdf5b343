/**
 * @file cpp/client_class.hpp
 * @brief Part of kaldo.hpp: client classes made from C++ types: the class builder CppClass, the probes
 * of T, Member<T> and ClientContainer<T, M>.
 *
 * Included by <kaldo/kaldo.hpp>, after the parts before it there;
 * include that header, not this one.
 */
#ifndef KALDO_CPP_CLIENT_CLASS_HPP
#define KALDO_CPP_CLIENT_CLASS_HPP

#ifndef KALDO_KALDO_HPP
#error "include <kaldo/kaldo.hpp>: this file is one of its parts"
#endif

#include <kaldo/cpp/detail.hpp>

namespace kaldo {

/** @cond detail */
namespace detail {

template <class T, class = void> struct HasClassName : std::false_type {};
template <class T> struct HasClassName<T, std::void_t<decltype(T::kaldoClassName)>> : std::true_type {};

// The C++ name of T, read from the compiler's name of this function. An
// unnamed namespace is spelled one way ("(anonymous namespace)") whichever
// compiler built the client, so a class's name does not depend on it.
template <class T> std::string typeName() {
    std::string_view f = __PRETTY_FUNCTION__;
    size_t b = f.find("T = ");
    if (b == std::string_view::npos) return std::string(f);
    b += 4;
    std::string name(f.substr(b, f.find_first_of(";]", b) - b));
    constexpr std::string_view other = "{anonymous}";
    for (size_t i; (i = name.find(other)) != std::string::npos;) name.replace(i, other.size(), "(anonymous namespace)");
    return name;
}

// A client class the runtime refused: the program stops, naming the type.
[[noreturn]] inline void refusedClass(const std::string &cls, const std::string &type) {
    std::fprintf(stderr, "kaldo.hpp: the class %s of the C++ type %s was refused (%s)\n", cls.c_str(), type.c_str(),
                 tevClassFind(cls.c_str()) ? "another class has its name" : "see tevBuildClass in tev.h");
    std::abort();
}

// Words in and out of a C++ call: objects by reference, pointers by
// address, numbers as longs (sign-extended), bools as 1 or 0.
template <class To> To fromWord(Word w) {
    if constexpr (std::is_base_of_v<Object, To>) return To(w);
    else if constexpr (std::is_pointer_v<To>) return reinterpret_cast<To>(w);
    else return static_cast<To>(static_cast<intptr_t>(w));
}
template <class R> Word toWord(const R &r) {
    if constexpr (std::is_base_of_v<Object, R>) return r.get();
    else if constexpr (std::is_pointer_v<R>) return reinterpret_cast<Word>(r);
    else if constexpr (std::is_same_v<R, bool>) return r ? 1 : 0;
    else return TEV_ARG(r);
}
template <class R, class... A, class F, size_t... I> Word callWith(F &&f, const Word *a, std::index_sequence<I...>) {
    if constexpr (std::is_void_v<R>) return f(fromWord<std::decay_t<A>>(a[I])...), Word(0);
    else return toWord<std::decay_t<R>>(f(fromWord<std::decay_t<A>>(a[I])...));
}
// A member function of C called with the words a.
#define KALDO_MEMBER_CALL(Quals)                                                                                     \
    template <class C, class R, class... A> Word callMember(C *o, R (C::*m)(A...) Quals, const Word *a) {            \
        static_assert(sizeof...(A) <= 3, "a method takes three arguments at most");                                  \
        return callWith<R, A...>([&](auto... x) -> R { return (o->*m)(x...); }, a, std::index_sequence_for<A...>{}); \
    }
KALDO_MEMBER_CALL()
KALDO_MEMBER_CALL(const)
KALDO_MEMBER_CALL(noexcept)
KALDO_MEMBER_CALL(const noexcept)
#undef KALDO_MEMBER_CALL

// A C++ type T kept in the instance data of a class below Kind's parent.
// Data: a word that tells whether T is constructed, then T, aligned at run
// time when T needs more than a word. The tables are static, one pair per
// T and Kind, and live as long as the process.
//
// The class is built on the first call of built() from any thread, as a
// function-local static: the other threads wait for it (so a client that
// turns off thread-safe statics builds it before threads share it). Its
// name is T's spelling; another type of the same spelling (in an unnamed
// namespace of another file, or the same type in another shared object)
// holds it already, so this one takes the spelling with the first free
// "#2", "#3", ... after it. A T with kaldoClassName gets that name or none.
// A refused build stops the program: make() never answers a null object.
template <class T, class Kind> class CppClass {
    static constexpr size_t extra = alignof(T) > sizeof(Word) ? alignof(T) - sizeof(Word) : 0;
    static constexpr size_t bytes = (sizeof(Word) + extra + sizeof(T) + sizeof(Word) - 1) / sizeof(Word) * sizeof(Word);
    static_assert(bytes <= 0x7fffffff, "the C++ type is too large for an instance");

public:
    static Word classObject() { return built().cls; }
    // The T of obj: inline for an instance of exactly this class (its
    // table is the one learnt from the first such instance seen), else
    // through the accessor.
    static T *object(Word obj) {
#if KALDO_INLINE_PATHS
        if (KALDO_INLINE_EXPECTED(obj && detail::tableOf(obj) == __atomic_load_n(&ownTable, __ATOMIC_RELAXED)))
            return placed(obj + sizeof(Word));
#endif
#if defined(KALDO_CONFIG_CHECKED) && KALDO_CONFIG_CHECKED
        (void)tevIsA(obj, tevLoadClassObject(classData));  // the checked runtime stops at a released obj
#endif
        auto data = reinterpret_cast<uintptr_t>(tevData(cclassData, obj));
#if KALDO_INLINE_PATHS
        if (!__atomic_load_n(&ownTable, __ATOMIC_RELAXED) && obj && data == obj + sizeof(Word) &&
            tevClassOf(obj) == tevLoadClassObject(classData))
            __atomic_store_n(&ownTable, detail::tableOf(obj), __ATOMIC_RELAXED);
#endif
        return placed(data);
    }
    static T *placed(uintptr_t data) {
        uintptr_t p = data + sizeof(Word);  // data is word-aligned
        if constexpr (alignof(T) <= alignof(Word)) return reinterpret_cast<T *>(p);
        else return reinterpret_cast<T *>((p + alignof(T) - 1) / alignof(T) * alignof(T));
    }
    static bool live(Word obj) { return *static_cast<Word *>(tevData(cclassData, obj)) != 0; }

    // make(args...): the constructor call that this thread's next tevInit of
    // this class runs instead of T's default constructor.
    template <class... A> static Word make(A &&...args) {
        Word cls = classObject();
        auto construct = [&](void *where) {
            if constexpr (std::is_constructible_v<T, A...>) ::new (where) T(std::forward<A>(args)...);
            else ::new (where) T{std::forward<A>(args)...};  // an aggregate
        };
        Pending p{&runPending<decltype(construct)>, &construct, cls, pending};
        struct Restore {  // on every exit: the allocator may throw before init runs
            Pending &p;
            ~Restore() {
                if (pending == &p) pending = p.saved;
            }
        } restore{p};
        pending = &p;
        return TEVClass_tevNew(cls);
    }

private:
    struct Pending {
        void (*run)(void *ctx, void *where);
        void *ctx;
        Word cls;
        Pending *saved;
    };
    template <class F> static void runPending(void *ctx, void *where) { (*static_cast<F *>(ctx))(where); }

    struct Built {
        Word cls;
        tevProc parentInit, parentUninit;
    };
    static const Built &built() {
        static const Built b = build();
        return b;
    }

    // An instance may be made through the class object by a thread that
    // found it by name while the build is finishing: built() waits for it.
    static Word init(Word self, Word, Word, Word) {
        if (tevProc parentInit = built().parentInit) parentInit(self, 0, 0, 0);
        Pending *p = pending;
        if (p && p->cls == tevClassOf(self)) {
            pending = p->saved;  // T's constructor may make instances of its own
            p->run(p->ctx, object(self));
        } else if constexpr (std::is_default_constructible_v<T>) {
            ::new (static_cast<void *>(object(self))) T();
        } else {
            return 0;  // made elsewhere without arguments: no T to destroy
        }
        *static_cast<Word *>(tevData(cclassData, self)) = 1;
        return 0;
    }
    static Word uninit(Word self, Word, Word, Word) {
        Word *flag = static_cast<Word *>(tevData(cclassData, self));
        if (*flag) {
            *flag = 0;
            object(self)->~T();
        }
        if (tevProc parentUninit = built().parentUninit) parentUninit(self, 0, 0, 0);
        return 0;
    }

    // The runtime copies the description's names, so they may go after.
    static Built build() {
        Kind::buildParent();
        std::string type = typeName<T>();
        std::string spelled = std::string(Kind::prefix).append(type).append(">");
        std::string name = spelled;
        if constexpr (HasClassName<T>::value) name = T::kaldoClassName;
        tevOverrideDescription overrides[2 + Kind::maxOverrides];
        int32_t n = 0;
        overrides[n++] = {"TEVObject::tevInit", &init};
        overrides[n++] = {"TEVObject::tevUninit", &uninit};
        n = Kind::template addOverrides<T, CppClass>(overrides, n);
        tevClassDescription d = {4,
                                 name.c_str(),
                                 Kind::parent,
                                 1,
                                 0,
                                 static_cast<int32_t>(bytes),
                                 static_cast<int32_t>(sizeof(Word)),
                                 0,
                                 classData,
                                 cclassData,
                                 0,
                                 nullptr,
                                 n,
                                 overrides};
        Word cls = tevBuildClass(1, &d, 1, 0);
        for (int k = 2; !cls && !HasClassName<T>::value && tevClassFind(d.className); ++k) {
            name = spelled + "#" + std::to_string(k);
            d.className = name.c_str();
            cls = tevBuildClass(1, &d, 1, 0);
        }
        if (!cls) refusedClass(name, type);
        return {cls, tevResolveParent(cclassData[0], 1, TEVObjectClassData[1]),
                tevResolveParent(cclassData[0], 1, TEVObjectClassData[2])};
    }

    static inline Word classData[1];
    static inline Word cclassData[2];
    static inline const tevTableHead *ownTable = nullptr;  // see object()
    static inline thread_local Pending *pending = nullptr;
};

// What T offers a Member: its own isSame / compare, callable on const
// objects, or the operators. A method of that name that cannot be called
// on const objects is refused below, not passed over for an operator.
#define KALDO_TRAIT(Name, Expr)                                        \
    template <class T, class = void> struct Name : std::false_type {}; \
    template <class T> struct Name<T, std::void_t<decltype(Expr)>> : std::true_type {};
KALDO_TRAIT(HasIsSame, std::declval<const T &>().isSame(std::declval<const T &>()))
KALDO_TRAIT(HasCompare, std::declval<const T &>().compare(std::declval<const T &>()))
KALDO_TRAIT(HasEqual, bool(std::declval<const T &>() == std::declval<const T &>()))
KALDO_TRAIT(HasLess, bool(std::declval<const T &>() < std::declval<const T &>()))
KALDO_TRAIT(HasGreater, bool(std::declval<const T &>() > std::declval<const T &>()))
#if __cplusplus >= 202002L
KALDO_TRAIT(HasThreeWay, std::declval<const T &>() <=> std::declval<const T &>())
#else
template <class T> struct HasThreeWay : std::false_type {};
#endif
#undef KALDO_TRAIT
// T has a member named isSame / compare at all (any kind, any constness).
struct OwnIsSame {
    int isSame;
};
struct OwnCompare {
    int compare;
};
template <class T> struct ProbeIsSame : T, OwnIsSame {};
template <class T> struct ProbeCompare : T, OwnCompare {};
template <class T, class = void> struct NamesIsSame : std::true_type {};
template <class T> struct NamesIsSame<T, std::void_t<decltype(&ProbeIsSame<T>::isSame)>> : std::false_type {};
template <class T, class = void> struct NamesCompare : std::true_type {};
template <class T> struct NamesCompare<T, std::void_t<decltype(&ProbeCompare<T>::compare)>> : std::false_type {};
template <class T> constexpr bool namesIsSame() {
    if constexpr (std::is_class_v<T> && !std::is_final_v<T>) return NamesIsSame<T>::value;
    else return false;
}
template <class T> constexpr bool namesCompare() {
    if constexpr (std::is_class_v<T> && !std::is_final_v<T>) return NamesCompare<T>::value;
    else return false;
}
template <class T> inline constexpr bool canBeSame = HasIsSame<T>::value || HasEqual<T>::value;
template <class T>
inline constexpr bool canCompare =
    HasCompare<T>::value || HasThreeWay<T>::value || HasLess<T>::value || HasGreater<T>::value;

// The three-way answer of compare: > 0 when a sorts after b.
template <class T> int compareValues(const T &a, const T &b) {
    if constexpr (HasCompare<T>::value) {
        auto c = a.compare(b);
        return c > 0 ? 1 : c < 0 ? -1 : 0;
    }
#if __cplusplus >= 202002L
    else if constexpr (HasThreeWay<T>::value) {
        auto c = a <=> b;
        return c > 0 ? 1 : c < 0 ? -1 : 0;
    }
#endif
    else if constexpr (HasLess<T>::value)
        return b < a ? 1 : a < b ? -1 : 0;
    else return a > b ? 1 : b > a ? -1 : 0;
}

// contObject below: isSame and compare from T's own.
struct MemberKind {
    static constexpr const char *parent = "contObject";
    static constexpr const char *prefix = "kaldo::Member<";
    static constexpr int maxOverrides = 2;
    static void buildParent() { contObjectNewClass(KALDO_VERSION_MAJOR, KALDO_VERSION_MINOR); }

    template <class T, class S> static Word isSame(Word self, Word other, Word, Word) {
        if (!other || !tevIsA(other, S::classObject()) || !S::live(self) || !S::live(other)) return 0;
        const T &a = *S::object(self), &b = *S::object(other);
        if constexpr (HasIsSame<T>::value) return a.isSame(b) ? 1 : 0;
        else return a == b ? 1 : 0;
    }
    template <class T, class S> static Word compare(Word self, Word other, Word, Word) {
        if (!other || !tevIsA(other, S::classObject()) || !S::live(self) || !S::live(other)) return 0;
        return TEV_ARG(compareValues(*S::object(self), *S::object(other)));
    }
    template <class T, class S> static int32_t addOverrides(tevOverrideDescription *o, int32_t n) {
        static_assert(!namesIsSame<T>() || HasIsSame<T>::value,
                      "kaldo::Member<T>: T::isSame must be callable as a.isSame(b) on const T (make it const)");
        static_assert(!namesCompare<T>() || HasCompare<T>::value,
                      "kaldo::Member<T>: T::compare must be callable as a.compare(b) on const T (make it const)");
        if constexpr (canBeSame<T>) o[n++] = {"contObject::isSame", &isSame<T, S>};
        if constexpr (canCompare<T>) o[n++] = {"contObject::compare", &compare<T, S>};
        return n;
    }
};

// kupContainer below: each protocol method that T has (under Container's
// C++ name) overrides kupContainer's.
// clang-format off
#define KALDO_TOKEN_PROTOCOL(X)                                                                \
    X(capacity, size) X(empty, isEmpty) X(contains, isMember) X(count, count)                   \
    X(countOf, numberOf) X(next, doNext) X(previous, doPrevious) X(valueAt, tokenValue)         \
    X(removeAndNext, deleteAndNext) X(eraseAndNext, frAndNext)                                  \
    X(removeAndPrevious, deleteAndPrev) X(eraseAndPrevious, frAndPrev)
// clang-format on
struct ContainerKind {
    static constexpr const char *parent = "kupContainer";
    static constexpr const char *prefix = "kaldo::ClientContainer<";
    static constexpr int maxOverrides = 12;
    static void buildParent() { kupContainerNewClass(KALDO_VERSION_MAJOR, KALDO_VERSION_MINOR); }

#define KALDO_PROTOCOL_METHOD(Cpp, C)                                                           \
    template <class T, class = void> struct Has_##Cpp : std::false_type {};                     \
    template <class T> struct Has_##Cpp<T, std::void_t<decltype(&T::Cpp)>> : std::true_type {}; \
    template <class T, class S> static Word Cpp(Word self, Word a1, Word a2, Word a3) {         \
        const Word a[3] = {a1, a2, a3};                                                         \
        return callMember(S::object(self), &T::Cpp, a);                                         \
    }
    KALDO_TOKEN_PROTOCOL(KALDO_PROTOCOL_METHOD)
#undef KALDO_PROTOCOL_METHOD

    template <class T, class S> static int32_t addOverrides(tevOverrideDescription *o, int32_t n) {
#define KALDO_PROTOCOL_OVERRIDE(Cpp, C) \
    if constexpr (Has_##Cpp<T>::value) o[n++] = {"kupContainer::" #C, &Cpp<T, S>};
        KALDO_TOKEN_PROTOCOL(KALDO_PROTOCOL_OVERRIDE)
#undef KALDO_PROTOCOL_OVERRIDE
        return n;
    }
};
#undef KALDO_TOKEN_PROTOCOL

}  // namespace detail
/** @endcond */

// What the views of a client class share: class object, make, and T.
#define KALDO_CPP_VIEW(Self, Class)                                           \
    /** The class object (built on first use). */                             \
    static Word classObject() { return Class::classObject(); }                \
    /** A new instance holding T(args...), or T{args...} for an aggregate. */ \
    template <class... A> static Owned<Self> make(A &&...args) {              \
        return Owned<Self>::adopt(Class::make(std::forward<A>(args)...));     \
    }                                                                         \
    /** The T of the instance. */                                             \
    T &operator*() const { return *Class::object(this->w_); }                 \
    /** The T of the instance, for its members. */                            \
    T *operator->() const { return Class::object(this->w_); }

/**
 * A member class made from the C++ type T: a contObject subclass whose
 * instances hold a T. `using Word = kaldo::Member<WordCount>;` is all it
 * takes; `*m` and `m->` reach the T of an instance.
 *
 * isSame is T's `isSame(const T&) const`, else `==`; compare is T's
 * `compare(const T&) const` (> 0: this sorts after), else `<=>` (C++20),
 * `<`, or `>`. An isSame or compare of T that cannot be called on const
 * objects is a compile error, not passed over. A T with neither answers
 * contObject's (no equal, no order): such a Member cannot be a Set's or a
 * SortedList's M.
 */
template <class T> class Member : public ContObject {
    using Class = detail::CppClass<T, detail::MemberKind>;

public:
    using ContObject::ContObject;
    /** The C++ type held. */
    using value_type = T;
    KALDO_CPP_VIEW(Member, Class)
};

/** @cond detail */
namespace detail {
template <class T> Token findValue(Word set, const T &value) {
    using S = CppClass<T, MemberKind>;
    Word setClass = tevLoadClassObject(SetClassData);
    if (setClass && tevClassOf(set) == setClass) {  // setFind, doNext and tokenValue are the library's
        for (Token t = kupContainer_doNext(set, 0); t; t = kupContainer_doNext(set, t)) {
            Word m = kupContainer_tokenValue(set, t);
            if (!m || !tevIsA(m, S::classObject()) || !S::live(m)) continue;
            const T &member = *S::object(m);
            if constexpr (HasIsSame<T>::value) {
                if (value.isSame(member)) return t;
            } else {
                if (value == member) return t;
            }
        }
        return 0;
    }
    static_assert(std::is_copy_constructible_v<T>,
                  "kaldo: Set::find(value) and contains(value) make a Member<T> of value for a subclass of Set: "
                  "T must be copyable");
    Owned<Member<T>> probe = Member<T>::make(value);
    return Set_setFind(set, probe.get());
}

template <class M>
struct Sameable : std::bool_constant<std::is_same_v<M, Object> || std::is_base_of_v<ContObject, M>> {};
template <class T> struct Sameable<Member<T>> : std::bool_constant<canBeSame<T>> {};
template <class M>
struct Sortable : std::bool_constant<std::is_same_v<M, Object> || std::is_base_of_v<ContObject, M>> {};
template <class T> struct Sortable<Member<T>> : std::bool_constant<canCompare<T>> {};
}  // namespace detail
/** @endcond */

/**
 * A container class made from the C++ type T: a kupContainer subclass whose
 * instances hold a T. T implements the token protocol with any of
 * Container's C++ names, not overloaded: `int32_t count()`,
 * `Token next(Token)`, `M valueAt(Token)`, ... (arguments and results are
 * words, int32_t, bool or kaldo objects). Iterator, the walks and every
 * bulk operation of the library reach T through those overrides.
 */
template <class T, class M = Object> class ClientContainer : public Container<M> {
    using Class = detail::CppClass<T, detail::ContainerKind>;

public:
    using Container<M>::Container;
    KALDO_CPP_VIEW(ClientContainer, Class)
};

}  // namespace kaldo

#endif  // KALDO_CPP_CLIENT_CLASS_HPP
