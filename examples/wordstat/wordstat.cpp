// wordstat: the lines, words and distinct words of a text, its most
// frequent words and, on request, its words of one length.
//
//     wordstat [--length N] [FILE | -]
//
// With no file it reads the sample text built into it; "-" reads standard
// input. A word is a run of ASCII letters and digits, folded to lower case;
// every other byte (bytes above 127 too) separates words. A last line
// without a newline still counts as a line.
//
// The counters are Member<WordCount> objects filed in a StringMap by
// word that owns them (StringMap<Owned<Counter>>): they go with it. A
// SortedList of references ranks them, keeping only the leaders; the
// leaders then move out of the dictionary into an Array that owns them.
#include <kaldo/kaldo.hpp>

#include <sys/stat.h>
#ifdef _WIN32
#include <io.h>
#define isatty _isatty
#define fileno _fileno
#else
#include <unistd.h>
#endif

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char sampleText[] = "A container keeps what you give it, and a good container tells you what it keeps.\n"
                          "An Array keeps its members in slots; a List keeps them in a chain of links.\n"
                          "A Set keeps each member once, and a SortedList keeps its members in order.\n"
                          "The dictionaries keep members under keys: words, numbers or key objects.\n"
                          "\n"
                          "Every container answers the same questions: how many members, is it empty,\n"
                          "is this object a member, and where is the next one? An Iterator asks those\n"
                          "questions for you, one member at a time, forward or backward.\n"
                          "\n"
                          "This text was counted by wordstat in 2 passes: once to count the words,\n"
                          "once to rank them. Try it on a file of your own, or on a caf\xc3\xa9 menu.\n";

constexpr int topCount = 20;
constexpr long long progressThreshold = 50LL * 1000 * 1000;
constexpr size_t shownLetters = 40;

// One counter: a word and how often it was seen. SortedList order: the more
// frequent first, then by the bytes of the word.
struct WordCount {
    std::string word;
    int32_t count = 0;
    bool isSame(const WordCount &o) const { return word == o.word; }
    int compare(const WordCount &o) const {
        if (count != o.count) return count < o.count ? 1 : -1;
        return word.compare(o.word);
    }
};
using Counter = kaldo::Member<WordCount>;
using Counters = kaldo::StringMap<kaldo::Owned<Counter>>;
using Leaders = kaldo::Array<kaldo::Owned<Counter>>;

bool isWordByte(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// A word as printed: long ones cut, with their length.
std::string shown(const std::string &w) {
    if (w.size() <= shownLetters) return w;
    return w.substr(0, shownLetters) + "... (" + std::to_string(w.size()) + " letters)";
}

// A progress line on stderr for a large input, at most once a second and
// only when stderr is a terminal; erased when done.
class Progress {
public:
    explicit Progress(long long total) : total_(total), tty_(isatty(2) != 0) {}
    ~Progress() {
        if (shown_) std::fputs("\r\033[K", stderr);
    }
    void update(long long done) {
        if (!tty_ || (total_ >= 0 ? total_ : done) <= progressThreshold) return;
        auto now = std::chrono::steady_clock::now();
        if (shown_ && now - last_ < std::chrono::seconds(1)) return;
        last_ = now;
        shown_ = true;
        if (total_ >= 0) std::fprintf(stderr, "\rwordstat: %lld of %lld MB read", done / 1000000, total_ / 1000000);
        else std::fprintf(stderr, "\rwordstat: %lld MB read", done / 1000000);
        std::fflush(stderr);
    }

private:
    long long total_;
    bool tty_;
    bool shown_ = false;
    std::chrono::steady_clock::time_point last_;
};

class Counts {
public:
    // The table never grows, so it is sized from the input once: about a
    // distinct word per 32 bytes at most, which the hash spreads over it.
    explicit Counts(long long inputBytes)
        : dict_(Counters::make(
              static_cast<int32_t>(inputBytes < 0 ? 65521 : std::clamp(inputBytes / 32, 101LL, 1LL << 20)))) {}

    // Reads n bytes; a word may run on into the next call.
    void feed(const char *p, size_t n) {
        for (size_t i = 0; i < n; ++i) {
            unsigned char c = static_cast<unsigned char>(p[i]);
            if (isWordByte(c)) {
                word_ += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
                continue;
            }
            endWord();
            if (c == '\n') ++lines_;
        }
        if (n) lastByte_ = p[n - 1];
    }
    void finish() {
        endWord();
        if (lastByte_ && lastByte_ != '\n') ++lines_;  // a last line without its newline
    }

    void print(int length) {
        int32_t distinct = dict_.count();
        std::printf("lines: %lld\nwords: %lld\ndistinct words: %d\n", lines_, words_, distinct);
        std::vector<std::string> ofLength;
        if (length >= 0)
            for (auto [word, c] : dict_.items())
                if (word.size() == static_cast<size_t>(length)) ofLength.emplace_back(word);

        std::printf("most frequent:\n");
        kaldo::Owned<Leaders> top = leaders(distinct);
        for (Counter c : top) std::printf("%7d  %s\n", c->count, shown(c->word).c_str());

        if (length >= 0) {
            std::sort(ofLength.begin(), ofLength.end());
            std::printf("words of %d letters: %zu\n", length, ofLength.size());
            for (const std::string &w : ofLength) std::printf("  %s\n", shown(w).c_str());
        }
    }

private:
    void endWord() {
        if (word_.empty()) return;
        ++words_;
        if (Counter c = dict_.find(word_)) ++c->count;
        else dict_.add(word_, Counter::make(WordCount{word_, 1}));
        word_.clear();
    }

    // The most frequent counters, taken out of the dictionary into an Array
    // of their own. The ranking list holds at most topCount + 1 of them.
    kaldo::Owned<Leaders> leaders(int32_t distinct) {
        auto ranking = kaldo::SortedList<Counter>::make();
        int kept = 0;
        for (Counter c : dict_) {
            if (kept == topCount && c->compare(*ranking.last()) > 0) continue;
            ranking.add(c);
            if (kept < topCount) ++kept;
            else ranking.popBack();
        }
        auto top = Leaders::make(std::min(distinct, topCount));
        int32_t slot = 0;
        for (Counter c : ranking) top.put(dict_.remove(c->word), slot++);  // now the Array's
        return top;
    }

    kaldo::Owned<Counters> dict_;
    std::string word_;
    long long lines_ = 0, words_ = 0;
    char lastByte_ = 0;
};

int usage() {
    std::fprintf(stderr, "usage: wordstat [--length N] [FILE | -]\n");
    return 1;
}

}  // namespace

int main(int argc, char **argv) {
    int length = -1;
    const char *path = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--length") == 0 && i + 1 < argc) {
            char *end;
            long n = std::strtol(argv[++i], &end, 10);
            if (*end || n < 0 || n > 1000000000L) return usage();
            length = static_cast<int>(n);
        } else if (std::strcmp(argv[i], "-h") == 0 || std::strcmp(argv[i], "--help") == 0) {
            std::printf("usage: wordstat [--length N] [FILE | -]\n"
                        "Counts the lines, words and distinct words of FILE (standard input\n"
                        "for -, a sample text without FILE) and prints its %d most frequent\n"
                        "words; with --length N also its distinct words of N letters.\n",
                        topCount);
            return 0;
        } else if (!path && (argv[i][0] != '-' || argv[i][1] == 0)) {
            path = argv[i];
        } else {
            return usage();
        }
    }

    if (!path) {
        Counts counts(static_cast<long long>(sizeof sampleText - 1));
        counts.feed(sampleText, sizeof sampleText - 1);
        counts.finish();
        counts.print(length);
        return 0;
    }

    bool stdinInput = std::strcmp(path, "-") == 0;
    FILE *f = stdinInput ? stdin : std::fopen(path, "rb");
    if (!f) {
        std::fprintf(stderr, "wordstat: cannot open %s: %s\n", path, std::strerror(errno));
        return 2;
    }
    struct stat st;
    long long size = fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode) ? st.st_size : -1;
    int status = 0;
    {
        Counts counts(size);
        Progress progress(size);
        static char buf[1 << 16];
        long long done = 0;
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
            counts.feed(buf, n);
            progress.update(done += static_cast<long long>(n));
        }
        if (std::ferror(f)) {
            std::fprintf(stderr, "wordstat: cannot read %s: %s\n", stdinInput ? "standard input" : path,
                         std::strerror(errno));
            status = 2;
        } else {
            counts.finish();
            counts.print(length);
        }
    }
    if (!stdinInput) std::fclose(f);
    return status;
}
