// Containers described by letters, for the tests of one object filed at
// several places: each letter of a layout names a member (a Num holding the
// letter), '0' names member 0.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include <kaldo/contain.h>

#include "harness.h"

namespace kaldo::test {

using Letters = std::map<char, tevWord>;

// Files the members of layout in order, by file(place from 1, member); one
// new Num per letter. Answers them by letter.
template <class File> Letters fileLayout(const char *layout, File file) {
    Letters member;
    for (const char *l = layout; *l; ++l) {
        if (*l != '0' && !member.count(*l)) member[*l] = makeNum(*l);
        file(static_cast<int>(l - layout) + 1, *l == '0' ? 0 : member[*l]);
    }
    return member;
}

// The members of c by token, from the first, as letters.
inline std::string lettersOf(tevWord c) {
    std::string s;
    for (tevWord t = kupContainer_doNext(c, 0); t; t = kupContainer_doNext(c, t)) {
        tevWord m = kupContainer_tokenValue(c, t);
        s += m ? static_cast<char>(numValue(m)) : '0';
    }
    return s;
}

// Each member whose letter is not in `left` was released once, the others
// not at all; those are released now.
inline void expectReleasedUnlessLeft(const Letters &member, const std::string &left) {
    for (auto &[letter, m] : member) {
        bool stays = left.find(letter) != std::string::npos;
        EXPECT_EQ(releases(m), stays ? 0 : 1) << letter;
        if (stays) TEVObject_tevFree(m);
    }
}

}  // namespace kaldo::test
