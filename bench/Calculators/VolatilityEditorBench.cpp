// The volatility editor's hot paths on one futures at 150 with one series of
// 80 strikes, every call and put quoted on both sides: RecalcRows of 21 rows
// (84 implied volatilities solved), the smile at one strike, and a smile
// parameter typed (the rows and the chart's 60-strike curves computed again).
#include <algorithm>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "ClientBizObjLib/Calculators/Module.h"
#include "ClientBizObjLib/Calculators/Smile.h"
#include "ClientBizObjLib/Calculators/VolatilityEditor.h"
#include "ClientBizObjLib/Pricing/OptionPriceModel.h"
#include "ClientBizObjLib/Pricing/PriceModel.h"
#include "tests/ClientBizObjLib/Support/OptionMarket.h"

namespace {

using OptionsTest::OptionMarket;
using OptionsTest::Quote;

struct Market {
    Market()
    {
        InstrumentsTest::RegisterClasses();
        Core::Meta::RegisterClasses(Domain::CalculatorsClasses());
        Core::Meta::BizObjFactory::Instance().InitializeClasses();
        const auto strikes = OptionMarket::Strikes(5, 400, 5);
        market.List("VFUT", {{30, strikes, strikes}});
        market.Send("VFUT", Quote{.bid = 149, .ask = 151, .last = 150});
        for (double k : strikes)
            for (const char* side : {"VFUTC1-", "VFUTP1-"}) {
                const std::string ticker = side + std::to_string(static_cast<int>(k));
                auto option = OptionMarket::Option(ticker);
                Exchange::OptionGreeks g;
                Exchange::PriceModel::Instance().GetModel()->Calculate(150, k, option->IsPut.Get(), 30, 0, Core::Now(),
                                                                       option->ExpDate.Get(),
                                                                       Exchange::OptionGreeks::kPrice, g);
                const double price = g.Price;
                market.Send(ticker,
                            Quote{.bid = std::max(0.5, price * 0.97), .ask = price * 1.03 + 0.5, .volatility = 30});
            }
        editor = Calculators::VolatilityEditor::Create();
        editor->BaseSymbol.Set(OptionMarket::Find("VFUT"));
        editor->SetMode(Core::bomWork);
        editor->OrsinLevel = 30;
        editor->OrsinCurve = 2;
    }

    OptionMarket market;
    OptionsTest::SteppedTime time{
        boost::posix_time::ptime(boost::posix_time::second_clock::local_time().date(), boost::posix_time::hours(12))};
    std::shared_ptr<Calculators::VolatilityEditor> editor;
};

Market& TheMarket()
{
    static Market m;
    return m;
}

void BM_RecalcRows21(benchmark::State& state)
{
    Market& m = TheMarket();
    if (m.editor->OptionCall.GetSize() != 21)
        state.SkipWithError("not 21 rows");
    for (auto _ : state)
        m.editor->RecalcRows();
    // Every quote solved: 84 volatilities each round.
    int solved = 0;
    for (const auto& row : m.editor->OptionCall)
        solved += (row->CBidIV.Get() > 0) + (row->CAskIV.Get() > 0) + (row->PBidIV.Get() > 0) + (row->PAskIV.Get() > 0);
    state.counters["solved"] = solved;
}
BENCHMARK(BM_RecalcRows21)->Unit(benchmark::kMicrosecond);

void BM_SmileAtOneStrike(benchmark::State& state)
{
    const Calculators::SmileFrame frame(150, 30.0 / 365, 5, 400);
    const Calculators::SmileParams p{30, -4, 2};
    double k = 100;
    for (auto _ : state) {
        k = k > 200 ? 100 : k + 0.37;
        benchmark::DoNotOptimize(frame.Volatility(p, k));
    }
}
BENCHMARK(BM_SmileAtOneStrike);

// The tilt typed: the rows (their market volatilities included) and the
// chart's two curves.
void BM_SmileParameterChange(benchmark::State& state)
{
    Market& m = TheMarket();
    double tilt = 1;
    for (auto _ : state) {
        tilt = tilt == 1 ? 2 : 1;
        m.editor->OrsinTilt = tilt;
        benchmark::DoNotOptimize(m.editor->Picture(60));
    }
}
BENCHMARK(BM_SmileParameterChange)->Unit(benchmark::kMicrosecond);

}  // namespace
