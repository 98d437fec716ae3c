// The chart's life: dropped instruments, deleted positions, the base
// instrument, live and what-if, refused inputs, the margin request, the
// volatility sources and a book shown on a new chart.
#include <cmath>

#include <gtest/gtest.h>

#include "ClientBizObjLib/Accounting/MoneyProcessor.h"
#include "ClientBizObjLib/Instruments/InstrumentProvider.h"
#include "ClientBizObjLib/OptionCharts/ShowOptionChartPrc.h"
#include "CoreObjLib/AttrSignal.h"
#include "CoreObjLib/ConnectionGuard.h"
#include "CoreObjLib/ProcessCall.h"
#include "CoreObjLib/TimeService.h"
#include "Platform/Ui/UiLoop.h"
#include "tests/ClientBizObjLib/OptionCharts/OptionChartFixture.h"

namespace OptionChartsTest {
namespace {

class OptionChartTest : public OptionChartFixture {
protected:
    std::vector<std::string> Tickers(const OptionChart& chart) const
    {
        std::vector<std::string> out;
        for (const auto& p : chart.Positions)
            out.push_back(p->GetInstrument()->Ticker.Get());
        return out;
    }
};

TEST_F(OptionChartTest, DroppedInstrumentsBecomeWorkingPositionsAndTheChartStaysLive)
{
    auto chart = Chart();
    chart->SetMode(Core::bomWork);
    EXPECT_TRUE(chart->CommonXAxis.Get().empty());
    std::vector<std::string> messages;
    EXPECT_TRUE(chart->DropInstruments({{Instr("CFC100"), 0, 0}, {Instr("CF"), -2, 101}}, messages));
    EXPECT_EQ(Tickers(*chart), (std::vector<std::string>{"CFC100", "CF"}));
    const auto& call = chart->Positions.At(0);
    EXPECT_DOUBLE_EQ(call->Shares.Get(), 1);
    EXPECT_DOUBLE_EQ(call->OpenPrice.Get(), 5);  // its last price
    EXPECT_EQ(call->GetMode(), Core::bomWork);
    EXPECT_EQ(call->NumberPosition.Get(), 1);
    EXPECT_EQ(chart->Positions.At(1)->NumberPosition.Get(), 2);
    EXPECT_TRUE(chart->ChartMode.Get());
    EXPECT_TRUE(chart->IsLive());
    EXPECT_TRUE(call->IsConnected());
    EXPECT_EQ(chart->BaseSymbol.Get(), Instr("CF"));
    EXPECT_FALSE(chart->CommonXAxis.Get().empty());

    // A position without a price fails its checks and is left out.
    Instr("CFP90")->Last = 0.0;
    EXPECT_FALSE(chart->DropInstruments({{Instr("CFP90"), 1, 0}}, messages));
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_EQ(chart->Positions.GetCount(), 2u);

    // Not live before: not live after.
    chart->BaseSymbolPrice.Set(103);
    ASSERT_FALSE(chart->ChartMode.Get());
    messages.clear();
    EXPECT_TRUE(chart->DropInstruments({{Instr("CFP100"), 1, 4}}, messages));
    EXPECT_FALSE(chart->ChartMode.Get());
    EXPECT_FALSE(chart->IsLive());
}

TEST_F(OptionChartTest, DeletingTheOnlyPositionLeavesNoBaseAndLiveMode)
{
    auto chart = Chart();
    Add(*chart, "CFC100", 1, 5);
    Work(*chart);
    chart->BaseSymbolPrice.Set(97);
    ASSERT_FALSE(chart->ChartMode.Get());
    auto process = Charts::DeleteFromOptionChartPrc::Create();
    process->AssocAttr.Set("Positions");
    Core::ProcessCall call("OptionChartPosition", {chart->Positions.At(0)}, chart, 0);
    std::vector<std::string> messages;
    EXPECT_TRUE(process->Run(call, nullptr, messages));
    EXPECT_EQ(chart->Positions.GetCount(), 0u);
    EXPECT_FALSE(chart->BaseSymbol.Get());
    EXPECT_DOUBLE_EQ(chart->BaseSymbolPrice.Get(), 0);
    EXPECT_TRUE(chart->ChartMode.Get());
    EXPECT_TRUE(chart->CommonXAxis.Get().empty());
}

TEST_F(OptionChartTest, TheFirstQualifyingPositionNamesTheBase)
{
    auto chart = Chart();
    Add(*chart, "CFC100", 1, 5);
    Add(*chart, "WF", 1, 100);
    Work(*chart);
    EXPECT_EQ(chart->BaseSymbol.Get(), Instr("CF"));
}

TEST_F(OptionChartTest, TheTradersInputsAreCheckedAndWhatIfFollowsThem)
{
    auto chart = Chart();
    auto p = Add(*chart, "CFC100", 1, 5);
    Work(*chart);
    EXPECT_ANY_THROW(chart->Rate.Set(150));
    EXPECT_ANY_THROW(chart->Rate.Set(-51));
    EXPECT_ANY_THROW(chart->Rate.Set(std::nan("")));
    chart->Rate.Set(5);
    EXPECT_ANY_THROW(chart->VolatilityShift.Set(201));
    EXPECT_ANY_THROW(chart->VolatilityShift.Set(-201));
    EXPECT_ANY_THROW(chart->CalcDate.Set(Core::DateTime(boost::posix_time::not_a_date_time)));
    EXPECT_ANY_THROW(chart->BaseSymbolPrice.Set(std::nan("")));
    EXPECT_ANY_THROW(p->Shares.Set(std::nan("")));
    EXPECT_ANY_THROW(p->OpenPrice.Set(INFINITY));
    std::vector<std::string> failed;
    p->Shares.Set(0);
    p->GetClassInfo().CheckRestrictions(*p, &p->GetClassInfo(), failed);
    EXPECT_EQ(failed.size(), 1u);

    // A date yesterday: what-if; another time today: live again, at now.
    const Core::DateTime now = Core::Now();
    chart->CalcDate.Set(now - boost::posix_time::hours(24));
    EXPECT_FALSE(chart->ChartMode.Get());
    chart->CalcDate.Set(now - boost::posix_time::minutes(5));
    EXPECT_TRUE(chart->ChartMode.Get());
    EXPECT_EQ(chart->CalcDate.Get(), now);
    // The market's own price changes nothing.
    chart->BaseSymbolPrice.Set(100);
    EXPECT_TRUE(chart->ChartMode.Get());
}

TEST_F(OptionChartTest, AShiftedVolatilityIsFlooredNotReplacedByTheOptionsOwn)
{
    auto chart = Chart();
    auto p = Add(*chart, "CFC100", 1, 5);
    Instr("CFC100")->Volatility = 20.0;
    chart->VolatilityShift.Set(-25);
    EXPECT_DOUBLE_EQ(p->GetEffectiveVolatility(), OptionChartPosition::kMinVolatility);
    p->EditVolatility.Set(35);
    EXPECT_DOUBLE_EQ(p->GetEffectiveVolatility(), 35);
    EXPECT_DOUBLE_EQ(p->Volatility.Get(), 35);
    // At the floor the call is worth about its intrinsic value, far below
    // its price at 20 %.
    p->EditVolatility.Set(0);
    const double floored = p->GetTheorPL(100, Core::Now());
    chart->VolatilityShift.Set(0);
    EXPECT_NEAR(floored, 0 - 5, 0.01);
    EXPECT_GT(p->GetTheorPL(100, Core::Now()), floored + 1);
}

TEST_F(OptionChartTest, DeltaNeutralStaysWhenTheDeltaIsZero)
{
    UseFixedModel(6);
    auto chart = Chart();
    auto p = Add(*chart, "CFC100", 10, 5);
    Add(*chart, "CF", 7, 100);
    Work(*chart);
    // Chart delta 10 x 0.5 + 7 = 12: -trunc((12 - 5) / 0.5).
    EXPECT_EQ(p->DeltaNeutral.Get(), -14);
    Instr("CFC100")->ExpDate = Core::Now() - boost::posix_time::hours(1);
    EXPECT_EQ(p->DeltaNeutral.Get(), -14);
}

// The quantity follows the chart's delta, and whoever shows it (the grid) is
// told when that delta is summed again: a chart restored before login
// otherwise keeps showing the 0 it had without instruments.
TEST_F(OptionChartTest, DeltaNeutralIsAnnouncedWithEachNewChartDelta)
{
    UseFixedModel(6);
    auto chart = Chart();
    auto p = Add(*chart, "CFC100", 10, 5);
    Add(*chart, "CF", 7, 100);
    int told = 0;
    Core::ConnectionGuard guard;
    Core::Subscribe(
        p->DeltaNeutral, [&told](const Core::IAttrChangedInfo&) { ++told; }, guard.Reset());
    Work(*chart);
    EXPECT_GT(told, 0);
    EXPECT_EQ(p->DeltaNeutral.Get(), -14);
    // A throttled quote sums the delta again.
    told = 0;
    Instr("CF")->Last = 104.0;
    steady += std::chrono::seconds(2);
    chart->OnBaseQuote(*Instr("CF"));
    EXPECT_GT(told, 0);
}

TEST_F(OptionChartTest, TheMarginOfTheOpenPositionsIsAskedAndAnswered)
{
    auto chart = Chart();
    Work(*chart);
    EXPECT_DOUBLE_EQ(chart->GM.Get(), 0);
    EXPECT_TRUE(Sent<Remote::Calls::CalcGM>().empty()) << "nothing to ask";

    Handle(AccountPacket("A", true));
    auto withPositions = Chart();
    Add(*withPositions, "CFC100", 2, 5);
    Add(*withPositions, "CF", 1, 100, 101);  // closed: left out
    Work(*withPositions);
    const auto sent = Sent<Remote::Calls::CalcGM>();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back().Account, "A");
    ASSERT_EQ(sent.back().Positions.size(), 1u);
    EXPECT_EQ(sent.back().Positions[0].Ticker, "CFC100");
    // Live: at 0 by default (GMnull).
    EXPECT_EQ(sent.back().Positions[0].Price.ToDouble(), 0);
    Remote::GMResponse answer;
    answer.RequestId = sent.back().RequestId;
    answer.GM = InstrumentsTest::Dec(321);
    Handle(answer);
    EXPECT_DOUBLE_EQ(withPositions->GM.Get(), 321);
}

// Of two margin requests the latest one's answer stands, also when the
// older answer arrives after it.
TEST_F(OptionChartTest, AnOlderMarginAnswerArrivingLastIsNotShown)
{
    Handle(AccountPacket("A", true));
    auto chart = Chart();
    Add(*chart, "CFC100", 2, 5);
    Work(*chart);
    chart->RefreshGM();
    const auto sent = Sent<Remote::Calls::CalcGM>();
    ASSERT_GE(sent.size(), 2u);
    auto answer = [&](std::uint64_t id, double gm) {
        Remote::GMResponse r;
        r.RequestId = id;
        r.GM = InstrumentsTest::Dec(gm);
        Handle(r);
    };
    answer(sent.back().RequestId, 200);
    EXPECT_DOUBLE_EQ(chart->GM.Get(), 200);
    answer(sent[sent.size() - 2].RequestId, 100);
    EXPECT_DOUBLE_EQ(chart->GM.Get(), 200);
}

// A margin request that cannot go (here a quantity beyond the wire's
// decimals, which a drop or a saved layout can bring) is the margin's failure
// alone: the chart is still laid out, summed up and live, and "RefreshGM"
// reports it.
TEST_F(OptionChartTest, AMarginRequestThatCannotGoLeavesTheChartWhole)
{
    Handle(AccountPacket("A", true));
    auto chart = Chart();
    Add(*chart, "CFC100", 1e13, 5.1);
    Add(*chart, "CFP100", 1e13, 4.9);
    EXPECT_NO_THROW(Work(*chart));
    EXPECT_EQ(chart->GetMode(), Core::bomWork);
    EXPECT_EQ(chart->GrossPLs.GetCount(), 2u);
    EXPECT_EQ(chart->MaxProfit.Get(), OptionChart::kUnlimited);
    EXPECT_TRUE(chart->IsLive());
    EXPECT_NO_THROW(chart->Refresh());

    Core::IProcessPtr refreshGM = chart->GetClassInfo().FindProcess("RefreshGM", false);
    ASSERT_TRUE(refreshGM);
    Core::ProcessCall call("OptionChart", {chart}, chart, 0);
    std::vector<std::string> messages;
    EXPECT_FALSE(refreshGM->Run(call, chart, messages));
    EXPECT_EQ(messages.size(), 1u);
}

// A saved layout is read without the setters' checks: numbers that are none
// count as 0 and a rate beyond its bounds as its bound, so the chart's
// figures stay numbers.
TEST_F(OptionChartTest, ADamagedLayoutLeavesNumbersOnTheChart)
{
    auto chart = Chart();
    chart->Rate.Set(1e308, true);
    auto call = Add(*chart, "CFC100", 1, 5);
    auto damaged = Add(*chart, "CF", 1, 100);
    damaged->Shares.Set(std::nan(""), true);
    damaged->OpenPrice.Set(INFINITY, true);
    damaged->ClosePrice.Set(std::nan(""), true);
    Work(*chart);
    EXPECT_DOUBLE_EQ(damaged->Shares.Get(), 0);
    EXPECT_DOUBLE_EQ(damaged->OpenPrice.Get(), 100);  // the market's price again
    EXPECT_DOUBLE_EQ(damaged->ClosePrice.Get(), 0);
    for (double v : chart->TheorPLResult.Get())
        ASSERT_TRUE(std::isfinite(v));
    EXPECT_EQ(chart->MaxLoss.Get(), "-5.00");
    EXPECT_TRUE(std::isfinite(call->TPrice.Get()));
    EXPECT_GT(call->TPrice.Get(), 0);
    EXPECT_TRUE(std::isfinite(chart->Delta.Get()));
    EXPECT_ANY_THROW(call->ClosePrice.Set(INFINITY));
    EXPECT_ANY_THROW(call->ClosePrice.Set(std::nan("")));
    EXPECT_DOUBLE_EQ(call->ClosePrice.Get(), 0);
}

// Putting a chart to work values its positions once, not once more for each
// option whose volatility it sees for the first time: the work done does not
// grow with the square of the positions (1000 positions would hang it).
TEST_F(OptionChartTest, ManyPositionsAreValuedInOnePass)
{
    const auto rebuilds = [this](int count) {
        auto chart = Chart();
        for (int i = 0; i < count; ++i)
            Add(*chart, i % 2 ? "CFC100" : "CFP100", 1, 5);
        int n = 0;
        Core::ConnectionGuard guard;
        Core::Subscribe(
            chart->GreekGraphs, [&n](const Core::IAttrChangedInfo&) { ++n; }, guard.Reset());
        Work(*chart);
        // The positions restored before the instrument list go to work with it.
        for (const auto& p : chart->Positions)
            p->SetMode(Core::bomEdit);
        Exchange::InstrumentProvider::GetInstance()->InstrumentListLoaded();
        EXPECT_EQ(chart->Positions.At(0)->GetMode(), Core::bomWork);
        return n;
    };
    const int two = rebuilds(2);
    EXPECT_GT(two, 0);
    EXPECT_EQ(rebuilds(40), two);
}

TEST_F(OptionChartTest, AVolatilitySourceIsFollowedAndAMissingOneLeavesTheMarketsVolatility)
{
    auto chart = Chart();
    auto a = Add(*chart, "CFC100", 1, 5);
    auto b = Add(*chart, "CFP100", 1, 5);
    Instr("CFC100")->MMVolatility = 31.0;
    Work(*chart);
    // The volatility editor is registered, so the source can be chosen.
    EXPECT_FALSE(chart->VolatilityType.IsReadOnly());
    chart->VolatilityType.SetValueText("MMVolatility", true);
    EXPECT_TRUE(a->UpdateVolatility());
    EXPECT_DOUBLE_EQ(a->Volatility.Get(), 31);
    Instr("CFC100")->MMVolatility = 33.0;
    EXPECT_DOUBLE_EQ(a->EditVolatility.Get(), 33);
    EXPECT_DOUBLE_EQ(a->GetEffectiveVolatility(), 33);
    EXPECT_FALSE(b->UpdateVolatility());
    EXPECT_DOUBLE_EQ(b->EditVolatility.Get(), 0);
    EXPECT_DOUBLE_EQ(b->GetEffectiveVolatility(), 30);
    // Back to the market's: the subscription is cut.
    chart->VolatilityType.SetValueText("Stock", true);
    EXPECT_TRUE(a->UpdateVolatility());
    Instr("CFC100")->MMVolatility = 40.0;
    EXPECT_DOUBLE_EQ(a->EditVolatility.Get(), 0);
}

// A burst of quotes in one turn of the loop: the position reads its
// instrument once, when the loop comes to it, and sees the latest values.
TEST_F(OptionChartTest, APositionReadsABurstOfQuotesOnceOnTheLoopsTurn)
{
    auto chart = Chart();
    auto call = Add(*chart, "CFC100", 1, 5);
    Work(*chart);
    ASSERT_TRUE(call->IsConnected());
    Platform::Ui::UiLoop loop;
    int volatilities = 0;
    Core::ConnectionGuard guard;
    Core::Subscribe(
        call->Volatility, [&volatilities](const Core::IAttrChangedInfo&) { ++volatilities; }, guard.Reset());
    for (int v = 31; v <= 40; ++v)
        Send("CFC100", {.volatility = static_cast<double>(v)});
    EXPECT_EQ(volatilities, 0);
    loop.RunPending();
    EXPECT_EQ(volatilities, 1);
    EXPECT_DOUBLE_EQ(call->Volatility.Get(), 40);
    loop.RunPending();
    EXPECT_EQ(volatilities, 1);
}

TEST_F(OptionChartTest, ABookShownOnTheChartBringsEachOfItsPositions)
{
    mp->SetMode(Core::bomWork);
    Handle(AccountPacket("A", true, {Pos("CFC100", 2, 5), Pos("CFP100", -1, 4), Pos("CF", -1, 99)}));
    auto book = Book("CF");
    ASSERT_TRUE(book);
    auto process = Exchange::ShowAggPosOnOptionChartPrc::Create();
    Core::ProcessCall call("AggPosition", {book}, nullptr, 0);
    EXPECT_TRUE(process->IsAvailable(nullptr, call.selection));
    auto chart = std::dynamic_pointer_cast<OptionChart>(process->GetTargetObject(call));
    ASSERT_TRUE(chart);
    EXPECT_EQ(chart->GetMode(), Core::bomWork);
    EXPECT_EQ(Tickers(*chart).size(), 3u);
    for (const auto& p : chart->Positions) {
        EXPECT_EQ(p->GetMode(), Core::bomWork);
        EXPECT_TRUE(p->ShowOnChart.Get());
    }
    EXPECT_DOUBLE_EQ(chart->Positions.At(0)->Shares.Get() * chart->Positions.At(0)->OpenPrice.Get(), 10);
    EXPECT_FALSE(chart->TheorPLResult.Get().empty());
    EXPECT_FALSE(process->IsAvailable(nullptr, {}));
}

}  // namespace
}  // namespace OptionChartsTest

namespace OptionChartsTest {
namespace {

// A position restored with the layout names its instrument by ticker; once
// the server's complete list lacks that ticker, the chart drops it.
TEST_F(OptionChartTest, APositionWhoseInstrumentTheServerLacksIsDropped)
{
    auto chart = Chart();
    Add(*chart, "CFC100", 1, 5);
    auto lost = OptionChartPosition::Create(Core::Uuid::New());
    lost->Ticker.SetKey(Core::StringValue("GONE"));
    lost->Shares.Set(1);
    lost->OpenPrice.Set(3);
    chart->Positions.AddObject(lost);
    ASSERT_FALSE(lost->Ticker.Get());
    Work(*chart);
    EXPECT_EQ(Tickers(*chart), (std::vector<std::string>{"CFC100"}));
    EXPECT_FALSE(chart->GrossPLs.IsEmpty());
}

}  // namespace
}  // namespace OptionChartsTest
