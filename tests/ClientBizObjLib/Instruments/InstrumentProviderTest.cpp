// The catalogue: look-ups, registration, boards with their stored rows,
// searches, the instrument list with its option chains, and a list sent
// again after a reconnection.
#include <algorithm>
#include <set>

#include <gtest/gtest.h>

#include "ClientBizObjLib/Instruments/ExchangeName.h"
#include "ClientBizObjLib/Instruments/Futures.h"
#include "ClientBizObjLib/Instruments/Index.h"
#include "ClientBizObjLib/Instruments/Option.h"
#include "ClientBizObjLib/Instruments/OptionSeries.h"
#include "ClientBizObjLib/Instruments/WildcardMatch.h"
#include "CoreObjLib/QVExcept.h"
#include "tests/CoreObjLib/Foundation/LogCapture.h"
#include "tests/ClientBizObjLib/Instruments/Records.h"

namespace {

using namespace InstrumentsTest;
using Exchange::InstrumentProvider;

// One catalogue per process: each test uses tickers of its own.
class InstrumentProviderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { rows = &RegisterClasses(); }

    static InstrumentProvider& Provider() { return *InstrumentProvider::GetInstance(); }

    static std::shared_ptr<Exchange::ExchangeName> Row(const std::string& name)
    {
        for (const auto& row : Provider().ExchangeNames())
            if (row->Name.Get() == name)
                return row;
        return nullptr;
    }

    static std::set<std::string> Tickers(const InstrumentProvider::InstrumentList& list)
    {
        std::set<std::string> tickers;
        for (const auto& i : list)
            tickers.insert(i->Ticker.Get());
        return tickers;
    }

    static inline TestSupport::FakeMapper* rows = nullptr;
};

TEST_F(InstrumentProviderTest, GetInstrumentOfAnUnknownTicker)
{
    EXPECT_EQ(Provider().GetInstrument("NOPE", false), nullptr);
    try {
        Provider().GetInstrument("NOPE", true);
        FAIL();
    } catch (const Core::QVExcept& e) {
        EXPECT_NE(std::string(e.what()).find("Instrument 'NOPE' not found"), std::string::npos);
    }
}

TEST_F(InstrumentProviderTest, FirstBoardsGetStoredRowsAndAreShown)
{
    ASSERT_TRUE(Row("FORTS"));
    ASSERT_TRUE(Row("SIMX"));
    EXPECT_TRUE(Row("FORTS")->Enabled.Get());
    // Every board seen for the first time is shown and stored as shown, so
    // the next start shows it too until the trader switches it off.
    for (const char* name : {"FORTS", "SIMX"}) {
        EXPECT_TRUE(Provider().EnabledBoards().count(name)) << name;
        EXPECT_TRUE(Row(name)->Enabled.Get()) << name;
        const auto* stored = rows->Find(Row(name)->GetOID());
        ASSERT_TRUE(stored) << name;
        EXPECT_TRUE(stored->at(Row(name)->Enabled.GetID())->GetBool()) << name;
    }
    EXPECT_EQ(Provider().GetSecBoardName("260"), "FORTS");  // low 8 bits
    EXPECT_EQ(Provider().GetSecBoardName("abc"), "<not found>");
}

TEST_F(InstrumentProviderTest, BoardsSentAgainKeepOneRowPerName)
{
    const std::size_t before = Provider().ExchangeNames().size();
    Provider().SetSecBoards(Boards());
    Provider().SetSecBoards(Boards());
    EXPECT_EQ(Provider().ExchangeNames().size(), before);
    std::set<std::string> names;
    for (const auto& row : Provider().ExchangeNames())
        EXPECT_TRUE(names.insert(row->Name.Get()).second) << row->Name.Get();
}

TEST_F(InstrumentProviderTest, ExpiredAndDuplicateInstruments)
{
    auto expired = Exchange::Futures::Create();
    expired->Ticker.Set("EXP1");
    expired->SecBoard.Set("FORTS");
    expired->ExpDate.Set(InDays(-2));
    EXPECT_FALSE(Provider().AddInstrument(expired, false));
    EXPECT_EQ(Provider().GetInstrument("EXP1", false), nullptr);

    auto first = Exchange::Index::Create();
    first->Ticker.Set("DUP1");
    first->SecBoard.Set("FORTS");
    auto second = Exchange::Index::Create();
    second->Ticker.Set("DUP1");
    second->SecBoard.Set("FORTS");
    EXPECT_TRUE(Provider().AddInstrument(first, false));
    EXPECT_TRUE(Provider().AddInstrument(first, true));  // the same object again is no duplicate
    EXPECT_FALSE(Provider().AddInstrument(second, false));
    EXPECT_THROW(Provider().AddInstrument(second, true), Core::QVExcept);
    EXPECT_EQ(Provider().GetInstrument("DUP1", false), first);
}

TEST_F(InstrumentProviderTest, InstrumentListBuildsTheChains)
{
    // An index with one futures (two option groups of 3) and one group of 2.
    InstrumentDataEx index = Underlying(InstrumentType::Index, "CHIDX");
    InstrumentDataEx futures = FuturesRecord("CHFUT", InDays(40));
    futures.Derived.push_back(Group("CHFC", InDays(30), false, {100, 110, 120}));
    futures.Derived.push_back(Group("CHFP", InDays(60), true, {100, 110, 120}));
    index.Derived.push_back(futures);
    index.Derived.push_back(Group("CHIC", InDays(30), false, {1000, 1100}));
    InstrumentDataEx unknown = Underlying(static_cast<InstrumentType::Enum>(7), "CHBAD");

    int added = 0, loaded = 0;
    auto c1 = Provider().InstrumentAdded.connect([&](const std::shared_ptr<Exchange::Instrument>&) { ++added; });
    auto c2 = Provider().InstrumentListLoaded.connect([&] { ++loaded; });
    Provider().ApplyInstrumentList({unknown, index});
    c1.disconnect();
    c2.disconnect();

    EXPECT_EQ(added, 10);
    EXPECT_EQ(loaded, 1);
    EXPECT_EQ(Provider().GetInstrument("CHBAD", false), nullptr);
    auto idx = std::dynamic_pointer_cast<Exchange::Index>(Provider().GetInstrument("CHIDX", true));
    auto fut = std::dynamic_pointer_cast<Exchange::Futures>(Provider().GetInstrument("CHFUT", true));
    ASSERT_TRUE(idx && fut);
    EXPECT_EQ(idx->Derived.GetCount(), 3u);
    EXPECT_EQ(idx->OptionSeriesCount.Get(), 1);
    EXPECT_EQ(fut->Derived.GetCount(), 6u);
    EXPECT_EQ(fut->OptionSeriesCount.Get(), 2);
    EXPECT_EQ(fut->ParentInstrument.Get(), idx);
    EXPECT_EQ(fut->GetBaseInstrument(), idx);

    auto put = std::dynamic_pointer_cast<Exchange::Option>(Provider().GetInstrument("CHFP110", true));
    EXPECT_TRUE(put->IsPut.Get());
    EXPECT_EQ(put->ExpDate.Get(), InDays(60));
    EXPECT_DOUBLE_EQ(put->PriceStep.Get(), 0.05);
    EXPECT_EQ(put->LotVolume.Get(), 10);
    EXPECT_EQ(put->SecBoard.Get(), "FORTS");
    EXPECT_EQ(put->ParentInstrumentTicker.Get(), "CHFUT");
    EXPECT_DOUBLE_EQ(put->StrikeT.Get(), 110);
    auto series = fut->OptionSeries.FindByKey(InDays(60));
    ASSERT_TRUE(series);
    EXPECT_EQ(series->GetOptionByStrike(true, 110), put);
    EXPECT_EQ(put->Series.Get(), series);
    EXPECT_TRUE(Provider().ExpDates.FindByKey(InDays(60)));

    // Removing every option of one expiry drops that series.
    for (const char* t : {"CHFP100", "CHFP110", "CHFP120"})
        fut->Derived.DeleteObject(Provider().GetInstrument(t, true));
    EXPECT_EQ(fut->OptionSeriesCount.Get(), 1);
    EXPECT_FALSE(fut->OptionSeries.FindByKey(InDays(60)));
}

TEST_F(InstrumentProviderTest, ListSentAgainKeepsTheObjectsAndTakesTheFields)
{
    InstrumentDataEx index = Underlying(InstrumentType::Index, "RSIDX");
    InstrumentDataEx futures = FuturesRecord("RSFUT", InDays(40));
    futures.Derived.push_back(Group("RSC", InDays(30), false, {100, 110}));
    index.Derived.push_back(futures);
    Provider().ApplyInstrumentList({index});
    auto fut = Provider().GetInstrument("RSFUT", true);
    auto call = Provider().GetInstrument("RSC110", true);

    index.Derived[0].FullName = "renamed";
    index.Derived[0].Derived[0].Derived.push_back(index.Derived[0].Derived[0].Derived[0]);
    index.Derived[0].Derived[0].Derived.back().Ticker = "RSC120";
    index.Derived[0].Derived[0].Derived.back().Strike = Dec(120);
    Provider().ApplyInstrumentList({index});

    EXPECT_EQ(Provider().GetInstrument("RSFUT", true), fut);
    EXPECT_EQ(Provider().GetInstrument("RSC110", true), call);
    EXPECT_EQ(fut->FullName.Get(), "renamed");
    EXPECT_EQ(fut->Derived.GetCount(), 3u);  // nothing twice, the new option added
    EXPECT_EQ(Provider().EnabledInstruments().at("RSC110"), call);
    auto series = std::dynamic_pointer_cast<Exchange::Futures>(fut)->OptionSeries.FindByKey(InDays(30));
    EXPECT_EQ(series->Calls.GetSize(), 3u);
}

TEST_F(InstrumentProviderTest, AnOptionSentAgainUnderAnotherKeyIsFiledAgain)
{
    InstrumentDataEx futures = FuturesRecord("RFFUT", InDays(90));
    futures.Derived.push_back(Group("RFC", InDays(30), false, {100, 110}));
    Provider().ApplyInstrumentList({futures});
    auto fut = std::dynamic_pointer_cast<Exchange::Futures>(Provider().GetInstrument("RFFUT", true));
    auto moved = std::dynamic_pointer_cast<Exchange::Option>(Provider().GetInstrument("RFC100", true));
    auto stays = Provider().GetInstrument("RFC110", true);

    struct Step {
        const char* what;
        int days;
        bool isPut;
        double strike;
    };
    const Step steps[] = {{"another strike", 30, false, 105},
                          {"another expiry", 45, false, 105},
                          {"the other side", 45, true, 105},
                          {"back where it was", 30, false, 100}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        InstrumentDataEx again = FuturesRecord("RFFUT", InDays(90));
        again.Derived.push_back(Group("RFC", InDays(30), false, {110}));
        InstrumentDataEx group = Group("RFC", InDays(step.days), step.isPut, {step.strike});
        group.Derived[0].Ticker = "RFC100";
        again.Derived.push_back(group);
        Provider().ApplyInstrumentList({again});

        EXPECT_EQ(Provider().GetInstrument("RFC100", true), moved);
        auto series = fut->OptionSeries.FindByKey(InDays(step.days));
        ASSERT_TRUE(series);
        EXPECT_EQ(series->GetOptionByStrike(step.isPut, step.strike), moved);
        EXPECT_EQ(moved->Series.Get(), series);
        EXPECT_TRUE(Provider().ExpDates.FindByKey(InDays(step.days)));
        // Nowhere else: every series holds it at most once, under its key only.
        int filed = 0;
        for (std::size_t i = 0; i < fut->OptionSeries.GetSize(); ++i) {
            auto s = std::static_pointer_cast<Exchange::OptionSeries>(fut->OptionSeries.GetAt(i));
            const auto count = [&](const auto& side) {
                for (const auto& [strike, option] : side)
                    filed += option == moved;
            };
            count(s->Calls);
            count(s->Puts);
        }
        EXPECT_EQ(filed, 1);
        EXPECT_EQ(fut->OptionSeries.FindByKey(InDays(30))->GetOptionByStrike(false, 110), stays);
        EXPECT_EQ(fut->Derived.GetCount(), 2u);
    }
    // A series left empty by the moves is gone.
    EXPECT_FALSE(fut->OptionSeries.FindByKey(InDays(45)));
    EXPECT_EQ(fut->OptionSeriesCount.Get(), 1);
}

TEST_F(InstrumentProviderTest, ABadRecordDoesNotEndTheList)
{
    InstrumentDataEx good = Underlying(InstrumentType::Equity, "GOODEQ");
    InstrumentDataEx clash = Underlying(InstrumentType::Equity, "CLASHIDX");
    Provider().ApplyInstrumentList({Underlying(InstrumentType::Index, "CLASHIDX")});
    // A record whose ticker the catalogue holds as another kind is skipped.
    Provider().ApplyInstrumentList({clash, good});
    EXPECT_TRUE(Provider().GetInstrument("GOODEQ", false));
    EXPECT_TRUE(std::dynamic_pointer_cast<Exchange::Index>(Provider().GetInstrument("CLASHIDX", false)));
}

// A list that holds a ticker twice or an instrument whose price step is not
// positive: the record is refused with what hangs below it, the log names
// the ticker, and the first record of a ticker stays.
TEST_F(InstrumentProviderTest, AListTakesEachTickerOnceAndOnlyPositiveSteps)
{
    InstrumentDataEx first = Underlying(InstrumentType::Equity, "TWICE");
    InstrumentDataEx second = Underlying(InstrumentType::Equity, "TWICE");
    second.FullName = "second";
    second.PriceStep = Dec(2);
    InstrumentDataEx zero = Underlying(InstrumentType::Equity, "STEPZERO");
    zero.PriceStep = {};
    InstrumentDataEx negative = FuturesRecord("STEPNEG", InDays(40));
    negative.PriceStep = Dec(-1);
    negative.Derived.push_back(Group("STEPNEGC", InDays(30), false, {100}));
    InstrumentDataEx futures = FuturesRecord("STEPFUT", InDays(40));
    InstrumentDataEx noStep = Group("STEPZC", InDays(30), false, {100});  // the options' step is the group's
    noStep.PriceStep = {};
    futures.Derived = {noStep, Group("STEPOKC", InDays(30), false, {100, 110}),
                       Group("STEPOKC", InDays(60), true, {100})};
    InstrumentDataEx index = Underlying(InstrumentType::Index, "STEPIDX");  // not traded: no step needed
    index.PriceStep = {};

    LogCapture log;
    Provider().ApplyInstrumentList({first, zero, negative, futures, second, index});
    auto twice = Provider().GetInstrument("TWICE", false);
    ASSERT_TRUE(twice);
    EXPECT_EQ(twice->FullName.Get(), "TWICE full name");
    EXPECT_EQ(twice->PriceStep.Get(), 1);
    for (const char* refused : {"STEPZERO", "STEPNEG", "STEPNEGC100", "STEPZC100"})
        EXPECT_FALSE(Provider().GetInstrument(refused, false)) << refused;
    for (const char* taken : {"STEPFUT", "STEPOKC110", "STEPIDX"})
        EXPECT_TRUE(Provider().GetInstrument(taken, false)) << taken;
    auto call = Provider().GetInstrument("STEPOKC100", true);
    EXPECT_FALSE(call->IsPut.Get());
    EXPECT_EQ(call->ExpDate.Get(), InDays(30));
    for (const char* named :
         {"'TWICE' refused", "'STEPZERO' refused", "'STEPNEG' refused", "'STEPZC100' refused", "'STEPOKC100' refused"})
        EXPECT_NE(log.Text().find(named), std::string::npos) << named << "\n" << log.Text();

    // A list sent again takes the record anew: a ticker counts once per list.
    Provider().ApplyInstrumentList({second});
    EXPECT_EQ(twice->FullName.Get(), "second");
}

TEST_F(InstrumentProviderTest, SwitchingABoardChangesSearchesAndExpiries)
{
    InstrumentDataEx simx = FuturesRecord("SWFUT", InDays(77), "9");
    Provider().ApplyInstrumentList({simx});
    ASSERT_TRUE(Provider().EnabledBoards().count("SIMX"));
    EXPECT_EQ(Tickers(Provider().FindByTicker("", "swf", {})), std::set<std::string>{"SWFUT"});

    std::string switched;
    auto c = Provider().ExchangeEnabledChanged.connect(
        [&](std::string name, bool on) { switched = name + (on ? "+" : "-"); });
    Row("SIMX")->Enabled.Set(true);
    Row("SIMX")->Enabled.Set(false);
    EXPECT_EQ(switched, "SIMX-");
    EXPECT_TRUE(Provider().FindByTicker("", "SWF", {}).empty());
    EXPECT_FALSE(Provider().ExpDates.FindByKey(InDays(77)));
    EXPECT_TRUE(Provider().GetInstrument("SWFUT", false));
    const auto* stored = rows->Find(Row("SIMX")->GetOID());
    ASSERT_TRUE(stored);
    EXPECT_FALSE(stored->at(Row("SIMX")->Enabled.GetID())->GetBool());

    switched.clear();
    Row("SIMX")->Enabled.Set(false);  // unchanged: no switch
    EXPECT_EQ(switched, "");
    Row("SIMX")->Enabled.Set(true);
    c.disconnect();
    EXPECT_EQ(Tickers(Provider().FindByTicker("SIMX", "SW*", {})), std::set<std::string>{"SWFUT"});
    EXPECT_TRUE(Provider().ExpDates.FindByKey(InDays(77)));
}

TEST_F(InstrumentProviderTest, ABoardSwitchThatCannotBeStoredHoldsForTheRunAndSaysSo)
{
    Provider().ApplyInstrumentList({FuturesRecord("RDFUT", InDays(78), "9")});
    ASSERT_TRUE(Provider().EnabledBoards().count("SIMX"));
    rows->failSave = true;  // a database that takes no writes
    try {
        Row("SIMX")->Enabled.Set(false);
        ADD_FAILURE() << "an unstored switch said nothing";
    } catch (const Core::QVExcept& e) {
        EXPECT_NE(std::string(e.what()).find("The board SIMX is off for this session only"), std::string::npos)
            << e.what();
    }
    rows->failSave = false;
    EXPECT_FALSE(Provider().EnabledBoards().count("SIMX"));
    EXPECT_TRUE(Provider().FindByTicker("", "RDF", {}).empty());
    Row("SIMX")->Enabled.Set(true);
    EXPECT_EQ(Tickers(Provider().FindByTicker("", "RDF", {})), std::set<std::string>{"RDFUT"});
}

TEST_F(InstrumentProviderTest, Searches)
{
    InstrumentDataEx a = Underlying(InstrumentType::Equity, "SRCHA");
    a.FullName = "Ssber Bank";
    InstrumentDataEx b = FuturesRecord("SRCHB", InDays(50));
    b.FullName = "Other";
    b.Derived.push_back(Group("SRCHBC", InDays(50), false, {10}));
    Provider().ApplyInstrumentList({a, b});
    EXPECT_EQ(Tickers(Provider().FindByFullName("", "sber")), std::set<std::string>{"SRCHA"});
    EXPECT_EQ(Tickers(Provider().FindByParentTicker("", "srchb", InDays(50))), std::set<std::string>{"SRCHBC10"});
    EXPECT_TRUE(Provider().FindByParentTicker("", "srchb", InDays(51)).empty());
    EXPECT_EQ(Tickers(Provider().FindByTicker("FORTS", "S?CH*C", {})), std::set<std::string>{"SRCHBC10"});
    EXPECT_TRUE(Provider().FindByTicker("SIMX", "SRCH", {}).empty());
}

TEST_F(InstrumentProviderTest, DeleteInstrumentDetachesFromItsUnderlying)
{
    InstrumentDataEx f = FuturesRecord("DLFUT", InDays(50));
    f.Derived.push_back(Group("DLC", InDays(45), false, {10, 20}));
    Provider().ApplyInstrumentList({f});
    auto option = Provider().GetInstrument("DLC10", true);
    Provider().DeleteInstrument(option);
    EXPECT_EQ(Provider().GetInstrument("DLFUT", true)->Derived.GetCount(), 1u);
    EXPECT_EQ(Provider().GetInstrument("DLC10", false), option);
    EXPECT_TRUE(Provider().FindByTicker("", "DLC10", {}).empty());
    // A board switched off and on again searches its instruments afresh:
    // the deleted one stays out until a list brings it again.
    Row("FORTS")->Enabled.Set(false);
    Row("FORTS")->Enabled.Set(true);
    EXPECT_TRUE(Provider().FindByTicker("", "DLC10", {}).empty());
    EXPECT_EQ(Tickers(Provider().FindByTicker("", "DLC20", {})), std::set<std::string>{"DLC20"});
    Provider().ApplyInstrumentList({f});
    EXPECT_EQ(Tickers(Provider().FindByTicker("", "DLC10", {})), std::set<std::string>{"DLC10"});
}

TEST(WildcardMatch, Table)
{
    struct Case {
        const char* text;
        const char* pattern;
        bool match;
    };
    const Case cases[] = {
        {"AAB", "*AB", true},   {"ABC", "A?C", true},     {"ABC", "AB", false}, {"SSIS", "*SIS*", true},
        {"", "*", true},        {"", "", true},           {"A", "", false},     {"ABC", "***", true},
        {"AB", "A*B*C", false}, {"ABCABD", "*AB?", true}, {"X", "?", true},     {"", "?", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Exchange::WildcardMatch(c.text, c.pattern), c.match) << c.text << " / " << c.pattern;
        EXPECT_EQ(Exchange::WildcardPattern(c.pattern).Matches(c.text), c.match) << c.text << " / " << c.pattern;
    }
}

TEST(WildcardPattern, LongPatternsAndFoldedText)
{
    // Runs of stars are one star; a pattern needing more characters than the
    // text has is refused whatever its stars.
    const std::string stars(50000, '*');
    EXPECT_TRUE(Exchange::WildcardPattern(stars + "B" + stars + "D" + stars).Matches("ABCDE"));
    EXPECT_FALSE(Exchange::WildcardPattern(stars + "B" + stars + "B" + stars).Matches("ABCDE"));
    EXPECT_FALSE(Exchange::WildcardPattern(std::string(100000, '?')).Matches("ABCDE"));
    EXPECT_TRUE(Exchange::WildcardPattern("?????").Matches("ABCDE"));
    EXPECT_TRUE(Exchange::WildcardPattern(stars).MatchesAll());
    EXPECT_TRUE(Exchange::WildcardPattern("SI*Z?").MatchesUpper("siMz6"));
    EXPECT_FALSE(Exchange::WildcardPattern("si*").MatchesUpper("siMz6"));  // the pattern is not folded
}

}  // namespace
