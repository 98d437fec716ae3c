// The strategy monitor in the program against SimServer on loopback: built
// as "Show option strategy monitor" builds it, a futures dropped through its
// "Drop" gives the templates on the earliest series from the program's own
// database; an instance dragged carries its legs; "Show on option chart"
// opens a chart of them; a copy that keeps its name is refused.
#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "ClientBizObjLib/Instruments/InstrumentWithOptions.h"
#include "CoreObjLib/TimeService.h"
#include "ClientBizObjLib/OptionCharts/OptionChart.h"
#include "ClientBizObjLib/OptionCharts/OptionChartPosition.h"
#include "ClientBizObjLib/OptionStrategies/OptionStrategyMonitor.h"
#include "Colvane/Remote/Client.h"
#include "tests/Colvane/Startup/LoopbackSession.h"
#include "CoreObjLib/IProcess.h"
#include "CoreObjLib/Meta/BizObjFactory.h"
#include "CoreObjLib/Persistent/PersistentCore.h"
#include "CoreObjLib/ProcessCall.h"
#include "CoreObjLib/TextUtils.h"
#include "Colvane/ImportExport/ImportExportPrc.h"
#include "SimServer/SimServer.h"
#include "tests/Support/TempDir.h"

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

    // A working monitor with the futures dropped on it.
    static std::shared_ptr<OptionStrategyMonitor>
    Dropped(const std::shared_ptr<Exchange::InstrumentWithOptions>& futures)
    {
        auto info = Core::Meta::BizObjFactory::Instance().FindClassInfo("OptionStrategyMonitor", true);
        Core::ProcessCall show("OptionStrategyMonitor", {}, nullptr, 0);
        auto monitor = std::dynamic_pointer_cast<OptionStrategyMonitor>(
            info->FindProcess("Show option strategy monitor", true)->GetTargetObject(show));
        auto drop = info->FindProcess("Drop", true);
        drop->GetAttr("DragData").SetString("<DragData><Item Ticker=\"" + futures->Ticker.Get() + "\"/></DragData>");
        Core::ProcessCall run = Core::ProcessCall::ProcessCallForObject("OptionStrategyMonitor", monitor, monitor, 0);
        EXPECT_TRUE(run.Execute(drop));
        return monitor;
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
    EXPECT_EQ(monitor->SelectedSeries.Get(), Exchange::DefaultSeries(*futures, Core::Now()));  // not today's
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

TEST_F(StrategyMonitorLoopback, EveryLegAroundTheMoneyIsQuotedAndTheCallNobodyOffersLeavesNoMarketPrice)
{
    auto futures = Futures();
    auto monitor = Dropped(futures);
    // SimServer's call nobody offers is in the first series (it expires
    // today, so it is not the one a drop shows): chosen by hand.
    monitor->SelectedSeries.Set(futures->OptionSeries.begin()->second);
    std::shared_ptr<Exchange::OptionSeries> series = monitor->SelectedSeries.Get();
    ASSERT_TRUE(series);
    // The series' calls by strike once every one is quoted; the one without
    // an ask is the one nobody offers.
    std::vector<std::shared_ptr<Exchange::Instrument>> calls;
    for (const auto& [strike, call] : series->Calls)
        calls.push_back(call);
    ASSERT_TRUE(RunUntil([&] {
        return std::all_of(calls.begin(), calls.end(),
                           [](const auto& c) { return c->Bid.Get() > 0 || c->Ask.Get() > 0; });
    }));
    std::size_t unoffered = calls.size();
    for (std::size_t i = 0; i < calls.size(); ++i)
        if (calls[i]->Ask.Get() == 0 && calls[i]->Bid.Get() > 0)
            unoffered = i;
    ASSERT_LT(unoffered, calls.size());
    ASSERT_GE(unoffered, 2u);
    // Valued at the strike two below it: the short condor buys that call.
    monitor->BaseInstrumentPrice = calls[unoffered - 2]->Strike.Get();
    // The puts' quotes come on subscriptions of their own, later than the
    // calls' on a busy machine: every other leg is quoted both ways once they are in.
    const auto othersQuoted = [&] {
        for (const auto& instance : monitor->StrategiesInstances)
            for (const auto& p : instance->Positions) {
                auto leg = p->Symbol.Get();
                if (leg != calls[unoffered] && !(leg->Bid.Get() > 0 && leg->Ask.Get() > leg->Bid.Get()))
                    return false;
            }
        return true;
    };
    EXPECT_TRUE(RunUntil(othersQuoted));
    // The list was valued when the last refresh ran, which may have come
    // before the last quotes: valued again on the quotes that are in.
    monitor->Refresh();
    for (const auto& instance : monitor->StrategiesInstances) {
        const std::string name = instance->Strategy.Get()->Name.Get();
        bool buysIt = false;
        for (const auto& p : instance->Positions) {
            auto leg = p->Symbol.Get();
            if (leg == calls[unoffered])
                buysIt = buysIt || p->Shares.Get() > 0;
            else
                EXPECT_TRUE(leg->Bid.Get() > 0 && leg->Ask.Get() > leg->Bid.Get()) << name << " " << leg->Ticker.Get();
        }
        if (buysIt) {
            EXPECT_EQ(instance->Market.Get(), 0.0) << name;
            EXPECT_EQ(instance->TPriceMinusMarket.Get(), 0.0) << name;
        }
    }
    auto shortCondor = Listed(*monitor, "Short Condor");
    auto longCondor = Listed(*monitor, "Long Condor");  // sells it: its bid is there
    ASSERT_TRUE(shortCondor && longCondor);
    EXPECT_EQ(shortCondor->Market.Get(), 0.0);
    EXPECT_GT(longCondor->Market.Get(), 0.0);
}

TEST_F(StrategyMonitorLoopback, AnImportedFileOfTemplatesGoesInWholeOrNotAtAll)
{
    auto monitor = Dropped(Futures());
    TestSupport::TempDir dir;
    const std::string file = (dir / "templates.xml").string();
    auto import = std::dynamic_pointer_cast<Visual::ImportExportPrc>(
        Core::Meta::ClassInfo<OptionStrategies::OptionStrategy>::Instance().FindProcess("Import", true));
    ASSERT_TRUE(import);
    auto run = [&](const std::string& objects) {
        std::ofstream(file) << "<?xml version=\"1.0\"?><Vanterill>" << objects << "</Vanterill>";
        Core::ProcessCall call("OptionStrategy", {}, monitor, 0);
        auto mgr = std::static_pointer_cast<Visual::ImportExportMgr>(import->GetTargetObject(call));
        mgr->FileName = file;
        std::vector<std::string> messages;
        const bool done = import->Run(call, mgr, messages);
        return std::pair{done, messages.empty() ? std::string() : messages.front()};
    };
    auto strategy = [](const std::string& name, const std::string& shares) {
        return "<BizObj ClassName=\"OptionStrategy\" Name=\"" + name +
            "\"><Assoc Name=\"Items\"><BizObj ClassName=\"OptionStrategyItem\" InstrumentType=\"Option call\" "
            "StrikeShift=\"0\" SeriesShift=\"0\" Shares=\"" +
            shares + "\"/></Assoc></BizObj>";
    };
    struct Case {
        std::string objects;
        std::string refusal;
    };
    const Case cases[] = {
        {strategy("Fresh", "1") + strategy("", "1"), "Value of 'Name' should not be empty"},
        {strategy("Fresh", "1") + strategy("Zero", "0"), "Value of 'Shares' should not be empty"},
        {strategy("Fresh", "1") + "<BizObj ClassName=\"OptionStrategy\" Name=\"No legs\"/>",
         "Value of 'Items' should not be empty"},
        {strategy("Fresh", "1") + strategy("Bull Call Spread", "1"), "A strategy named 'Bull Call Spread' exists"},
        // Twice the same new name: the store refuses the second, the first
        // is taken back.
        {strategy("Fresh", "1") + strategy("Fresh", "2"), "object 2: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.objects);
        const auto [done, message] = run(c.objects);
        EXPECT_FALSE(done);
        EXPECT_NE(message.find(c.refusal), std::string::npos) << message;
        monitor->ReloadStrategies();
        EXPECT_EQ(monitor->StrategyModels.GetCount(), 23u);
    }
    const auto [done, message] = run(strategy("Fresh", "1"));
    EXPECT_TRUE(done) << message;
    monitor->ReloadStrategies();
    EXPECT_EQ(monitor->StrategyModels.GetCount(), 24u);

    // The program's database lasts as long as the process: the template and
    // its leg go again, so that the suite's other tests find the 23 they know.
    std::shared_ptr<OptionStrategies::OptionStrategy> fresh;
    for (const auto& model : monitor->StrategyModels)
        if (model->Name.Get() == "Fresh")
            fresh = model;
    ASSERT_TRUE(fresh);
    std::vector<std::shared_ptr<OptionStrategies::OptionStrategyItem>> legs(fresh->Items.begin(), fresh->Items.end());
    for (const auto& leg : legs)
        EXPECT_TRUE(Core::Persistent::DeleteObject(leg));
    EXPECT_TRUE(Core::Persistent::DeleteObject(fresh));
    monitor->ReloadStrategies();
    EXPECT_EQ(monitor->StrategyModels.GetCount(), 23u);
}

}  // namespace
