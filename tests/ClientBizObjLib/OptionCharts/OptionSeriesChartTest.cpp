// The option series chart: its attributes, the choice of the series when the
// base changes, the strikes and lines around the underlying's price, the
// history kept every time step, marks and what a layout keeps.
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include <boost/property_tree/ptree.hpp>
#include <boost/property_tree/xml_parser.hpp>
#include <gtest/gtest.h>

#include "ClientBizObjLib/Instruments/Futures.h"
#include "ClientBizObjLib/Instruments/InstrumentWithOptions.h"
#include "ClientBizObjLib/OptionCharts/OptionSeriesChart.h"
#include "CoreObjLib/AttrSignal.h"
#include "CoreObjLib/ConnectionGuard.h"
#include "CoreObjLib/IProcess.h"
#include "CoreObjLib/ProcessCall.h"
#include "CoreObjLib/Persistent/XML/SimpleXMLMapper.h"
#include "CoreObjLib/Persistent/XML/XmlMapperWriter.h"
#include "CoreObjLib/QVExcept.h"
#include "CoreObjLib/TimeService.h"
#include "tests/ClientBizObjLib/OptionCharts/OptionChartFixture.h"

namespace OptionChartsTest {
namespace {

using Charts::OptionSeriesChart;
using Charts::OptionSeriesChartMark;

class OptionSeriesChartTest : public OptionChartFixture {
protected:
    static std::shared_ptr<OptionSeriesChart> Open(const std::string& ticker = {})
    {
        auto chart = OptionSeriesChart::Create(Core::Uuid::New());
        chart->SetMode(Core::bomWork);
        if (!ticker.empty())
            chart->BaseInstrument.Set(Instr(ticker));
        return chart;
    }
    static std::shared_ptr<Exchange::OptionSeries> SeriesOf(const std::string& option)
    {
        return std::dynamic_pointer_cast<Exchange::Option>(Instr(option))->Series.Get();
    }
    // Runs one of the chart's processes as a form does.
    static bool Run(const std::shared_ptr<OptionSeriesChart>& chart, const char* name)
    {
        Core::ProcessCall call = Core::ProcessCall::ProcessCallForObject("OptionSeriesChart", chart, chart, 0);
        std::vector<std::string> messages;
        return chart->GetClassInfo().FindProcess(name, true)->Run(call, chart, messages);
    }
    // CF's options without bids or asks (every Last is 5).
    static void NoQuotes()
    {
        for (const char* t : {"CFC90", "CFC100", "CFC110", "CFP90", "CFP100", "CFP110"}) {
            Instr(t)->Bid = 0.0;
            Instr(t)->Ask = 0.0;
        }
    }
    static void Advance(boost::posix_time::time_duration by) { Core::GetTimeService().SetTime(Core::Now() + by); }
    // The order of change notifications of the attributes.
    struct Log {
        Log(std::initializer_list<std::pair<const char*, Core::IAttr*>> attrs)
        {
            for (auto [name, attr] : attrs)
                Core::Subscribe(
                    *attr, [this, n = std::string(name)](const Core::IAttrChangedInfo&) { seen.push_back(n); },
                    guard.Get());
        }
        std::vector<std::string> seen;
        Core::ConnectionGuard guard;
    };
};

TEST_F(OptionSeriesChartTest, ANewChartHoldsItsDefaults)
{
    auto chart = OptionSeriesChart::Create(Core::Uuid::New());
    EXPECT_EQ(chart->TimeSeriesCount.Get(), 5);
    EXPECT_EQ(chart->StrikeCount.Get(), 5);
    EXPECT_EQ(chart->UpdatePeriod.Get(), 30);
    for (Core::ISelectAttr* s :
         {static_cast<Core::ISelectAttr*>(&chart->TimeStep), static_cast<Core::ISelectAttr*>(&chart->SeriesType),
          static_cast<Core::ISelectAttr*>(&chart->ShowOptionType)})
        EXPECT_EQ(s->GetValueId(), -1);
    EXPECT_TRUE(chart->Strikes.Get().empty());
    EXPECT_TRUE(chart->Items.IsEmpty());
    EXPECT_TRUE(chart->Marks.IsEmpty());
    EXPECT_TRUE(chart->HistoryItems.IsEmpty());
    auto mark = OptionSeriesChartMark::Create(Core::Uuid::New());
    EXPECT_EQ(mark->SeriesType.GetValueId(), -1);
    EXPECT_FALSE(mark->Visible.Get());
    EXPECT_EQ(mark->ValueX.Get(), 0.0);
}

TEST_F(OptionSeriesChartTest, TheValueListsAreTheChartsOwn)
{
    auto chart = OptionSeriesChart::Create(Core::Uuid::New());
    struct Case {
        Core::ISelectAttr* attr;
        std::vector<std::string> texts;
    };
    for (const Case& c : {Case{&chart->TimeStep, {"1 min", "5 min", "15 min", "1 hour"}},
                          Case{&chart->SeriesType, {"Ask", "Bid", "Last"}},
                          Case{&chart->ShowOptionType, {"Calls", "Puts", "Out of the money"}}}) {
        std::vector<std::string> texts;
        c.attr->GetValueTexts(texts);
        EXPECT_EQ(texts, c.texts);
    }
    EXPECT_THROW(chart->SeriesType.SetValueText("Mid"), Core::QVExcept);
    EXPECT_EQ(chart->SeriesType.GetValueId(), -1);
}

TEST_F(OptionSeriesChartTest, TimeSeriesCountIsKeptFrom0To20)
{
    auto chart = OptionSeriesChart::Create(Core::Uuid::New());
    int changes = 0;
    Core::ConnectionGuard guard;
    Core::Subscribe(
        chart->TimeSeriesCount, [&](const Core::IAttrChangedInfo&) { ++changes; }, guard.Get());
    struct Case {
        int value;
        int kept;
        int changes;
    };
    for (const Case& c : {Case{20, 20, 1}, Case{21, 20, 1}, Case{0, 0, 2}, Case{-3, 0, 2}, Case{7, 7, 3}}) {
        SCOPED_TRACE(c.value);
        chart->TimeSeriesCount = c.value;
        EXPECT_EQ(chart->TimeSeriesCount.Get(), c.kept);
        EXPECT_EQ(changes, c.changes);
    }
}

TEST_F(OptionSeriesChartTest, AnUnderlyingBringsItsEarliestSeriesAroundItsPrice)
{
    auto chart = OptionSeriesChart::Create(Core::Uuid::New());
    chart->SetMode(Core::bomWork);
    Log log{{"SelectedSeries", &chart->SelectedSeries}, {"BaseInstrument", &chart->BaseInstrument}};
    chart->BaseInstrument.Set(Instr("WF"));
    EXPECT_EQ(log.seen, (std::vector<std::string>{"SelectedSeries", "BaseInstrument"}));
    EXPECT_EQ(chart->SelectedSeries.Get(), SeriesOf("WFC1-100"));  // 20 days, before 50
    // WF at 102: 100 is nearest; five strikes each way.
    EXPECT_EQ(chart->Strikes.Get(), (std::vector<double>{75, 80, 85, 90, 95, 100, 105, 110, 115, 120, 125}));
    ASSERT_EQ(chart->Items.GetCount(), 11u);
    // Out of the money: puts below the price, calls above.
    EXPECT_EQ(chart->Items.At(0)->Instrument.Get(), Instr("WFP1-75"));
    EXPECT_EQ(chart->Items.At(5)->Instrument.Get(), Instr("WFP1-100"));
    EXPECT_EQ(chart->Items.At(6)->Instrument.Get(), Instr("WFC1-105"));
    for (const auto& item : chart->Items) {
        EXPECT_TRUE(item->IsSubscribed());
        EXPECT_EQ(item->Chart.Get(), chart);
    }
    // At the ends of the strikes the window keeps its width.
    Instr("WF")->Last = 51.0;
    chart->StrikeCount = 2;
    EXPECT_EQ(chart->Strikes.Get(), (std::vector<double>{50, 55, 60, 65, 70}));
    chart->ShowOptionType.SetValueText("Calls");
    EXPECT_EQ(chart->Items.At(0)->Instrument.Get(), Instr("WFC1-50"));
    chart->ShowOptionType.SetValueText("Puts");
    EXPECT_EQ(chart->Items.At(4)->Instrument.Get(), Instr("WFP1-70"));
}

TEST_F(OptionSeriesChartTest, AnOptionStandsForItsUnderlyingAndItsSeries)
{
    auto chart = OptionSeriesChart::Create(Core::Uuid::New());
    chart->SetMode(Core::bomWork);
    Log log{{"SelectedSeries", &chart->SelectedSeries}, {"BaseInstrument", &chart->BaseInstrument}};
    chart->BaseInstrument.Set(Instr("WFP2-90"));
    EXPECT_EQ(chart->BaseInstrument.Get(), Instr("WF"));
    EXPECT_EQ(chart->SelectedSeries.Get(), SeriesOf("WFP2-90"));
    EXPECT_EQ(log.seen, (std::vector<std::string>{"SelectedSeries", "BaseInstrument", "BaseInstrument"}));
    EXPECT_EQ(chart->Items.GetCount(), 11u);
}

TEST_F(OptionSeriesChartTest, WithoutASeriesOrAnInstrumentTheChartIsEmptyAndTakesTheNextBase)
{
    auto chart = Open("WF");
    ASSERT_FALSE(chart->Items.IsEmpty());
    // A futures without options.
    auto bare = Exchange::Futures::Create(Core::Uuid::New());
    bare->Ticker = "NF";
    chart->BaseInstrument.Set(bare);
    EXPECT_TRUE(chart->SelectedSeries.IsEmpty());
    EXPECT_TRUE(chart->Strikes.Get().empty());
    EXPECT_TRUE(chart->Items.IsEmpty());
    chart->BaseInstrument.Set(nullptr);
    EXPECT_TRUE(chart->SelectedSeries.IsEmpty());
    // The base-change flag did not stay set: the next base chooses again.
    chart->BaseInstrument.Set(Instr("CF"));
    EXPECT_EQ(chart->SelectedSeries.Get(), SeriesOf("CFC100"));
    EXPECT_EQ(chart->Strikes.Get(), (std::vector<double>{90, 100, 110}));
}

TEST_F(OptionSeriesChartTest, OutsideWorkModeTheBaseIsOnlyStored)
{
    for (Core::BizObjMode mode : {Core::bomCreated, Core::bomEdit}) {
        auto chart = OptionSeriesChart::Create(Core::Uuid::New());
        if (mode != Core::bomCreated)
            chart->SetMode(mode);
        chart->BaseInstrument.Set(Instr("WF"));
        EXPECT_EQ(chart->BaseInstrument.Get(), Instr("WF"));
        EXPECT_TRUE(chart->SelectedSeries.IsEmpty());
        EXPECT_TRUE(chart->Items.IsEmpty());
    }
}

TEST_F(OptionSeriesChartTest, TheLinesAreTheImpliedVolatilitiesOfTheQuotesAndTheDayVolumes)
{
    NoQuotes();
    auto chart = Open("CF");
    auto call = Instr("CFC110"), put = Instr("CFP90"), atm = Instr("CFC100");
    call->Ask = 2.0;
    call->Bid = 1.5;
    put->Bid = 1.8;
    atm->DayVolume = 12.0;
    ASSERT_TRUE(Run(chart, "Refresh"));
    const auto ask = chart->ImpVolatilityAsk.At(0), bid = chart->ImpVolatilityBid.At(0),
               last = chart->ImpVolatilityLast.At(0), volume = chart->DayVolume.At(0);
    EXPECT_EQ(ask->Name.Get(), "Ask");
    EXPECT_TRUE(ask->Visible.Get());
    // Only the quotes there are: the ask of the call; the bids of both.
    EXPECT_EQ(ask->ValuesX.Get(), (std::vector<double>{110}));
    EXPECT_EQ(bid->ValuesX.Get(), (std::vector<double>{90, 110}));
    EXPECT_EQ(last->ValuesX.Get(), (std::vector<double>{90, 100, 110}));  // every Last is 5
    const Exchange::ImpVolResult r = Exchange::PriceModel::Instance().GetModel()->SolveImpVolatility(
        100, 110, false, 2.0, Core::Now(), call->ExpDate.Get(), 0);
    ASSERT_EQ(r.Status, Exchange::ImpVolStatus::Solved);
    EXPECT_NEAR(ask->ValuesY.Get().at(0), r.Volatility, 1e-9);
    EXPECT_LT(bid->ValuesY.Get().at(1), ask->ValuesY.Get().at(0));  // the bid below the ask
    EXPECT_EQ(volume->ValuesY.Get(), (std::vector<double>{0, 12, 0}));
    // Refreshed by the clock, in the same items.
    call->Ask = 2.5;
    Advance(boost::posix_time::seconds(29));
    EXPECT_NEAR(ask->ValuesY.Get().at(0), r.Volatility, 1e-9);
    Advance(boost::posix_time::seconds(1));
    EXPECT_GT(ask->ValuesY.Get().at(0), r.Volatility);
    EXPECT_EQ(chart->ImpVolatilityAsk.GetCount(), 1u);
    // Leaving work mode stops the refresh.
    chart->SetMode(Core::bomEdit);
    call->Ask = 3.0;
    const double before = ask->ValuesY.Get().at(0);
    Advance(boost::posix_time::seconds(60));
    EXPECT_EQ(ask->ValuesY.Get().at(0), before);
}

TEST_F(OptionSeriesChartTest, HistoryKeepsTheChosenLineEveryTimeStepAtMostTimeSeriesCount)
{
    NoQuotes();
    auto chart = Open("CF");
    Advance(boost::posix_time::minutes(10));
    EXPECT_TRUE(chart->HistoryItems.IsEmpty());  // no time step chosen
    chart->SeriesType.SetValueText("Bid");
    chart->TimeStep.SetValueText("5 min");
    chart->TimeSeriesCount = 2;
    const double bids[] = {1.0, 1.2, 1.4};
    for (double b : bids) {
        Instr("CFC110")->Bid = b;
        Advance(boost::posix_time::minutes(5));
    }
    ASSERT_EQ(chart->HistoryItems.GetCount(), 2u);
    const auto older = chart->HistoryItems.At(0), newer = chart->HistoryItems.At(1);
    // By the strikes 90, 100, 110; 0 where the line has no value.
    ASSERT_EQ(newer->Values.Get().size(), 3u);
    EXPECT_EQ(newer->Values.Get()[0], 0.0);
    EXPECT_GT(newer->Values.Get()[2], older->Values.Get()[2]);
    EXPECT_GT(newer->Date.Get(), older->Date.Get());
    EXPECT_EQ(newer->Name.Get().substr(0, 4), "Bid ");
    chart->TimeSeriesCount = 1;
    ASSERT_EQ(chart->HistoryItems.GetCount(), 1u);
    EXPECT_EQ(chart->HistoryItems.At(0), newer);
    // Another series starts again.
    chart->BaseInstrument.Set(Instr("WF"));
    EXPECT_TRUE(chart->HistoryItems.IsEmpty());
}

TEST_F(OptionSeriesChartTest, HistoryValuesStayWithTheirStrikesWhenTheStrikesMoveWithThePrice)
{
    auto chart = Open("WF");
    chart->StrikeCount = 1;
    chart->ShowOptionType.SetValueText("Calls");
    chart->SeriesType.SetValueText("Bid");
    ASSERT_EQ(chart->Strikes.Get(), (std::vector<double>{95, 100, 105}));
    Instr("WFC1-100")->Bid = 4.0;
    Instr("WFC1-105")->Bid = 2.0;
    chart->RefreshLines();
    chart->TakeSnapshot();
    ASSERT_EQ(chart->HistoryItems.GetCount(), 1u);
    const auto taken = chart->HistoryItems.At(0);
    const std::vector<double> before = taken->Values.Get();
    ASSERT_EQ(before.size(), 3u);
    ASSERT_GT(before[1], 0);
    ASSERT_GT(before[2], 0);
    // The price moves up two strikes: 100 and 105 leave, then 105 comes back.
    Instr("WF")->Last = 112.0;
    chart->Rebuild();
    ASSERT_EQ(chart->Strikes.Get(), (std::vector<double>{105, 110, 115}));
    EXPECT_EQ(taken->Values.Get(), (std::vector<double>{before[2], 0, 0}));
    Instr("WF")->Last = 103.0;
    chart->Rebuild();
    ASSERT_EQ(chart->Strikes.Get(), (std::vector<double>{100, 105, 110}));
    EXPECT_EQ(taken->Values.Get(), (std::vector<double>{0, before[2], 0}));
}

TEST_F(OptionSeriesChartTest, AMarkTakesItsChartsSeriesTypeWhenEdited)
{
    auto chart = Open("CF");
    auto mark = OptionSeriesChartMark::Create(Core::Uuid::New());
    chart->Marks.AddObject(mark);
    EXPECT_TRUE(mark->Chart.IsEmpty());  // whoever adds it links it
    EXPECT_THROW(mark->SetMode(Core::bomEdit), Core::QVExcept);
    EXPECT_EQ(mark->SeriesType.GetValueId(), -1);
    mark->SetMode(Core::bomCreated);
    mark->Chart.Set(chart);
    int changes = 0;
    Core::ConnectionGuard guard;
    Core::Subscribe(
        mark->SeriesType, [&](const Core::IAttrChangedInfo&) { ++changes; }, guard.Get());
    mark->SetMode(Core::bomEdit);
    EXPECT_EQ(mark->SeriesType.GetValueId(), -1);
    EXPECT_EQ(changes, 1);
    mark->SetMode(Core::bomCreated);
    chart->SeriesType.SetValueText("Ask");
    mark->SetMode(Core::bomWork);
    EXPECT_EQ(mark->SeriesType.GetValueId(), -1);
    mark->SetMode(Core::bomEdit);
    EXPECT_EQ(mark->SeriesType.GetValueText(), "Ask");
}

TEST_F(OptionSeriesChartTest, AddMarkPutsAVisibleMarkAtTheMoneyOnTheChosenLine)
{
    auto empty = Open();
    EXPECT_FALSE(Run(empty, "Add mark"));
    EXPECT_TRUE(empty->Marks.IsEmpty());
    auto chart = Open("CF");
    chart->SeriesType.SetValueText("Last");
    ASSERT_TRUE(Run(chart, "Add mark"));
    ASSERT_EQ(chart->Marks.GetCount(), 1u);
    const auto mark = chart->Marks.At(0);
    EXPECT_EQ(mark->Name.Get(), "Mark 1");
    EXPECT_EQ(mark->Chart.Get(), chart);
    EXPECT_TRUE(mark->Visible.Get());
    EXPECT_EQ(mark->ValueX.Get(), 100.0);
    EXPECT_EQ(mark->ValueY.Get(), chart->ImpVolatilityLast.At(0)->ValuesY.Get().at(1));
    EXPECT_EQ(mark->SeriesType.GetValueText(), "Last");
    ASSERT_EQ(chart->SelectedMarks.GetCount(), 1u);
    EXPECT_EQ(chart->SelectedMarks.At(0), mark);
}

TEST_F(OptionSeriesChartTest, ALayoutKeepsTheBaseAloneAndTheRestoredChartChoosesItsSeriesInWork)
{
    auto chart = Open("WFC2-100");
    chart->TimeSeriesCount = 9;
    chart->StrikeCount = 3;
    chart->AddMark("m", 100, 30);
    boost::property_tree::ptree doc;
    Core::Persistent::XmlMapperWriter::SaveObject(*chart, doc.add_child("Object", {}));
    std::ostringstream out;
    boost::property_tree::write_xml(out, doc);
    std::istringstream in(out.str());
    boost::property_tree::ptree read;
    boost::property_tree::read_xml(in, read);
    auto back = OptionSeriesChart::Create(Core::Uuid::New());
    Core::Persistent::SimpleXMLMapper::LoadObject(read.get_child("Object"), back);
    EXPECT_EQ(back->BaseInstrument.Get(), Instr("WF"));
    EXPECT_TRUE(back->SelectedSeries.IsEmpty());
    EXPECT_EQ(back->TimeSeriesCount.Get(), 5);
    EXPECT_EQ(back->StrikeCount.Get(), 5);
    EXPECT_TRUE(back->Marks.IsEmpty());
    back->SetMode(Core::bomWork);
    EXPECT_EQ(back->SelectedSeries.Get(), SeriesOf("WFC1-100"));
    EXPECT_EQ(back->Items.GetCount(), 11u);
}

}  // namespace
}  // namespace OptionChartsTest
