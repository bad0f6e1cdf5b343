// The dictionaries against a list of entries ordered as the table walks
// them (bucket by bucket, newest first within a bucket): Dictionary and
// IdentityDict with integer or string key objects, CharDictionary,
// IntDictionary, ICharDictionary and IIntDictionary. The first byte picks
// the class and the key. Adds (refused for a present key, a null key or
// string), finds (also with a key of the wrong class), removals, clear, the
// table size, the queries by value or by reference, member 0 (refused),
// removal at tokens (also 0), the key reader, pour and collect (also with the
// dictionary itself or a container that is no dictionary), apply and purge
// (also with functions that change the dictionary), and an Iterator over it.
#include <algorithm>
#include <string>

#include <kaldo/dict.h>
#include <kaldo/dictchar.h>
#include <kaldo/dictint.h>
#include <kaldo/dicto.h>
#include <kaldo/id.h>
#include <kaldo/idictchr.h>
#include <kaldo/idictint.h>
#include <kaldo/list.h>

#include "fuzz.h"

using namespace kfuzz;

namespace {

// A string key leaves i at 0 and an integer key leaves s empty, so comparing all three fields
// works for both kinds.
struct Key {
    bool null = false;
    int32_t i = 0;
    std::string s;
    bool operator==(const Key &o) const { return null == o.null && i == o.i && s == o.s; }
};

// The same member may be filed under several keys, so a member does not identify its entry; seq
// does, and it also breaks ties between entries of one bucket.
struct Entry {
    Key key;
    tevWord member;
    long seq;  // later adds are higher; the position's id
};

// The order matters. The constructor takes every mode from Chars on to have typed calls, and casts
// a number from 0 to 7 straight to a Mode.
enum Mode { ObjInt, ObjChar, IdObjInt, IdObjChar, Chars, Ints, IChars, IInts };

// Each step makes one call on the real dictionary d and the same change to entries, then compares
// answers. The expected walk is not stored but sorted out of entries by order() when needed, so a
// model change is just an append in file() or an erase in unfile().
struct DictRun {
    Input &in;
    // Declared after in, because the constructor's initialiser for mode already reads from in.
    Mode mode;
    // identity: members match by address. chars: the key is a string. typed: the class has calls
    // that take a plain key instead of a key object.
    bool identity, chars, typed;
    tevWord d;
    int32_t tableSize = 0;  // 0: no table yet
    // Not kept in walk order. Indices into it shift with every erase, so code that spans a removal
    // holds on to a seq and looks it up with bySeq().
    std::vector<Entry> entries;
    long seq = 0;
    IterCheck iter;

    static tevWord classOf(Mode m) {
        switch (m) {
        case ObjInt:
        case ObjChar: return DictionaryClassData[0];
        case IdObjInt:
        case IdObjChar: return IdentityDictClassData[0];
        case Chars: return CharDictionaryClassData[0];
        case Ints: return IntDictionaryClassData[0];
        case IChars: return ICharDictionaryClassData[0];
        default: return IIntDictionaryClassData[0];
        }
    }

    explicit DictRun(Input &input) : in(input), mode(static_cast<Mode>(in.pick(8))) {
        identity = mode == IdObjInt || mode == IdObjChar || mode == IChars || mode == IInts;
        chars = mode == ObjChar || mode == IdObjChar || mode == Chars || mode == IChars;
        typed = mode >= Chars;
        d = TEVClass_tevNew(classOf(mode));
        iter.begin(d);
    }

    // ---- Keys ------------------------------------------------------------
    Key key() {
        // Keys come from a small range so that repeats and shared buckets are frequent: strings
        // have 0 to 3 characters out of five, integers lie in a narrow band around 0.
        Key k;
        if (in.pick(16) == 0) {
            k.null = true;
            return k;
        }
        if (chars) {
            // The last two characters sit at the edge of the signed range: 0xff counts 255 as an
            // unsigned char but -1 as a signed one, which changes the bucket sum.
            static const char alphabet[] = {'a', 'b', 'c', '\x7f', '\xff'};
            for (int n = in.pick(4); n > 0; --n) k.s += alphabet[in.pick(5)];
        } else {
            k.i = in.number(-150, 150);
        }
        return k;
    }
    // Restates the table's hashing: an integer key counts as itself, a string as the sum of its
    // unsigned bytes. "ab" and "ba" both sum to 97 + 98 = 195 and so share a bucket at any table
    // size. The size must not be 0; order() gets here only with entries filed, and file() has set
    // a size by then.
    int32_t bucket(const Key &k, int32_t size) const {
        if (!chars) return dictKeyBucketOf(k.i, size);
        uint32_t sum = 0;
        for (unsigned char c : k.s) sum += c;
        return dictKeyBucketOf(static_cast<int32_t>(sum), size);
    }
    // The caller owns the new key object until an add succeeds; after a refused add, a find or a
    // removal the caller has to free it. A null key becomes 0.
    tevWord keyObject(const Key &k) const {
        if (k.null) return 0;
        return chars ? dictKeyCharNew(k.s.c_str()) : dictKeyIntNew(k.i);
    }
    // Takes a token of the dictionary and rebuilds the model's key from it, which resync() and the
    // collect check need because they start from the real table.
    Key keyOf(tevWord entry) const {
        tevWord ko = dictObject_dictGetKey(entry);
        Key k;
        // A null string is read as the empty one, since a std::string cannot be assigned from a
        // null pointer.
        if (chars) k.s = dictKeyChar_dictGetCharKey(ko) ? dictKeyChar_dictGetCharKey(ko) : "";
        else k.i = dictKeyInt_dictGetIntKey(ko);
        return k;
    }

    // ---- The model ---------------------------------------------------------
    Order order() const {
        // Sorts pointers, so entries itself stays put. Within a bucket the higher seq comes first:
        // entries with seq 3 and 7 are walked as 7, 3. No two entries share a seq, so the result
        // does not depend on std::sort being unstable.
        std::vector<const Entry *> v;
        for (const Entry &e : entries) v.push_back(&e);
        std::sort(v.begin(), v.end(), [this](const Entry *a, const Entry *b) {
            int32_t ba = bucket(a->key, tableSize), bb = bucket(b->key, tableSize);
            return ba != bb ? ba < bb : a->seq > b->seq;
        });
        Order o;
        for (const Entry *e : v) o.push_back({e->seq, e->member});
        return o;
    }
    // What a walk yields: the members up to the first 0.
    std::vector<tevWord> walked() const {
        std::vector<tevWord> v;
        for (const Pos &p : order()) {
            if (!p.value) break;
            v.push_back(p.value);
        }
        return v;
    }
    // A null key matches no entry, although Key's own comparison calls two null keys equal.
    long indexOf(const Key &k) const {
        for (size_t i = 0; i < entries.size(); ++i)
            if (!k.null && entries[i].key == k) return static_cast<long>(i);
        return -1;
    }
    // Leads from a position in an Order back to the entry, whatever was erased in between. The
    // answer is -1 once the entry is gone, so callers ask before they unfile it.
    long bySeq(long s) const {
        for (size_t i = 0; i < entries.size(); ++i)
            if (entries[i].seq == s) return static_cast<long>(i);
        return -1;
    }
    long refs(tevWord m) const {
        return std::count_if(entries.begin(), entries.end(), [m](const Entry &e) { return e.member == m; });
    }
    // A member filed under two keys must not be released through one of them, because the other
    // entry would still point to it. For 0 there is nothing to release.
    bool releasable(tevWord m) const { return !m || refs(m) == 1; }
    bool matches(tevWord member, tevWord obj) const {
        if (identity) return member == obj;
        return pool.isSame(member, obj);
    }
    // The first entry brings the table into being with 101 buckets, unless dictSetSize chose a
    // size before. The caller has checked that the key is not present yet.
    void file(const Key &k, tevWord m) {
        if (!tableSize) tableSize = 101;
        entries.push_back({k, m, seq++});
    }
    // A removal by key: member 0 stays filed.
    tevWord unfile(long i) {
        // Callers use the answer as a test as well: 0 means the entry is still there and no
        // release is to be expected. The index must be valid, and every later index moves down by
        // one after the erase.
        tevWord m = entries[static_cast<size_t>(i)].member;
        if (m) entries.erase(entries.begin() + i);
        return m;
    }

    tevWord fresh() { return pool.obj(pool.make(in.number(0, 9), in.pick(8) == 0)); }
    // One draw in six gives 0 to try the refusal, and another reuses a filed member, which is how
    // a member comes to stand under two keys.
    tevWord member() {
        int k = in.pick(6);
        if (k == 0) return 0;
        if (k == 1 && !entries.empty())
            return entries[static_cast<size_t>(in.pick(static_cast<int>(entries.size())))].member;
        return fresh();
    }
    // Something to look for: 0, an object just made that no entry holds, or a member that is
    // filed.
    tevWord probe() {
        int k = in.pick(4);
        if (k == 0) return 0;
        if (k == 1 || entries.empty()) return fresh();
        return entries[static_cast<size_t>(in.pick(static_cast<int>(entries.size())))].member;
    }

    // ---- The calls: typed where the class has them, else by key object ----
    tevWord typedAdd(const Key &k, tevWord m) {
        // A null string key is passed on as a null pointer. Integer keys have no such form, so
        // typedNow() keeps null integer keys away from here.
        const char *s = k.null ? nullptr : k.s.c_str();
        switch (mode) {
        case Chars: return CharDictionary_charDictAdd(d, s, m);
        case IChars: return ICharDictionary_iCharDictAdd(d, s, m);
        case Ints: return IntDictionary_intDictAdd(d, k.i, m);
        default: return IIntDictionary_iIntDictAdd(d, k.i, m);
        }
    }
    // Covers both lookup and removal, because both answer the member found or 0 and the caller
    // checks them the same way.
    tevWord typedFind(const Key &k, bool remove) {
        const char *s = k.null ? nullptr : k.s.c_str();
        switch (mode) {
        case Chars: return remove ? CharDictionary_charDictRemove(d, s) : CharDictionary_charDictFind(d, s);
        case IChars: return remove ? ICharDictionary_iCharDictRemove(d, s) : ICharDictionary_iCharDictFind(d, s);
        case Ints: return remove ? IntDictionary_intDictRemove(d, k.i) : IntDictionary_intDictFind(d, k.i);
        default: return remove ? IIntDictionary_iIntDictRemove(d, k.i) : IIntDictionary_iIntDictFind(d, k.i);
        }
    }
    // Integer keys have no null form in the typed calls.
    bool typedNow(const Key &k) { return typed && (chars || !k.null) && in.pick(3); }

    // The expected outcome is settled before the call, while entries still shows the state the
    // dictionary is in. An accepted add answers the member, a refused one 0.
    void add() {
        Key k = key();
        tevWord m = member();
        bool ok = m && !k.null && indexOf(k) < 0;  // member 0 is refused
        if (typedNow(k)) {
            setOperation("typed add");
            same(static_cast<long>(typedAdd(k, m)), ok ? static_cast<long>(m) : 0, "typed add");
        } else {
            setOperation("dictAdd");
            tevWord ko = keyObject(k);
            // An accepted key object belongs to the dictionary from here on, so it is freed below
            // only after a refusal.
            same(static_cast<long>(Dictionary_dictAdd(d, ko, m)), ok ? static_cast<long>(m) : 0, "dictAdd");
            if (!ok) TEVObject_tevFree(ko);  // a refused key stays the caller's
        }
        if (ok) file(k, m);
    }

    // The wanted member is read before the call, since a removal changes the table. An absent key
    // and a null key both give 0.
    void find(bool remove) {
        Key k = key();
        long i = indexOf(k);
        tevWord want = i >= 0 ? entries[static_cast<size_t>(i)].member : 0;
        if (typedNow(k)) {
            setOperation(remove ? "typed remove" : "typed find");
            same(static_cast<long>(typedFind(k, remove)), static_cast<long>(want), "typed find or remove");
        } else if (!remove && in.pick(4) == 0) {
            setOperation("dictFind with a key of the other class");
            tevWord ko = chars ? dictKeyIntNew(k.i) : dictKeyCharNew("a");
            same(static_cast<long>(Dictionary_dictFind(d, ko)), 0, "dictFind of the wrong key class");
            TEVObject_tevFree(ko);
            return;
        } else {
            setOperation(remove ? "dictRemove" : "dictFind");
            tevWord ko = keyObject(k);
            tevWord got = remove ? Dictionary_dictRemove(d, ko) : Dictionary_dictFind(d, ko);
            same(static_cast<long>(got), static_cast<long>(want), "dictFind or dictRemove");
            TEVObject_tevFree(ko);  // the caller's
        }
        if (remove && i >= 0) unfile(i);
    }

    // An absent or null key gives m = 0, which counts as releasable, so the call is still made and
    // must then release nothing.
    void removeAndFree() {
        Key k = key();
        long i = indexOf(k);
        tevWord m = i >= 0 ? entries[static_cast<size_t>(i)].member : 0;
        if (!releasable(m)) return;
        setOperation("dictRemoveAndFree");
        tevWord ko = keyObject(k);
        Dictionary_dictRemoveAndFree(d, ko);
        TEVObject_tevFree(ko);
        // The model entry goes first, and only a member that really left the table is reported to
        // the pool as released.
        if (i >= 0 && unfile(i)) pool.expectRelease(m);
    }

    // The head of the lowest bucket goes, unless its member is 0.
    tevWord removeAnyModel() {
        Order o = order();
        if (o.empty()) return 0;
        return unfile(bySeq(o.front().id));
    }

    // count goes by what a walk yields, size by the number of buckets: three entries in a default
    // table give count 3 and size 101.
    void queries() {
        tevWord obj = probe();
        setOperation("count, isEmpty, isMember, numberOf, size");
        std::vector<tevWord> w = walked();
        long hits = std::count_if(w.begin(), w.end(), [&](tevWord m) { return matches(m, obj); });
        same(kupContainer_count(d), static_cast<long>(w.size()), "count");
        same(kupContainer_isEmpty(d), w.empty(), "isEmpty");
        same(kupContainer_isMember(d, obj), hits > 0, "isMember");
        same(kupContainer_numberOf(d, obj), hits, "numberOf");
        same(kupContainer_size(d), tableSize, "size");
    }

    // The walk check answers the real tokens in the model's order, so t[i] belongs to o[i]. They
    // are read before the call because a removal ends the life of its token.
    void tokenStep() {
        Order o = order();
        std::vector<tevWord> t = checkWalks(d, o, false);
        // An index of -1 stands for token 0, which is used for an empty dictionary and in one draw
        // out of four otherwise.
        long i = !o.empty() && in.pick(4) ? in.pick(static_cast<int>(o.size())) : -1;
        tevWord token = i >= 0 ? t[static_cast<size_t>(i)] : 0;
        // The answer a forward removal should give. With three entries, i = 1 expects t[2], i = 2
        // expects 0, and token 0 expects t[0] as at the start of a walk.
        tevWord next =
            i >= 0 ? (i + 1 < static_cast<long>(t.size()) ? t[static_cast<size_t>(i + 1)] : 0) : (t.empty() ? 0 : t[0]);
        int op = in.pick(4);
        if (op == 0) {
            setOperation("tokenValue, doPrevious, deleteAndPrev, frAndPrev");
            same(static_cast<long>(kupContainer_tokenValue(d, token)),
                 i >= 0 ? static_cast<long>(o[static_cast<size_t>(i)].value) : 0, "tokenValue");
            // The backward methods answer 0 for any token and remove nothing, so the model is left
            // as it is.
            same(static_cast<long>(kupContainer_doPrevious(d, token)), 0, "doPrevious");
            same(static_cast<long>(kupContainer_deleteAndPrev(d, token)), 0, "deleteAndPrev");
            same(static_cast<long>(kupContainer_frAndPrev(d, token)), 0, "frAndPrev");
            return;
        }
        bool fr = op == 2;
        tevWord m = i >= 0 ? o[static_cast<size_t>(i)].value : 0;
        if (fr && !releasable(m)) return;
        setOperation(fr ? "frAndNext" : "deleteAndNext");
        tevWord r = fr ? kupContainer_frAndNext(d, token) : kupContainer_deleteAndNext(d, token);
        same(static_cast<long>(r), static_cast<long>(next), "removal at a token");
        // unfile() has to stand before fr in this test, as the entry leaves the model whether or
        // not its member is released.
        if (i >= 0 && unfile(bySeq(o[static_cast<size_t>(i)].id)) && fr) pool.expectRelease(m);
    }

    void getKey() {
        if (mode != Chars && mode != IChars) return;
        Order o = order();
        // Ranges from 0 to one more than the number of entries, so the Iterator is also left
        // before its first step and moved past the end.
        int steps = in.pick(static_cast<int>(o.size()) + 2);
        tevWord it = TEVClass_tevNew(IteratorClassData[0]);
        Iterator_associate(it, d);
        for (int k = 0; k < steps; ++k) Iterator_next(it);
        setOperation("charDictGetKey");
        auto read = [&](tevWord x) {
            return mode == Chars ? CharDictionary_charDictGetKey(d, x) : ICharDictionary_iCharDictGetKey(d, x);
        };
        // The Iterator stands on entry steps - 1 of the order, or at 0.
        const char *got = read(it);
        // With three entries, 1 to 3 steps give entries 0 to 2, while 0 and 4 steps give -1, where
        // no key can be read.
        long at = steps >= 1 && steps <= static_cast<long>(o.size()) ? steps - 1 : -1;
        if (at < 0 || static_cast<size_t>(at) >= o.size()) {
            expect(got == nullptr, "key at position 0");
        } else {
            expect(got != nullptr, "key at an entry");
            expect(got && entries[static_cast<size_t>(bySeq(o[static_cast<size_t>(at)].id))].key.s == got,
                   "key string");
        }
        expect(read(d) == nullptr, "key read from what is no Iterator");
        TEVObject_tevFree(it);
    }

    // Another dictionary of the same class, with entries of fresh members;
    // or the dictionary itself, a List, or 0. `walk`: its (key, member)
    // pairs as its walk yields them.
    struct Other {
        tevWord c = 0;
        // own: the caller has to free c. dict: c is a dictionary, so a pour or collect has
        // something to work with.
        bool own = false, dict = false;
        std::vector<Entry> filed;  // for a new dictionary: its entries
    };
    // The fourth draw falls through all branches and leaves c at 0.
    Other other() {
        Other o;
        int k = in.pick(4);
        if (k == 0) {
            o.c = d, o.dict = true;
        } else if (k == 1) {
            o.c = TEVClass_tevNew(classOf(mode)), o.own = o.dict = true;
            for (int n = in.pick(5); n > 0; --n) {
                Key key_ = key();
                if (key_.null) continue;
                tevWord m = fresh();
                // Keys are kept distinct here, so every add to the new dictionary succeeds and
                // takes over its key object.
                if (std::none_of(o.filed.begin(), o.filed.end(), [&](const Entry &e) { return e.key == key_; })) {
                    o.filed.push_back({key_, m, seq++});
                    Dictionary_dictAdd(o.c, keyObject(key_), m);
                }
            }
        } else if (k == 2) {
            o.c = TEVClass_tevNew(ListClassData[0]), o.own = true;
        }
        return o;
    }
    // The entries a walk of another new dictionary yields, in its order.
    std::vector<Entry> walkOf(const std::vector<Entry> &filed) const {
        std::vector<Entry> v = filed;
        std::sort(v.begin(), v.end(), [this](const Entry &a, const Entry &b) {
            int32_t ba = bucket(a.key, 101), bb = bucket(b.key, 101);
            return ba != bb ? ba < bb : a.seq > b.seq;
        });
        std::vector<Entry> out;
        for (const Entry &e : v) {
            if (!e.member) break;
            out.push_back(e);
        }
        return out;
    }

    // Called from inside a walk, when entries no longer describes the table. It therefore decides
    // from tokens read off the real dictionary and leaves the model to resync().
    void hostileAction(tevWord current, bool mayRelease) {
        int k = in.pick(5);
        if (k == 0) {
            // The bound on the pool lets a walk that keeps meeting newly added entries come to an
            // end.
            if (pool.size() < 80) {
                Key key_ = key();
                if (!key_.null) {
                    tevWord ko = keyObject(key_);
                    if (!Dictionary_dictAdd(d, ko, fresh())) TEVObject_tevFree(ko);
                }
            }
            return;
        }
        std::vector<tevWord> t = tokens(d, 100000);
        if (t.empty()) return;
        // Any entry, or the given member's, or the one the walk meets after it.
        long i = k >= 3 ? givenOrAfter(d, t, current, k == 4) : in.pick(static_cast<int>(t.size()));
        if (i < 0) return;
        tevWord e = t[static_cast<size_t>(i)];
        tevWord m = kupContainer_tokenValue(d, e);
        // A random pick that lands on the current member is dropped; only the draws 3 and 4 aim at
        // that member or its follower.
        if (!m || (k < 3 && m == current)) return;
        // Removal goes by key, so the entry's key is rebuilt as an object of this function's own,
        // which lives through the removal and is freed afterwards.
        tevWord ko = keyObject(keyOf(e));
        // A release needs permission from the running call and a member held exactly once; for the
        // current member or its follower a further draw decides. In every other case the entry is
        // taken out and the member lives on.
        if (k == 1 || !mayRelease || holdersOf(d, t, m) != 1 || (k >= 3 && in.pick(2))) {
            Dictionary_dictRemove(d, ko);
        } else {
            pool.expectRelease(m);
            Dictionary_dictRemoveAndFree(d, ko);
        }
        TEVObject_tevFree(ko);
        noteTaken(d, current);
    }
    // Rebuilds the model from the real table, numbering downwards so that order() gives the same
    // walk again. With seq = 10 and three tokens, base is 13, the entries get 13, 12 and 11, and
    // the next add gets 14.
    void resync() {
        std::vector<tevWord> t = tokens(d, 100000);
        entries.clear();
        long base = seq + static_cast<long>(t.size());
        for (size_t i = 0; i < t.size(); ++i)
            entries.push_back({keyOf(t[i]), kupContainer_tokenValue(d, t[i]), base - static_cast<long>(i)});
        seq = base + 1;
    }

    // Kinds 0 to 2 run a callback over the entries (apply, purge, collect); kind 3 is a pour,
    // which has none and is finished first.
    void bulkStep() {
        int kind = in.pick(4);
        if (kind == 3) {
            Other o = other();
            setOperation("dictPour");
            same(Dictionary_dictPour(d, o.c), 0, "dictPour");
            // Only a new dictionary changes the model. Pouring d into itself finds every key
            // present, and a List or 0 adds nothing.
            if (o.own && o.dict)
                for (const Entry &e : walkOf(o.filed))
                    if (indexOf(e.key) < 0) file(e.key, e.member);
            if (o.own) TEVObject_tevFree(o.c);  // releases its entries and keys, no member
            return;
        }
        // A collected member may not be released while the target holds it.
        BulkCall call(in, [this, kind](tevWord m) { hostileAction(m, kind != 2); });
        bool bad = call.isHostile();
        const std::vector<tevWord> &selected = call.selected();
        // Both are taken before the call, because a callback may alter the dictionary while it
        // runs.
        std::vector<tevWord> w = walked();
        Order o = order();
        if (kind == 0) {
            setOperation(bad ? "dictApply, hostile" : "dictApply");
            same(Dictionary_dictApply(d, applyFn), 0, "dictApply");
            if (!bad) expect(seen == w, "members dictApply visits");
        } else if (kind == 1) {
            setOperation(bad ? "dictPurge, hostile" : "dictPurge");
            bool shared = false;
            // A purge releases what it selects. If a selected member stands under a second key the
            // purge is left out, since it would be released while another entry refers to it.
            for (tevWord m : w) shared = shared || (call.picks(m) && refs(m) > 1);
            if (!shared) {
                Dictionary_dictPurge(d, testFn);
                if (!bad) {
                    expect(seen == w, "members dictPurge tests");
                    // The check above leaves each selected member with a single entry, so the
                    // first match is the right one and the search cannot fail.
                    for (tevWord m : selected) {
                        auto it =
                            std::find_if(entries.begin(), entries.end(), [m](const Entry &e) { return e.member == m; });
                        entries.erase(it);
                    }
                }
                for (tevWord m : keptSelection(selected)) pool.expectRelease(m);
            }
        } else {
            Other t = other();
            setOperation(bad ? "dictCollect, hostile" : "dictCollect");
            Dictionary_dictCollect(d, testFn, t.c);
            // With a target that is no dictionary the test function is not called at all.
            if (!bad) expect(t.dict ? seen == w : seen.empty(), "members dictCollect tests");
            if (!bad && t.own && t.dict) {
                // The target holds its own entries and the selected pairs
                // whose keys it did not have.
                std::vector<Entry> want = t.filed;
                // Walking in order and handing out rising seq values imitates the order in which
                // the collect files its pairs. A key the target already has keeps its old member.
                for (const Pos &p : o) {
                    if (!p.value) break;
                    const Entry &e = entries[static_cast<size_t>(bySeq(p.id))];
                    if (std::find(selected.begin(), selected.end(), e.member) != selected.end() &&
                        std::none_of(want.begin(), want.end(), [&](const Entry &x) { return x.key == e.key; }))
                        want.push_back({e.key, e.member, seq++});
                }
                std::vector<Entry> sorted = want;
                std::sort(sorted.begin(), sorted.end(), [this](const Entry &a, const Entry &b) {
                    int32_t ba = bucket(a.key, 101), bb = bucket(b.key, 101);
                    return ba != bb ? ba < bb : a.seq > b.seq;
                });
                std::vector<tevWord> tt = tokens(t.c, 100000);
                same(static_cast<long>(tt.size()), static_cast<long>(sorted.size()), "entries of the collect target");
                for (size_t i = 0; i < tt.size() && i < sorted.size(); ++i) {
                    same(static_cast<long>(kupContainer_tokenValue(t.c, tt[i])), static_cast<long>(sorted[i].member),
                         "member of the collect target");
                    expect(keyOf(tt[i]) == sorted[i].key, "key of the collect target");
                }
            }
            if (t.own) TEVObject_tevFree(t.c);
        }
        // After a callback that may have changed things, the table itself is the only source for
        // the model.
        if (bad) resync();
    }

    void step() {
        switch (in.pick(13)) {
        case 0:
        case 1: add(); break;
        case 2: find(false); break;
        case 3: find(true); break;
        case 4: removeAndFree(); break;
        case 5: {
            setOperation("dictRemoveAny");
            // The model moves first because it yields the expected answer; after the real call the
            // two agree again.
            tevWord want = removeAnyModel();
            same(static_cast<long>(Dictionary_dictRemoveAny(d)), static_cast<long>(want), "dictRemoveAny");
            break;
        }
        case 6:
            setOperation("dictClear");
            // Empties the model but keeps tableSize, so the table is expected to outlive a clear
            // and a later dictSetSize to be refused.
            while (removeAnyModel()) {}
            Dictionary_dictClear(d);
            break;
        // A size is accepted only before a table exists and from 1 up. Small sizes make long
        // chains, which exercise the order within a bucket.
        case 7: {
            // (A size of 2^31 - 1 would be an honest request for 16 GB.)
            int32_t n = in.u8() == 0xff ? INT32_MIN : in.pick(16) - 2;
            setOperation("dictSetSize");
            bool ok = tableSize == 0 && n >= 1;
            same(Dictionary_dictSetSize(d, n), ok ? 0 : -1, "dictSetSize");
            if (ok) tableSize = n;
            break;
        }
        case 8: queries(); break;
        case 9: tokenStep(); break;
        case 10: getKey(); break;
        case 11: bulkStep(); break;
        default: {
            Order o = order();
            iter.step(
                in, o, false,
                [this, o](size_t i, bool fr) {
                    long at = bySeq(o[i].id);
                    tevWord m = entries[static_cast<size_t>(at)].member;
                    if (fr && !releasable(m)) return false;
                    if (unfile(at) && fr) pool.expectRelease(m);
                    return true;
                },
                [this] { return order(); });
        }
        }
    }

    void run() {
        for (int steps = 0; in.more() && steps < 200; ++steps) {
            // Shrinks from above 40 entries to 20. The members are taken out, not released, so one
            // that is filed twice does no harm here.
            if (entries.size() > 40) {  // keep it small
                setOperation("dictRemoveAny");
                while (entries.size() > 20 && removeAnyModel()) Dictionary_dictRemoveAny(d);
                // The model changed outside the Iterator's own step, so its checker has to be
                // given the new order.
                iter.follow(order());
            }
            step();
            checkStep(d, order(), false, iter);
        }
        // The Iterator is ended before the dictionary it walks is freed.
        iter.end();
        setOperation("tevFree of the dictionary");
        TEVObject_tevFree(d);  // releases entries and keys, no member
    }
};

}  // namespace

// Each input builds its own dictionary and model, so no entry carries over from one input to the
// next.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    return runInput(data, size, [](Input &in) { DictRun(in).run(); });
}
