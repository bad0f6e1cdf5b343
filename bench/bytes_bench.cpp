// Bytes per member: what the allocator really takes (its header or size
// class included) for each List member and each IntDictionary entry with its
// key, against the same for the peers, as the counter "bytes" of one
// iteration. KALDO is counted through the allocator pointers, the C++ peers
// through a counting std allocator, GLib (whose slices are not ours to
// wrap) by glibc's heap in use before and after.
#include <benchmark/benchmark.h>
#include <glib.h>

#include <list>
#include <unordered_map>

#include <kaldo/dictint.h>
#include <kaldo/list.h>

#include "peers.h"

namespace {

using namespace bench;

constexpr int32_t kMembers = 1000000;
constexpr int32_t kEntries = 200000;

void report(benchmark::State &state, long long bytes, int32_t n) {
    state.counters["bytes"] = static_cast<double>(bytes) / n;
}

void BM_ListBytes_Kaldo(benchmark::State &state) {
    std::vector<tevWord> m = makeNums(kMembers);
    for (auto _ : state) {
        TevBytes count;
        long long before = TevBytes::live();
        tevWord l = TEVClass_tevNew(ListNewClass(2, 1));
        for (tevWord o : m) List_seqAddLast(l, o);
        report(state, TevBytes::live() - before, kMembers);
        TEVObject_tevFree(l);
    }
    freeNums(m);
}
void BM_ListBytes_Std(benchmark::State &state) {
    std::vector<Obj *> m = makeObjs(kMembers);
    for (auto _ : state) {
        long long before = stdLive();
        std::list<Obj *, CountingAllocator<Obj *>> l(m.begin(), m.end());
        report(state, stdLive() - before, kMembers);
    }
    freeObjs(m);
}
void BM_ListBytes_GLib(benchmark::State &state) {
    std::vector<Obj *> m = makeObjs(kMembers);
    for (auto _ : state) {
        long long before = mallocInUse();
        GQueue *q = g_queue_new();
        for (Obj *o : m) g_queue_push_tail(q, o);
        report(state, mallocInUse() - before, kMembers);
        g_queue_free(q);
    }
    freeObjs(m);
}
KALDO_BENCH_ALLOCATORS(BM_ListBytes_Kaldo, ->Iterations(1));
BENCHMARK(BM_ListBytes_Std)->Iterations(1);
BENCHMARK(BM_ListBytes_GLib)->Iterations(1);

// The bucket array is made before counting: an entry's bytes are its entry
// and key objects (or node), not its share of the table.
void BM_IntDictBytes_Kaldo(benchmark::State &state) {
    std::vector<int32_t> keys = intKeys(kEntries);
    std::vector<tevWord> m = makeNums(kEntries);
    for (auto _ : state) {
        TevBytes count;
        tevWord d = TEVClass_tevNew(IntDictionaryNewClass(2, 1));
        Dictionary_dictSetSize(d, kEntries);
        long long before = TevBytes::live();
        for (int32_t i = 0; i < kEntries; ++i) IntDictionary_intDictAdd(d, keys[i], m[i]);
        report(state, TevBytes::live() - before, kEntries);
        for (int32_t k : keys) IntDictionary_intDictRemove(d, k);
        TEVObject_tevFree(d);
    }
    freeNums(m);
}
void BM_IntDictBytes_Std(benchmark::State &state) {
    std::vector<int32_t> keys = intKeys(kEntries);
    std::vector<Obj *> m = makeObjs(kEntries);
    using Map = std::unordered_map<int32_t, Obj *, std::hash<int32_t>, std::equal_to<int32_t>,
                                   CountingAllocator<std::pair<const int32_t, Obj *>>>;
    for (auto _ : state) {
        Map d;
        d.reserve(kEntries);
        long long before = stdLive();
        for (int32_t i = 0; i < kEntries; ++i) d.emplace(keys[i], m[i]);
        report(state, stdLive() - before, kEntries);
    }
    freeObjs(m);
}
// GHashTable is open addressing: its arrays are its entries, so they are
// counted whole (after the growth of the last insertion).
void BM_IntDictBytes_GLib(benchmark::State &state) {
    std::vector<int32_t> keys = intKeys(kEntries);
    std::vector<Obj *> m = makeObjs(kEntries);
    for (auto _ : state) {
        long long before = mallocInUse();
        GHashTable *d = g_hash_table_new(g_direct_hash, g_direct_equal);
        for (int32_t i = 0; i < kEntries; ++i) g_hash_table_insert(d, GINT_TO_POINTER(keys[i]), m[i]);
        report(state, mallocInUse() - before, kEntries);
        g_hash_table_destroy(d);
    }
    freeObjs(m);
}
KALDO_BENCH_ALLOCATORS(BM_IntDictBytes_Kaldo, ->Iterations(1));
BENCHMARK(BM_IntDictBytes_Std)->Iterations(1);
BENCHMARK(BM_IntDictBytes_GLib)->Iterations(1);

}  // namespace
