// Hot paths of business objects: one attribute set with 0, 1 and 10
// subscribers, and one attribute lookup by name and by id.
#include <benchmark/benchmark.h>

#include "CoreObjLib/AttrSignal.h"
#include "CoreObjLib/BizObjImpl.h"
#include "CoreObjLib/Meta/Registration.h"
#include "CoreObjLib/PlainAttr.h"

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
        d.Attr(&Quote::Ticker, "Ticker");
        d.Attr(&Quote::Bid, "Bid");
        d.Attr(&Quote::Ask, "Ask");
        d.Attr(&Quote::Last, "Last");
        d.Attr(&Quote::Volume, "Volume");
        d.Attr(&Quote::Moment, "Moment");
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
