// What the C++ interface's tests share: the count of destructions of
// tracked client members, by id.
#pragma once

#include <map>

namespace kaldo::test {
inline std::map<int, int> &destroyed() {
    static std::map<int, int> d;
    return d;
}
}  // namespace kaldo::test
