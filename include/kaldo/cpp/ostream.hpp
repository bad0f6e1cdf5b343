/**
 * @file cpp/ostream.hpp
 * @brief Part of kaldo.hpp: operator<< of objects, containers and Members.
 *
 * Included by <kaldo/kaldo.hpp>, after the parts before it there;
 * include that header, not this one.
 */
#ifndef KALDO_CPP_OSTREAM_HPP
#define KALDO_CPP_OSTREAM_HPP

#ifndef KALDO_KALDO_HPP
#error "include <kaldo/kaldo.hpp>: this file is one of its parts"
#endif

#include <kaldo/cpp/detail.hpp>

namespace kaldo {

/** @cond detail */
namespace detail {
template <class T, class = void> struct Streamable : std::false_type {};
template <class T>
struct Streamable<T, std::void_t<decltype(std::declval<std::ostream &>() << std::declval<const T &>())>>
    : std::true_type {};
// Containers inside containers are shown to this depth, then as name(count).
inline int &printDepth() {
    static thread_local int depth = 0;
    return depth;
}
}  // namespace detail
/** @endcond */

/** Writes a container as `Class(count)[member, member, ...]`, each member as M. */
template <class M> std::ostream &operator<<(std::ostream &os, const Container<M> &c) {
    if (!c) return os << "null";
    os << c.className() << '(' << c.count() << ')';
    if (detail::printDepth() >= 3) return os;
    ++detail::printDepth();
    os << '[';
    const char *sep = "";
    for (M m : c) os << sep << m, sep = ", ";
    --detail::printDepth();
    return os << ']';
}

/** Writes an object: `null`, a container as its members, else its class name. */
inline std::ostream &operator<<(std::ostream &os, const Object &o) {
    if (!o) return os << "null";
    if (o.is<Container<>>()) return os << Container<>(o.get());
    return os << o.className();
}

/** Writes a Member's T when T can be written, else the class name. */
template <class T> std::ostream &operator<<(std::ostream &os, const Member<T> &m) {
    if constexpr (detail::Streamable<T>::value) {
        if (m) return os << *m;
    }
    return os << static_cast<const Object &>(m);
}

}  // namespace kaldo

#endif  // KALDO_CPP_OSTREAM_HPP
