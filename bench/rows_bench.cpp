// The workloads of the performance table, each as BM_<Row>_Kaldo beside its
// peers BM_<Row>_Std (the C++ standard library) and BM_<Row>_GLib, doing
// the same work on heap-object members (peers.h) in the same process.
// bench/ratios runs them and prints the table.
#include <benchmark/benchmark.h>
#include <glib.h>
#include <kaldo/kaldo.hpp>

#include <algorithm>
#include <list>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <kaldo/array.h>
#include <kaldo/dictchar.h>
#include <kaldo/dictint.h>
#include <kaldo/iterator.h>
#include <kaldo/list.h>
#include <kaldo/set.h>

#include "gobj_peer.h"
#include "peers.h"

namespace {

using namespace bench;
using benchmark::DoNotOptimize;

// Registers a row: BM_<row>_Kaldo and its peers BM_<row>_Std and
// BM_<row>_GLib; ALLOCATOR_ROW also KALDO under each allocator (peers.h).
#define PEERS(row, ...)                    \
    BENCHMARK(BM_##row##_Std) __VA_ARGS__; \
    BENCHMARK(BM_##row##_GLib) __VA_ARGS__
#define ROW(row, ...)                        \
    BENCHMARK(BM_##row##_Kaldo) __VA_ARGS__; \
    PEERS(row, __VA_ARGS__)
#define ALLOCATOR_ROW(row, ...)                            \
    KALDO_BENCH_ALLOCATORS(BM_##row##_Kaldo, __VA_ARGS__); \
    PEERS(row, __VA_ARGS__)

constexpr int32_t kMillion = 1000000;
constexpr int32_t kDictKeys = 200000;
// With 200000 keys this comes to just under one entry per bucket on average.
constexpr int32_t kDictBuckets = 200003;  // "sized for 200k keys": a prime near it

// ---- A call reading one word of instance data ---------------------------

struct Counted {
    virtual ~Counted() = default;
    virtual int32_t get() const = 0;
};
// noipa keeps the compiler from inlining get or using what it knows of its body, so reading v
// takes a real call.
struct CountedImpl : Counted {
    explicit CountedImpl(int32_t v) : v(v) {}
    __attribute__((noipa)) int32_t get() const override { return v; }
    int32_t v;
};

// Passing the object through DoNotOptimize makes the compiler treat it as changed on each pass, so
// the call cannot be moved out of the loop or its result reused.
void BM_Call_Kaldo(benchmark::State &state) {
    tevWord it = TEVClass_tevNew(IteratorNewClass(2, 1));  // getState: one word
    for (auto _ : state) {
        DoNotOptimize(it);
        DoNotOptimize(Iterator_getState(it));
    }
    TEVObject_tevFree(it);
}
void BM_Call_Std(benchmark::State &state) {
    Counted *c = new CountedImpl(0);
    for (auto _ : state) {
        // Hides the pointer's origin. Otherwise the compiler could see that c is a CountedImpl and
        // replace the virtual call with a direct one.
        DoNotOptimize(c);
        DoNotOptimize(c->get());
    }
    delete c;
}
// The time covers the type check and the class lookup in bench_gobj_get as well as the call
// through the slot.
void BM_Call_GLib(benchmark::State &state) {
    void *o = bench_gobj_new(0);
    for (auto _ : state) {
        DoNotOptimize(o);
        DoNotOptimize(bench_gobj_get(o));
    }
    bench_gobj_free(o);
}
ROW(Call);

// ---- Make and release a small instance, 1024 alive ----------------------

constexpr size_t kAlive = 1024;

void BM_Make_Kaldo(benchmark::State &state) {
    std::vector<tevWord> ring = makeNums(kAlive);
    tevWord cls = numClass();
    size_t i = 0;
    for (auto _ : state) {
        TEVObject_tevFree(ring[i]);
        DoNotOptimize(ring[i] = TEVClass_tevNew(cls));
        i = (i + 1) % kAlive;
    }
    freeNums(ring);
}
void BM_Make_Std(benchmark::State &state) {
    std::vector<Obj *> ring = makeObjs(kAlive);
    size_t i = 0;
    for (auto _ : state) {
        delete ring[i];
        DoNotOptimize(ring[i] = new Obj(0));
        i = (i + 1) % kAlive;
    }
    freeObjs(ring);
}
struct GObjRec {  // GLib's way to make a small record: the slice allocator
    int32_t n;
};
void BM_Make_GLib(benchmark::State &state) {
    std::vector<GObjRec *> ring(kAlive);
    for (auto &r : ring) r = g_slice_new0(GObjRec);
    size_t i = 0;
    for (auto _ : state) {
        g_slice_free(GObjRec, ring[i]);
        DoNotOptimize(ring[i] = g_slice_new0(GObjRec));
        i = (i + 1) % kAlive;
    }
    for (auto r : ring) g_slice_free(GObjRec, r);
}
ALLOCATOR_ROW(Make);
// The same churn on 1 and 8 threads at once, each on a ring of its own
// (wall-clock time per make + release of all threads together; in the
// checked build every release goes through the quarantine).
void buildNum(const benchmark::State &) { numClass(); }  // before the threads race
BENCHMARK(BM_Make_Kaldo)->Name("BM_Churn_Kaldo")->Setup(buildNum)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(BM_Make_Std)->Name("BM_Churn_Std")->Threads(1)->Threads(8)->UseRealTime();

// ---- Array: 1M seqPut, 10M seqAt, seqReverse -----------------------------

void BM_Array_Kaldo(benchmark::State &state) {
    std::vector<tevWord> m = makeNums(kMillion);
    tevWord a = TEVClass_tevNew(ArrayNewClass(2, 1));
    // Outside the loop, so that the allocation of the slots is not part of the row.
    Array_seqAlloc(a, kMillion);
    for (auto _ : state) {
        for (int32_t i = 0; i < kMillion; ++i) Array_seqPut(a, m[i], i);  // overwrites
        for (int pass = 0; pass < 10; ++pass)
            for (int32_t i = 0; i < kMillion; ++i) DoNotOptimize(Sequence_seqAt(a, i));
        // Leaves the members in reverse order. The puts of the next iteration write all slots
        // again, so the iterations do the same work.
        Sequence_seqReverse(a);
    }
    // Freeing the array would release the members in it, and freeNums releases them below. The
    // slots are emptied so that this happens once.
    for (int32_t i = 0; i < kMillion; ++i) Array_seqPut(a, 0, i);
    TEVObject_tevFree(a);
    freeNums(m);
}
void BM_Array_Std(benchmark::State &state) {
    std::vector<Obj *> m = makeObjs(kMillion);
    // Created at full length, so the loop assigns to existing elements and never grows the vector.
    std::vector<Obj *> v(kMillion);
    for (auto _ : state) {
        for (int32_t i = 0; i < kMillion; ++i) v[i] = m[i];
        for (int pass = 0; pass < 10; ++pass)
            for (int32_t i = 0; i < kMillion; ++i) DoNotOptimize(v[i]);
        std::reverse(v.begin(), v.end());
    }
    freeObjs(m);
}
void BM_Array_GLib(benchmark::State &state) {
    std::vector<Obj *> m = makeObjs(kMillion);
    GPtrArray *v = g_ptr_array_sized_new(kMillion);
    // g_ptr_array_sized_new reserves space but leaves the length at 0. This sets the length to a
    // million null pointers, which the indexed writes then replace.
    g_ptr_array_set_size(v, kMillion);
    for (auto _ : state) {
        for (int32_t i = 0; i < kMillion; ++i) g_ptr_array_index(v, i) = m[i];
        for (int pass = 0; pass < 10; ++pass)
            for (int32_t i = 0; i < kMillion; ++i) DoNotOptimize(g_ptr_array_index(v, i));
        // Reverses by swapping from both ends inwards, 500000 swaps. v->len is unsigned, so the
        // expression v->len - 1 needs an array that is not empty.
        for (guint i = 0, j = v->len - 1; i < j; ++i, --j) std::swap(v->pdata[i], v->pdata[j]);
    }
    // TRUE frees the pointer storage as well. No element free function was set, so the objects are
    // left for freeObjs.
    g_ptr_array_free(v, TRUE);
    freeObjs(m);
}
ROW(Array, ->Unit(benchmark::kMillisecond));

// ---- List ends: 1M seqAddLast, then 1M seqRemoveFirst --------------------

void BM_ListEnds_Kaldo(benchmark::State &state) {
    // An iteration covers making the list, a million adds, a million removals from the other end
    // and the release of a list that is empty by then.
    std::vector<tevWord> m = makeNums(kMillion);
    tevWord cls = ListNewClass(2, 1);
    for (auto _ : state) {
        tevWord l = TEVClass_tevNew(cls);
        for (tevWord o : m) List_seqAddLast(l, o);
        for (int32_t i = 0; i < kMillion; ++i) DoNotOptimize(List_seqRemoveFirst(l));
        TEVObject_tevFree(l);
    }
    freeNums(m);
}
void BM_ListEnds_Std(benchmark::State &state) {
    std::vector<Obj *> m = makeObjs(kMillion);
    for (auto _ : state) {
        std::list<Obj *> l;
        for (Obj *o : m) l.push_back(o);
        for (int32_t i = 0; i < kMillion; ++i) {
            // pop_front returns nothing, so the member is read first, to match seqRemoveFirst and
            // g_queue_pop_head, which return it.
            DoNotOptimize(l.front());
            l.pop_front();
        }
    }
    freeObjs(m);
}
void BM_ListEnds_GLib(benchmark::State &state) {
    std::vector<Obj *> m = makeObjs(kMillion);
    for (auto _ : state) {
        GQueue *q = g_queue_new();
        for (Obj *o : m) g_queue_push_tail(q, o);
        for (int32_t i = 0; i < kMillion; ++i) DoNotOptimize(g_queue_pop_head(q));
        g_queue_free(q);
    }
    freeObjs(m);
}
ALLOCATOR_ROW(ListEnds, ->Unit(benchmark::kMillisecond));

// ---- Iterator walks of 1M members -----------------------------------------

int32_t walk(tevWord it, tevWord container) {
    int32_t n = 0;
    // Starts the walk afresh, so the same iterator can be used again in each iteration.
    // Iterator_next yields 0 at the end, so a zero member would end the count early.
    Iterator_associate(it, container);
    while (Iterator_next(it)) ++n;
    return n;
}

void BM_ListWalk_Kaldo(benchmark::State &state) {
    std::vector<tevWord> m = makeNums(kMillion);
    tevWord l = TEVClass_tevNew(ListNewClass(2, 1));
    for (tevWord o : m) List_seqAddLast(l, o);
    tevWord it = TEVClass_tevNew(IteratorNewClass(2, 1));
    for (auto _ : state) DoNotOptimize(walk(it, l));
    TEVObject_tevFree(it);
    TEVObject_tevFree(l);  // a List releases its nodes, not its members
    freeNums(m);
}
// The C++ peer of both walks: a range loop over the container.
template <class Container> void stdWalk(benchmark::State &state) {
    std::vector<Obj *> m = makeObjs(kMillion);
    Container c(m.begin(), m.end());
    for (auto _ : state) {
        int32_t n = 0;
        for (Obj *o : c) n += o != nullptr;
        DoNotOptimize(n);
    }
    freeObjs(m);
}
void BM_ListWalk_Std(benchmark::State &state) { stdWalk<std::list<Obj *>>(state); }
void BM_ListWalk_GLib(benchmark::State &state) {
    std::vector<Obj *> m = makeObjs(kMillion);
    GQueue *q = g_queue_new();
    for (Obj *o : m) g_queue_push_tail(q, o);
    for (auto _ : state) {
        int32_t n = 0;
        for (GList *e = q->head; e; e = e->next) n += e->data != nullptr;
        DoNotOptimize(n);
    }
    g_queue_free(q);
    freeObjs(m);
}
ROW(ListWalk, ->Unit(benchmark::kMillisecond));

// The array owns its members at the end, so there is no freeNums here, unlike in
// BM_ListWalk_Kaldo; adding one would free them twice.
void BM_ArrayWalk_Kaldo(benchmark::State &state) {
    std::vector<tevWord> m = makeNums(kMillion);
    tevWord a = TEVClass_tevNew(ArrayNewClass(2, 1));
    Array_seqAlloc(a, kMillion);
    for (int32_t i = 0; i < kMillion; ++i) Array_seqPut(a, m[i], i);
    tevWord it = TEVClass_tevNew(IteratorNewClass(2, 1));
    for (auto _ : state) DoNotOptimize(walk(it, a));
    TEVObject_tevFree(it);
    TEVObject_tevFree(a);  // releases the members
}
void BM_ArrayWalk_Std(benchmark::State &state) { stdWalk<std::vector<Obj *>>(state); }
void BM_ArrayWalk_GLib(benchmark::State &state) {
    std::vector<Obj *> m = makeObjs(kMillion);
    GPtrArray *v = g_ptr_array_sized_new(kMillion);
    // The capacity was reserved above, so these adds do not move the array.
    for (Obj *o : m) g_ptr_array_add(v, o);
    for (auto _ : state) {
        int32_t n = 0;
        for (guint i = 0; i < v->len; ++i) n += g_ptr_array_index(v, i) != nullptr;
        DoNotOptimize(n);
    }
    g_ptr_array_free(v, TRUE);
    freeObjs(m);
}
ROW(ArrayWalk, ->Unit(benchmark::kMillisecond));

// ---- Dictionaries: 200k adds, 5 x 200k finds, 200k removes -----------------

void BM_IntDict_Kaldo(benchmark::State &state) {
    std::vector<tevWord> m = makeNums(kDictKeys);
    std::vector<int32_t> keys = intKeys(kDictKeys);
    tevWord cls = IntDictionaryNewClass(2, 1);
    for (auto _ : state) {
        tevWord d = TEVClass_tevNew(cls);
        // Sized while still empty, so the adds go straight into the final table.
        Dictionary_dictSetSize(d, kDictBuckets);
        for (int32_t i = 0; i < kDictKeys; ++i) IntDictionary_intDictAdd(d, keys[i], m[i]);
        for (int pass = 0; pass < 5; ++pass)
            for (int32_t k : keys) DoNotOptimize(IntDictionary_intDictFind(d, k));
        // Removes in the order of insertion and leaves the dictionary empty, so the release after
        // it has no entries to free. An iteration makes 1.4 million calls: 200000 adds, a million
        // finds and 200000 removals.
        for (int32_t k : keys) DoNotOptimize(IntDictionary_intDictRemove(d, k));
        TEVObject_tevFree(d);
    }
    freeNums(m);
}
void BM_IntDict_Std(benchmark::State &state) {
    std::vector<Obj *> m = makeObjs(kDictKeys);
    std::vector<int32_t> keys = intKeys(kDictKeys);
    for (auto _ : state) {
        std::unordered_map<int32_t, Obj *> d;
        d.reserve(kDictKeys);
        for (int32_t i = 0; i < kDictKeys; ++i) d.emplace(keys[i], m[i]);
        // The result of find is dereferenced without a test against end, which is valid because
        // all the keys were added above.
        for (int pass = 0; pass < 5; ++pass)
            for (int32_t k : keys) DoNotOptimize(d.find(k)->second);
        for (int32_t k : keys) DoNotOptimize(d.erase(k));
    }
    freeObjs(m);
}
void BM_IntDict_GLib(benchmark::State &state) {
    std::vector<Obj *> m = makeObjs(kDictKeys);
    std::vector<int32_t> keys = intKeys(kDictKeys);
    for (auto _ : state) {
        // The table starts small and grows while it is filled, so its rehashing is part of the
        // time, whereas the other two are sized beforehand.
        GHashTable *d = g_hash_table_new(g_direct_hash, g_direct_equal);
        // The number itself is stored in the key pointer, so no key is allocated and g_direct_hash
        // needs no memory access.
        for (int32_t i = 0; i < kDictKeys; ++i) g_hash_table_insert(d, GINT_TO_POINTER(keys[i]), m[i]);
        for (int pass = 0; pass < 5; ++pass)
            for (int32_t k : keys) DoNotOptimize(g_hash_table_lookup(d, GINT_TO_POINTER(k)));
        for (int32_t k : keys) DoNotOptimize(g_hash_table_remove(d, GINT_TO_POINTER(k)));
        g_hash_table_destroy(d);
    }
    freeObjs(m);
}
ALLOCATOR_ROW(IntDict, ->Unit(benchmark::kMillisecond));

// Each peer keeps its own copy of every key, as a CharDictionary does.
void BM_CharDict_Kaldo(benchmark::State &state) {
    std::vector<tevWord> m = makeNums(kDictKeys);
    // Words of 3 to 24 letters, made before the timing starts and the same for the three peers.
    std::vector<std::string> keys = charKeys(kDictKeys, 24);
    tevWord cls = CharDictionaryNewClass(2, 1);
    for (auto _ : state) {
        tevWord d = TEVClass_tevNew(cls);
        Dictionary_dictSetSize(d, kDictBuckets);
        for (int32_t i = 0; i < kDictKeys; ++i) CharDictionary_charDictAdd(d, keys[i].c_str(), m[i]);
        for (int pass = 0; pass < 5; ++pass)
            for (const std::string &k : keys) DoNotOptimize(CharDictionary_charDictFind(d, k.c_str()));
        for (const std::string &k : keys) DoNotOptimize(CharDictionary_charDictRemove(d, k.c_str()));
        TEVObject_tevFree(d);
    }
    freeNums(m);
}
void BM_CharDict_Std(benchmark::State &state) {
    std::vector<Obj *> m = makeObjs(kDictKeys);
    std::vector<std::string> keys = charKeys(kDictKeys, 24);
    for (auto _ : state) {
        std::unordered_map<std::string, Obj *> d;
        d.reserve(kDictKeys);
        // emplace copies the key into the node. With libstdc++ a word of up to 15 letters fits
        // inside the string object, and a longer one takes a second allocation.
        for (int32_t i = 0; i < kDictKeys; ++i) d.emplace(keys[i], m[i]);
        for (int pass = 0; pass < 5; ++pass)
            for (const std::string &k : keys) DoNotOptimize(d.find(k)->second);
        for (const std::string &k : keys) DoNotOptimize(d.erase(k));
    }
    freeObjs(m);
}
void BM_CharDict_GLib(benchmark::State &state) {
    std::vector<Obj *> m = makeObjs(kDictKeys);
    std::vector<std::string> keys = charKeys(kDictKeys, 24);
    for (auto _ : state) {
        // g_free is registered for the keys, so removing an entry frees its copy. There is no such
        // function for the values, which stay with the benchmark.
        GHashTable *d = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, nullptr);
        // The table takes over the pointer it is given, so it gets a duplicate and not the buffer
        // of the std::string.
        for (int32_t i = 0; i < kDictKeys; ++i) g_hash_table_insert(d, g_strdup(keys[i].c_str()), m[i]);
        for (int pass = 0; pass < 5; ++pass)
            for (const std::string &k : keys) DoNotOptimize(g_hash_table_lookup(d, k.c_str()));
        for (const std::string &k : keys) DoNotOptimize(g_hash_table_remove(d, k.c_str()));
        g_hash_table_destroy(d);
    }
    freeObjs(m);
}
ROW(CharDict, ->Unit(benchmark::kMillisecond));

// The string-keyed dictionary of the C++ layer on the same workload; its
// peers are CharDict's, which keep their own copies of the keys too.
void BM_StringMap_Kaldo(benchmark::State &state) {
    std::vector<tevWord> m = makeNums(kDictKeys);
    std::vector<std::string> keys = charKeys(kDictKeys, 24);
    for (auto _ : state) {
        auto d = kaldo::StringMap<>::make(kDictBuckets);
        for (int32_t i = 0; i < kDictKeys; ++i) d.add(keys[i], kaldo::Object(m[i]));
        for (int pass = 0; pass < 5; ++pass)
            for (const std::string &k : keys) DoNotOptimize(d.find(k));
        for (const std::string &k : keys) DoNotOptimize(d.remove(k));
    }
    freeNums(m);
}
void BM_StringMap_Std(benchmark::State &state) { BM_CharDict_Std(state); }
void BM_StringMap_GLib(benchmark::State &state) { BM_CharDict_GLib(state); }
ROW(StringMap, ->Unit(benchmark::kMillisecond));

// ---- Set: 100k rounds of 32 setAdd and 64 isMember -------------------------
// Each round fills a new set with 32 members and asks 64 other objects, 32
// equal to a member and 32 equal to none.

constexpr int kRounds = 100000;

void BM_Set_Kaldo(benchmark::State &state) {
    // The members are numbered 0 to 31 and the probes 0 to 63, so probes 0 to 31 are found and 32
    // to 63 are not. They are separate objects, so a match has to come from isSame and not from
    // equal addresses.
    std::vector<tevWord> members = makeNums(32), probes = makeNums(64);
    tevWord cls = SetNewClass(2, 1);
    for (auto _ : state) {
        // One iteration adds up to 3.2 million adds and 6.4 million membership tests, along with
        // 100000 sets made and released.
        for (int r = 0; r < kRounds; ++r) {
            tevWord s = TEVClass_tevNew(cls);
            for (tevWord o : members) DoNotOptimize(Set_setAdd(s, o));
            for (tevWord p : probes) DoNotOptimize(kupContainer_isMember(s, p));
            TEVObject_tevFree(s);  // its nodes, not its members
        }
    }
    freeNums(members);
    freeNums(probes);
}
void BM_Set_Std(benchmark::State &state) {
    std::vector<Obj *> members = makeObjs(32), probes = makeObjs(64);
    for (auto _ : state) {
        for (int r = 0; r < kRounds; ++r) {
            // The hash and the comparison both go through the number, since the default ones would
            // compare addresses and find none of the probes. The set is not sized first, so its
            // growth is timed in each round.
            std::unordered_set<Obj *, ObjHash, ObjEq> s;
            for (Obj *o : members) DoNotOptimize(s.insert(o));
            for (Obj *p : probes) DoNotOptimize(s.count(p));
        }
    }
    freeObjs(members);
    freeObjs(probes);
}
// Gives the same value as ObjHash, cut to 32 bits. Objects that objEqual calls equal must hash
// alike, and both functions use the number alone.
guint objHash(gconstpointer o) { return static_cast<guint>(static_cast<const Obj *>(o)->n); }
gboolean objEqual(gconstpointer a, gconstpointer b) {
    return static_cast<const Obj *>(a)->n == static_cast<const Obj *>(b)->n;
}
void BM_Set_GLib(benchmark::State &state) {
    std::vector<Obj *> members = makeObjs(32), probes = makeObjs(64);
    for (auto _ : state) {
        for (int r = 0; r < kRounds; ++r) {
            GHashTable *s = g_hash_table_new(objHash, objEqual);
            // Stores the object as both key and value. No destroy functions are set, so the
            // members outlive the table.
            for (Obj *o : members) DoNotOptimize(g_hash_table_add(s, o));
            for (Obj *p : probes) DoNotOptimize(g_hash_table_contains(s, p));
            g_hash_table_destroy(s);
        }
    }
    freeObjs(members);
    freeObjs(probes);
}
ROW(Set, ->Unit(benchmark::kMillisecond));

// ---- Word frequencies of a 20 MB text ---------------------------------------
// Each word is cut into a buffer of the caller's, looked up, and counted in
// its counter (a member object), made on its first sighting. The counters
// are the caller's, released at the end by every peer.

template <class Count> void forEachWord(const std::string &text, Count count) {
    char word[64];
    const char *p = text.data(), *end = p + text.size();
    while (p < end) {
        size_t n = 0;
        while (p < end && *p != ' ' && *p != '\n') word[n++] = *p++;
        word[n] = 0;
        ++p;
        if (n) count(word, n);
    }
}

void BM_Words_Kaldo(benchmark::State &state) {
    // Fetched before the loop, so that generating the text on the first call is not timed.
    const std::string &text = wordText();
    tevWord cls = CharDictionaryNewClass(2, 1);
    for (auto _ : state) {
        tevWord d = TEVClass_tevNew(cls);
        Dictionary_dictSetSize(d, 4099);  // the byte-sum hash of words reaches fewer
        // The dictionary does not release its members, so the counters are gathered here to be
        // freed at the end of the iteration.
        std::vector<tevWord> counters;
        forEachWord(text, [&](const char *w, size_t) {
            tevWord c = CharDictionary_charDictFind(d, w);
            if (!c) {
                c = makeNum(0);
                counters.push_back(c);
                CharDictionary_charDictAdd(d, w, c);
            }
            // Runs for a new counter too, so the first sighting takes it from 0 to 1.
            ++numberOf(c);
        });
        // Both releases are inside the timed iteration, as they are for the peers.
        TEVObject_tevFree(d);
        freeNums(counters);
    }
}
void BM_Words_Std(benchmark::State &state) {
    const std::string &text = wordText();
    for (auto _ : state) {
        std::unordered_map<std::string, Obj *> d;
        std::vector<Obj *> counters;
        // Kept outside the lambda so that one string serves all lookups. Only a first sighting
        // copies it, into the map.
        std::string key;
        forEachWord(text, [&](const char *w, size_t n) {
            key.assign(w, n);
            auto f = d.find(key);
            if (f == d.end()) {
                counters.push_back(new Obj(0));
                f = d.emplace(key, counters.back()).first;
            }
            ++f->second->n;
        });
        // The map still holds these pointers but never follows them, so it may be destroyed after
        // the counters.
        freeObjs(counters);
    }
}
void BM_Words_GLib(benchmark::State &state) {
    const std::string &text = wordText();
    for (auto _ : state) {
        GHashTable *d = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, nullptr);
        std::vector<Obj *> counters;
        forEachWord(text, [&](const char *w, size_t n) {
            // Null can only mean that the word is new, because the values inserted are pointers
            // from new.
            auto *c = static_cast<Obj *>(g_hash_table_lookup(d, w));
            if (!c) {
                counters.push_back(c = new Obj(0));
                // The word buffer is overwritten by the next word, so the table needs a copy,
                // which g_free releases when the table is destroyed.
                g_hash_table_insert(d, g_strndup(w, n), c);
            }
            ++c->n;
        });
        g_hash_table_destroy(d);
        freeObjs(counters);
    }
}
ALLOCATOR_ROW(Words, ->Unit(benchmark::kMillisecond));

// ---- Releasing a dictionary of n entries in n buckets -----------------------
// O(n + b) shows as a time per entry that stays level while n grows.

// Writes a buffer of twice this machine's last-level cache (32 MiB), so
// that a release reads what was made before from memory at every size and
// the time per entry compares the work, not where the entries sit.
void evictCaches() {
    static std::vector<char> buffer(64 << 20);
    static char round;
    // Changes the value written, so that successive calls do not store the same bytes again.
    ++round;
    // One write per 64 bytes touches each cache line of that size once, about a million writes for
    // the 64 MiB.
    for (size_t i = 0; i < buffer.size(); i += 64) buffer[i] = round;
    DoNotOptimize(buffer.data());
}

void BM_DictRelease_Kaldo(benchmark::State &state) {
    const auto n = static_cast<int32_t>(state.range(0));
    std::vector<int32_t> keys = intKeys(static_cast<size_t>(n));
    tevWord cls = IntDictionaryNewClass(2, 1);
    tevWord member = makeNum(0);  // one for all: never released by the dictionary
    for (auto _ : state) {
        // Building the dictionary and flushing the caches happen with the clock stopped, so the
        // time is that of tevFree alone.
        state.PauseTiming();
        tevWord d = TEVClass_tevNew(cls);
        // As many buckets as entries, so that both parts of the release grow together with n.
        Dictionary_dictSetSize(d, n);
        for (int32_t k : keys) IntDictionary_intDictAdd(d, k, member);
        evictCaches();
        state.ResumeTiming();
        TEVObject_tevFree(d);
    }
    TEVObject_tevFree(member);
}
// The times are for a whole release, so they must be divided by n to compare entries. From 4000 to
// 32000 entries, a linear release takes about eight times as long.
BENCHMARK(BM_DictRelease_Kaldo)->Arg(4000)->Arg(32000)->Unit(benchmark::kMillisecond);

}  // namespace
