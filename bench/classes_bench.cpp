// Costs that should not grow with what the process has built: a NewClass
// on a class that is already built, with 0 and with 1,000 client classes
// built beside the library's own.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include <kaldo/list.h>
#include <kaldo/tev.h>

namespace {

// Client classes below the root, each with tables and a name of its own,
// built once for the process: their number only grows.
struct ClientClass {
    std::string name;
    tevWord classData[1] = {};
    tevWord cclassData[2] = {};
};
std::vector<ClientClass *> clientClasses;

void buildClientClasses(size_t n) {
    TEVObjectNewClass(1, 4);
    while (clientClasses.size() < n) {
        auto *c = new ClientClass;
        c->name = "BenchClient" + std::to_string(clientClasses.size());
        const tevClassDescription d = {4, c->name.c_str(), "TEVObject",   1, 0,       0, 0,
                                       0, c->classData,    c->cclassData, 0, nullptr, 0, nullptr};
        if (!tevBuildClass(1, &d, 1, 0)) std::abort();
        clientClasses.push_back(c);
    }
}

// ListNewClass asks for kupContainer, Sequence and List again: a repeated
// build at each level of the chain.
void BM_NewClassBuilt(benchmark::State &state) {
    ListNewClass(2, 1);
    buildClientClasses(static_cast<size_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(ListNewClass(2, 1));
}
BENCHMARK(BM_NewClassBuilt)->Arg(0)->Arg(1000);

}  // namespace
