// The option spread calculator: the window of strike pairs, the spread
// columns and their guards, the margins asked once the rows are built (only
// the latest answer of a live row shown), when quotes recalculate the table
// (UpdatePeriod left as the trader set it; a burst of leg quotes makes one
// recalculation; a quote that restates every value makes none), a strike without a call, the chart processes, bad
// input.
#include <deque>
#include <sstream>
#include <functional>
#include <string>
#include <vector>

#include <boost/property_tree/xml_parser.hpp>
#include <gtest/gtest.h>

#include "ClientBizObjLib/Calculators/OptionSpreadCalculator.h"
#include "Platform/Ui/UiLoop.h"
#include "ClientBizObjLib/Calculators/SeriesChoice.h"
#include "ClientBizObjLib/OptionCharts/Module.h"
#include "ClientBizObjLib/OptionCharts/OptionChart.h"
#include "ClientBizObjLib/OptionCharts/ShowSpreadOnOptionChartPrc.h"
#include "CoreObjLib/Meta/BizObjFactory.h"
#include "CoreObjLib/Persistent/XML/SimpleXMLMapper.h"
#include "CoreObjLib/ProcessCall.h"
#include "CoreObjLib/QVExcept.h"
#include "tests/ClientBizObjLib/Calculators/CalculatorFixture.h"
#include "tests/ClientBizObjLib/Support/OptionMarket.h"

namespace {

using namespace CalculatorsTest;
using Calculators::OptionSpreadCalcItem;
using Calculators::OptionSpreadCalcRow;
using Calculators::OptionSpreadCalculator;
using Texts = std::vector<std::string>;

class OptionSpreadCalculatorTest : public CalculatorFixture {
protected:
    static void SetUpTestSuite()
    {
        CalculatorFixture::SetUpTestSuite();
        static const bool registered = [] {
            Core::Meta::RegisterClasses(Domain::OptionChartsClasses());
            Core::Meta::BizObjFactory::Instance().InitializeClasses();
            return true;
        }();
        (void)registered;
    }
    static std::shared_ptr<OptionSpreadCalculator> Open(const std::string& base, int amount = 5)
    {
        auto calculator = OptionSpreadCalculator::Create();
        calculator->AmountStrike = amount;
        calculator->BaseSymbol.Set(Instr(base));
        calculator->SetMode(Core::bomWork);
        return calculator;
    }
    static Texts Pairs(const OptionSpreadCalculator& calculator, bool nearOnly = false)
    {
        Texts out;
        for (const auto& row : calculator.SpreadCalcRow)
            if (!nearOnly || row->StrikeNearFutures.Get())
                out.push_back(row->sStrike.Get());
        return out;
    }
    static std::shared_ptr<OptionSpreadCalcRow> RowOf(const OptionSpreadCalculator& calculator, const std::string& pair)
    {
        for (const auto& row : calculator.SpreadCalcRow)
            if (row->sStrike.Get() == pair)
                return row;
        return nullptr;
    }
    static std::string TickerOf(const std::shared_ptr<OptionSpreadCalcItem>& item)
    {
        return item && item->Symbol.Get() ? item->Symbol.Get()->Ticker.Get() : "";
    }
    // Recalculates now: a leg quote that changes the leg's volatility, once
    // the first period has passed.
    void Recalculate(const std::string& leg)
    {
        clock.Advance(std::chrono::seconds(31));
        Send(leg, {.volatility = Instr(leg)->Volatility.Get() + 1});
    }

    OptionsTest::FakeSteadyClock clock;
};

// The kernel's results in a leg's attributes (at no underlying price a leg
// keeps its values: the spread columns' table sets them by hand there).
TEST_F(OptionSpreadCalculatorTest, TheKernelTable)
{
    auto calculator = Open("CF");
    RunKernelTable(
        [&](const std::string& ticker) {
            auto item = OptionSpreadCalcItem::Create();
            item->Symbol.Set(Instr(ticker));
            item->SpreadCalc.Set(calculator);
            item->SetMode(Core::bomWork);
            return item;
        },
        [](OptionSpreadCalcItem& item, double S) { item.Evaluate(S, 30, Core::Now()); }, false);
}

TEST_F(OptionSpreadCalculatorTest, TheWindowOfStrikePairs)
{
    struct Case {
        const char* what;
        double price;
        int amount;
        std::size_t rows;
        const char* first;
        Texts near;
    };
    const Case cases[] = {
        {"A 5", 102, 5, 12, "70/75", {"90/95", "95/100"}},
        {"A 0", 102, 0, 2, "95/100", {"95/100"}},
        {"no price: the lowest 100 puts", 0, 5, 20, "50/55", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Instr("WF")->Last = c.price;
        auto calculator = Open("WF", c.amount);
        ASSERT_EQ(calculator->SpreadCalcRow.GetCount(), c.rows);
        EXPECT_EQ(Pairs(*calculator).front(), c.first);
        EXPECT_EQ(Pairs(*calculator, true), c.near);
        // The legs: the put and the call of the higher strike, of the lower.
        auto row = *calculator->SpreadCalcRow.begin();
        const std::string low = c.first, high = low.substr(low.find('/') + 1);
        EXPECT_EQ(TickerOf(row->OptionPut.Get()), "WFP1-" + high);
        EXPECT_EQ(TickerOf(row->OptionCall.Get()), "WFC1-" + high);
        EXPECT_EQ(TickerOf(row->OptionPut2.Get()), "WFP1-" + low.substr(0, low.find('/')));
        EXPECT_EQ(TickerOf(row->OptionCall2.Get()), "WFC1-" + low.substr(0, low.find('/')));
        // Priced as soon as built (the pair at the money has a value), before
        // the first recalculation; nothing without an underlying price.
        if (c.price > 0)
            EXPECT_NE(RowOf(*calculator, c.near.back())->TpricePut.Get(), 0);
        else
            EXPECT_EQ(row->TpricePut.Get(), 0);
    }
}

// Built before the underlying had a price (a restored calculator, say): the
// lowest strikes, then the window around the first price that comes.
TEST_F(OptionSpreadCalculatorTest, TheFirstPriceBuildsTheWindowAgain)
{
    Instr("WF")->Last = 0.0;
    auto calculator = Open("WF", 1);
    EXPECT_EQ(calculator->SpreadCalcRow.GetCount(), 20u);
    clock.Advance(std::chrono::milliseconds(1001));
    Send("WF", {.last = 102});
    EXPECT_EQ(Pairs(*calculator), (Texts{"90/95", "95/100", "100/105", "105/110"}));
    EXPECT_EQ(calculator->FuturesLast.Get(), 102);
    clock.Advance(std::chrono::milliseconds(1001));
    Send("WF", {.last = 103});
    EXPECT_EQ(Pairs(*calculator), (Texts{"90/95", "95/100", "100/105", "105/110"}));
}

TEST_F(OptionSpreadCalculatorTest, StrikePairTexts)
{
    auto a = std::dynamic_pointer_cast<Exchange::Option>(Instr("CFC100"));
    auto b = std::dynamic_pointer_cast<Exchange::Option>(Instr("CFP100"));
    struct Case {
        double higher, lower, step;
        const char* text;
    };
    const Case cases[] = {
        {1250, 1200, 1, "1200/1250"},
        {105, 102.5, 0.5, "102.5/105"},
        {105, 102.5, 0.01, "102.5/105"},
        {0.3, 0.1 + 0.15, 0.05, "0.25/0.3"},
        // Strikes finer than the price step keep their own digits.
        {105, 102.5, 1, "102.5/105"},
        {100.25, 100, 0.5, "100/100.25"},
    };
    for (const Case& c : cases) {
        a->Strike = c.higher;
        b->Strike = c.lower;
        a->PriceStep = c.step;
        b->PriceStep = c.step;
        EXPECT_EQ(Calculators::StrikePairText(*a, *b), c.text);
    }
}

// The spread columns from the legs' values (the underlying at 0 off line
// keeps the values the test gives the legs).
TEST_F(OptionSpreadCalculatorTest, TheSpreadColumnTable)
{
    struct Case {
        const char* what;
        int s1, s2;
        double qTheor, pTheor, qLast, pBid, pAsk, qBid, qAsk;
        double tprice, last, market, delta;
    };
    const Case cases[] = {
        {"bought higher, sold lower", 1, -1, 5.30, 2.10, 5, 2, 2.2, 5.2, 5.4, 3.20, 2, 3.4, 0.2},
        {"twice the first leg", 2, -1, 5.30, 2.10, 5, 2, 2.2, 5.2, 5.4, 8.50, 7, 8.8, 0.7},
        {"reversed", -1, 1, 5.30, 2.10, 5, 2, 2.2, 5.2, 5.4, -3.20, -2, -3.0, -0.2},
        {"zero bid on the sold leg", 1, -1, 5.30, 2.10, 5, 0, 2.2, 5.2, 5.4, 3.20, 2, 0, 0.2},
        {"no trade on a leg", 1, -1, 5.30, 2.10, 0, 2, 2.2, 5.2, 5.4, 3.20, 0, 3.4, 0.2},
        {"first leg of 0 at its ask", 0, -1, 5.30, 2.10, 5, 2, 2.2, 5.2, 5.4, -2.10, -3, -2, -0.3},
        {"a leg not priced", 1, -1, 5.30, 0, 5, 2, 2.2, 5.2, 5.4, 0, 2, 3.4, 0.2},
    };
    auto calculator = Open("WF", 1);
    auto row = RowOf(*calculator, "95/100");
    ASSERT_TRUE(row);
    calculator->FuturesLast = 0;
    ASSERT_FALSE(calculator->OnLine.Get());
    auto q = row->OptionPut.Get(), p = row->OptionPut2.Get();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        q->TheorPrice = c.qTheor;
        p->TheorPrice = c.pTheor;
        q->Delta = 0.5;
        p->Delta = 0.3;
        Instr("WFP1-100")->Last = c.qLast;
        Instr("WFP1-95")->Last = 3.0;
        Instr("WFP1-95")->Bid = c.pBid;
        Instr("WFP1-95")->Ask = c.pAsk;
        Instr("WFP1-100")->Bid = c.qBid;
        Instr("WFP1-100")->Ask = c.qAsk;
        calculator->Shares2 = c.s2;
        calculator->Shares1 = c.s1;
        row->UpdateColumns();
        EXPECT_NEAR(row->TpricePut.Get(), c.tprice, 1e-9);
        EXPECT_NEAR(row->LastPut.Get(), c.last, 1e-9);
        EXPECT_NEAR(row->MarketPut.Get(), c.market, 1e-9);
        EXPECT_NEAR(row->DeltaPut.Get(), c.delta, 1e-9);
    }
    // The call spread: the call of the lower strike bought, the higher sold.
    calculator->Shares1 = 1;
    calculator->Shares2 = -1;
    row->OptionCall2.Get()->TheorPrice = 7;
    row->OptionCall.Get()->TheorPrice = 4;
    Instr("WFC1-95")->Ask = 7.5;
    Instr("WFC1-100")->Bid = 3.5;
    row->UpdateColumns();
    EXPECT_NEAR(row->TpriceCall.Get(), 3, 1e-9);
    EXPECT_NEAR(row->MarketCall.Get(), 4, 1e-9);
    EXPECT_EQ(row->PLPut.Get(), 0);
    EXPECT_EQ(row->PLCall.Get(), 0);
}

// Entering work builds the rows once and asks their margins once; only the
// latest answer of a live row is shown; Shares1 asks again.
TEST_F(OptionSpreadCalculatorTest, MarginsAreAskedOnceBuiltAndOnlyTheLatestAnswerShows)
{
    Handle(AccountPacket("A", true));
    auto calculator = Open("WF", 0);
    ASSERT_EQ(calculator->SpreadCalcRow.GetCount(), 2u);
    auto sent = Sent<Remote::Calls::CalcGM>();
    ASSERT_EQ(sent.size(), 4u);  // the call spread, then the put spread, of each row
    ASSERT_EQ(sent[1].Positions.size(), 2u);
    EXPECT_EQ(sent[1].Positions[0].Ticker, "WFP1-95");
    EXPECT_EQ(sent[1].Positions[0].Shares.ToDouble(), -1);
    EXPECT_EQ(sent[1].Positions[1].Ticker, "WFP1-100");
    EXPECT_EQ(sent[1].Positions[1].Shares.ToDouble(), 1);
    EXPECT_EQ(sent[0].Positions[0].Ticker, "WFC1-100");
    auto row = *calculator->SpreadCalcRow.begin();
    auto answer = [&](std::uint64_t id, double gm) {
        Remote::GMResponse r;
        r.RequestId = id;
        r.GM = InstrumentsTest::Dec(gm);
        Handle(r);
    };
    answer(sent[0].RequestId, 120);
    answer(sent[1].RequestId, 80);
    EXPECT_EQ(row->ByGMCall.Get(), 120);
    EXPECT_EQ(row->ByGMPut.Get(), 80);

    calculator->Shares1 = 2;
    sent = Sent<Remote::Calls::CalcGM>();
    ASSERT_EQ(sent.size(), 8u);
    EXPECT_EQ(sent[5].Positions[1].Shares.ToDouble(), 2);
    // The second row's first answer, arriving after its newer one, is stale.
    auto second = calculator->SpreadCalcRow.At(1);
    answer(sent[7].RequestId, 150);
    answer(sent[3].RequestId, 81);
    EXPECT_EQ(second->ByGMPut.Get(), 150);

    // Answers to rows a rebuild dropped reach nothing.
    calculator->AmountStrike = 1;
    sent = Sent<Remote::Calls::CalcGM>();
    answer(sent[4].RequestId, 999);
    answer(sent[5].RequestId, 999);
    ASSERT_EQ(calculator->SpreadCalcRow.GetCount(), 4u);
    for (const auto& r : calculator->SpreadCalcRow) {
        EXPECT_EQ(r->ByGMPut.Get(), 0);
        EXPECT_EQ(r->ByGMCall.Get(), 0);
    }
}

// Built rows show their figures at once, not zeros until the first
// recalculation is due; that is still due UpdatePeriod seconds later.
TEST_F(OptionSpreadCalculatorTest, TheRowsAreComputedAsSoonAsBuilt)
{
    auto calculator = Open("WF", 1);
    auto row = RowOf(*calculator, "95/100");
    ASSERT_TRUE(row);
    EXPECT_EQ(calculator->RecalculationCount(), 0u);
    EXPECT_GT(row->TpricePut.Get(), 0);
    EXPECT_NE(row->TpriceCall.Get(), 0);
    EXPECT_NE(row->DeltaPut.Get(), 0);
}

// Without UpdateByQuote: the first quote more than UpdatePeriod seconds
// after the build recalculates, then every 30 s; UpdatePeriod stays. Off
// line nothing follows the market; back on line the table does at once.
TEST_F(OptionSpreadCalculatorTest, WhenQuotesRecalculateTheTable)
{
    auto calculator = Open("WF", 1);
    calculator->UpdatePeriod = 5;
    auto row = RowOf(*calculator, "95/100");
    clock.Advance(std::chrono::seconds(5));
    Send("WFP1-100", {.volatility = 31});
    EXPECT_EQ(calculator->RecalculationCount(), 0u);
    clock.Advance(std::chrono::seconds(1));
    Send("WFP1-100", {.volatility = 32});
    EXPECT_EQ(calculator->RecalculationCount(), 1u);
    EXPECT_GT(row->TpricePut.Get(), 0);
    EXPECT_EQ(calculator->UpdatePeriod.Get(), 5);
    clock.Advance(std::chrono::seconds(29));
    Send("WFP1-100", {.volatility = 33});
    EXPECT_EQ(calculator->RecalculationCount(), 1u);
    clock.Advance(std::chrono::seconds(2));
    Send("WFP1-100", {.volatility = 34});
    EXPECT_EQ(calculator->RecalculationCount(), 2u);
    EXPECT_EQ(calculator->UpdatePeriod.Get(), 5);

    // Underlying quotes at 0, 400, ..., 2400 ms: those at 0, 1200 and 2400.
    calculator->UpdateByQuote = true;
    std::vector<double> futures;
    for (int i = 0; i <= 6; ++i) {
        clock.Advance(std::chrono::milliseconds(i == 0 ? 1001 : 400));
        Send("WF", {.last = 100.0 + i});
        futures.push_back(calculator->FuturesLast.Get());
    }
    EXPECT_EQ(futures, (std::vector<double>{100, 100, 100, 103, 103, 103, 106}));
    EXPECT_EQ(calculator->RecalculationCount(), 5u);

    // Off line quotes recalculate nothing.
    calculator->FuturesLast = 90;
    const double theor = row->TpricePut.Get();
    Recalculate("WFP1-100");
    EXPECT_EQ(calculator->RecalculationCount(), 5u);
    EXPECT_EQ(row->TpricePut.Get(), theor);

    // Priced off line, then back on line without a quote: the market's
    // values at once.
    calculator->UpdateByQuote = false;
    calculator->Shares1 = 2;
    auto put = row->OptionPut.Get();
    const double offLine = put->TheorPrice.Get();
    calculator->OnLine = true;
    put->Recalculate();
    const double onLine = put->TheorPrice.Get();
    EXPECT_NE(onLine, offLine);
    calculator->FuturesLast = 90;
    calculator->Shares1 = 1;
    ASSERT_EQ(put->TheorPrice.Get(), offLine);
    calculator->OnLine = true;
    EXPECT_EQ(calculator->FuturesLast.Get(), 106);
    EXPECT_EQ(put->TheorPrice.Get(), onLine);
}

// With UpdateByQuote a burst of leg quotes makes one recalculation on the
// next turn of the loop, with the values a recalculation at once gives.
TEST_F(OptionSpreadCalculatorTest, ABurstOfLegQuotesRecalculatesOnce)
{
    Platform::Ui::UiLoop loop;  // the test thread's loop: its next turn runs on RunPending
    auto calculator = Open("WF", 5);
    calculator->UpdateByQuote = true;
    for (const auto& row : calculator->SpreadCalcRow)
        Send(TickerOf(row->OptionPut.Get()), {.volatility = 33});
    EXPECT_TRUE(calculator->RecalculationPending());
    EXPECT_EQ(calculator->RecalculationCount(), 0u);
    loop.RunPending();
    EXPECT_FALSE(calculator->RecalculationPending());
    EXPECT_EQ(calculator->RecalculationCount(), 1u);
    std::vector<double> posted;
    for (const auto& row : calculator->SpreadCalcRow)
        posted.push_back(row->TpricePut.Get());
    calculator->RecalculateRows();
    std::vector<double> direct;
    for (const auto& row : calculator->SpreadCalcRow)
        direct.push_back(row->TpricePut.Get());
    EXPECT_EQ(posted, direct);
    EXPECT_GT(posted[5], 0);  // 95/100
    // Work posted for a calculator that is gone does nothing.
    Send("WFP1-100", {.volatility = 34});
    EXPECT_TRUE(calculator->RecalculationPending());
    calculator.reset();
    loop.RunPending();
}

// With UpdateByQuote every quote of a leg or of the underlying that changes
// a value or reports a trade recalculates the table; one that restates every
// value does not.
TEST_F(OptionSpreadCalculatorTest, OnlyAQuoteThatChangesSomethingRecalculates)
{
    Platform::Ui::UiLoop loop;
    auto calculator = Open("WF", 1);
    calculator->UpdateByQuote = true;
    Instr("WF")->Bid = 101.0;
    struct Case {
        const char* what;
        const char* ticker;
        Quote quote;
        bool recalculates;
    };
    const Case cases[] = {
        {"a leg's volatility restated", "WFP1-100", {.volatility = 30}, false},
        {"a leg's new volatility", "WFP1-100", {.volatility = 31}, true},
        {"a leg's trade at its last price", "WFP1-100", {.last = 4}, true},
        {"the underlying's bid restated", "WF", {.bid = 101}, false},
        {"the underlying's new bid", "WF", {.bid = 101.5}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clock.Advance(std::chrono::milliseconds(1001));  // past the underlying's once a second
        const std::uint64_t before = calculator->RecalculationCount();
        Send(c.ticker, c.quote);
        loop.RunPending();
        EXPECT_EQ(calculator->RecalculationCount() - before, c.recalculates ? 1u : 0u);
    }
}

// A put strike without a call: that row's call side stays 0, is not
// margined and is not charted; its put side and the rows after it are
// calculated.
TEST_F(OptionSpreadCalculatorTest, AStrikeWithoutACallLeavesItsCallSideAtZero)
{
    Handle(AccountPacket("A", true));
    auto calculator = Open("MF", 1);
    EXPECT_EQ(Pairs(*calculator), (Texts{"90/95", "95/100", "100/105", "105/110"}));
    // Two sides of four rows, less the four call sides without a call.
    EXPECT_EQ(Sent<Remote::Calls::CalcGM>().size(), 4u);
    Recalculate("MFP100");
    EXPECT_EQ(calculator->RecalculationCount(), 1u);
    for (const auto& row : calculator->SpreadCalcRow) {
        SCOPED_TRACE(row->sStrike.Get());
        EXPECT_EQ(row->TpriceCall.Get(), 0);
        EXPECT_EQ(row->DeltaCall.Get(), 0);
        EXPECT_EQ(row->ByGMCall.Get(), 0);
        EXPECT_NE(row->TpricePut.Get(), 0);
    }
    EXPECT_TRUE(RowOf(*calculator, "95/100")->OptionCall2.Get()->Symbol.IsEmpty());

    // Its call spread is no spread to chart; its put spread is.
    Core::ProcessCall call("OptionSpreadCalcRow", {RowOf(*calculator, "95/100")}, nullptr, 0);
    try {
        Calculators::ShowCallSpreadOnOptionChartPrc::Create()->GetTargetObject(call);
        ADD_FAILURE() << "a one-legged call spread charted";
    } catch (const Core::QVExcept& e) {
        EXPECT_NE(std::string(e.what()).find("The call spread 95/100 has no call"), std::string::npos) << e.what();
    }
    auto chart = std::dynamic_pointer_cast<Charts::OptionChart>(
        Calculators::ShowPutSpreadOnOptionChartPrc::Create()->GetTargetObject(call));
    EXPECT_EQ(chart->Positions.GetCount(), 2u);
}

// The chart processes: the legs at their theoretical prices, the second
// leg first; anything but a spread row adds nothing.
TEST_F(OptionSpreadCalculatorTest, TheSpreadOnTheOptionChart)
{
    auto calculator = Open("WF", 0);
    Recalculate("WFP1-100");
    auto row = RowOf(*calculator, "95/100");
    ASSERT_TRUE(row);
    auto positions = [](Charts::ShowOptionChartPrc& process, std::vector<Core::IBizObjPtr> selection) {
        Core::ProcessCall call("OptionSpreadCalcRow", selection, nullptr, 0);
        auto chart = std::dynamic_pointer_cast<Charts::OptionChart>(process.GetTargetObject(call));
        std::vector<std::pair<std::string, double>> out;
        for (const auto& p : chart->Positions) {
            out.emplace_back(p->Ticker.Get()->Ticker.Get(), p->Shares.Get());
            EXPECT_GT(p->OpenPrice.Get(), 0);
        }
        return out;
    };
    using Legs = std::vector<std::pair<std::string, double>>;
    auto put = Calculators::ShowPutSpreadOnOptionChartPrc::Create();
    auto callPrc = Calculators::ShowCallSpreadOnOptionChartPrc::Create();
    EXPECT_EQ(positions(*put, {row}), (Legs{{"WFP1-95", -1}, {"WFP1-100", 1}}));
    EXPECT_EQ(positions(*callPrc, {row}), (Legs{{"WFC1-100", -1}, {"WFC1-95", 1}}));
    auto other = RowOf(*calculator, "100/105");
    EXPECT_EQ(positions(*put, {row, other}).size(), 4u);
    EXPECT_TRUE(positions(*put, {calculator}).empty());
    Core::ProcessCall call("OptionSpreadCalcRow", {row}, nullptr, 0);
    auto chart = std::dynamic_pointer_cast<Charts::OptionChart>(put->GetTargetObject(call));
    EXPECT_DOUBLE_EQ(chart->Positions.At(0)->OpenPrice.Get(), row->OptionPut2.Get()->TheorPrice.Get());
    EXPECT_DOUBLE_EQ(chart->Positions.At(1)->OpenPrice.Get(), row->OptionPut.Get()->TheorPrice.Get());
}

// An underlying without options dropped on a working calculator shows no
// spreads (not those of the one before).
TEST_F(OptionSpreadCalculatorTest, AnUnderlyingWithoutOptionsShowsNone)
{
    auto calculator = Open("WF", 1);
    ASSERT_GT(calculator->SpreadCalcRow.GetCount(), 0u);
    calculator->BaseSymbol.Set(Instr("IDX"));
    EXPECT_TRUE(calculator->SelectedSeries.IsEmpty());
    EXPECT_EQ(calculator->SpreadCalcRow.GetCount(), 0u);
    EXPECT_FALSE(calculator->HasBaseQuoteConnection());
    calculator->BaseSymbol.Set(Instr("WF"));
    EXPECT_EQ(calculator->SpreadCalcRow.GetCount(), 4u);
}

// A stored layout whose numbers are out of range (edited by hand, say):
// the calculator comes back with its own values for them and works.
TEST_F(OptionSpreadCalculatorTest, ALayoutWithNumbersOutOfRangeRestoresTheRest)
{
    std::istringstream in(R"(<Object BaseSymbol="WF" AmountStrike="999" Shares1="5000000" Shares2="-3"/>)");
    boost::property_tree::ptree doc;
    boost::property_tree::read_xml(in, doc);
    auto calculator = OptionSpreadCalculator::Create();
    Core::Persistent::SimpleXMLMapper::LoadObject(doc.get_child("Object"), calculator);
    calculator->SetMode(Core::bomWork);
    EXPECT_EQ(calculator->AmountStrike.Get(), 5);
    EXPECT_EQ(calculator->Shares1.Get(), 1);
    EXPECT_EQ(calculator->Shares2.Get(), -3);
    EXPECT_EQ(calculator->SpreadCalcRow.GetCount(), 12u);
    EXPECT_THROW(calculator->AmountStrike = 999, Core::QVExcept);
}

TEST_F(OptionSpreadCalculatorTest, BadInputIsRefused)
{
    auto calculator = Open("WF", 1);
    for (int bad : {-1, 51})
        EXPECT_THROW(calculator->AmountStrike = bad, Core::QVExcept);
    EXPECT_EQ(calculator->AmountStrike.Get(), 1);
    for (int bad : {1'000'001, -1'000'001}) {
        EXPECT_THROW(calculator->Shares1 = bad, Core::QVExcept);
        EXPECT_THROW(calculator->Shares2 = bad, Core::QVExcept);
    }
    EXPECT_EQ(calculator->Shares1.Get(), 1);
    EXPECT_EQ(calculator->Shares2.Get(), -1);
    calculator->Shares1 = 1'000'000;
    calculator->Shares2 = 0;
    EXPECT_EQ(calculator->Shares2.Get(), 0);
    calculator->FuturesLast = -5;
    EXPECT_EQ(calculator->FuturesLast.Get(), 0);
    EXPECT_FALSE(calculator->OnLine.Get());
    EXPECT_FALSE(calculator->HasBaseQuoteConnection());
    calculator->OnLine = true;
    EXPECT_EQ(calculator->FuturesLast.Get(), 102);
    EXPECT_TRUE(calculator->HasBaseQuoteConnection());
    calculator->CalcDate = Core::Now() + boost::posix_time::hours(48);
    EXPECT_FALSE(calculator->OnLine.Get());
}

}  // namespace
