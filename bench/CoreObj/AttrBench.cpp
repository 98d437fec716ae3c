// Hot paths of business objects: one attribute set with 0, 1 and 10
// subscribers, side by side with a bare Boost.Signals2 emit and plain
// std::function calls to as many slots; and one attribute lookup by name and
// by id. Allocations are counted by the program's own operator new.
#include <functional>
#include <vector>

#include <benchmark/benchmark.h>
#include <boost/signals2/signal.hpp>

#include "CoreObjLib/AttrSignal.h"
#include "CoreObjLib/BizObjImpl.h"
#include "CoreObjLib/Meta/Registration.h"
#include "CoreObjLib/PlainAttr.h"
#include "bench/Common/CountingNew.h"
#include "bench/Common/Interleaved.h"

namespace {

class Quote : public Core::BizObjImpl<Quote, Core::BizObj> {
public:
    Core::StringAttr<Quote, 0> Ticker;
    Core::DoubleAttr<Quote, 1> Bid;
    Core::DoubleAttr<Quote, 2> Ask;
    Core::DoubleAttr<Quote, 3> Last;
    Core::LongAttr<Quote, 4> Volume;
    Core::DateTimeAttr<Quote, 5> Moment;

    static void DeclareAttrs(Decl& d)
    {
        COLVANE_ATTR(d, Ticker);
        COLVANE_ATTR(d, Bid);
        COLVANE_ATTR(d, Ask);
        COLVANE_ATTR(d, Last);
        COLVANE_ATTR(d, Volume);
        COLVANE_ATTR(d, Moment);
    }
};
const Core::Meta::ClassRow kBenchClasses[] = {COLVANE_CLASS_ROW(, Quote, Core::Meta::kReal, 666)};

std::shared_ptr<Quote> MakeQuote()
{
    Core::Meta::RegisterProgramClasses();
    Core::Meta::RegisterClasses(kBenchClasses);
    Core::Meta::ClassInfo<Quote>::Instance().Initialize();
    return Quote::Create();
}

// Every iteration stores a different value, so every set marks and notifies.
void BM_SetDouble(benchmark::State& state)
{
    auto quote = MakeQuote();
    Core::ConnectionGuard guard;
    long received = 0;
    for (int i = 0; i < state.range(0); ++i)
        Core::Subscribe(
            quote->Last, [&](const Core::IAttrChangedInfo&) { ++received; }, guard.Get());
    double price = 100.0;
    for (auto _ : state) {
        price += 0.25;
        quote->Last.SetDouble(price);
    }
    benchmark::DoNotOptimize(received);
}
BENCHMARK(BM_SetDouble)->Arg(0)->Arg(1)->Arg(10);

// The same number of plain slots on a bare Boost.Signals2 signal, emitted with
// a change info as an attribute does.
void BM_BareSignals2Emit(benchmark::State& state)
{
    boost::signals2::signal<void(const Core::IAttrChangedInfo&)> signal;
    long received = 0;
    for (int i = 0; i < state.range(0); ++i)
        signal.connect([&](const Core::IAttrChangedInfo&) { ++received; });
    Core::IAttrChangedInfo info(nullptr, nullptr);
    for (auto _ : state)
        signal(info);
    benchmark::DoNotOptimize(received);
}
BENCHMARK(BM_BareSignals2Emit)->Arg(1)->Arg(10);

// The figures of an attribute set against the baselines, as medians of
// interleaved rounds. Counters: vs_signals2 and vs_function (the set's time
// over the bare emit's and over the std::function calls'), allocs_per_set.
void BM_SetRatio(benchmark::State& state)
{
    const int slots = static_cast<int>(state.range(0));
    auto quote = MakeQuote();
    Core::ConnectionGuard guard;
    long received = 0;
    for (int i = 0; i < slots; ++i)
        Core::Subscribe(
            quote->Last, [&](const Core::IAttrChangedInfo&) { ++received; }, guard.Get());
    boost::signals2::signal<void(const Core::IAttrChangedInfo&)> bare;
    std::vector<std::function<void(const Core::IAttrChangedInfo&)>> functions;
    for (int i = 0; i < slots; ++i) {
        bare.connect([&](const Core::IAttrChangedInfo&) { ++received; });
        functions.emplace_back([&](const Core::IAttrChangedInfo&) { ++received; });
    }
    Core::IAttrChangedInfo info(quote.get(), &quote->Last);
    constexpr int kCalls = 20000;
    double price = 100.0;
    std::array<double, 3> m{};
    for (auto _ : state) {
        m = Bench::InterleavedMedians<3>(51,
                                         {[&] {
                                              return Bench::NanosOf([&] {
                                                         for (int i = 0; i < kCalls; ++i) {
                                                             price += 0.25;
                                                             quote->Last.SetDouble(price);
                                                         }
                                                     }) /
                                                  kCalls;
                                          },
                                          [&] {
                                              return Bench::NanosOf([&] {
                                                         for (int i = 0; i < kCalls; ++i)
                                                             bare(info);
                                                     }) /
                                                  kCalls;
                                          },
                                          [&] {
                                              return Bench::NanosOf([&] {
                                                         for (int i = 0; i < kCalls; ++i) {
                                                             for (const auto& f : functions)
                                                                 f(info);
                                                             benchmark::ClobberMemory();
                                                         }
                                                     }) /
                                                  kCalls;
                                          }});
    }
    const std::uint64_t before = Bench::Allocations();
    for (int i = 0; i < kCalls; ++i) {
        price += 0.25;
        quote->Last.SetDouble(price);
    }
    const std::uint64_t allocations = Bench::Allocations() - before;
    benchmark::DoNotOptimize(received);
    state.counters["set_ns"] = m[0];
    state.counters["signals2_ns"] = m[1];
    state.counters["function_ns"] = m[2];
    state.counters["vs_signals2"] = m[0] / m[1];
    state.counters["vs_function"] = m[0] / m[2];
    state.counters["allocs_per_set"] = static_cast<double>(allocations) / kCalls;
}
BENCHMARK(BM_SetRatio)->Arg(1)->Arg(10)->Iterations(1);

void BM_GetAttrByName(benchmark::State& state)
{
    auto quote = MakeQuote();
    Core::IBizObj& obj = *quote;
    for (auto _ : state)
        benchmark::DoNotOptimize(&obj.GetAttr("Last"));
}
BENCHMARK(BM_GetAttrByName);

void BM_GetAttrById(benchmark::State& state)
{
    auto quote = MakeQuote();
    Core::IBizObj& obj = *quote;
    const std::uint8_t id = obj.GetClassInfo().GetAttrInfoByName("Last")->GetID();
    for (auto _ : state)
        benchmark::DoNotOptimize(&obj.GetAttr(id));
}
BENCHMARK(BM_GetAttrById);

}  // namespace
