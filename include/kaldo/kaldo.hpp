/**
 * @file kaldo.hpp
 * @brief The C++ interface of KALDO: owning handles, typed containers,
 * standard iterators and ranges, and client classes made from C++ types.
 *
 * Header-only, C++17 or later; needs neither exceptions nor RTTI. Every
 * method is one inline call of the C header's `Cls_method` inline, so it
 * compiles to the same method-entry call a C client makes, and an override
 * in a client subclass is reached as it is from C. Reading and writing an
 * Array's slots, stepping a List's walk and reaching a Member's T are done
 * inline where the object is exactly the library's class, as the library
 * does them itself (cpp/inline.hpp, kaldo/layout.h); any other object, and
 * every object against the checked build, gets the call.
 *
 * @par Exceptions
 * A callable, or T's operator or method, may throw: the exception reaches
 * the caller with every container consistent (README, "Exceptions").
 *
 * @par Handles
 * - A typed class (`kaldo::Array<>`, `kaldo::Set<M>`, ...) is a non-owning
 *   reference: one word, copyable, never releases anything. Its queries are
 *   const and its mutators are not, so a `const List<>&` is read only.
 * - `kaldo::Owned<T>` owns one object: move-only, releases it once when it
 *   goes or is assigned (`h = nullptr`), `release()` hands the word on,
 *   `get()` shows it, `ref()` gives a reference. It derives from T, so every
 *   method of T is called on it; its own names (adopt, release, ref) are
 *   names no handle class uses. The rule is on that T, the handle type
 *   (`List<>`, `Member<P>`, a class derived from a handle): a T with a
 *   member of one of those names does not compile as an `Owned<T>`. It is
 *   not on a `Member<P>`'s payload P, which the object holds rather than
 *   derives from: P may have members of any name.
 * - `T::make()` gives a new instance as `Owned<T>`; `Owned<T>::adopt(w)`
 *   takes over a word the caller owns.
 * - A reference is never made from an Owned temporary: `List<> l =
 *   List<>::make();` and `for (m : makeList().reversed())` do not compile
 *   (the object would be released at the end of the statement); keep the
 *   handle with `auto l = List<>::make();`.
 *
 * @par Members
 * The parameter M of a container is the type its members are read as
 * (`kaldo::Object` by default, or `kaldo::Member<T>` for a client class).
 * Ownership is in the types: a method that takes a member over or releases
 * the object it is given takes `Owned<M>`; one that hands a member back
 * without releasing it returns M, a reference. Array owns its members;
 * List, SortedList, Set and the dictionaries hold references, and their
 * `erase...` and `eraseIf` methods release members with tevFree: use them
 * for members that nothing else owns. A container of `Owned<M>`
 * (`List<Owned<M>>`, `Set<Owned<M>>`, `StringMap<Owned<M>>`, ...) owns its
 * members: it takes them as `Owned<M>` rvalues, hands refused and removed
 * ones back owned, and releases each once with its handle (handle.hpp,
 * Given; list.hpp, List<Owned<M, R>>).
 *
 * @par Names
 * The C++ name of each method is given with the interface's name beside it
 * (`count() // count`). Throughout: `remove...` takes a member out and hands
 * it back, `erase...` takes it out and releases it, `...At(Token)` works at
 * a traversal token. Emptying a container says which: Array and Set have
 * `eraseAll()` (members released), the dictionaries `removeAll()` (members
 * kept); List has none, its library procedure does nothing. A method whose
 * library procedure does nothing on a class is not offered there.
 *
 * @par Walks and algorithms
 * `begin()`/`end()` of every container are a bidirectional cursor over its
 * traversal tokens (Cursor: `*` gives a value; see there for what keeps
 * it valid), so range-for, `<algorithm>`, `std::prev(c.end())` and, in
 * C++20, `std::ranges` and views work: `for (M m : c)`,
 * `std::find_if(c.begin(), c.end(), f)`, `c | std::views::filter(f)`.
 * `c.reversed()` walks backward; the dictionaries walk forward only (their
 * backward walk and a step back are empty) and give key and member
 * with `for (auto [key, m] : d.items())`. `it = c.erase(it)` and `it =
 * c.remove(it)` take out the member under a cursor and answer the next
 * position. An Array is random access (`a[i]`, SlotIterator): std::sort and
 * std::ranges::sort order it, and when their comparison throws the Array
 * still holds each of its members once (SlotValue); range-for and forEach
 * both visit every slot, an empty one as a null M.
 *
 * @par Client classes
 * - `kaldo::Member<T>`: a contObject subclass whose instances hold a T
 *   (see there for isSame and compare).
 * - `kaldo::ClientContainer<T, M>`: a kupContainer subclass whose instances
 *   hold a T that implements the token protocol under the C++ names of
 *   Container (see there); what T leaves out keeps kupContainer's answer.
 * The T is constructed when the instance is made (`make(args...)`, or
 * default-constructed when another client makes one through the class
 * object) and destroyed when it is released. Its constructor and destructor
 * must not throw. The class is built on first use, from any thread (with
 * thread-safe statics, the compiler's default), named `kaldo::Member<T>` or
 * `kaldo::ClientContainer<T>` with T as the compiler spells it, an unnamed
 * namespace as `(anonymous namespace)`; a distinct type of the same
 * spelling gets the name with `#2`, `#3`, ... after it. A T with a
 * `kaldoClassName` gets that name. When the runtime refuses the class (the
 * name is another class's, or beyond its limits) the program stops with a
 * line on stderr that names the type.
 *
 * @par Logging
 * `os << obj` writes `null`, a container as `Class(count)[members]`, a
 * Member's T when T can be written, else the class name;
 * `std::hash<kaldo::Object>` hashes the word.
 */
#ifndef KALDO_KALDO_HPP
#define KALDO_KALDO_HPP

// The parts, in order: each uses what the parts before it declare.
#include <kaldo/cpp/detail.hpp>
#include <kaldo/cpp/inline.hpp>
#include <kaldo/cpp/handle.hpp>
#include <kaldo/cpp/cursor.hpp>
#include <kaldo/cpp/container.hpp>
#include <kaldo/cpp/sequence.hpp>
#include <kaldo/cpp/array.hpp>
#include <kaldo/cpp/list.hpp>
#include <kaldo/cpp/set.hpp>
#include <kaldo/cpp/key.hpp>
#include <kaldo/cpp/dictionary.hpp>
#include <kaldo/cpp/client_class.hpp>
#include <kaldo/cpp/string_map.hpp>
#include <kaldo/cpp/ostream.hpp>

#undef KALDO_CPP_VIEW
#undef KALDO_KIND_TABLES_ATOMIC
#undef KALDO_INLINE_SANITIZED
#undef KALDO_FOR_EACH
#undef KALDO_ERASE_COPY_IF
#undef KALDO_MAKE_FROM_LIST
#undef KALDO_TYPED_KEYS
#undef KALDO_LIBRARY_CLASS
#undef KALDO_OWNING
#undef KALDO_OWNING_REFUSED
#undef KALDO_OWNING_ERASE
#undef KALDO_MAKE_SIZED
#undef KALDO_OWNING_DICTIONARY
#undef KALDO_OWNING_TYPED_KEYS
#undef KALDO_INLINE_EXPECTED

#endif  // KALDO_KALDO_HPP
