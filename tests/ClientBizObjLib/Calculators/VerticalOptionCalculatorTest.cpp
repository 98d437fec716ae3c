// The vertical calculator: the strike window of its rows with the put and
// the call of each strike, the throttled base quote, the trader's edits
// (and the ticks that are not edits), a strike without a call, the quotes
// of an off-line row, and refused input.
#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include <boost/property_tree/xml_parser.hpp>
#include <gtest/gtest.h>

#include "ClientBizObjLib/Calculators/PricedOption.h"
#include "ClientBizObjLib/Calculators/VerticalOptionCalculator.h"
#include "ClientBizObjLib/Instruments/InstrumentWithOptions.h"
#include "CoreObjLib/Persistent/XML/SimpleXMLMapper.h"
#include "CoreObjLib/QVExcept.h"
#include "tests/ClientBizObjLib/Calculators/CalculatorFixture.h"
#include "tests/ClientBizObjLib/Support/OptionMarket.h"

namespace {

using namespace CalculatorsTest;
using Calculators::VerticalOptionCalcItem;
using Calculators::VerticalOptionCalcRow;
using Calculators::VerticalOptionCalculator;
using Strikes = std::vector<double>;

class VerticalOptionCalculatorTest : public CalculatorFixture {
protected:
    static std::shared_ptr<VerticalOptionCalculator> Open(const std::string& base, int amount = 3)
    {
        auto calculator = VerticalOptionCalculator::Create();
        calculator->AmountStrike = amount;
        calculator->BaseSymbol.Set(Instr(base));
        calculator->SetMode(Core::bomWork);
        return calculator;
    }
    static Strikes StrikesOf(const VerticalOptionCalculator& calculator, bool nearOnly = false)
    {
        Strikes out;
        for (const auto& row : calculator.VerticalCalcRow)
            if (!nearOnly || row->StrikeNearFutures.Get())
                out.push_back(row->Strike.Get());
        return out;
    }
    static Strikes Range(double from, double to)
    {
        Strikes out;
        for (double k = from; k <= to; k += 5)
            out.push_back(k);
        return out;
    }
    static std::shared_ptr<VerticalOptionCalcRow> RowAt(const VerticalOptionCalculator& calculator, double strike)
    {
        for (const auto& row : calculator.VerticalCalcRow)
            if (row->Strike.Get() == strike)
                return row;
        return nullptr;
    }
    static double ModelPrice(const std::string& ticker, double S, double volatility)
    {
        Calculators::PricedValues v;
        Calculators::PriceOption(*std::dynamic_pointer_cast<Exchange::Option>(Instr(ticker)), S, volatility,
                                 Core::Now(), v);
        return v.TheorPrice;
    }

    static double MarketIV(const std::string& ticker, double S, double price)
    {
        return std::dynamic_pointer_cast<Exchange::Option>(Instr(ticker))->CalcImpVolatility(S, price, Core::Now(), 0);
    }

    OptionsTest::FakeSteadyClock clock;
};

TEST_F(VerticalOptionCalculatorTest, TheKernelTable)
{
    auto calculator = Open("CF");
    RunKernelTable([&](const std::string& ticker) {
        auto item = VerticalOptionCalcItem::Create();
        item->VerticalCalc.Set(calculator);
        item->Symbol.Set(Instr(ticker));
        item->SetMode(Core::bomWork);
        return item;
    });
}

TEST_F(VerticalOptionCalculatorTest, TheStrikeWindowTable)
{
    struct Case {
        const char* what;
        double price;
        int amount;
        Strikes strikes;
        Strikes near;
    };
    const Case cases[] = {
        {"between two strikes, A 3", 102, 3, Range(85, 115), {95, 100}},
        {"A 0", 102, 0, {100}, {100}},
        {"near the lowest strike", 57, 3, Range(50, 80), {50, 55}},
        {"above every strike", 160, 3, Range(135, 150), {145, 150}},
        {"no price: no rows until one comes", 0, 3, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Instr("WF")->Last = c.price;
        auto calculator = Open("WF", c.amount);
        EXPECT_EQ(StrikesOf(*calculator), c.strikes);
        EXPECT_EQ(StrikesOf(*calculator, true), c.near);
        EXPECT_TRUE(calculator->OnLine.Get());
        EXPECT_TRUE(calculator->HasBaseQuoteConnection());
        EXPECT_EQ(calculator->FuturesLast.Get(), c.price);
        // Each row: the put and the call of its strike, both priced at the
        // market.
        for (const auto& row : calculator->VerticalCalcRow) {
            const std::string strike = std::to_string(static_cast<int>(row->Strike.Get()));
            EXPECT_EQ(row->OptionPut.Get()->Symbol.Get()->Ticker.Get(), "WFP1-" + strike);
            EXPECT_EQ(row->OptionCall.Get()->Symbol.Get()->Ticker.Get(), "WFC1-" + strike);
            EXPECT_DOUBLE_EQ(row->OptionPut.Get()->TheorPrice.Get(), ModelPrice("WFP1-" + strike, c.price, 30));
            EXPECT_DOUBLE_EQ(row->OptionCall.Get()->TheorPrice.Get(), ModelPrice("WFC1-" + strike, c.price, 30));
            EXPECT_TRUE(row->OptionPut.Get()->HasQuoteConnection());
        }
    }
}

// Underlying quotes at 0, 400, ..., 2400 ms: those at 0, 1200 and 2400 ms
// are handled; a calculator built without a price builds at the first.
TEST_F(VerticalOptionCalculatorTest, BaseQuotesAreHandledAtMostOnceASecond)
{
    Instr("WF")->Last = 0.0;
    auto calculator = Open("WF", 1);
    ASSERT_EQ(calculator->VerticalCalcRow.GetCount(), 0u);
    clock.Advance(std::chrono::milliseconds(1001));
    std::vector<double> futures;
    for (int i = 0; i <= 6; ++i) {
        if (i > 0)
            clock.Advance(std::chrono::milliseconds(400));
        Send("WF", {.last = 100.0 + i});
        futures.push_back(calculator->FuturesLast.Get());
    }
    EXPECT_EQ(futures, (std::vector<double>{100, 100, 100, 103, 103, 103, 106}));
    EXPECT_EQ(StrikesOf(*calculator), (Strikes{95, 100, 105}));
    EXPECT_TRUE(calculator->OnLine.Get());
}

// On line every item shows the implied volatility of its market price at
// the underlying's: on opening, after a trade, after the underlying moved.
// Off line it stands until "UpdateIV" solves it at the trader's futures
// price.
TEST_F(VerticalOptionCalculatorTest, OnLineTheImpliedVolatilitiesFollowTheMarket)
{
    Instr("WFP1-95")->Last = 0.0;
    auto calculator = Open("WF");
    auto put = RowAt(*calculator, 100)->OptionPut.Get();
    auto call = RowAt(*calculator, 105)->OptionCall.Get();
    EXPECT_NEAR(put->ImpVolatility.Get(), MarketIV("WFP1-100", 102, 4), 1e-6);
    EXPECT_NEAR(call->ImpVolatility.Get(), MarketIV("WFC1-105", 102, 4), 1e-6);
    EXPECT_GT(put->ImpVolatility.Get(), 0);
    // No market price, no implied volatility.
    EXPECT_EQ(RowAt(*calculator, 95)->OptionPut.Get()->ImpVolatility.Get(), 0);

    Send("WFP1-100", {.last = 5});
    EXPECT_NEAR(put->ImpVolatility.Get(), MarketIV("WFP1-100", 102, 5), 1e-6);
    EXPECT_EQ(put->ChangeType.Get(), 0);
    clock.Advance(std::chrono::milliseconds(1001));
    Send("WF", {.last = 104});
    EXPECT_NEAR(put->ImpVolatility.Get(), MarketIV("WFP1-100", 104, 5), 1e-6);
    EXPECT_NEAR(call->ImpVolatility.Get(), MarketIV("WFC1-105", 104, 4), 1e-6);
    EXPECT_TRUE(calculator->OnLine.Get());

    const double onLine = call->ImpVolatility.Get();
    calculator->FuturesLast = 99;
    EXPECT_EQ(call->ImpVolatility.Get(), onLine);
    std::vector<std::string> messages;
    EXPECT_TRUE(calculator->UpdateIV(messages));
    EXPECT_NEAR(call->ImpVolatility.Get(), MarketIV("WFC1-105", 99, 4), 1e-6);
    EXPECT_EQ(call->ChangeType.Get(), 0);
    EXPECT_FALSE(calculator->OnLine.Get());
}

// A trade while the trader edits a row is the market's, not the trader's.
TEST_F(VerticalOptionCalculatorTest, ATradeDuringAnEditIsNoInput)
{
    auto calculator = Open("WF");
    auto row = RowAt(*calculator, 100);
    auto put = row->OptionPut.Get();
    row->SetMode(Core::bomEdit);
    ASSERT_EQ(put->GetMode(), Core::bomEdit);
    Send("WFP1-100", {.last = 4.5});
    EXPECT_EQ(put->Last.Get(), 4.5);
    EXPECT_EQ(put->ChangeType.Get(), 0);
    EXPECT_TRUE(calculator->OnLine.Get());
    // The trader's own value is input.
    put->Last = 6;
    EXPECT_EQ(put->ChangeType.Get(), 1);
    EXPECT_FALSE(calculator->OnLine.Get());
}

// Typing 25 into a put's implied volatility: off line, the put priced at
// 25 %, every other item repriced off line; back on line, the market again.
TEST_F(VerticalOptionCalculatorTest, ATypedImpliedVolatilityPricesTheItemOffLine)
{
    auto calculator = Open("WF");
    auto put = RowAt(*calculator, 100)->OptionPut.Get();
    auto call = RowAt(*calculator, 95)->OptionCall.Get();
    const std::uint64_t callPriced = call->PriceCount();
    put->ImpVolatility = 25;
    EXPECT_EQ(put->ChangeType.Get(), 2);
    EXPECT_FALSE(calculator->OnLine.Get());
    EXPECT_FALSE(calculator->HasBaseQuoteConnection());
    EXPECT_DOUBLE_EQ(put->TheorPrice.Get(), ModelPrice("WFP1-100", 102, 25));
    EXPECT_EQ(put->ImpVolatility.Get(), 25);
    EXPECT_GT(call->PriceCount(), callPriced);
    EXPECT_FALSE(call->HasQuoteConnection());
    // Off line a quote changes nothing.
    Send("WFP1-100", {.last = 9, .volatility = 60});
    EXPECT_DOUBLE_EQ(put->TheorPrice.Get(), ModelPrice("WFP1-100", 102, 25));

    calculator->OnLine = true;
    EXPECT_EQ(put->ChangeType.Get(), 0);
    EXPECT_NEAR(put->ImpVolatility.Get(), MarketIV("WFP1-100", 102, 9), 1e-6);
    EXPECT_EQ(put->Last.Get(), 9);
    EXPECT_DOUBLE_EQ(put->TheorPrice.Get(), ModelPrice("WFP1-100", 102, 60));
    EXPECT_TRUE(put->HasQuoteConnection());
    EXPECT_TRUE(calculator->HasBaseQuoteConnection());
}

// A row returning to work while the calculator is off line connects no
// quotes: the trader's inputs stand.
TEST_F(VerticalOptionCalculatorTest, AnOffLineRowLeavingEditConnectsNoQuotes)
{
    auto calculator = Open("WF");
    calculator->OnLine = false;
    auto row = RowAt(*calculator, 100);
    row->SetMode(Core::bomEdit);
    row->SetMode(Core::bomWork);
    EXPECT_FALSE(row->OptionPut.Get()->HasQuoteConnection());
    EXPECT_FALSE(row->OptionCall.Get()->HasQuoteConnection());
    calculator->OnLine = true;
    EXPECT_TRUE(row->OptionPut.Get()->HasQuoteConnection());
}

// A put strike without a call: the row keeps an empty call item, the rows
// after it are priced, and every operation goes over it.
TEST_F(VerticalOptionCalculatorTest, AStrikeWithoutACallKeepsAnEmptyItem)
{
    auto calculator = Open("MF", 2);
    EXPECT_EQ(StrikesOf(*calculator), (Strikes{90, 95, 100, 105, 110}));
    auto missing = RowAt(*calculator, 95)->OptionCall.Get();
    ASSERT_TRUE(missing);
    EXPECT_TRUE(missing->Symbol.IsEmpty());
    EXPECT_EQ(missing->TheorPrice.Get(), 0);
    EXPECT_GT(RowAt(*calculator, 95)->OptionPut.Get()->TheorPrice.Get(), 0);
    EXPECT_GT(RowAt(*calculator, 110)->OptionCall.Get()->TheorPrice.Get(), 0);
    std::vector<std::string> messages;
    EXPECT_TRUE(calculator->UpdateIV(messages));
    EXPECT_TRUE(messages.empty());
    auto last = RowAt(*calculator, 110)->OptionCall.Get();
    const std::uint64_t priced = last->PriceCount();
    calculator->FuturesLast = 104;
    EXPECT_FALSE(calculator->OnLine.Get());
    EXPECT_GT(last->PriceCount(), priced);
    calculator->OnLine = true;
    clock.Advance(std::chrono::milliseconds(1500));
    Send("MF", {.last = 101});
    EXPECT_EQ(calculator->FuturesLast.Get(), 101);
    EXPECT_EQ(missing->TheorPrice.Get(), 0);
}

// An underlying without options dropped on a working calculator shows no
// options (not those of the one before), and follows no quotes.
TEST_F(VerticalOptionCalculatorTest, AnUnderlyingWithoutOptionsShowsNone)
{
    auto calculator = Open("WF");
    ASSERT_GT(calculator->VerticalCalcRow.GetCount(), 0u);
    calculator->BaseSymbol.Set(Instr("IDX"));
    EXPECT_EQ(calculator->BaseSymbol.Get()->Ticker.Get(), "IDX");
    EXPECT_TRUE(calculator->SelectedSeries.IsEmpty());
    EXPECT_EQ(calculator->VerticalCalcRow.GetCount(), 0u);
    EXPECT_FALSE(calculator->HasBaseQuoteConnection());
    clock.Advance(std::chrono::milliseconds(1500));
    Send("WF", {.last = 110});
    EXPECT_EQ(calculator->VerticalCalcRow.GetCount(), 0u);
    EXPECT_NE(calculator->FuturesLast.Get(), 110);
    calculator->BaseSymbol.Set(Instr("WF"));
    EXPECT_EQ(StrikesOf(*calculator, true), (Strikes{105, 110}));
}

// A stored layout with AmountStrike out of range: the rest comes back.
TEST_F(VerticalOptionCalculatorTest, ALayoutWithStrikesOutOfRangeRestoresTheRest)
{
    std::istringstream in(R"(<Object BaseSymbol="WF" AmountStrike="-7" UpdateByQuote="false"/>)");
    boost::property_tree::ptree doc;
    boost::property_tree::read_xml(in, doc);
    auto calculator = VerticalOptionCalculator::Create();
    Core::Persistent::SimpleXMLMapper::LoadObject(doc.get_child("Object"), calculator);
    calculator->SetMode(Core::bomWork);
    EXPECT_EQ(calculator->AmountStrike.Get(), 5);
    EXPECT_FALSE(calculator->UpdateByQuote.Get());
    EXPECT_EQ(calculator->VerticalCalcRow.GetCount(), 11u);
}

TEST_F(VerticalOptionCalculatorTest, BadInputIsRefusedAndAnOptionStandsForItsSeries)
{
    auto calculator = Open("WF");
    for (int bad : {-1, 51})
        EXPECT_THROW(calculator->AmountStrike = bad, Core::QVExcept);
    EXPECT_EQ(calculator->AmountStrike.Get(), 3);
    EXPECT_THROW(calculator->FuturesLast = std::numeric_limits<double>::quiet_NaN(), Core::QVExcept);
    EXPECT_TRUE(calculator->OnLine.Get());
    calculator->FuturesLast = -5;
    EXPECT_EQ(calculator->FuturesLast.Get(), 0);
    EXPECT_FALSE(calculator->OnLine.Get());
    // Back on line: the underlying's price again.
    calculator->OnLine = true;
    EXPECT_EQ(calculator->FuturesLast.Get(), 102);
    calculator->CalcDate = Core::Now() + boost::posix_time::hours(48);
    EXPECT_FALSE(calculator->OnLine.Get());

    // A put's typed numbers: what is no number (or a negative volatility) is
    // refused on line; a huge volatility or price still prices finitely.
    calculator->OnLine = true;
    auto put = RowAt(*calculator, 100)->OptionPut.Get();
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    for (double bad : {nan, inf})
        EXPECT_THROW(put->Last = bad, Core::QVExcept);
    for (double bad : {nan, -1.0, inf})
        EXPECT_THROW(put->ImpVolatility = bad, Core::QVExcept);
    EXPECT_TRUE(calculator->OnLine.Get());
    EXPECT_EQ(put->ChangeType.Get(), 0);
    put->ImpVolatility = 1e308;
    EXPECT_FALSE(calculator->OnLine.Get());
    EXPECT_DOUBLE_EQ(put->TheorPrice.Get(), 100);  // the strike: worth at most that
    put->Last = 1e308;
    EXPECT_EQ(put->ImpVolatility.Get(), 0);  // no volatility explains it
    EXPECT_TRUE(std::isfinite(put->TheorPrice.Get()));

    // An option dropped: its underlying and its own series.
    calculator->OnLine = true;
    calculator->BaseSymbol.Set(Instr("WFC2-100"));
    EXPECT_EQ(calculator->BaseSymbol.Get()->Ticker.Get(), "WF");
    auto underlying = std::dynamic_pointer_cast<Exchange::InstrumentWithOptions>(Instr("WF"));
    EXPECT_EQ(calculator->SeriesExpDate.Get(), std::next(underlying->OptionSeries.begin())->first);
    EXPECT_EQ(RowAt(*calculator, 100)->OptionCall.Get()->Symbol.Get()->Ticker.Get(), "WFC2-100");
}

}  // namespace
