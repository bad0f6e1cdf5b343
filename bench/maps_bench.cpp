// The map rows: kaldo.hpp's StringMap and IntDictionary beside
// std::unordered_map and absl::flat_hash_map (when the bench is built with
// it), on one workload: 200k random keys, each added, then each found twice
// in shuffled order, the member's number read at each find, the table
// sized for the keys, the teardown timed. BM_Map<Row>_Kaldo, _Std, _Absl;
// bench/ratios prints the ratios.
#include <benchmark/benchmark.h>
#include <kaldo/kaldo.hpp>

#include <algorithm>
#include <random>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#if KALDO_BENCH_ABSL
#include <absl/container/flat_hash_map.h>
#endif

#include "peers.h"

namespace {

using namespace bench;
using benchmark::DoNotOptimize;

constexpr int32_t kMapKeys = 200000;
constexpr int32_t kMapBuckets = 200003;

// The keys in the order they are added, and the order of the finds: every
// key twice, shuffled.
template <class K> struct Workload {
    std::vector<K> keys;
    std::vector<int32_t> finds;
    explicit Workload(std::vector<K> k) : keys(std::move(k)) {
        for (int pass = 0; pass < 2; ++pass)
            for (int32_t i = 0; i < kMapKeys; ++i) finds.push_back(i);
        std::shuffle(finds.begin(), finds.end(), std::mt19937_64(7));
    }
};

// 200k distinct keys of 8 random bytes (letters and digits).
const Workload<std::string> &stringWorkload() {
    static const Workload<std::string> w([] {
        static const char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
        std::mt19937_64 random(42);
        std::unordered_set<std::string> seen;
        std::vector<std::string> keys;
        while (keys.size() < static_cast<size_t>(kMapKeys)) {
            std::string k(8, ' ');
            for (char &c : k) c = alphabet[random() % (sizeof alphabet - 1)];
            if (seen.insert(k).second) keys.push_back(k);
        }
        return keys;
    }());
    return w;
}
// 200k distinct random keys.
const Workload<int32_t> &intWorkload() {
    static const Workload<int32_t> w([] {
        std::mt19937 random(42);
        std::unordered_set<int32_t> seen;
        std::vector<int32_t> keys;
        while (keys.size() < static_cast<size_t>(kMapKeys)) {
            auto k = static_cast<int32_t>(random());
            if (seen.insert(k).second) keys.push_back(k);
        }
        return keys;
    }());
    return w;
}

// KALDO: the C++ face's map of BenchNum members.
template <class Map, class K> void runKaldo(benchmark::State &state, const Workload<K> &w, Map (*make)()) {
    std::vector<tevWord> m = makeNums(kMapKeys);
    for (auto _ : state) {
        Map d = make();
        for (int32_t i = 0; i < kMapKeys; ++i) d.add(w.keys[i], kaldo::Object(m[i]));
        int64_t sum = 0;
        for (int32_t i : w.finds) sum += numberOf(d.find(w.keys[i]).get());
        DoNotOptimize(sum);
    }
    freeNums(m);
}
// A standard-shaped peer, of Obj members.
template <class Map, class K> void runPeer(benchmark::State &state, const Workload<K> &w) {
    std::vector<Obj *> m = makeObjs(kMapKeys);
    for (auto _ : state) {
        Map d;
        d.reserve(kMapKeys);
        for (int32_t i = 0; i < kMapKeys; ++i) d.emplace(w.keys[i], m[i]);
        int64_t sum = 0;
        for (int32_t i : w.finds) sum += d.find(w.keys[i])->second->n;
        DoNotOptimize(sum);
    }
    freeObjs(m);
}

kaldo::Owned<kaldo::StringMap<>> makeStringMap() { return kaldo::StringMap<>::make(kMapBuckets); }
kaldo::Owned<kaldo::IntDictionary<>> makeIntDictionary() {
    auto d = kaldo::IntDictionary<>::make();
    d.setBucketCount(kMapBuckets);
    return d;
}

void BM_MapString_Kaldo(benchmark::State &state) { runKaldo(state, stringWorkload(), makeStringMap); }
void BM_MapString_Std(benchmark::State &state) {
    runPeer<std::unordered_map<std::string, Obj *>>(state, stringWorkload());
}
void BM_MapInt_Kaldo(benchmark::State &state) { runKaldo(state, intWorkload(), makeIntDictionary); }
void BM_MapInt_Std(benchmark::State &state) { runPeer<std::unordered_map<long, Obj *>>(state, intWorkload()); }
BENCHMARK(BM_MapString_Kaldo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MapString_Std)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MapInt_Kaldo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MapInt_Std)->Unit(benchmark::kMillisecond);
#if KALDO_BENCH_ABSL
void BM_MapString_Absl(benchmark::State &state) {
    runPeer<absl::flat_hash_map<std::string, Obj *>>(state, stringWorkload());
}
void BM_MapInt_Absl(benchmark::State &state) { runPeer<absl::flat_hash_map<long, Obj *>>(state, intWorkload()); }
BENCHMARK(BM_MapString_Absl)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MapInt_Absl)->Unit(benchmark::kMillisecond);
#endif

}  // namespace
