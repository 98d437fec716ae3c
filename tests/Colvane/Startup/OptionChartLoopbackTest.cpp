// The option chart in the program against SimServer on loopback: a call and
// a put dropped through the chart's "Drop" make a straddle that follows the
// market; "RefreshGM" gets the server's margin; "Show on option chart" of a
// book of SIM-01 opens a chart holding each of its positions.
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "ClientBizObjLib/Accounting/MoneyProcessor.h"
#include "ClientBizObjLib/Instruments/InstrumentWithOptions.h"
#include "ClientBizObjLib/Instruments/Option.h"
#include "ClientBizObjLib/OptionCharts/OptionChart.h"
#include "Colvane/Remote/Client.h"
#include "Colvane/Settings/Settings.h"
#include "Colvane/Shell/AppPaths.h"
#include "Colvane/Startup.h"
#include "tests/Colvane/Startup/LoopbackSession.h"
#include "CoreObjLib/IProcess.h"
#include "CoreObjLib/Meta/BizObjFactory.h"
#include "CoreObjLib/ProcessCall.h"
#include "Platform/Html/Engine.h"
#include "Platform/Ui/UiLoop.h"
#include "Platform/Ui/Window.h"
#include "SimServer/Pki/TestPki.h"
#include "SimServer/SimServer.h"

namespace {

using namespace ColvaneTest;
using namespace std::chrono_literals;
using Charts::OptionChart;

class OptionChartLoopback : public LoopbackSession {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(StartSession(
            SimServer::Market::MarketOptions{.Seed = 36, .Tick = 50ms},
            SimServer::Book::BookOptions{.Seed = 36, .DemoOwners = {"trader"}, .MarginAnswerDelay = 100ms}));
        auto mp = Exchange::MoneyProcessor::GetInstance();
        ASSERT_TRUE(RunUntil([&] { return client->Connected.Get() && mp->AggPositions.GetSize() > 0; }));
    }

    void TearDown() override { LoopbackSession::TearDown(); }
};

TEST_F(OptionChartLoopback, AStraddleDroppedOnTheChartFollowsTheMarketAndGetsItsMargin)
{
    auto index = std::dynamic_pointer_cast<Exchange::InstrumentWithOptions>(Exchange::FindInstrument("SXI"));
    ASSERT_TRUE(index);
    ASSERT_TRUE(RunUntil([&] { return FindCallAndPut(); }));

    // The chart as "Show option chart" builds it, the options dropped through its "Drop".
    auto info = Core::Meta::BizObjFactory::Instance().FindClassInfo("OptionChart", true);
    Core::ProcessCall show("OptionChart", {}, nullptr, 0);
    auto chart =
        std::dynamic_pointer_cast<OptionChart>(info->FindProcess("Show option chart", true)->GetTargetObject(show));
    ASSERT_TRUE(chart);
    ASSERT_EQ(chart->GetMode(), Core::bomWork);
    auto drop = info->FindProcess("Drop", true);
    drop->GetAttr("DragData")
        .SetString("<DragData><Item Ticker=\"" + call->Ticker.Get() + "\" Shares=\"1\" Price=\"10\"/><Item Ticker=\"" +
                   put->Ticker.Get() + "\" Shares=\"1\" Price=\"10\"/></DragData>");
    Core::ProcessCall run = Core::ProcessCall::ProcessCallForObject("OptionChart", chart, chart, 0);
    ASSERT_TRUE(run.Execute(drop));
    ASSERT_EQ(chart->Positions.GetCount(), 2u);
    EXPECT_EQ(chart->BaseSymbol.Get(), call->ParentInstrument.Get());
    EXPECT_TRUE(chart->ChartMode.Get());
    // The grid lies around the market's price, the strike within it.
    const std::vector<double>& grid = chart->CommonXAxis.Get();
    ASSERT_FALSE(grid.empty());
    EXPECT_LT(grid.front(), chart->BaseSymbol.Get()->Last.Get());
    EXPECT_GT(grid.back(), chart->BaseSymbol.Get()->Last.Get());
    EXPECT_LT(grid.front(), call->Strike.Get());
    EXPECT_EQ(chart->GrossPLs.GetCount(), 2u);
    EXPECT_EQ(chart->MaxProfit.Get(), OptionChart::kUnlimited);
    EXPECT_EQ(chart->MaxLoss.Get(), "-20");  // the premium paid
    EXPECT_FALSE(chart->GreekGraphs.IsEmpty());

    // Live: the base price follows the futures' last price.
    auto base = chart->BaseSymbol.Get();
    ASSERT_TRUE(RunUntil([&] { return chart->BaseSymbolPrice.Get() == base->Last.Get() && base->Last.Get() != 0; }));
    const double first = chart->BaseSymbolPrice.Get();
    ASSERT_TRUE(RunUntil([&] { return chart->BaseSymbolPrice.Get() != first; }));

    // The margin from the server.
    Core::ProcessCall gm = Core::ProcessCall::ProcessCallForObject("OptionChart", chart, chart, 0);
    ASSERT_TRUE(gm.Run("RefreshGM"));
    ASSERT_TRUE(RunUntil([&] { return chart->GM.Get() > 0; }));
}

TEST_F(OptionChartLoopback, ABookShownOnTheOptionChartHoldsEachOfItsPositions)
{
    auto mp = Exchange::MoneyProcessor::GetInstance();
    std::shared_ptr<Exchange::AggPosition> book;
    for (const auto& b : mp->AggPositions)
        if (b->Positions.GetSize() >= 2)
            book = b;
    ASSERT_TRUE(book);
    auto info = Core::Meta::BizObjFactory::Instance().FindClassInfo("AggPosition", true);
    auto process = info->FindProcess("Show on option chart", true);
    Core::ProcessCall call("AggPosition", {book}, nullptr, 0);
    auto chart = std::dynamic_pointer_cast<OptionChart>(process->GetTargetObject(call));
    ASSERT_TRUE(chart);
    EXPECT_EQ(chart->GetMode(), Core::bomWork);
    EXPECT_EQ(chart->Positions.GetCount(), book->Positions.GetSize());
    EXPECT_FALSE(chart->CommonXAxis.Get().empty());
    EXPECT_FALSE(chart->TheorPLResult.Get().empty());
}

}  // namespace
