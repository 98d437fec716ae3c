// The volatility chart: the series an option or an underlying brings, the
// strikes each item shows around the money, its three curves from the
// options' quotes, following the quotes in work mode only, an item leaving
// the chart, and what a layout keeps.
#include <sstream>
#include <string>
#include <vector>

#include <boost/property_tree/ptree.hpp>
#include <boost/property_tree/xml_parser.hpp>
#include <gtest/gtest.h>

#include "ClientBizObjLib/Instruments/Futures.h"
#include "ClientBizObjLib/Instruments/InstrumentWithOptions.h"
#include "ClientBizObjLib/OptionCharts/VolatilityChart.h"
#include "CoreObjLib/AttrSignal.h"
#include "CoreObjLib/ConnectionGuard.h"
#include "CoreObjLib/Persistent/XML/SimpleXMLMapper.h"
#include "CoreObjLib/Persistent/XML/XmlMapperWriter.h"
#include "CoreObjLib/QVExcept.h"
#include "CoreObjLib/TimeService.h"
#include "Platform/Signals/Signal.h"
#include "Platform/Ui/UiLoop.h"
#include "tests/ClientBizObjLib/OptionCharts/OptionChartFixture.h"

namespace OptionChartsTest {
namespace {

using Charts::VolatilityChart;
using Charts::VolatilityChartItem;

class VolatilityChartTest : public OptionChartFixture {
protected:
    static std::shared_ptr<VolatilityChart> Open(const std::string& ticker = {})
    {
        auto chart = VolatilityChart::Create(Core::Uuid::New());
        chart->SetMode(Core::bomWork);
        if (!ticker.empty()) {
            std::vector<std::string> messages;
            chart->AddSeriesOf(Instr(ticker), messages);
            EXPECT_TRUE(messages.empty());
        }
        return chart;
    }
    static std::shared_ptr<Exchange::OptionSeries> SeriesOf(const std::string& option)
    {
        return std::dynamic_pointer_cast<Exchange::Option>(Instr(option))->Series.Get();
    }
    static std::size_t Listeners(const std::string& ticker) { return Instr(ticker)->GetQuoteSignal().slot_count(); }
    // The option's price at that volatility (percent), now.
    static double PriceAt(const std::string& ticker, double S, double volatility)
    {
        double price = 0;
        std::dynamic_pointer_cast<Exchange::Option>(Instr(ticker))
            ->CalcGreeks(&price, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                         nullptr, S, volatility, 0, Core::Now());
        return price;
    }
    static void Quote(const std::string& ticker, double bid, double ask, double last)
    {
        auto option = Instr(ticker);
        option->Bid = bid;
        option->Ask = ask;
        option->Last = last;
    }
    static std::vector<std::string> Names(const VolatilityChart& chart)
    {
        std::vector<std::string> out;
        for (const auto& item : chart.Items)
            out.push_back(item->Symbol.Get()->Ticker.Get());
        return out;
    }
};

TEST_F(VolatilityChartTest, AnOptionBringsItsSeriesAndAnUnderlyingEachOfItsOwn)
{
    auto chart = Open();
    EXPECT_EQ(chart->AmountStrike.Get(), 5);
    std::vector<std::string> messages;
    // An option: its own series, named by that option.
    EXPECT_EQ(chart->AddSeriesOf(Instr("WFP2-90"), messages), 1u);
    ASSERT_EQ(chart->Items.GetCount(), 1u);
    EXPECT_EQ(chart->Items.At(0)->GetSeries(), SeriesOf("WFP2-90"));
    EXPECT_EQ(chart->Items.At(0)->Chart.Get(), chart);
    // The underlying: the series not shown yet, earliest first.
    EXPECT_EQ(chart->AddSeriesOf(Instr("WF"), messages), 1u);
    EXPECT_EQ(Names(*chart), (std::vector<std::string>{"WFP2-90", "WFC1-50"}));
    EXPECT_EQ(chart->Items.At(1)->GetSeries(), SeriesOf("WFC1-100"));
    EXPECT_EQ(chart->FindItem(*SeriesOf("WFC2-100")), chart->Items.At(0));
    // Again: nothing new.
    EXPECT_EQ(chart->AddSeriesOf(Instr("WFC1-120"), messages), 0u);
    EXPECT_EQ(chart->AddSeriesOf(Instr("WF"), messages), 0u);
    EXPECT_TRUE(messages.empty());
    // An instrument without options says so and adds nothing.
    auto bare = Exchange::Futures::Create(Core::Uuid::New());
    bare->Ticker = "NF";
    EXPECT_EQ(chart->AddSeriesOf(bare, messages), 0u);
    EXPECT_EQ(messages, std::vector<std::string>{"NF has no option series"});
    EXPECT_EQ(chart->Items.GetCount(), 2u);
    // Each item says which series it is.
    EXPECT_EQ(chart->Items.At(1)->Name.Get().rfind("WF ", 0), 0u);
    EXPECT_EQ(chart->Items.At(1)->GetExpDate(), SeriesOf("WFC1-100")->ExpDate.Get());
}

TEST_F(VolatilityChartTest, AnItemShowsAmountStrikeStrikesEachSideOfTheMoneyFewerAtTheEnds)
{
    // Out of the money: the put below the price, the call from it up.
    const std::vector<std::string> sides = {"WFP1-90",  "WFC1-90",  "WFP1-100", "WFC1-100",
                                            "WFP1-105", "WFC1-105", "WFP1-110", "WFC1-110"};
    std::vector<std::size_t> before;
    for (const std::string& t : sides)
        before.push_back(Listeners(t));
    auto chart = VolatilityChart::Create(Core::Uuid::New());
    chart->AmountStrike = 2;
    chart->Symbol.Set(Instr("WFC1-100"));
    chart->SetMode(Core::bomWork);
    auto item = chart->Items.At(0);
    EXPECT_EQ(item->Strikes.Get(), (std::vector<double>{90, 95, 100, 105, 110}));
    const std::vector<std::size_t> followed = {1, 0, 1, 0, 0, 1, 0, 1};
    for (std::size_t i = 0; i < sides.size(); ++i)
        EXPECT_EQ(Listeners(sides[i]), before[i] + followed[i]) << sides[i];

    // WF's first series: 21 strikes, 50 to 150 by 5.
    struct Case {
        double price;
        int amount;
        double first, last;
    };
    for (const Case& c : {Case{102, 5, 75, 125}, Case{102.5, 5, 80, 130}, Case{51, 5, 50, 75}, Case{149, 2, 140, 150},
                          Case{0, 2, 90, 110}, Case{102, 0, 100, 100}, Case{102, 50, 50, 150}}) {
        SCOPED_TRACE(testing::Message() << c.price << " " << c.amount);
        Instr("WF")->Last = c.price;
        chart->AmountStrike = c.amount;
        item->Recalculate();
        const std::vector<double>& strikes = item->Strikes.Get();
        ASSERT_FALSE(strikes.empty());
        EXPECT_EQ(strikes.front(), c.first);
        EXPECT_EQ(strikes.back(), c.last);
        EXPECT_EQ(strikes.size(), static_cast<std::size_t>((c.last - c.first) / 5 + 1));
        for (const std::vector<double>* curve :
             {&item->BidVolatility.Get(), &item->AskVolatility.Get(), &item->LastVolatility.Get()})
            EXPECT_EQ(curve->size(), strikes.size());
        // One option followed at each strike.
        EXPECT_EQ(item->FollowedOptions(), strikes.size());
    }
    // A strike count the chart refuses leaves it.
    EXPECT_THROW(chart->AmountStrike = 51, Core::QVExcept);
    EXPECT_THROW(chart->AmountStrike = -1, Core::QVExcept);
    EXPECT_EQ(chart->AmountStrike.Get(), 50);
}

TEST_F(VolatilityChartTest, TheCurvesAreTheImpliedVolatilitiesOfBidAskAndLast)
{
    // CF at 100: the put 90, the calls 100 and 110, priced at known volatilities.
    const double S = 100;
    Quote("CFP90", PriceAt("CFP90", S, 26), PriceAt("CFP90", S, 34), PriceAt("CFP90", S, 30));
    Quote("CFC100", PriceAt("CFC100", S, 22), PriceAt("CFC100", S, 28), PriceAt("CFC100", S, 25));
    // No bid, and a last above the underlying's price (no volatility gives
    // it): no points there.
    Quote("CFC110", 0, PriceAt("CFC110", S, 40), 150);
    auto chart = Open("CF");
    auto item = chart->Items.At(0);
    EXPECT_EQ(item->Strikes.Get(), (std::vector<double>{90, 100, 110}));
    struct Curve {
        const char* what;
        const std::vector<double>& values;
        std::vector<double> expected;
    };
    for (const Curve& c :
         {Curve{"bid", item->BidVolatility.Get(), {26, 22, 0}}, Curve{"ask", item->AskVolatility.Get(), {34, 28, 40}},
          Curve{"last", item->LastVolatility.Get(), {30, 25, 0}}}) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(c.values.size(), 3u);
        for (std::size_t i = 0; i < 3; ++i)
            EXPECT_NEAR(c.values[i], c.expected[i], 1e-6) << i;
    }
    // Without the underlying's price nothing can be solved.
    Instr("CF")->Last = 0.0;
    item->Recalculate();
    EXPECT_EQ(item->LastVolatility.Get(), (std::vector<double>{0, 0, 0}));
}

TEST_F(VolatilityChartTest, InWorkModeAnItemFollowsTheQuotesAndLeavingItStops)
{
    const std::size_t base = Listeners("CF"), call = Listeners("CFC100");
    auto chart = VolatilityChart::Create(Core::Uuid::New());
    std::vector<std::string> messages;
    chart->AddSeriesOf(Instr("CF"), messages);
    auto item = chart->Items.At(0);
    // Not working yet: nothing followed, nothing computed.
    EXPECT_EQ(Listeners("CF"), base);
    EXPECT_TRUE(item->Strikes.Get().empty());
    chart->SetMode(Core::bomWork);
    EXPECT_EQ(item->GetMode(), Core::bomWork);
    EXPECT_EQ(Listeners("CF"), base + 1);
    EXPECT_EQ(Listeners("CFC100"), call + 1);
    // A trade of the call moves its point.
    const double before = item->LastVolatility.Get()[1];
    Send("CFC100", {.last = PriceAt("CFC100", 100, 45)});
    // The price went through the wire's six places.
    EXPECT_NEAR(item->LastVolatility.Get()[1], 45, 1e-4);
    EXPECT_NE(item->LastVolatility.Get()[1], before);
    // Out of work mode: no subscription, and the quotes change nothing.
    item->SetMode(Core::bomEdit);
    EXPECT_FALSE(item->IsSubscribed());
    EXPECT_EQ(Listeners("CF"), base);
    EXPECT_EQ(Listeners("CFC100"), call);
    Send("CFC100", {.last = PriceAt("CFC100", 100, 35)});
    EXPECT_NEAR(item->LastVolatility.Get()[1], 45, 1e-4);
    // Back to work: followed again, and up to date.
    item->SetMode(Core::bomWork);
    EXPECT_EQ(Listeners("CF"), base + 1);
    EXPECT_EQ(Listeners("CFC100"), call + 1);
    EXPECT_NEAR(item->LastVolatility.Get()[1], 35, 1e-4);
}

// A burst of quotes in one turn of the loop is read once, when the loop
// comes to it.
TEST_F(VolatilityChartTest, ABurstOfQuotesIsReadOnceOnTheLoopsTurn)
{
    auto chart = Open("CF");
    auto item = chart->Items.At(0);
    Platform::Ui::UiLoop loop;
    int changes = 0;
    Core::ConnectionGuard guard;
    Core::Subscribe(
        item->LastVolatility, [&changes](const Core::IAttrChangedInfo&) { ++changes; }, guard.Reset());
    for (double v : {31.0, 33.0, 35.0, 37.0})
        Send("CFC100", {.last = PriceAt("CFC100", 100, v)});
    Send("CF", {.last = 100});
    EXPECT_EQ(changes, 0);
    loop.RunPending();
    EXPECT_EQ(changes, 1);
    EXPECT_NEAR(item->LastVolatility.Get()[1], 37, 1e-4);
    loop.RunPending();
    EXPECT_EQ(changes, 1);
}

TEST_F(VolatilityChartTest, AnItemDeletedFromTheChartDropsItsSubscriptions)
{
    const std::size_t base = Listeners("WF"), put = Listeners("WFP2-90");
    auto chart = Open("WF");
    ASSERT_EQ(chart->Items.GetCount(), 2u);
    EXPECT_EQ(Listeners("WF"), base + 2);
    EXPECT_EQ(Listeners("WFP2-90"), put + 1);
    // Held elsewhere still (a form's row), yet it follows nothing.
    const Charts::VolatilityChartItemPtr gone = chart->Items.At(1);
    chart->Items.DeleteObject(gone);
    EXPECT_FALSE(gone->IsSubscribed());
    EXPECT_EQ(gone->FollowedOptions(), 0u);
    EXPECT_EQ(Listeners("WF"), base + 1);
    EXPECT_EQ(Listeners("WFP2-90"), put);
    // An item held on after its chart is gone follows nothing either.
    {
        auto other = Open("CF");
        const Charts::VolatilityChartItemPtr kept = other->Items.At(0);
        ASSERT_TRUE(kept->IsSubscribed());
        other.reset();
        EXPECT_FALSE(kept->IsSubscribed());
        EXPECT_EQ(kept->FollowedOptions(), 0u);
    }
    // The chart going through an edit (a delete does) leaves its items be:
    // the deleted series does not come back.
    chart->Symbol.Set(Instr("WF"));
    ASSERT_EQ(chart->Items.GetCount(), 2u);
    chart->Items.DeleteObject(chart->Items.At(1));
    chart->SetMode(Core::bomEdit);
    chart->SetMode(Core::bomWork);
    EXPECT_EQ(chart->Items.GetCount(), 1u);
}

TEST_F(VolatilityChartTest, AnInstrumentGivenBeforeWorkModeAddsItsSeriesWhenTheChartStartsWorking)
{
    // As a desk's "Show volatility chart" builds it.
    auto chart = VolatilityChart::Create(Core::Uuid::New());
    chart->Symbol.Set(Instr("WFC2-100"));
    EXPECT_TRUE(chart->Items.IsEmpty());
    chart->SetMode(Core::bomWork);
    ASSERT_EQ(chart->Items.GetCount(), 1u);
    EXPECT_EQ(chart->Items.At(0)->GetSeries(), SeriesOf("WFC2-100"));
    EXPECT_EQ(chart->Items.At(0)->Strikes.Get().size(), 11u);
    // In work mode an instrument without series is refused with its reason.
    auto bare = Exchange::Futures::Create(Core::Uuid::New());
    bare->Ticker = "NF";
    try {
        chart->Symbol.Set(bare);
        FAIL() << "no error";
    } catch (const Core::QVExcept& e) {
        EXPECT_NE(e.message.find("NF has no option series"), std::string::npos) << e.message;
    }
    EXPECT_EQ(chart->Items.GetCount(), 1u);
}

TEST_F(VolatilityChartTest, ALayoutKeepsTheSeriesAndTheStrikeCountAndDropsASeriesTheServerNoLongerHas)
{
    auto chart = Open("WF");
    std::vector<std::string> messages;
    chart->AddSeriesOf(Instr("CFP100"), messages);
    chart->AmountStrike = 3;
    ASSERT_EQ(chart->Items.GetCount(), 3u);
    boost::property_tree::ptree doc;
    Core::Persistent::XmlMapperWriter::SaveObject(*chart, doc.add_child("Object", {}));
    std::ostringstream out;
    boost::property_tree::write_xml(out, doc);
    // The call of the futures' series has gone from the server's list.
    std::string text = out.str();
    const std::size_t at = text.find("CFP100");
    ASSERT_NE(at, std::string::npos);
    text.replace(at, 6, "CFP999");
    std::istringstream in(text);
    boost::property_tree::ptree read;
    boost::property_tree::read_xml(in, read);
    auto back = VolatilityChart::Create(Core::Uuid::New());
    Core::Persistent::SimpleXMLMapper::LoadObject(read.get_child("Object"), back);
    EXPECT_EQ(back->AmountStrike.Get(), 3);
    EXPECT_TRUE(back->Symbol.IsEmpty());
    back->SetMode(Core::bomWork);
    ASSERT_EQ(back->Items.GetCount(), 2u);
    EXPECT_EQ(back->Items.At(0)->GetSeries(), SeriesOf("WFC1-100"));
    EXPECT_EQ(back->Items.At(1)->GetSeries(), SeriesOf("WFC2-100"));
    for (const auto& item : back->Items) {
        EXPECT_TRUE(item->IsSubscribed());
        EXPECT_EQ(item->Strikes.Get().size(), 7u);
    }
}

}  // namespace
}  // namespace OptionChartsTest
