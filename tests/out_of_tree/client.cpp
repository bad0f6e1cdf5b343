// A C++ client of the installed tree, through kaldo.hpp: a member class made
// from a C++ struct, filed in a CharDictionary and ranked by a SortedList;
// exits 0 when every answer is right.
#include <kaldo/kaldo.hpp>

#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Word {
    std::string text;
    int count = 0;
    Word() = default;
    Word(std::string t, int c) : text(std::move(t)), count(c) {}
    bool operator==(const Word &o) const { return text == o.text; }
    bool operator>(const Word &o) const { return count > o.count; }
};
using WordObj = kaldo::Member<Word>;

}  // namespace

int main() {
    std::vector<kaldo::Owned<WordObj>> words;
    words.push_back(WordObj::make("gamma", 3));
    words.push_back(WordObj::make("alpha", 1));
    words.push_back(WordObj::make("beta", 2));

    auto dict = kaldo::CharDictionary<WordObj>::make();
    auto ranked = kaldo::SortedList<WordObj>::make();
    for (auto &w : words) {
        dict.add(w->text, w);
        ranked.add(w);
    }
    std::string order;
    for (WordObj w : ranked) order += w->text + " ";
    bool found = dict.find("beta") && dict.find("beta")->count == 2 && !dict.find("delta");
    std::printf("ranked: %s\n", order.c_str());
    return order == "alpha beta gamma " && found ? 0 : 1;
}
