// The volatility chart in the program against SimServer on loopback: the
// instrument desk's "Show volatility chart" opens it with each series of a
// futures, whose smiles follow the seeded market; the chart's "Drop" adds an
// equity option's series; the item's "Delete" process takes a series off and
// its quotes with it.
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ClientBizObjLib/Desks/InstrumentDesk.h"
#include "ClientBizObjLib/Desks/InstrumentDeskItem.h"
#include "ClientBizObjLib/Instruments/InstrumentWithOptions.h"
#include "ClientBizObjLib/Instruments/Option.h"
#include "ClientBizObjLib/OptionCharts/VolatilityChart.h"
#include "CoreObjLib/IProcess.h"
#include "CoreObjLib/Meta/BizObjFactory.h"
#include "CoreObjLib/ProcessCall.h"
#include "Platform/Signals/Signal.h"
#include "tests/Colvane/Startup/LoopbackSession.h"

namespace {

using namespace ColvaneTest;
using namespace std::chrono_literals;
using Charts::VolatilityChart;

class VolatilityChartLoopback : public LoopbackSession {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(StartSession(SimServer::Market::MarketOptions{.Seed = 41, .Tick = 50ms},
                                 SimServer::Book::BookOptions{.Seed = 41, .DemoOwners = {"trader"}}));
        ASSERT_TRUE(RunUntil([&] { return client->Connected.Get(); }));
    }

    // The first underlying of the index, or of the board, with series and a price.
    std::shared_ptr<Exchange::InstrumentWithOptions> Underlying(const std::string& root)
    {
        std::shared_ptr<Exchange::InstrumentWithOptions> found;
        RunUntil([&] {
            auto base = std::dynamic_pointer_cast<Exchange::InstrumentWithOptions>(Exchange::FindInstrument(root));
            if (base && base->OptionSeries.GetSize() >= 2 && base->Last.Get() > 0)
                found = base;
            for (std::size_t i = 0; base && !found && i < base->Derived.GetCount(); ++i) {
                auto f = std::dynamic_pointer_cast<Exchange::InstrumentWithOptions>(base->Derived.GetObjectAt(i));
                if (f && f->OptionSeries.GetSize() >= 2 && f->Last.Get() > 0)
                    found = f;
            }
            return found != nullptr;
        });
        return found;
    }
};

TEST_F(VolatilityChartLoopback, OpenedFromTheDeskItFollowsTheMarketTakesDropsAndLetsASeriesGo)
{
    auto futures = Underlying("SXI");
    ASSERT_TRUE(futures);

    // "Show volatility chart" on the instrument desk's row of the futures.
    auto row = Desks::InstrumentDeskItem::Create();
    row->Ticker.Set(futures);
    auto* rowClass = Core::Meta::BizObjFactory::Instance().FindClassInfo("InstrumentDeskItem", true);
    Core::ProcessCall show("InstrumentDeskItem", {row}, nullptr, 0);
    auto chart = std::dynamic_pointer_cast<VolatilityChart>(
        rowClass->FindProcess("Show volatility chart", true)->GetTargetObject(show));
    ASSERT_TRUE(chart);
    ASSERT_EQ(chart->GetMode(), Core::bomWork);
    ASSERT_EQ(chart->Items.GetCount(), futures->OptionSeries.GetSize());

    // The later series (the first expires today) at their three prices.
    auto item = chart->Items.At(1);
    EXPECT_TRUE(item->IsSubscribed());
    EXPECT_EQ(item->GetExpDate(), std::next(futures->OptionSeries.begin())->second->ExpDate.Get());
    ASSERT_TRUE(RunUntil([&] {
        for (const std::vector<double>* curve :
             {&item->BidVolatility.Get(), &item->AskVolatility.Get(), &item->LastVolatility.Get()}) {
            int points = 0;
            for (double v : *curve)
                points += v > 0;
            if (points < 6)
                return false;
        }
        return true;
    }));
    const std::vector<double> strikes = item->Strikes.Get();
    ASSERT_EQ(strikes.size(), 11u);
    EXPECT_LT(strikes.front(), futures->Last.Get());
    EXPECT_GT(strikes.back(), futures->Last.Get());
    for (const std::vector<double>* curve :
         {&item->BidVolatility.Get(), &item->AskVolatility.Get(), &item->LastVolatility.Get()})
        for (double v : *curve)
            EXPECT_TRUE(v == 0 || (v > 1 && v < 300)) << v;
    // The market moves and the smile with it.
    const std::vector<double> bid = item->BidVolatility.Get();
    ASSERT_TRUE(RunUntil([&] { return item->BidVolatility.Get() != bid; }));

    // An option of the equity dropped on the chart: its series joins.
    auto equity = Underlying("SIMCO");
    ASSERT_TRUE(equity);
    std::shared_ptr<Exchange::Option> option = equity->OptionSeries.begin()->second->Calls.begin()->second;
    auto* chartClass = Core::Meta::BizObjFactory::Instance().FindClassInfo("VolatilityChart", true);
    auto drop = chartClass->FindProcess("Drop", true);
    drop->GetAttr("DragData").SetString("<DragData><Item Ticker=\"" + option->Ticker.Get() + "\"/></DragData>");
    Core::ProcessCall run = Core::ProcessCall::ProcessCallForObject("VolatilityChart", chart, chart, 0);
    ASSERT_TRUE(run.Execute(drop));
    ASSERT_EQ(chart->Items.GetCount(), futures->OptionSeries.GetSize() + 1);
    EXPECT_EQ(chart->Items.At(chart->Items.GetCount() - 1)->Symbol.Get(), option);

    // The item's "Delete": gone, and its quotes with it.
    const std::size_t listening = futures->GetQuoteSignal().slot_count();
    auto* itemClass = Core::Meta::BizObjFactory::Instance().FindClassInfo("VolatilityChartItem", true);
    Core::ProcessCall remove("VolatilityChartItem", {item}, chart, 0);
    std::vector<std::string> messages;
    ASSERT_TRUE(itemClass->FindProcess("Delete VolatilityChartItem", true)->Run(remove, nullptr, messages));
    EXPECT_EQ(chart->Items.GetCount(), futures->OptionSeries.GetSize());
    EXPECT_FALSE(chart->FindItem(*std::next(futures->OptionSeries.begin())->second));
    EXPECT_FALSE(item->IsSubscribed());
    EXPECT_EQ(futures->GetQuoteSignal().slot_count(), listening - 1);
    EXPECT_EQ(chart->GetMode(), Core::bomWork);
}

}  // namespace
