// The custom option calculator and its rows: the priced-option kernel's
// table, what a trader's edit does (ChangeType), on line and off line, the
// quotes that reach a row, bad input, the margin request and its answers,
// and what the calculator keeps.
#include <cmath>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include <boost/property_tree/ptree.hpp>
#include <boost/property_tree/xml_parser.hpp>
#include <gtest/gtest.h>

#include "ClientBizObjLib/Calculators/DateWithTimeOfDay.h"
#include "CoreObjLib/AttrSignal.h"
#include "tests/CoreObjLib/Foundation/LogCapture.h"
#include "CoreObjLib/Persistent/XML/SimpleXMLMapper.h"
#include "CoreObjLib/Persistent/XML/XmlMapperWriter.h"
#include "CoreObjLib/ConnectionGuard.h"
#include "CoreObjLib/QVExcept.h"
#include "tests/ClientBizObjLib/Calculators/CalculatorFixture.h"

namespace {

using namespace CalculatorsTest;
using boost::posix_time::ptime;
using boost::posix_time::time_duration;
namespace bg = boost::gregorian;

class CustomOptionCalculatorTest : public CalculatorFixture {
protected:
    std::shared_ptr<CustomOptionCalcItem> Row(CustomOptionCalculator& calculator, const std::string& ticker)
    {
        auto row = calculator.AddOption(Instr(ticker));
        EXPECT_TRUE(row);
        return row;
    }
    static std::string Saved(CustomOptionCalculator& calculator)
    {
        boost::property_tree::ptree doc;
        Core::Persistent::XmlMapperWriter::SaveObject(calculator, doc.add_child("Object", {}));
        std::ostringstream out;
        boost::property_tree::write_xml(out, doc);
        return out.str();
    }
    static std::shared_ptr<CustomOptionCalculator> Restored(const std::string& xml)
    {
        std::istringstream in(xml);
        boost::property_tree::ptree doc;
        boost::property_tree::read_xml(in, doc);
        auto calculator = CustomOptionCalculator::Create();
        Core::Persistent::SimpleXMLMapper::LoadObject(doc.get_child("Object"), calculator);
        calculator->SetMode(Core::bomWork);
        return calculator;
    }
};

TEST(DateWithTimeOfDay, TheDateOfOneWithTheTimeOfTheOther)
{
    EXPECT_EQ(Calculators::DateWithTimeOfDay(ptime(bg::date(2019, 3, 12), time_duration(10, 0, 0)),
                                             ptime(bg::date(2019, 6, 15), time_duration(14, 30, 5))),
              ptime(bg::date(2019, 3, 12), time_duration(14, 30, 5)));
    EXPECT_TRUE(Calculators::DateWithTimeOfDay(ptime(), ptime(bg::date(2019, 6, 15), time_duration(14, 30, 5)))
                    .is_not_a_date_time());
}

// The kernel's results in the rows' attributes.
TEST_F(CustomOptionCalculatorTest, TheKernelTable)
{
    auto calculator = OpenCalculator();
    RunKernelTable([&](const std::string& ticker) { return calculator->AddOption(Instr(ticker)); });
}

// Where the row cannot be priced (a futures price of 0, typed or the
// market's) every priced column reads 0: no figure of the price before
// stays on show.
TEST_F(CustomOptionCalculatorTest, WithoutAFuturesPriceNoFigureStays)
{
    UseFixedModel(7.37);
    auto calculator = OpenCalculator();
    auto row = Row(*calculator, "CFC100");
    auto columns = [&] {
        return std::vector<double>{row->TheorPrice.Get(), row->Delta.Get(),   row->Gamma.Get(),      row->Theta.Get(),
                                   row->Vega.Get(),       row->Premium.Get(), row->RightPrice.Get(), row->GGamma.Get()};
    };
    const std::vector<double> none(8, 0.0);
    for (double v : columns())
        ASSERT_NE(v, 0);
    row->FuturesLast = 0;
    EXPECT_EQ(columns(), none);
    row->FuturesLast = 105;
    EXPECT_GT(row->TheorPrice.Get(), 0);
    // On line at an underlying without a price.
    Instr("CF")->Last = 0.0;
    calculator->OnLine = true;
    EXPECT_EQ(row->FuturesLast.Get(), 0);
    EXPECT_EQ(columns(), none);
}

// Dropped options: rows in order, priced at once on line; a futures adds
// nothing.
TEST_F(CustomOptionCalculatorTest, OptionsBecomeRowsPricedOnLineAndAnythingElseIsIgnored)
{
    auto calculator = OpenCalculator();
    EXPECT_FALSE(calculator->AddOption(Instr("CF")));
    Row(*calculator, "CFC100");
    Row(*calculator, "CFP100");
    ASSERT_EQ(calculator->CalcItem.GetCount(), 2u);
    std::vector<std::string> tickers;
    for (const auto& row : calculator->CalcItem) {
        tickers.push_back(row->Symbol.Get()->Ticker.Get());
        EXPECT_EQ(row->BaseSymbol.Get(), Instr("CF"));
        EXPECT_EQ(row->Shares.Get(), 1);
        EXPECT_TRUE(row->EnabledInCalcGM.Get());
        EXPECT_EQ(row->FuturesLast.Get(), 100);
        EXPECT_GT(row->TheorPrice.Get(), 0);
        EXPECT_TRUE(row->HasQuoteConnection());
    }
    EXPECT_EQ(tickers, (std::vector<std::string>{"CFC100", "CFP100"}));
}

// What each edit of the trader makes of ChangeType, and that it takes the
// calculator off line; back on line every row is 0 again.
TEST_F(CustomOptionCalculatorTest, TheChangeTypeStateTable)
{
    struct Case {
        int before;  // reached by an edit first (0: none)
        const char* edit;
        int after;
    };
    const Case cases[] = {
        {0, "Last", 1}, {0, "ImpVolatility", 2}, {0, "FuturesLast", 3}, {1, "ImpVolatility", 2},
        {2, "Last", 1}, {3, "Last", 1},          {1, "FuturesLast", 3}, {2, "Last", 1},
    };
    auto edit = [](CustomOptionCalcItem& row, const std::string& attr, double value) {
        if (attr == "Last")
            row.Last = value;
        else if (attr == "ImpVolatility")
            row.ImpVolatility = value;
        else
            row.FuturesLast = value;
    };
    const char* byType[] = {"", "Last", "ImpVolatility", "FuturesLast"};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.edit) + " after " + std::to_string(c.before));
        auto calculator = OpenCalculator();
        auto row = Row(*calculator, "CFC100");
        auto other = Row(*calculator, "CFP100");
        if (c.before)
            edit(*row, byType[c.before], 6.5);
        edit(*row, c.edit, 7.5);
        EXPECT_EQ(row->ChangeType.Get(), c.after);
        EXPECT_EQ(other->ChangeType.Get(), 0);
        EXPECT_FALSE(calculator->OnLine.Get());
        calculator->OnLine = true;
        EXPECT_EQ(row->ChangeType.Get(), 0);
        EXPECT_EQ(row->ImpVolatility.Get(), 0);
    }
}

// A typed market price: off line, the row gets its implied volatility and
// is priced at it; the other rows at their own inputs on the calculation
// day. Back on line the rows follow the market again.
TEST_F(CustomOptionCalculatorTest, ATypedPriceGoesOffLineAndOnLineFollowsTheMarketAgain)
{
    UseFixedModel(7.37);
    auto calculator = OpenCalculator();
    auto row = Row(*calculator, "CFC100");
    auto other = Row(*calculator, "CFP100");
    row->Last = 8;
    EXPECT_FALSE(calculator->OnLine.Get());
    EXPECT_EQ(row->ImpVolatility.Get(), 25);  // the model's solution
    EXPECT_EQ(row->ChangeType.Get(), 1);
    EXPECT_FALSE(row->HasQuoteConnection());
    EXPECT_FALSE(other->HasQuoteConnection());

    // Off line the market does not reach the rows.
    Send("CF", {.last = 104});
    Send("CFC100", {.last = 9, .volatility = 40});
    EXPECT_EQ(row->FuturesLast.Get(), 100);
    EXPECT_EQ(row->Last.Get(), 8);
    EXPECT_EQ(row->Volatility.Get(), 30);
    EXPECT_EQ(row->ChangeType.Get(), 1);

    calculator->OnLine = true;
    EXPECT_EQ(row->FuturesLast.Get(), 104);
    EXPECT_EQ(row->Last.Get(), 9);
    EXPECT_EQ(row->Volatility.Get(), 40);
    EXPECT_TRUE(row->HasQuoteConnection());
    Send("CF", {.last = 106});
    EXPECT_EQ(row->FuturesLast.Get(), 106);
    EXPECT_EQ(other->FuturesLast.Get(), 106);
}

// A trade tick writes Last as market data: no ChangeType, still on line.
// A trade alone does not price; a volatility tick does; an underlying tick
// prices each row once.
TEST_F(CustomOptionCalculatorTest, TicksAreMarketDataAndPriceOncePerUnderlyingTick)
{
    auto calculator = OpenCalculator();
    std::vector<std::shared_ptr<CustomOptionCalcItem>> rows;
    for (const char* t : {"CFC90", "CFC100", "CFP100", "CFP110"})
        rows.push_back(Row(*calculator, t));
    auto row = rows[1];
    std::uint64_t priced = row->PriceCount();
    Send("CFC100", {.last = 6.5});
    EXPECT_EQ(row->Last.Get(), 6.5);
    EXPECT_EQ(row->ChangeType.Get(), 0);
    EXPECT_TRUE(calculator->OnLine.Get());
    EXPECT_EQ(row->PriceCount(), priced);
    Send("CFC100", {.volatility = 35});
    EXPECT_EQ(row->Volatility.Get(), 35);
    EXPECT_EQ(row->PriceCount(), priced + 1);

    std::vector<std::uint64_t> before;
    for (const auto& r : rows)
        before.push_back(r->PriceCount());
    Send("CF", {.last = 101});
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i]->PriceCount(), before[i] + 1) << i;
        EXPECT_EQ(rows[i]->FuturesLast.Get(), 101);
    }
}

// UpdateByQuote off: no connection; on again: connected on line, but never
// off line.
TEST_F(CustomOptionCalculatorTest, UpdateByQuoteConnectsOnlyOnLine)
{
    auto calculator = OpenCalculator();
    auto row = Row(*calculator, "CFC100");
    calculator->UpdateByQuote = false;
    EXPECT_FALSE(row->HasQuoteConnection());
    Send("CF", {.last = 103});
    EXPECT_EQ(row->FuturesLast.Get(), 100);
    calculator->UpdateByQuote = true;
    EXPECT_TRUE(row->HasQuoteConnection());
    calculator->OnLine = false;
    EXPECT_FALSE(row->HasQuoteConnection());
    calculator->UpdateByQuote = false;
    calculator->UpdateByQuote = true;
    EXPECT_FALSE(row->HasQuoteConnection());
}

// Off line every edit of the implied volatility or the market price prices
// the row again, also when ChangeType already says so.
TEST_F(CustomOptionCalculatorTest, EveryOffLineEditPricesTheRowAgain)
{
    auto calculator = OpenCalculator();
    auto row = Row(*calculator, "CFC100");
    row->ImpVolatility = 20;
    const double at20 = row->TheorPrice.Get();
    row->ImpVolatility = 40;
    EXPECT_EQ(row->ChangeType.Get(), 2);
    EXPECT_GT(row->TheorPrice.Get(), at20);
    const std::uint64_t priced = row->PriceCount();
    row->Volatility = 45;  // not priced at: ChangeType 2 uses the implied volatility
    EXPECT_EQ(row->PriceCount(), priced + 1);
    row->FuturesLast = 110;
    EXPECT_EQ(row->ChangeType.Get(), 3);
    const double at110 = row->TheorPrice.Get();
    row->FuturesLast = 120;
    EXPECT_GT(row->TheorPrice.Get(), at110);
}

// The calculation day: today keeps the mode, another day goes off line and
// prices there; on line again it is now.
TEST_F(CustomOptionCalculatorTest, TheCalculationDayDecidesTheMode)
{
    auto calculator = OpenCalculator();
    EXPECT_FALSE(calculator->CalcDate.Get().is_special());
    auto row = Row(*calculator, "CFC100");
    const double today = row->TheorPrice.Get();
    calculator->CalcDate = ptime(Core::Now().date(), time_duration(23, 0, 0));
    EXPECT_TRUE(calculator->OnLine.Get());
    calculator->CalcDate = Core::Now() + boost::posix_time::hours(24 * 20);
    EXPECT_FALSE(calculator->OnLine.Get());
    EXPECT_LT(row->TheorPrice.Get(), today);  // twenty days less of time value
    calculator->OnLine = true;
    EXPECT_EQ(calculator->CalcDate.Get().date(), Core::Now().date());
    EXPECT_EQ(row->TheorPrice.Get(), today);
}

// Refused input keeps the value before.
TEST_F(CustomOptionCalculatorTest, BadInput)
{
    auto calculator = OpenCalculator();
    auto row = Row(*calculator, "CFC100");
    struct Case {
        const char* what;
        std::function<void()> write;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case refused[] = {
        {"Shares above a million", [&] { row->Shares = 1000001; }},
        {"Shares below minus a million", [&] { row->Shares = -1000001; }},
        {"FuturesLast NaN", [&] { row->FuturesLast = nan; }},
        {"FuturesLast infinite", [&] { row->FuturesLast = std::numeric_limits<double>::infinity(); }},
        {"FuturesLast below 0", [&] { row->FuturesLast = -5; }},
        {"FuturesLast beyond any market", [&] { row->FuturesLast = 1e30; }},
        {"CalcDate not a date", [&] { calculator->CalcDate = Core::DateTime(); }},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.what);
        EXPECT_THROW(c.write(), Core::QVExcept);
    }
    EXPECT_EQ(row->Shares.Get(), 1);
    EXPECT_EQ(row->FuturesLast.Get(), 100);
    EXPECT_FALSE(calculator->CalcDate.Get().is_special());
    // Each refusal names the field as the form labels it.
    const std::pair<std::function<void()>, const char*> said[] = {
        {[&] { row->Shares = 1000001; }, "Shares must be a whole number from -1000000 to 1000000"},
        {[&] { row->FuturesLast = nan; }, "Futures must be a number"},
        {[&] { row->FuturesLast = -5; }, "Futures must be a number from 0 to 1000000000000"},
        {[&] { row->Last = nan; }, "Last must be a number"},
        {[&] { row->Volatility = -1; }, "Volatility must be a number from 0"},
        {[&] { row->ImpVolatility = nan; }, "Implied volatility must be a number from 0"},
        {[&] { calculator->CalcDate = Core::DateTime(); }, "Date must be a day"},
    };
    for (const auto& [write, text] : said)
        try {
            write();
            ADD_FAILURE() << "not refused: " << text;
        } catch (const Core::QVExcept& e) {
            EXPECT_NE(e.message.find(text), std::string::npos) << e.message;
        }
    row->Shares = -1000000;
    EXPECT_EQ(row->Shares.Get(), -1000000);
    row->FuturesLast = 1e12;
    EXPECT_EQ(row->FuturesLast.Get(), 1e12);
}

// A row that fails is skipped and logged; the others are refreshed, and the
// process names the ticker.
TEST_F(CustomOptionCalculatorTest, AFailingRowIsSkippedAndNamed)
{
    auto calculator = OpenCalculator();
    auto good = Row(*calculator, "CFC100");
    auto bad = Row(*calculator, "CFC110");
    auto later = Row(*calculator, "CFP100");
    // The option loses its underlying: its on-line pricing fails.
    std::dynamic_pointer_cast<Exchange::Option>(Instr("CFC110"))->ParentInstrument.Set(nullptr, true);
    calculator->OnLine = false;
    Instr("CF")->Last = 107.0;
    LogCapture log;
    calculator->OnLine = true;
    EXPECT_EQ(good->FuturesLast.Get(), 107);
    EXPECT_EQ(later->FuturesLast.Get(), 107);
    EXPECT_TRUE(log.Text().find("CFC110") != std::string::npos);

    // "UpdateIV" goes on past the row and reports it.
    std::vector<std::string> messages;
    bad->FuturesLast.Set(0, true);  // its implied volatility asks the underlying
    EXPECT_FALSE(calculator->UpdateIV(messages));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("CFC110"), std::string::npos);
    std::dynamic_pointer_cast<Exchange::Option>(Instr("CFC110"))->ParentInstrument.Set(Instr("CF"), true);
}

// The margin of the rows that take part: entries as the portfolio nets
// them; a netted-out list asks nothing and shows 0.
TEST_F(CustomOptionCalculatorTest, TheMarginRequestAndItsAnswers)
{
    Handle(AccountPacket("A", true));
    auto calculator = OpenCalculator();
    auto call = Row(*calculator, "CFC100");
    auto put = Row(*calculator, "CFP100");
    put->Shares = -2;
    put->GMasPosition = false;
    put->OpenPrice = 4.5;
    auto off = Row(*calculator, "CFC110");
    off->EnabledInCalcGM = false;
    std::vector<std::string> messages;
    ASSERT_TRUE(calculator->CalcGM(messages));
    auto sent = Sent<Remote::Calls::CalcGM>();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].Account, "A");
    ASSERT_EQ(sent[0].Positions.size(), 2u);
    EXPECT_EQ(sent[0].Positions[0].Ticker, "CFC100");
    EXPECT_EQ(sent[0].Positions[1].Ticker, "CFP100");
    EXPECT_EQ(sent[0].Positions[1].Shares.ToDouble(), -2);
    EXPECT_EQ(sent[0].Positions[1].Price.ToDouble(), 4.5);
    EXPECT_FALSE(sent[0].Positions[1].AsPosition);

    // A second request; the first one's answer, arriving after the second's,
    // is not shown.
    ASSERT_TRUE(calculator->CalcGM(messages));
    sent = Sent<Remote::Calls::CalcGM>();
    ASSERT_EQ(sent.size(), 2u);
    Remote::GMResponse answer;
    answer.RequestId = sent[1].RequestId;
    answer.GM = InstrumentsTest::Dec(1234);
    Handle(answer);
    EXPECT_EQ(calculator->GM.Get(), 1234);
    answer.RequestId = sent[0].RequestId;
    answer.GM = InstrumentsTest::Dec(999);
    Handle(answer);
    EXPECT_EQ(calculator->GM.Get(), 1234);

    // The same option at 5 and -5 nets out: nothing is asked, GM is 0.
    calculator->CalcItem.Clear();
    Row(*calculator, "CFC100")->Shares = 5;
    Row(*calculator, "CFC100")->Shares = -5;
    calls.clear();
    ASSERT_TRUE(calculator->CalcGM(messages));
    EXPECT_TRUE(Sent<Remote::Calls::CalcGM>().empty());
    EXPECT_EQ(calculator->GM.Get(), 0);
}

// A request that cannot be sent (not connected) fails naming why, and
// leaves nothing waiting; an earlier answer still on its way is not shown.
TEST_F(CustomOptionCalculatorTest, AMarginRequestNotSentIsAFailure)
{
    Handle(AccountPacket("A", true));
    auto calculator = OpenCalculator();
    Row(*calculator, "CFC100");
    std::vector<std::string> messages;
    ASSERT_TRUE(calculator->CalcGM(messages));
    const std::uint64_t first = Sent<Remote::Calls::CalcGM>().at(0).RequestId;
    auto call = port->Call;
    port->Call = nullptr;
    EXPECT_FALSE(calculator->CalcGM(messages));
    port->Call = call;
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("Not connected to the server"), std::string::npos) << messages[0];
    EXPECT_EQ(Remote::RemoteDataFeed::Instance().PendingGMCount(), 1u);  // the first one only
    Remote::GMResponse answer;
    answer.RequestId = first;
    answer.GM = InstrumentsTest::Dec(70);
    Handle(answer);
    EXPECT_EQ(calculator->GM.Get(), 0);
    EXPECT_EQ(Remote::RemoteDataFeed::Instance().PendingGMCount(), 0u);
}

// Where the model has nothing to price with (no volatility, a strike of 0)
// the row is worth its exercise, never 0 with the intrinsic value as its
// time value; a huge volatility still gives a price within the bounds.
TEST_F(CustomOptionCalculatorTest, DegenerateInputsPriceAtTheExercise)
{
    auto calculator = OpenCalculator();
    struct Case {
        const char* what;
        const char* ticker;
        double strike;
        double volatility;
        double theor;  // < 0: between the intrinsic value and S
        double premium;
    };
    const Case cases[] = {
        {"volatility 0, in the money", "CFC90", 90, 0, 10, 0},
        {"volatility 0, out of the money", "CFP90", 90, 0, 0, 0},
        {"strike 0, call", "CFC90", 0, 30, 100, 0},
        {"strike 0, put", "CFP90", 0, 30, 0, 0},
        {"volatility 1000 %", "CFC90", 90, 1000, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto option = std::dynamic_pointer_cast<Exchange::Option>(Instr(c.ticker));
        const double strike = option->Strike.Get();
        option->Strike = c.strike;
        auto row = Row(*calculator, c.ticker);
        row->Price(100, c.volatility, Core::Now());
        if (c.theor >= 0) {
            EXPECT_DOUBLE_EQ(row->TheorPrice.Get(), c.theor);
            EXPECT_DOUBLE_EQ(row->Premium.Get(), c.premium);
            EXPECT_EQ(row->Delta.Get(), 0);
        } else {
            EXPECT_GT(row->TheorPrice.Get(), 10);
            EXPECT_LE(row->TheorPrice.Get(), 100);
            EXPECT_TRUE(std::isfinite(row->Delta.Get()) && std::isfinite(row->Vega.Get()));
        }
        option->Strike = strike;
    }
}

// An answer arriving after the calculator was closed reaches nobody.
TEST_F(CustomOptionCalculatorTest, AnAnswerAfterCloseIsDropped)
{
    Handle(AccountPacket("A", true));
    auto calculator = OpenCalculator();
    Row(*calculator, "CFC100");
    std::vector<std::string> messages;
    ASSERT_TRUE(calculator->CalcGM(messages));
    const std::uint64_t id = Sent<Remote::Calls::CalcGM>().at(0).RequestId;
    std::weak_ptr<CustomOptionCalculator> weak = calculator;
    calculator.reset();
    ASSERT_TRUE(weak.expired());
    Remote::GMResponse answer;
    answer.RequestId = id;
    answer.GM = InstrumentsTest::Dec(50);
    Handle(answer);
    EXPECT_EQ(Remote::RemoteDataFeed::Instance().PendingGMCount(), 0u);
}

// The rows are kept with the calculator, with their margin inputs; a row
// whose option the complete instrument list does not have is dropped with a
// log line.
TEST_F(CustomOptionCalculatorTest, TheRowsAreKeptAndALostOptionIsDropped)
{
    auto calculator = OpenCalculator();
    calculator->UpdateByQuote = false;
    auto row = Row(*calculator, "CFP110");
    row->Shares = -3;
    row->OpenPrice = 12.5;
    row->GMasPosition = false;
    Row(*calculator, "CFC90");
    std::string xml = Saved(*calculator);
    EXPECT_EQ(xml.find("TheorPrice"), std::string::npos);
    // One row names an option the server no longer lists.
    const std::size_t at = xml.find("CFC90");
    ASSERT_NE(at, std::string::npos);
    xml.replace(at, 5, "CFC95");
    LogCapture log;
    auto restored = Restored(xml);
    EXPECT_FALSE(restored->UpdateByQuote.Get());
    ASSERT_EQ(restored->CalcItem.GetCount(), 1u);
    auto kept = *restored->CalcItem.begin();
    EXPECT_EQ(kept->Symbol.Get(), Instr("CFP110"));
    EXPECT_EQ(kept->Shares.Get(), -3);
    EXPECT_EQ(kept->OpenPrice.Get(), 12.5);
    EXPECT_FALSE(kept->GMasPosition.Get());
    EXPECT_GT(kept->TheorPrice.Get(), 0);
    EXPECT_TRUE(log.Text().find("CFC95") != std::string::npos);

    // A stored row naming an instrument that is no option goes too, instead
    // of staying as an empty row.
    const std::size_t put = xml.find("CFP110");
    ASSERT_NE(put, std::string::npos);
    xml.replace(put, 6, "CF");
    auto other = Restored(xml);
    EXPECT_EQ(other->CalcItem.GetCount(), 0u);
}

}  // namespace
