// The vertical and the option spread calculators in the program against
// SimServer on loopback, opened by the instrument desk's processes: the
// second series of the index's nearer futures (a strike of it has no call)
// priced as the market moves, a typed implied volatility, the spreads'
// margins from the server, and a spread on the option chart.
#include <chrono>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "ClientBizObjLib/Accounting/MoneyProcessor.h"
#include "ClientBizObjLib/Calculators/OptionSpreadCalculator.h"
#include "ClientBizObjLib/Calculators/VerticalOptionCalculator.h"
#include "ClientBizObjLib/Instruments/InstrumentProvider.h"
#include "ClientBizObjLib/Instruments/InstrumentWithOptions.h"
#include "ClientBizObjLib/OptionCharts/OptionChart.h"
#include "Colvane/Docking/MainToolbar.h"
#include "Colvane/Remote/Client.h"
#include "tests/Colvane/Startup/LoopbackSession.h"
#include "Colvane/Visual/SciterWnd.h"
#include "CoreObjLib/IProcess.h"
#include "CoreObjLib/Meta/BizObjFactory.h"
#include "CoreObjLib/ProcessCall.h"
#include "Platform/Html/Document.h"
#include "Platform/Html/Script/Machine.h"
#include "SimServer/SimServer.h"

namespace {

using namespace ColvaneTest;
using namespace std::chrono_literals;
using Calculators::OptionSpreadCalculator;
using Calculators::VerticalOptionCalculator;

class SpreadCalculatorsLoopback : public LoopbackSession {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(StartSession(SimServer::Market::MarketOptions{.Seed = 37, .Tick = 100ms},
                                 SimServer::Book::BookOptions{.Seed = 37, .DemoOwners = {"trader"}}));
        auto mp = Exchange::MoneyProcessor::GetInstance();
        ASSERT_TRUE(RunUntil([&] { return client->Connected.Get() && mp->Accounts.GetSize() > 0; }));
        ASSERT_TRUE(RunUntil([&] {
            futures = NearFutures();
            return futures && futures->Last.Get() > 0;
        }));
    }
    void TearDown() override
    {
        vertical.reset();
        spread.reset();
        LoopbackSession::TearDown();
    }

    // The index's futures with two series or more, the nearer one.
    static std::shared_ptr<Exchange::InstrumentWithOptions> NearFutures()
    {
        auto index = std::dynamic_pointer_cast<Exchange::InstrumentWithOptions>(Exchange::FindInstrument("SXI"));
        if (!index)
            return nullptr;
        std::shared_ptr<Exchange::InstrumentWithOptions> best;
        for (std::size_t i = 0; i < index->Derived.GetCount(); ++i) {
            auto f = std::dynamic_pointer_cast<Exchange::InstrumentWithOptions>(index->Derived.GetObjectAt(i));
            if (f && f->OptionSeries.GetSize() >= 2 && (!best || f->ExpDate.Get() < best->ExpDate.Get()))
                best = f;
        }
        return best;
    }
    std::shared_ptr<Exchange::OptionSeries> SecondSeries() const
    {
        return std::next(futures->OptionSeries.begin())->second;
    }
    // The calculator as the desk's process makes it: the class's show
    // process builds it, the futures' ticker copied into BaseSymbol.
    template <class Calculator>
    std::shared_ptr<Calculator> Show(const char* cls)
    {
        auto info = Core::Meta::BizObjFactory::Instance().FindClassInfo(cls, true);
        auto calculator = std::dynamic_pointer_cast<Calculator>(info->CreateObject(Core::Uuid{}));
        calculator->BaseSymbol.Set(futures);
        calculator->SetMode(Core::bomWork);
        calculator->SelectedSeries.Set(SecondSeries());
        return calculator;
    }

    std::shared_ptr<Exchange::InstrumentWithOptions> futures;
    std::shared_ptr<VerticalOptionCalculator> vertical;
    std::shared_ptr<OptionSpreadCalculator> spread;
};

TEST_F(SpreadCalculatorsLoopback, TheVerticalCalculatorPricesTheSeriesAndTakesATypedVolatility)
{
    vertical = Show<VerticalOptionCalculator>("VerticalOptionCalculator");
    ASSERT_EQ(vertical->VerticalCalcRow.GetCount(), 11u);
    int near = 0, noCall = 0;
    for (const auto& row : vertical->VerticalCalcRow) {
        near += row->StrikeNearFutures.Get() ? 1 : 0;
        if (row->OptionCall.Get()->Symbol.IsEmpty())
            ++noCall;
    }
    EXPECT_EQ(near, 2);
    EXPECT_EQ(noCall, 1);
    auto put = vertical->VerticalCalcRow.At(5)->OptionPut.Get();
    ASSERT_TRUE(RunUntil([&] { return put->TheorPrice.Get() > 0 && put->Delta.Get() < 0; }));
    const double before = put->TheorPrice.Get();
    EXPECT_TRUE(RunUntil([&] { return put->TheorPrice.Get() != before; }, 10s));

    put->ImpVolatility = 25;
    EXPECT_FALSE(vertical->OnLine.Get());
    EXPECT_EQ(put->ChangeType.Get(), 2);
    const double offLine = put->TheorPrice.Get();
    RunUntil([] { return false; }, 1500ms);
    EXPECT_EQ(put->TheorPrice.Get(), offLine);
    vertical->OnLine = true;
    EXPECT_EQ(put->ChangeType.Get(), 0);
    EXPECT_TRUE(put->HasQuoteConnection());
}

// The vertical calculator's form: the chosen strike's fields follow its put
// as the market trades it, as the grid does, also once the script engine
// has collected what the choice left behind.
TEST_F(SpreadCalculatorsLoopback, TheVerticalFormsChosenStrikeFollowsTheMarket)
{
    Visual::MainToolbar main;
    ASSERT_TRUE(main.Create());
    RunUntil([] { return false; }, 100ms);
    Core::ProcessCall("VerticalOptionCalculator", {}, nullptr, static_cast<std::int32_t>(main.GetHwnd()))
        .Run("Show vertical option calculator");
    Visual::SciterWnd* form = nullptr;
    ASSERT_TRUE(RunUntil([&] {
        for (const Platform::Ui::WindowId id : windows.Windows())
            if (Visual::SciterWnd* w = Visual::SciterWnd::FromWindow(id);
                w && w->GetFormFileName() == "Calculators/VerticalOptionCalculator/verticaloptionCalculator.htm")
                form = w;
        return form != nullptr;
    }));
    vertical = std::dynamic_pointer_cast<VerticalOptionCalculator>(form->GetBizObj());
    ASSERT_TRUE(vertical);
    vertical->BaseSymbol.Set(futures);
    vertical->SelectedSeries.Set(SecondSeries());
    Platform::Html::Document& doc = form->GetView()->GetDocument();
    ASSERT_TRUE(RunUntil([&] { return doc.SelectAll("#rows tr").size() == 12; }));

    // The strike whose put trades first is chosen.
    std::vector<double> lasts;
    for (const auto& row : vertical->VerticalCalcRow)
        lasts.push_back(row->OptionPut.Get()->Last.Get());
    std::size_t traded = lasts.size();
    ASSERT_TRUE(RunUntil(
        [&] {
            for (std::size_t i = 0; i < lasts.size() && traded == lasts.size(); ++i)
                if (vertical->VerticalCalcRow.At(i)->OptionPut.Get()->Last.Get() != lasts[i])
                    traded = i;
            return traded < lasts.size();
        },
        30s));
    doc.Click(doc.SelectAll("#rows tr")[traded + 1].Child(0));
    auto put = vertical->VerticalCalcRow.At(traded)->OptionPut.Get();
    ASSERT_EQ(doc.Select("#chosen").Text(), "Strike " + doc.SelectAll("#rows tr")[traded + 1].Child(10).Text());
    engine.GetMachine().CollectGarbage();
    const auto shown = [&] { return doc.Select("#putLast").GetValue().AsString(); };
    EXPECT_EQ(std::stod(shown()), put->Last.Get());

    const double before = put->Last.Get();
    ASSERT_TRUE(RunUntil([&] { return put->Last.Get() != before; }, 60s));
    loop.RunPending();
    EXPECT_EQ(std::stod(shown()), put->Last.Get());
    main.CloseWithoutAsking();
    RunUntil([] { return false; }, 100ms);
}

TEST_F(SpreadCalculatorsLoopback, TheSpreadCalculatorGetsItsMarginsAndChartsASpread)
{
    spread = Show<OptionSpreadCalculator>("OptionSpreadCalculator");
    ASSERT_EQ(spread->SpreadCalcRow.GetCount(), 12u);
    // A row whose four legs all have an option.
    std::shared_ptr<Calculators::OptionSpreadCalcRow> row;
    for (const auto& r : spread->SpreadCalcRow)
        if (!r->OptionCall.Get()->Symbol.IsEmpty() && !r->OptionCall2.Get()->Symbol.IsEmpty())
            row = r;
    ASSERT_TRUE(row);
    ASSERT_TRUE(RunUntil([&] { return row->ByGMPut.Get() > 0 && row->ByGMCall.Get() > 0; }));
    ASSERT_TRUE(RunUntil([&] { return row->TpricePut.Get() > 0; }, 10s));
    EXPECT_LT(row->DeltaPut.Get(), 0);
    const double margin = row->ByGMPut.Get();
    spread->Shares1 = 2;
    EXPECT_TRUE(RunUntil([&] { return row->ByGMPut.Get() != margin && row->ByGMPut.Get() > 0; }));

    auto info = Core::Meta::BizObjFactory::Instance().FindClassInfo("OptionSpreadCalcRow", true);
    auto process = info->FindProcess("Show on option chart (Put spread)", true);
    Core::ProcessCall call("OptionSpreadCalcRow", {row}, nullptr, 0);
    auto chart = std::dynamic_pointer_cast<Charts::OptionChart>(process->GetTargetObject(call));
    ASSERT_TRUE(chart);
    ASSERT_EQ(chart->Positions.GetCount(), 2u);
    EXPECT_EQ(chart->Positions.At(0)->Ticker.Get(), row->OptionPut2.Get()->Symbol.Get());
    EXPECT_EQ(chart->Positions.At(0)->Shares.Get(), -1);
    EXPECT_EQ(chart->Positions.At(1)->Ticker.Get(), row->OptionPut.Get()->Symbol.Get());
    EXPECT_EQ(chart->Positions.At(1)->Shares.Get(), 2);
}

}  // namespace
