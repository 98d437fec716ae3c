// The dated curves' schedule, the live curve and its throttles, the totals
// and the tooltip read-out.
#include <boost/json/parse.hpp>
#include <gtest/gtest.h>

#include "CoreObjLib/TimeService.h"
#include "tests/ClientBizObjLib/OptionCharts/OptionChartFixture.h"

namespace OptionChartsTest {
namespace {

using boost::posix_time::hours;
using boost::posix_time::minutes;
using boost::posix_time::ptime;

class GreekGraphTest : public OptionChartFixture {
protected:
    void SetUp() override
    {
        OptionChartFixture::SetUp();
        today = ptime(Core::Now().date());
        Core::GetTimeService().SetTime(today + hours(11));
    }
    std::vector<std::pair<std::string, int>> Items(const OptionChart& chart) const
    {
        std::vector<std::pair<std::string, int>> out;
        for (const auto& item : chart.GreekGraphs)
            out.emplace_back(item->Name.Get(), item->Width.Get());
        return out;
    }
    static std::string Name(ptime t) { return Charts::GreekGraphItem::Create(1, {}, t)->Name.Get(); }
    ptime today;
};

TEST_F(GreekGraphTest, DatedCurvesStepByWholeHoursToADayBeforeExpiry)
{
    Instr("CFC100")->ExpDate = today + hours(3 * 24 + 18) + minutes(45);
    auto chart = Chart();
    Add(*chart, "CFC100", 1, 5);
    Work(*chart);
    chart->ShowGreekType.SetValueText("Delta");
    chart->CalcDate.Set(today + hours(10));
    using Item = std::pair<std::string, int>;
    EXPECT_EQ(Items(*chart),
              (std::vector<Item>{{"LiVE", 1},
                                 {Name(today + hours(24)), 2},
                                 {Name(today + hours(38)), 3},
                                 {Name(today + hours(52)), 4},
                                 {Name(today + hours(2 * 24 + 18) + minutes(45)), 5}}));
    EXPECT_EQ(chart->ExpDate.Get(), Instr("CFC100")->ExpDate.Get());

    // From yesterday: the curve at yesterday follows the live one.
    chart->CalcDate.Set(today - hours(14));
    EXPECT_FALSE(chart->ChartMode.Get());
    ASSERT_EQ(chart->GreekGraphs.GetCount(), 6u);
    EXPECT_EQ(Items(*chart)[0], (Item{"LiVE", 1}));
    EXPECT_EQ(Items(*chart)[1], (Item{Name(today - hours(14)), 1}));
    EXPECT_EQ(Items(*chart)[5].second, 5);
}

TEST_F(GreekGraphTest, ShortOrNoTimeLeftAndNoExpiryGiveTheirCurves)
{
    Instr("CFC100")->ExpDate = today + hours(11) + minutes(30);
    auto chart = Chart();
    Add(*chart, "CFC100", 1, 5);
    Work(*chart);
    // TPrice, 30 minutes left: one dated curve, at a minute before expiry,
    // which the live curve becomes.
    ASSERT_EQ(chart->GreekGraphs.GetCount(), 1u);
    EXPECT_EQ(chart->GreekGraphs.At(0)->Name.Get(), "LiVE");
    EXPECT_EQ(chart->GreekGraphs.At(0)->Date.Get(), today + hours(11) + minutes(29));
    // Gamma within the last day: none at all.
    chart->ShowGreekType.SetValueText("Gamma");
    EXPECT_EQ(chart->GreekGraphs.GetCount(), 0u);

    auto futures = Chart();
    Add(*futures, "CF", 1, 100);
    Instr("CF")->ExpDate = Core::DateTime(boost::posix_time::not_a_date_time);
    Work(*futures);
    ASSERT_EQ(futures->GreekGraphs.GetCount(), 1u);
    EXPECT_EQ(futures->GreekGraphs.At(0)->Name.Get(), "LiVE");
}

// A futures or an equity position adds its shares to the delta curve at
// every price, and nothing to the other greeks.
TEST_F(GreekGraphTest, FuturesAndEquityAddTheirSharesToTheDeltaCurve)
{
    auto options = Chart();
    Add(*options, "CFC100", 1, 5);
    auto mixed = Chart();
    Add(*mixed, "CFC100", 1, 5);
    Add(*mixed, "CF", 3, 100);
    Add(*mixed, "EQ", -1, 50);
    Work(*options);
    Work(*mixed);
    for (const char* greek : {"Delta", "Gamma"}) {
        SCOPED_TRACE(greek);
        options->ShowGreekType.SetValueText(greek);
        mixed->ShowGreekType.SetValueText(greek);
        ASSERT_EQ(mixed->CommonXAxis.Get(), options->CommonXAxis.Get());
        ASSERT_FALSE(options->GreekGraphs.IsEmpty());
        ASSERT_FALSE(mixed->GreekGraphs.IsEmpty());
        const std::vector<double>& base = options->GreekGraphs.At(0)->Values.Get();
        const std::vector<double>& with = mixed->GreekGraphs.At(0)->Values.Get();
        ASSERT_EQ(with.size(), base.size());
        ASSERT_FALSE(base.empty());
        const double added = std::string(greek) == "Delta" ? 2 : 0;
        for (std::size_t i = 0; i < base.size(); ++i)
            EXPECT_NEAR(with[i], base[i] + added, 1e-9) << "at " << mixed->CommonXAxis.Get()[i];
    }
}

TEST_F(GreekGraphTest, TheCountIsTwoToFiveEvenFromASavedLayout)
{
    auto chart = Chart();
    for (auto [v, kept] : {std::pair{0, 2}, {1, 2}, {-3, 2}, {4, 4}, {7, 5}, {1000000, 5}}) {
        chart->GreekGraphCount.Set(v);
        EXPECT_EQ(chart->GreekGraphCount.Get(), kept) << v;
    }
    Add(*chart, "CFC100", 1, 5);
    chart->ShowGreekType.SetValueText("Delta");
    // 30 days to expiry: hours enough for a curve each.
    for (auto [restored, curves] : {std::pair{1, 2u}, {1000000, 5u}}) {
        chart->SetMode(Core::bomCreated);
        chart->GreekGraphCount.Set(restored, true);
        Work(*chart);
        EXPECT_EQ(chart->GreekGraphs.GetCount(), curves) << restored;
    }
}

TEST_F(GreekGraphTest, QuotesRedrawTheLiveCurveOnceASecondAndTheDatedOnesOnceAMinute)
{
    auto chart = Chart();
    Add(*chart, "CFC100", 1, 5);
    Work(*chart);
    ASSERT_GE(chart->GreekGraphs.GetCount(), 3u);
    const auto live = chart->GreekGraphs.At(0)->Values.Get();
    const auto dated = chart->GreekGraphs.At(2)->Values.Get();
    const double delta = chart->Delta.Get();

    // The curves are over fixed grid prices: the market moves them through
    // the options' volatility (and the clock).
    Instr("CF")->Last = 104.0;
    Instr("CFC100")->Volatility = 40.0;
    steady += std::chrono::milliseconds(1000);
    chart->OnBaseQuote(*Instr("CF"));
    EXPECT_EQ(chart->GreekGraphs.At(0)->Values.Get(), live) << "1000 ms is not more than a second";
    EXPECT_DOUBLE_EQ(chart->Delta.Get(), delta);

    steady += std::chrono::milliseconds(1);
    chart->OnBaseQuote(*Instr("CF"));
    EXPECT_NE(chart->GreekGraphs.At(0)->Values.Get(), live);
    EXPECT_NE(chart->Delta.Get(), delta);
    EXPECT_DOUBLE_EQ(chart->BaseSymbolPrice.Get(), 104);
    EXPECT_EQ(chart->GreekGraphs.At(2)->Values.Get(), dated);

    const double moved = chart->Delta.Get();
    Instr("CF")->Last = 108.0;
    Instr("CFC100")->Volatility = 45.0;
    steady += std::chrono::milliseconds(400);
    chart->OnBaseQuote(*Instr("CF"));
    EXPECT_DOUBLE_EQ(chart->Delta.Get(), moved);

    steady += std::chrono::seconds(61);
    chart->OnBaseQuote(*Instr("CF"));
    EXPECT_NE(chart->GreekGraphs.At(2)->Values.Get(), dated);
}

// The shifted curve reads a spline through the series' prices by strike; a
// series with one strike valued has none, and the curves are still drawn.
TEST_F(GreekGraphTest, ASeriesWithOneStrikeValuedGivesNoShiftedCurveAndNoFailure)
{
    UseFixedModel(6);
    Instr("CFC90")->Strike = 0.0;  // the model values no strike of 0
    Instr("CFC110")->Strike = 0.0;
    auto chart = Chart();
    chart->CalculationOfTheShift.Set(true);
    auto p = Add(*chart, "CFC100", 1, 5);
    EXPECT_NO_THROW(Work(*chart));
    EXPECT_FALSE(chart->GreekGraphs.IsEmpty());
    EXPECT_EQ(chart->PLShiftGraphY.Get().size(), chart->CommonXAxis.Get().size());
    EXPECT_TRUE(p->SeriesCurve().Empty());
    // Two strikes valued: a curve.
    Instr("CFC110")->Strike = 110.0;
    EXPECT_NO_THROW(chart->Recalculate());
    EXPECT_TRUE(p->SeriesCurve().IsBuilt());
}

TEST_F(GreekGraphTest, AFlatTheoreticalCurveIsItsMidpointCutToCents)
{
    auto chart = Chart();
    Add(*chart, "CF", 1, 100, 112.345);  // closed: 12.345 at every price
    Work(*chart);
    ASSERT_FALSE(chart->GreekGraphs.IsEmpty());
    for (double v : chart->GreekGraphs.At(0)->Values.Get())
        ASSERT_DOUBLE_EQ(v, 12.34);
}

TEST_F(GreekGraphTest, TheReadOutIsJsonAtTheCursorPriceWhateverTheNames)
{
    auto chart = Chart();
    Add(*chart, "CFC100", 2, 5);
    Add(*chart, "CF", -1, 100);
    Work(*chart);
    // A ticker with quotes and markup is text in the read-out (put back after).
    const auto futures = Instr("CF");
    futures->Ticker.Set(std::string("CF\"<b>x</b>"), true);
    struct Restore {
        std::shared_ptr<Exchange::Instrument> i;
        ~Restore() { i->Ticker.Set(std::string("CF"), true); }
    } restore{futures};
    chart->SelectedBSPrise.Set(104);
    const auto info = boost::json::parse(chart->GetGreeksInfo.Get()).as_object();
    EXPECT_EQ(info.at("name").as_string(), "LiVE");
    EXPECT_EQ(info.at("ticker").as_string(), "CF\"<b>x</b>");
    EXPECT_DOUBLE_EQ(info.at("price").to_number<double>(), 104);
    double d = 0, g = 0, t = 0, v = 0, pl = 0, gc = 0;
    for (const auto& p : chart->Positions)
        p->CalcValues(Core::Now(), d, g, t, v, pl, gc, 104);
    EXPECT_DOUBLE_EQ(info.at("tprice").to_number<double>(), pl);
    EXPECT_DOUBLE_EQ(info.at("delta").to_number<double>(), d);
    // A choice beyond the curves reads the live one.
    chart->SelectedSeries.Set(99);
    EXPECT_EQ(boost::json::parse(chart->GetGreeksInfo.Get()).at("name").as_string(), "LiVE");
    chart->SelectedSeries.Set(2);
    EXPECT_EQ(boost::json::parse(chart->GetGreeksInfo.Get()).at("name").as_string(),
              chart->GreekGraphs.At(2)->Name.Get());
}

TEST_F(GreekGraphTest, TotalsSumThePositionsAndLeaveTheBasePriceToTheMarketInLiveMode)
{
    UseFixedModel(6.0);
    auto chart = Chart();
    Add(*chart, "CFC100", 2, 5);
    Add(*chart, "CF", -1, 100);
    Work(*chart);
    EXPECT_DOUBLE_EQ(chart->Delta.Get(), 2 * 0.5 - 1);
    EXPECT_DOUBLE_EQ(chart->TheorPL.Get(), 2 * (6 - 5) + 0);
    EXPECT_DOUBLE_EQ(chart->TPremium.Get(), 2 * 6);
    // A typed base price leaves live mode; every figure is at that price.
    chart->BaseSymbolPrice.Set(110);
    EXPECT_FALSE(chart->ChartMode.Get());
    EXPECT_FALSE(chart->IsLive());
    EXPECT_DOUBLE_EQ(chart->Positions.At(1)->PL.Get(), -10);
    EXPECT_DOUBLE_EQ(chart->TPremium.Get(), 2 * std::fabs(6 - 10));
}

TEST_F(GreekGraphTest, AGridLaidOutBeforeTheFirstPriceIsLaidOutAgainOnIt)
{
    Instr("CF")->Last = 0.0;
    auto chart = Chart();
    Add(*chart, "CFC100", 1, 5);
    Work(*chart);
    ASSERT_FALSE(chart->CommonXAxis.Get().empty());
    EXPECT_DOUBLE_EQ(chart->CommonXAxis.Get().front(), 0);

    Instr("CF")->Last = 100.0;
    chart->OnBaseQuote(*Instr("CF"));
    EXPECT_DOUBLE_EQ(chart->CommonXAxis.Get().front(), 85);
    EXPECT_DOUBLE_EQ(chart->BaseSymbolPrice.Get(), 100);
}

}  // namespace
}  // namespace OptionChartsTest
