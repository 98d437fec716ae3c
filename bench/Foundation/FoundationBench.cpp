// Identifiers are made for every object the client creates, and written as
// text for every stored or exported one.
#include <benchmark/benchmark.h>

#include <unordered_set>

#include "CoreObjLib/Uuid.h"

static void BM_UuidGenerate(benchmark::State& state)
{
    Core::Uuid id;
    for (auto _ : state) {
        Core::Uuid::Generate(id);
        benchmark::DoNotOptimize(id);
    }
}
BENCHMARK(BM_UuidGenerate);

static void BM_UuidTextRoundTrip(benchmark::State& state)
{
    const Core::Uuid id = Core::Uuid::New();
    Core::Uuid back;
    for (auto _ : state) {
        const std::string text = id.ToString();
        Core::Uuid::FromString(back, text);
        benchmark::DoNotOptimize(back);
    }
}
BENCHMARK(BM_UuidTextRoundTrip);

static void BM_UuidHashLookup(benchmark::State& state)
{
    std::unordered_set<Core::Uuid> set;
    for (int i = 0; i < 10000; ++i)
        set.insert(Core::Uuid::New());
    const Core::Uuid probe = *set.begin();
    for (auto _ : state)
        benchmark::DoNotOptimize(set.find(probe));
}
BENCHMARK(BM_UuidHashLookup);
