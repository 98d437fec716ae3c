// The strategy monitor in the program against SimServer on loopback: built
// as "Show option strategy monitor" builds it, a futures dropped through its
// "Drop" gives the templates on the earliest series from the program's own
// database; an instance dragged carries its legs; "Show on option chart"
// opens a chart of them; a copy that keeps its name is refused.
#include <chrono>
#include <memory>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "ClientBizObjLib/Instruments/InstrumentWithOptions.h"
#include "ClientBizObjLib/OptionCharts/OptionChart.h"
#include "ClientBizObjLib/OptionCharts/OptionChartPosition.h"
#include "ClientBizObjLib/OptionStrategies/OptionStrategyMonitor.h"
#include "Colvane/Remote/Client.h"
#include "Colvane/Startup/LoopbackSession.h"
#include "CoreObjLib/IProcess.h"
#include "CoreObjLib/Meta/BizObjFactory.h"
#include "CoreObjLib/ProcessCall.h"
#include "CoreObjLib/TextUtils.h"
#include "SimServer/SimServer.h"

namespace {

using namespace ColvaneTest;
using namespace std::chrono_literals;
using OptionStrategies::OptionStrategyInstance;
using OptionStrategies::OptionStrategyMonitor;

class StrategyMonitorLoopback : public LoopbackSession {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(StartSession(SimServer::Market::MarketOptions{.Seed = 38, .Tick = 50ms},
                                 SimServer::Book::BookOptions{.Seed = 38, .DemoOwners = {"trader"}}));
        ASSERT_TRUE(RunUntil([&] { return client->Connected.Get() && Futures(); }));
    }

    // The index's first futures with a price and option series.
    std::shared_ptr<Exchange::InstrumentWithOptions> Futures()
    {
        auto index = std::dynamic_pointer_cast<Exchange::InstrumentWithOptions>(Exchange::FindInstrument("SXI"));
        if (!index)
            return nullptr;
        for (std::size_t i = 0; i < index->Derived.GetCount(); ++i) {
            auto f = std::dynamic_pointer_cast<Exchange::InstrumentWithOptions>(index->Derived.GetObjectAt(i));
            if (f && f->OptionSeries.GetSize() >= 2 && f->Last.Get() > 0)
                return f;
        }
        return nullptr;
    }

    static std::shared_ptr<OptionStrategyInstance> Listed(OptionStrategyMonitor& monitor, const std::string& name)
    {
        for (const auto& i : monitor.StrategiesInstances)
            if (i->Strategy.Get()->Name.Get() == name)
                return i;
        return nullptr;
    }
};

TEST_F(StrategyMonitorLoopback, ADroppedFuturesListsTheTemplatesThatGoToTheCalculatorAndTheChart)
{
    auto futures = Futures();
    auto info = Core::Meta::BizObjFactory::Instance().FindClassInfo("OptionStrategyMonitor", true);
    Core::ProcessCall show("OptionStrategyMonitor", {}, nullptr, 0);
    auto monitor = std::dynamic_pointer_cast<OptionStrategyMonitor>(
        info->FindProcess("Show option strategy monitor", true)->GetTargetObject(show));
    ASSERT_TRUE(monitor);
    ASSERT_EQ(monitor->GetMode(), Core::bomWork);
    EXPECT_EQ(monitor->StrategyModels.GetCount(), 23u);

    auto drop = info->FindProcess("Drop", true);
    drop->GetAttr("DragData").SetString("<DragData><Item Ticker=\"" + futures->Ticker.Get() + "\"/></DragData>");
    const std::uint64_t before = monitor->RefreshCount();
    Core::ProcessCall run = Core::ProcessCall::ProcessCallForObject("OptionStrategyMonitor", monitor, monitor, 0);
    ASSERT_TRUE(run.Execute(drop));
    EXPECT_EQ(monitor->RefreshCount(), before + 1);
    EXPECT_EQ(monitor->BaseInstrument.Get(), futures);
    EXPECT_EQ(monitor->SelectedSeries.Get(), futures->OptionSeries.begin()->second);
    EXPECT_EQ(monitor->BaseInstrumentPrice.Get(), futures->Last.Get());
    EXPECT_GE(monitor->StrategiesInstances.GetCount(), 15u);

    // Three units: the straddle's two legs dragged with 3 shares each.
    monitor->Shares = 3;
    auto straddle = Listed(*monitor, "Long Straddle");
    ASSERT_TRUE(straddle);
    std::string expected;
    for (const auto& p : straddle->Positions)
        expected +=
            fmt::format(R"(<Item Ticker="{}" Shares="{}" Price="{}" Account=""/>)", p->Symbol.Get()->Ticker.Get(),
                        Core::FormatDouble(3), Core::FormatDouble(p->Symbol.Get()->Last.Get()));
    auto drag = straddle->GetClassInfo().FindProcess("BeginDrag", true);
    Core::ProcessCall dragging("OptionStrategyInstance", {straddle}, straddle, 0);
    ASSERT_TRUE(dragging.Execute(drag));
    const std::string payload = drag->GetAttr("DragData").GetString();
    EXPECT_EQ(payload.substr(payload.find("<DragData>")), "<DragData>" + expected + "</DragData>");

    // The bull call spread on a new chart: bought 1 and sold 1.
    monitor->Shares = 1;
    auto spread = Listed(*monitor, "Bull Call Spread");
    ASSERT_TRUE(spread);
    Core::ProcessCall showChart("OptionStrategyInstance", {spread}, nullptr, 0);
    auto chart = std::dynamic_pointer_cast<Charts::OptionChart>(
        spread->GetClassInfo().FindProcess("Show on option chart", true)->GetTargetObject(showChart));
    ASSERT_TRUE(chart);
    ASSERT_EQ(chart->Positions.GetCount(), 2u);
    EXPECT_EQ(chart->Positions.At(0)->Shares.Get(), 1);
    EXPECT_EQ(chart->Positions.At(1)->Shares.Get(), -1);

    // A copy of a stored template under its own name is refused with a
    // clear text before the database sees it.
    auto copy = Core::Meta::BizObjFactory::Instance().CreateObject("OptionStrategy");
    copy->GetAttr("Name").SetString("Bull Call Spread");
    std::vector<std::string> messages;
    copy->CheckRestrictions(&messages);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "A strategy named 'Bull Call Spread' exists");
}

}  // namespace
