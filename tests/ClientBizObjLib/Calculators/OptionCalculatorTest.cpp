// The option calculator of one series: the strike window of its lists, the
// lists built once and only by a rebuild, the trader's AmountStrike kept,
// the throttled base tick, what a trader's edit does, and an option given
// as the underlying.
#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <boost/property_tree/xml_parser.hpp>
#include <gtest/gtest.h>

#include "ClientBizObjLib/Calculators/OptionCalculator.h"
#include "CoreObjLib/Persistent/XML/SimpleXMLMapper.h"
#include "CoreObjLib/QVExcept.h"
#include "Platform/Ui/UiLoop.h"
#include "tests/ClientBizObjLib/Calculators/CalculatorFixture.h"
#include "tests/ClientBizObjLib/Support/OptionMarket.h"

namespace {

using namespace CalculatorsTest;
using Calculators::OptionCalcItem;
using Calculators::OptionCalculator;
using Strikes = std::vector<double>;

class OptionCalculatorTest : public CalculatorFixture {
protected:
    static std::shared_ptr<OptionCalculator> Open(const std::string& base, int amount = 3)
    {
        auto calculator = OptionCalculator::Create();
        calculator->AmountStrike = amount;
        calculator->BaseSymbol.Set(Instr(base));
        calculator->SetMode(Core::bomWork);
        return calculator;
    }
    template <class Rows>
    static Strikes StrikesOf(const Rows& rows)
    {
        Strikes out;
        for (const auto& row : rows)
            out.push_back(row->Ticker.Get()->Strike.Get());
        return out;
    }
    template <class Rows>
    static Strikes Near(const Rows& rows)
    {
        Strikes out;
        for (const auto& row : rows)
            if (row->StrikeNearFutures.Get())
                out.push_back(row->Ticker.Get()->Strike.Get());
        return out;
    }
    static Strikes Range(double from, double to)
    {
        Strikes out;
        for (double k = from; k <= to; k += 5)
            out.push_back(k);
        return out;
    }
    static std::size_t Distinct(const OptionCalculator& calculator)
    {
        std::set<const Core::IBizObj*> options;
        for (const auto& row : calculator.OptionPut)
            options.insert(row->Ticker.Get().get());
        for (const auto& row : calculator.OptionCall)
            options.insert(row->Ticker.Get().get());
        return options.size();
    }

    OptionsTest::FakeSteadyClock clock;
};

TEST_F(OptionCalculatorTest, TheKernelTable)
{
    auto calculator = Open("CF");
    RunKernelTable([&](const std::string& ticker) {
        auto row = OptionCalcItem::Create();
        row->Ticker.Set(Instr(ticker));
        calculator->OptionCall.AddObject(row);
        row->SetMode(Core::bomWork);
        return row;
    });
}

// The strike window of each side around the underlying's price (strikes 50
// to 150 by 5), and the two near strikes marked.
TEST_F(OptionCalculatorTest, TheStrikeWindowTable)
{
    struct Case {
        const char* what;
        double price;
        int amount;
        Strikes puts;
        Strikes calls;
        Strikes near;
    };
    const Case cases[] = {
        {"between two strikes, A 3", 102, 3, Range(70, 115), Range(85, 130), {95, 100}},
        {"A 0", 102, 0, {100}, {100}, {100}},
        {"near the lowest strike", 57, 3, Range(50, 95), Range(50, 95), {50, 55}},
        {"above every strike", 160, 3, Range(120, 150), Range(135, 150), {145, 150}},
        {"no price: every strike from the lowest", 0, 3, Range(50, 150), Range(50, 150), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Instr("WF")->Last = c.price;
        auto calculator = Open("WF", c.amount);
        EXPECT_EQ(StrikesOf(calculator->OptionPut), c.puts);
        EXPECT_EQ(StrikesOf(calculator->OptionCall), c.calls);
        EXPECT_EQ(Near(calculator->OptionCall), c.near);
        // The trader's setting stands, full mode or not.
        EXPECT_EQ(calculator->AmountStrike.Get(), c.amount);
        EXPECT_TRUE(calculator->OnLine.Get());
        EXPECT_EQ(calculator->FuturesLast.Get(), c.price);
    }
}

// Lists are built once: a series without calls keeps its puts once through
// ticks; a change of AmountStrike or of the series rebuilds both anew.
TEST_F(OptionCalculatorTest, RowsAreNeverAddedTwice)
{
    auto puts = Open("PF");
    EXPECT_EQ(StrikesOf(puts->OptionPut), (Strikes{90, 100, 110}));
    EXPECT_EQ(puts->OptionCall.GetCount(), 0u);
    for (int i = 0; i < 3; ++i) {
        clock.Advance(std::chrono::milliseconds(1500));
        Send("PF", {.last = 101.0 + i});
    }
    EXPECT_EQ(StrikesOf(puts->OptionPut), (Strikes{90, 100, 110}));

    Instr("WF")->Last = 0.0;
    auto calculator = Open("WF");
    EXPECT_EQ(calculator->OptionPut.GetCount(), 21u);
    calculator->AmountStrike = 1;
    EXPECT_EQ(calculator->AmountStrike.Get(), 1);
    EXPECT_EQ(calculator->OptionPut.GetCount(), 21u);  // still no price: every strike
    // The first price places the window.
    Send("WF", {.last = 102});
    EXPECT_EQ(StrikesOf(calculator->OptionPut), Range(90, 105));
    EXPECT_EQ(StrikesOf(calculator->OptionCall), Range(95, 110));
    calculator->AmountStrike = 2;
    EXPECT_EQ(StrikesOf(calculator->OptionPut), Range(80, 110));
    EXPECT_EQ(StrikesOf(calculator->OptionCall), Range(90, 120));
    auto underlying = std::dynamic_pointer_cast<Exchange::InstrumentWithOptions>(Instr("WF"));
    calculator->SelectedSeries.Set(std::next(underlying->OptionSeries.begin())->second);
    EXPECT_EQ(calculator->OptionPut.GetCount() + calculator->OptionCall.GetCount(), Distinct(*calculator));
    EXPECT_EQ(calculator->SeriesExpDate.Get(), std::next(underlying->OptionSeries.begin())->first);
    EXPECT_EQ(calculator->OptionCall.begin()->get()->Ticker.Get()->Ticker.Get(), "WFC2-90");
}

// Base ticks refresh the rows at most once a second, on the steady clock.
TEST_F(OptionCalculatorTest, BaseTicksAreThrottledToOnePerSecond)
{
    auto calculator = Open("WF");
    auto row = *calculator->OptionCall.begin();
    const std::uint64_t priced = row->PriceCount();
    clock.Advance(std::chrono::milliseconds(1000));
    Send("WF", {.last = 104});
    EXPECT_EQ(calculator->FuturesLast.Get(), 102);
    EXPECT_EQ(row->PriceCount(), priced);
    clock.Advance(std::chrono::milliseconds(1));
    Send("WF", {.last = 105});
    EXPECT_EQ(calculator->FuturesLast.Get(), 105);
    EXPECT_EQ(row->PriceCount(), priced + 1);
    clock.Advance(std::chrono::milliseconds(800));
    Send("WF", {.last = 106});
    EXPECT_EQ(row->PriceCount(), priced + 1);
    EXPECT_TRUE(calculator->OnLine.Get());
}

// A burst of an option's volatility quotes in one turn of the UI loop
// prices its row once, at the turn, with the last volatility.
TEST_F(OptionCalculatorTest, ABurstOfOptionQuotesPricesTheRowOncePerTurn)
{
    Platform::Ui::UiLoop loop;
    auto calculator = Open("WF");
    auto row = *calculator->OptionCall.begin();
    const std::string ticker = row->Ticker.Get()->Ticker.Get();
    const std::uint64_t priced = row->PriceCount();
    for (double volatility : {31.0, 32.0, 33.0})
        Send(ticker, {.volatility = volatility});
    EXPECT_EQ(row->Volatility.Get(), 33);
    EXPECT_EQ(row->PriceCount(), priced);
    loop.RunPending();
    EXPECT_EQ(row->PriceCount(), priced + 1);
    loop.RunPending();
    EXPECT_EQ(row->PriceCount(), priced + 1);
}

// A typed futures price: off line, the base no longer reaches the
// calculator, the rows are priced at the typed price.
TEST_F(OptionCalculatorTest, ATypedFuturesPriceGoesOffLine)
{
    auto calculator = Open("WF");
    auto row = *calculator->OptionCall.begin();
    const double theor = row->TheorPrice.Get();
    calculator->FuturesLast = 120;
    EXPECT_FALSE(calculator->OnLine.Get());
    EXPECT_FALSE(calculator->HasBaseQuoteConnection());
    EXPECT_FALSE(row->HasQuoteConnection());
    EXPECT_GT(row->TheorPrice.Get(), theor);
    clock.Advance(std::chrono::milliseconds(2000));
    Send("WF", {.last = 90});
    Send(row->Ticker.Get()->Ticker.Get(), {.last = 1, .volatility = 60});
    EXPECT_EQ(calculator->FuturesLast.Get(), 120);
    EXPECT_EQ(row->Last.Get(), 4);
    calculator->FuturesLast = -5;
    EXPECT_EQ(calculator->FuturesLast.Get(), 0);
    calculator->OnLine = true;
    EXPECT_EQ(row->Last.Get(), 1);
    EXPECT_TRUE(calculator->HasBaseQuoteConnection());
}

// The trader's edits of a row, and ticks that are not edits.
TEST_F(OptionCalculatorTest, TheChangeTypeStateTable)
{
    struct Case {
        const char* first;
        const char* then;
        int after;
    };
    const Case cases[] = {
        {"", "Last", 1}, {"", "ImpVolatility", 2}, {"Last", "ImpVolatility", 2}, {"ImpVolatility", "Last", 1}};
    auto edit = [](OptionCalcItem& row, const std::string& attr, double value) {
        if (attr == "Last")
            row.Last = value;
        else if (attr == "ImpVolatility")
            row.ImpVolatility = value;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.first) + " then " + c.then);
        auto calculator = Open("WF");
        auto row = *calculator->OptionCall.begin();
        const std::string ticker = row->Ticker.Get()->Ticker.Get();
        // Market data is no edit.
        Send(ticker, {.last = 4.5, .volatility = 31});
        EXPECT_EQ(row->ChangeType.Get(), 0);
        EXPECT_TRUE(calculator->OnLine.Get());
        edit(*row, c.first, 6);
        edit(*row, c.then, 7);
        EXPECT_EQ(row->ChangeType.Get(), c.after);
        EXPECT_FALSE(calculator->OnLine.Get());
        calculator->OnLine = true;
        EXPECT_EQ(row->ChangeType.Get(), 0);
        EXPECT_EQ(row->ImpVolatility.Get(), 0);
        EXPECT_EQ(row->Last.Get(), 4.5);
    }
}

// Off line every edit of the implied volatility prices the row again.
TEST_F(OptionCalculatorTest, ARepeatedVolatilityEditPricesTheRow)
{
    auto calculator = Open("WF");
    auto row = *calculator->OptionCall.begin();
    row->ImpVolatility = 20;
    const double at20 = row->TheorPrice.Get();
    row->ImpVolatility = 45;
    EXPECT_GT(row->TheorPrice.Get(), at20);
}

// A typed Last prices the row at the implied volatility solved from it at
// the futures price, not at the market's volatility: the row shows back the
// price typed.
TEST_F(OptionCalculatorTest, ATypedLastPricesTheRowAtItsImpliedVolatility)
{
    auto calculator = Open("WF");
    auto row = *calculator->OptionCall.begin();
    std::shared_ptr<Exchange::Option> option = row->GetOption();
    const double S = calculator->FuturesLast.Get();
    const double atMarket = row->TheorPrice.Get();
    ASSERT_GT(atMarket, 0);
    const double typed = atMarket + 3;
    row->Last = typed;
    ASSERT_FALSE(calculator->OnLine.Get());
    const double iv = option->CalcImpVolatility(S, typed, Core::Now(), 0);
    EXPECT_GT(iv, option->Volatility.Get() + 5);
    EXPECT_NEAR(row->ImpVolatility.Get(), iv, 1e-3);
    EXPECT_NEAR(row->TheorPrice.Get(), typed, std::max(option->PriceStep.Get(), 1e-6));
}

// Refused input keeps the value before; an option given as the base stands
// for its underlying and series.
TEST_F(OptionCalculatorTest, BadInputAndAnOptionAsBase)
{
    auto calculator = Open("WF");
    for (int wrong : {-1, 51})
        try {
            calculator->AmountStrike = wrong;
            ADD_FAILURE() << wrong << " taken";
        } catch (const Core::QVExcept& e) {
            // Named as the form labels the field.
            EXPECT_NE(e.message.find("Strikes must be a whole number from 0 to 50"), std::string::npos) << e.message;
        }
    EXPECT_EQ(calculator->AmountStrike.Get(), 3);
    EXPECT_THROW(calculator->FuturesLast = std::numeric_limits<double>::quiet_NaN(), Core::QVExcept);
    EXPECT_THROW(calculator->CalcDate = Core::DateTime(), Core::QVExcept);
    EXPECT_EQ(calculator->OptionPut.GetCount(), 10u);

    calculator->BaseSymbol.Set(Instr("WFC2-100"));
    EXPECT_EQ(calculator->BaseSymbol.Get(), Instr("WF"));
    EXPECT_EQ(calculator->OptionCall.begin()->get()->Ticker.Get()->Ticker.Get(), "WFC2-85");

    auto restored = OptionCalculator::Create();
    restored->BaseSymbol.Set(Instr("WFP1-60"));
    restored->SetMode(Core::bomWork);
    EXPECT_EQ(restored->BaseSymbol.Get(), Instr("WF"));
    EXPECT_EQ(restored->OptionPut.GetCount(), 10u);
}

// A stored layout with AmountStrike out of range: the rest comes back, with
// the calculator's own AmountStrike.
TEST_F(OptionCalculatorTest, ALayoutWithStrikesOutOfRangeRestoresTheRest)
{
    std::istringstream in(R"(<Object BaseSymbol="WF" AmountStrike="77" UpdateByQuote="false"/>)");
    boost::property_tree::ptree doc;
    boost::property_tree::read_xml(in, doc);
    auto calculator = OptionCalculator::Create();
    Core::Persistent::SimpleXMLMapper::LoadObject(doc.get_child("Object"), calculator);
    calculator->SetMode(Core::bomWork);
    EXPECT_EQ(calculator->AmountStrike.Get(), 3);
    EXPECT_FALSE(calculator->UpdateByQuote.Get());
    EXPECT_EQ(calculator->OptionPut.GetCount(), 10u);
}

}  // namespace

namespace {

// Calculators of both kinds opened and closed many times leave nothing
// behind: every calculator and row goes, and every quote slot they took.
TEST_F(OptionCalculatorTest, ManyCalculatorsOpenedAndClosedLeaveNothing)
{
    auto slots = [this] {
        std::size_t n = 0;
        for (const char* t : {"WF", "WFC1-100", "WFP1-100", "CF", "CFC100", "CFP90"})
            n += Instr(t)->GetQuoteSignal().slot_count();
        return n;
    };
    const std::size_t before = slots();
    std::vector<std::weak_ptr<Core::IBizObj>> gone;
    for (int i = 0; i < 30; ++i) {
        auto table = Open("WF", i % 5);
        auto custom = CustomOptionCalculator::Create();
        custom->SetMode(Core::bomWork);
        for (const char* t : {"CFC100", "CFP90", "CFC100"})
            gone.push_back(custom->AddOption(Instr(t)));
        if (i % 2)
            custom->OnLine = false;
        gone.push_back(table);
        gone.push_back(custom);
        for (const auto& row : table->OptionCall)
            gone.push_back(row);
        Send("WF", {.last = 102.0 + i});
    }
    for (const auto& weak : gone)
        EXPECT_TRUE(weak.expired());
    EXPECT_EQ(slots(), before);
}

}  // namespace

namespace {

// A series that expired while the program ran (the catalogue keeps it) is not
// the one a new underlying shows: the first live one is.
TEST_F(OptionCalculatorTest, TheSeriesShownByDefaultIsTheFirstNotExpired)
{
    Core::GetTimeService().SetTime(Core::Now() + boost::posix_time::hours(24 * 21));
    auto restored = Open("WF");
    ASSERT_GT(restored->OptionCall.GetCount(), 0u);
    EXPECT_EQ(restored->OptionCall.begin()->get()->Ticker.Get()->Ticker.Get().rfind("WFC2-", 0), 0u);
    restored->BaseSymbol.Set(Instr("PF"));
    restored->BaseSymbol.Set(Instr("WF"));
    ASSERT_GT(restored->OptionPut.GetCount(), 0u);
    EXPECT_EQ(restored->OptionPut.begin()->get()->Ticker.Get()->Ticker.Get().rfind("WFP2-", 0), 0u);
}

}  // namespace
