// The option desk: the strike window of its board, the throttled tick
// refresh, volatility mode on its timer, the expiry choices of the columns,
// its row process's choice of cell, what it keeps in a layout and how a
// desk restored before login fills.
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <boost/property_tree/ptree.hpp>
#include <boost/property_tree/xml_parser.hpp>
#include <gtest/gtest.h>

#include "ClientBizObjLib/Desks/BuildObjFromOptionDeskRowPrc.h"
#include "ClientBizObjLib/Desks/Module.h"
#include "ClientBizObjLib/Desks/OptionDesk.h"
#include "ClientBizObjLib/Instruments/InstrumentProvider.h"
#include "CoreObjLib/AttrSignal.h"
#include "CoreObjLib/ConnectionGuard.h"
#include "tests/CoreObjLib/Foundation/LogCapture.h"
#include "CoreObjLib/Persistent/XML/SimpleXMLMapper.h"
#include "CoreObjLib/Persistent/XML/XmlMapperWriter.h"
#include "CoreObjLib/ProcessCall.h"
#include "CoreObjLib/QVExcept.h"
#include "tests/ClientBizObjLib/Support/OptionMarket.h"

// A view of one option, standing for the market-depth view the row process
// opens once the program has it.
namespace DeskViews {

class OptionView final : public Core::BizObjImpl<OptionView, Core::BizObj> {
public:
    Exchange::InstrumentAttr<OptionView, Exchange::Instrument, 0> Ticker;
    static void DeclareAttrs(Decl& d) { COLVANE_ATTR(d, Ticker); }
};

}  // namespace DeskViews

namespace {

using Desks::OptionDesk;
using Desks::OptionDeskRow;
using Desks::OptionDeskRowInstrument;
using OptionsTest::OptionMarket;
using OptionsTest::Quote;

using Strikes = std::vector<double>;

boost::posix_time::ptime Noon()
{
    return boost::posix_time::ptime(boost::posix_time::second_clock::local_time().date(), boost::posix_time::hours(12));
}

class OptionDeskTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        InstrumentsTest::RegisterClasses();
        Core::Meta::RegisterClasses(Domain::DesksClasses());
        static const Core::Meta::ClassRow views[] = {
            COLVANE_CLASS_ROW(DeskViews, OptionView, Core::Meta::kReal, Core::Meta::kLate)};
        Core::Meta::RegisterClasses(views);
        Core::Meta::BizObjFactory::Instance().InitializeClasses();
    }

    // A futures priced at last with three series of calls and puts at the
    // strikes; every option quoted with a volatility of 30 %.
    void ListFutures(const std::string& ticker, const Strikes& strikes, double last)
    {
        market.List(ticker, {{30, strikes, strikes}, {60, strikes, strikes}, {90, strikes, strikes}});
        if (last > 0)
            market.Send(ticker, Quote{.bid = last - 1, .ask = last + 1, .last = last});
        for (int s = 1; s <= 3; ++s)
            for (double k : strikes)
                for (const char* side : {"C", "P"})
                    market.Send(OptionTicker(ticker, side, s, k), Quote{.bid = 5, .ask = 6, .volatility = 30});
    }
    static std::string OptionTicker(const std::string& futures, const char* side, int series, double strike)
    {
        return futures + side + std::to_string(series) + "-" + std::to_string(static_cast<int>(strike));
    }

    static std::shared_ptr<OptionDesk> OpenDesk(const std::string& base, int strikes = 3)
    {
        auto desk = OptionDesk::Create();
        desk->Strikes.Set(strikes);
        desk->BaseInstrument.Set(OptionMarket::Find(base));
        desk->SetMode(Core::bomWork);
        return desk;
    }

    template <class Rows>
    static Strikes StrikesOf(const Rows& rows)
    {
        Strikes out;
        for (const auto& row : rows)
            out.push_back(row->Strike.Get());
        return out;
    }
    template <class Rows>
    static Strikes NearStrikes(const Rows& rows)
    {
        Strikes out;
        for (const auto& row : rows)
            if (row->StrikeNearFutures.Get())
                out.push_back(row->Strike.Get());
        return out;
    }
    static std::string Saved(OptionDesk& desk)
    {
        boost::property_tree::ptree doc;
        Core::Persistent::XmlMapperWriter::SaveObject(desk, doc.add_child("Object", {}));
        std::ostringstream out;
        boost::property_tree::write_xml(out, doc);
        return out.str();
    }
    static std::shared_ptr<OptionDesk> Restored(const std::string& xml)
    {
        std::istringstream in(xml);
        boost::property_tree::ptree doc;
        boost::property_tree::read_xml(in, doc);
        auto desk = OptionDesk::Create();
        Core::Persistent::SimpleXMLMapper::LoadObject(doc.get_child("Object"), desk);
        return desk;
    }

    OptionMarket market;
    OptionsTest::SteppedTime time{Noon()};
    OptionsTest::FakeSteadyClock clock;
};

// The attributes' ids, value types and storage, by name; a new desk's defaults.
TEST_F(OptionDeskTest, TheAttributesByNameAndANewDesksDefaults)
{
    struct Row {
        const char* cls;
        const char* name;
        int id;
        Core::ValueType type;
        bool stored;
    };
    const Row rows[] = {
        {"OptionDesk", "BaseInstrument", 2, Core::vtOne2OneAssoc, true},
        {"OptionDesk", "Strikes", 3, Core::vtLong, false},
        {"OptionDesk", "ValueType", 4, Core::vtSelectAttr, false},
        {"OptionDesk", "PutRows", 5, Core::vtOne2ManyAssoc, false},
        {"OptionDesk", "CallRows", 6, Core::vtOne2ManyAssoc, false},
        {"OptionDesk", "ExpDate1", 7, Core::vtDateTime, false},
        {"OptionDesk", "ExpDate2", 8, Core::vtDateTime, false},
        {"OptionDesk", "ExpDate3", 9, Core::vtDateTime, false},
        {"OptionDesk", "UpdatePeriod", 10, Core::vtInt, false},
        {"OptionDesk", "ExpDates", 11, Core::vtOne2ManyAssoc, false},
        {"OptionDesk", "Series1", 12, Core::vtOne2OneAssoc, false},
        {"OptionDesk", "Series2", 13, Core::vtOne2OneAssoc, false},
        {"OptionDesk", "Series3", 14, Core::vtOne2OneAssoc, false},
        {"SeriesDate", "Value", 2, Core::vtDateTime, false},
        {"OptionDeskRow", "Strike", 2, Core::vtDouble, false},
        {"OptionDeskRow", "Symbol1", 3, Core::vtOne2OneAssoc, false},
        {"OptionDeskRow", "Symbol2", 4, Core::vtOne2OneAssoc, false},
        {"OptionDeskRow", "Symbol3", 5, Core::vtOne2OneAssoc, false},
        {"OptionDeskRow", "StrikeNearFutures", 6, Core::vtBool, false},
        {"OptionDeskRow", "SelectedInstrument", 7, Core::vtOne2OneAssoc, true},
        {"OptionDeskRowInstrument", "Symbol", 2, Core::vtOne2OneAssoc, false},
        {"OptionDeskRowInstrument", "Bid", 3, Core::vtDouble, false},
        {"OptionDeskRowInstrument", "Ask", 4, Core::vtDouble, false},
        {"OptionDeskRowInstrument", "Last", 5, Core::vtDouble, false},
        {"OptionDeskRowInstrument", "TPrice", 6, Core::vtDouble, false},
        {"OptionDeskRowInstrument", "OI", 7, Core::vtDouble, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.cls) + "." + r.name);
        const Core::Meta::IAttrInfo* info =
            Core::Meta::BizObjFactory::Instance().FindClassInfo(r.cls, true)->GetAttrInfoByName(r.name);
        EXPECT_EQ(info->GetID(), r.id);
        EXPECT_EQ(info->GetType(), r.type);
        EXPECT_EQ(info->IsPersistent(), r.stored);
    }
    auto desk = OptionDesk::Create();
    EXPECT_EQ(desk->Strikes.Get(), 3);
    EXPECT_EQ(desk->UpdatePeriod.Get(), 0);
    EXPECT_EQ(desk->ValueType.GetValueText(), "Point");
    EXPECT_TRUE(desk->ExpDate1.Get().is_not_a_date_time());
    EXPECT_TRUE(desk->PutRows.IsEmpty() && desk->CallRows.IsEmpty() && desk->ExpDates.IsEmpty());
}

TEST_F(OptionDeskTest, TheStrikeWindowTable)
{
    const Strikes hundredToTwoHundred = OptionMarket::Strikes(100, 200, 5);
    struct Case {
        const char* name;
        Strikes strikes;
        double last;
        int n;
        Strikes calls;
        Strikes puts;
        Strikes nearCall;  // the row marked nearest the price, on each side
        Strikes nearPut;
    };
    const Case cases[] = {
        {"centred",
         hundredToTwoHundred,
         150,
         3,
         OptionMarket::Strikes(135, 180, 5),
         OptionMarket::Strikes(120, 165, 5),
         {150},
         {150}},
        {"none", hundredToTwoHundred, 151, 0, {150}, {150}, {150}, {150}},
        // Fewer than 2N strikes below the nearest (105): the window starts
        // at the lowest and the calls still reach N below the nearest.
        {"few below",
         hundredToTwoHundred,
         106,
         3,
         OptionMarket::Strikes(100, 160, 5),
         OptionMarket::Strikes(100, 145, 5),
         {105},
         {105}},
        {"few below, N beyond the series",
         OptionMarket::Strikes(100, 200, 10),
         151,
         20,
         OptionMarket::Strikes(100, 200, 10),
         OptionMarket::Strikes(100, 200, 10),
         {150},
         {150}},
        // Without a price: the window starts at the lowest of 9 calls and
        // the call threshold becomes 1.
        {"no price",
         OptionMarket::Strikes(100, 140, 5),
         0,
         3,
         OptionMarket::Strikes(105, 140, 5),
         OptionMarket::Strikes(100, 140, 5),
         {},
         {}},
        // Above every strike: the window is ascending from 6 below the highest.
        {"above", hundredToTwoHundred, 1000, 3, {185, 190, 195, 200}, OptionMarket::Strikes(170, 200, 5), {200}, {200}},
    };
    int id = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string ticker = "WIN" + std::to_string(id++);
        ListFutures(ticker, c.strikes, c.last);
        auto desk = OpenDesk(ticker, c.n);
        EXPECT_EQ(StrikesOf(desk->CallRows), c.calls);
        EXPECT_EQ(StrikesOf(desk->PutRows), c.puts);
        EXPECT_EQ(NearStrikes(desk->CallRows), c.nearCall);
        EXPECT_EQ(NearStrikes(desk->PutRows), c.nearPut);
        EXPECT_FALSE(desk->IsBusy());
        ASSERT_FALSE(desk->CallRows.IsEmpty());
        // Every row has a cell per series, of its own side.
        const auto& row = desk->CallRows.At(0);
        for (int column = 1; column <= 3; ++column) {
            auto cell = row->Cell(column);
            ASSERT_TRUE(cell && cell->Symbol.Get());
            EXPECT_FALSE(cell->Symbol.Get()->IsPut.Get());
        }
        EXPECT_TRUE(desk->PutRows.At(0)->Symbol1.Get()->Symbol.Get()->IsPut.Get());
    }
}

TEST_F(OptionDeskTest, ABoardBuiltWithoutAPriceIsPlacedAroundTheFirstPrice)
{
    ListFutures("LATE", OptionMarket::Strikes(100, 200, 5), 0);
    auto desk = OpenDesk("LATE");
    EXPECT_EQ(StrikesOf(desk->CallRows).front(), 135);  // the middle of the list
    market.Send("LATE", Quote{.last = 110});
    EXPECT_EQ(StrikesOf(desk->CallRows), OptionMarket::Strikes(100, 160, 5));  // 110 among them
    EXPECT_EQ(NearStrikes(desk->CallRows), Strikes{110});
}

TEST_F(OptionDeskTest, ATickRefreshesTheBoardOnlyMoreThanASecondAfterTheLastRefresh)
{
    ListFutures("THR", OptionMarket::Strikes(100, 200, 5), 150);
    auto desk = OpenDesk("THR");
    const auto cell = desk->CallRows.At(0)->Symbol2.Get();
    const std::string option = cell->Symbol.Get()->Ticker.Get();
    EXPECT_EQ(cell->Bid.Get(), 5);
    EXPECT_GT(cell->TPrice.Get(), 0);

    market.Send(option, Quote{.bid = 7});
    clock.Advance(std::chrono::milliseconds(1000));
    market.Send("THR", Quote{.last = 151});
    EXPECT_EQ(cell->Bid.Get(), 5) << "refreshed 1000 ms after the build";
    clock.Advance(std::chrono::milliseconds(1));
    market.Send("THR", Quote{.last = 152});
    EXPECT_EQ(cell->Bid.Get(), 7);
    // The next window is measured from this refresh.
    market.Send(option, Quote{.bid = 8});
    clock.Advance(std::chrono::milliseconds(1000));
    market.Send("THR", Quote{.last = 151});
    EXPECT_EQ(cell->Bid.Get(), 7);
}

TEST_F(OptionDeskTest, ATickThatChangesNoInputNotifiesNothing)
{
    ListFutures("QUIET", OptionMarket::Strikes(100, 200, 5), 150);
    auto desk = OpenDesk("QUIET");
    int notices = 0;
    Core::ConnectionGuard guard;
    for (const auto& row : desk->CallRows)
        for (int column = 1; column <= 3; ++column) {
            auto cell = row->Cell(column);
            for (Core::IAttr* attr :
                 std::vector<Core::IAttr*>{&cell->Bid, &cell->Ask, &cell->Last, &cell->TPrice, &cell->OI})
                Core::Subscribe(
                    *attr, [&](const Core::IAttrChangedInfo&) { ++notices; }, guard.Get());
        }
    clock.Advance(std::chrono::milliseconds(1500));
    market.Send("QUIET", Quote{.bid = 149});  // the underlying's Last stays
    EXPECT_EQ(notices, 0);
    clock.Advance(std::chrono::milliseconds(1500));
    market.Send("QUIET", Quote{.last = 160});
    EXPECT_GT(notices, 0);  // the model prices moved
}

TEST_F(OptionDeskTest, VolatilityModeRunsOnItsTimerAndPriceModeStopsIt)
{
    ListFutures("VOL", OptionMarket::Strikes(100, 200, 5), 150);
    auto desk = OpenDesk("VOL");
    const auto cell = desk->CallRows.At(2)->Symbol1.Get();  // the 145 call
    const std::string option = cell->Symbol.Get()->Ticker.Get();
    market.Send(option, Quote{.bid = 8, .ask = 9, .last = 8.5});
    EXPECT_FALSE(desk->HasVolatilityTimer());

    desk->ValueType.SetValueText("Volatility");
    EXPECT_TRUE(desk->HasVolatilityTimer());
    const double bidVol = cell->Bid.Get();
    EXPECT_GT(bidVol, 1);
    EXPECT_LT(bidVol, 100);
    EXPECT_GT(cell->Ask.Get(), bidVol);
    EXPECT_EQ(cell->TPrice.Get(), 30);  // the model volatility

    // Ticks leave a volatility board alone; the timer refreshes it.
    market.Send(option, Quote{.bid = 10});
    clock.Advance(std::chrono::milliseconds(5000));
    market.Send("VOL", Quote{.last = 150});
    EXPECT_EQ(cell->Bid.Get(), bidVol);
    time.Step(boost::posix_time::seconds(1));  // the timer's first run
    const double higher = cell->Bid.Get();
    EXPECT_GT(higher, bidVol);
    market.Send(option, Quote{.bid = 11});
    time.Step(boost::posix_time::seconds(29));
    EXPECT_EQ(cell->Bid.Get(), higher);
    time.Step(boost::posix_time::seconds(1));
    EXPECT_GT(cell->Bid.Get(), higher);

    // A value type that is not offered is refused and the last one stands.
    EXPECT_THROW(desk->ValueType.SetValueText("Delta"), Core::QVExcept);
    EXPECT_THROW(desk->ValueType.SetValueId(2), Core::QVExcept);
    EXPECT_THROW(desk->ValueType.SetValueText(""), Core::QVExcept);
    EXPECT_EQ(desk->ValueType.GetValueText(), "Volatility");
    EXPECT_TRUE(desk->HasVolatilityTimer());

    desk->ValueType.SetValueText("Point");
    EXPECT_FALSE(desk->HasVolatilityTimer());
    EXPECT_EQ(cell->Bid.Get(), 11);
    market.Send(option, Quote{.bid = 12});
    time.Step(boost::posix_time::seconds(60));
    EXPECT_EQ(cell->Bid.Get(), 11);
}

// Volatility mode shows the volatility at which the model gives the cell's
// prices: a price made at a known volatility reads back that volatility,
// for a put as for a call.
TEST_F(OptionDeskTest, VolatilityModeReadsBackTheVolatilityOfAKnownPrice)
{
    ListFutures("KIV", OptionMarket::Strikes(100, 200, 5), 150);
    auto desk = OpenDesk("KIV");
    struct Case {
        const char* side;
        std::shared_ptr<Desks::OptionDeskRowInstrument> cell;
        double volatility;
    };
    // The first series' cell of strike 145 of the rows.
    const auto at145 = [](const auto& rows) {
        for (const auto& row : rows)
            if (row->Strike.Get() == 145)
                return row->Symbol1.Get();
        return std::shared_ptr<Desks::OptionDeskRowInstrument>();
    };
    const Case cases[] = {{"P", at145(desk->PutRows), 40}, {"C", at145(desk->CallRows), 55}};
    for (const Case& c : cases) {
        ASSERT_TRUE(c.cell);
        auto option = std::dynamic_pointer_cast<Exchange::Option>(c.cell->Symbol.Get());
        ASSERT_TRUE(option);
        ASSERT_EQ(option->Ticker.Get(), OptionTicker("KIV", c.side, 1, 145));
        double price = 0;
        option->CalcGreeks(&price, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                           nullptr, 150, c.volatility, 0, Core::Now());
        ASSERT_GT(price, 1);
        market.Send(option->Ticker.Get(), Quote{.bid = std::round(price * 100) / 100});
    }
    desk->ValueType.SetValueText("Volatility");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.side);
        EXPECT_NEAR(c.cell->Bid.Get(), c.volatility, 0.05);
    }
}

TEST_F(OptionDeskTest, ImpliedVolatilitiesWithoutASolutionShowZeroAndAreLoggedOncePerChange)
{
    ListFutures("NOIV", OptionMarket::Strikes(100, 200, 5), 150);
    auto desk = OpenDesk("NOIV");
    const auto cell = desk->CallRows.At(0)->Symbol1.Get();  // the 135 call, worth at least 15
    const std::string option = cell->Symbol.Get()->Ticker.Get();
    market.Send(option, Quote{.bid = 1, .ask = 0.01, .last = 14});

    LogCapture log;
    desk->ValueType.SetValueText("Volatility");
    for (int i = 0; i < 3; ++i)
        time.Step(boost::posix_time::seconds(30));
    EXPECT_EQ(cell->Bid.Get(), 0);  // below its bound
    EXPECT_EQ(cell->Ask.Get(), 0);  // below the option's step
    EXPECT_EQ(cell->Last.Get(), 0);
    const std::string text = log.Text();
    auto count = [&](const std::string& what) {
        std::size_t n = 0;
        for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(count(option + " at its bid price"), 1u) << text;
    EXPECT_EQ(count(option + " at its last price"), 1u) << text;
    EXPECT_EQ(count(option + " at its ask price"), 0u) << text;  // never solved: nothing to say
}

TEST_F(OptionDeskTest, StrikesBeyondZeroToFiftyAreRefusedAndTheBoardKept)
{
    ListFutures("STK", OptionMarket::Strikes(100, 200, 5), 150);
    auto desk = OpenDesk("STK");
    for (int bad : {-1, 51, 1 << 30}) {
        EXPECT_THROW(desk->Strikes.Set(bad), Core::QVExcept) << bad;
        EXPECT_EQ(desk->Strikes.Get(), 3);
        EXPECT_EQ(desk->CallRows.GetCount(), 10u);
    }
    desk->Strikes.Set(5);
    EXPECT_EQ(desk->CallRows.GetCount(), 16u);
    EXPECT_EQ(desk->PutRows.GetCount(), 16u);
    desk->Strikes.Set(50);
    EXPECT_EQ(desk->Strikes.Get(), 50);
    EXPECT_EQ(desk->PutRows.GetCount(), 21u);  // the whole series
    EXPECT_EQ(desk->CallRows.GetCount(), 21u);
}

TEST_F(OptionDeskTest, ChoosingAnotherExpiryChangesOnlyThatColumn)
{
    const Strikes strikes = OptionMarket::Strikes(100, 200, 5);
    // The fourth series lacks the 150 put.
    Strikes fewerPuts;
    for (double k : strikes)
        if (k != 150)
            fewerPuts.push_back(k);
    market.List("EXP",
                {{30, strikes, strikes}, {60, strikes, strikes}, {90, strikes, strikes}, {120, strikes, fewerPuts}});
    market.Send("EXP", Quote{.last = 150});
    auto desk = OpenDesk("EXP");
    ASSERT_EQ(desk->ExpDates.GetCount(), 4u);
    EXPECT_EQ(desk->Series1.Get(), desk->ExpDates.At(0));
    EXPECT_EQ(desk->Series3.Get(), desk->ExpDates.At(2));
    const auto row = desk->PutRows.At(6);  // the 150 put
    ASSERT_EQ(row->Strike.Get(), 150);
    const auto column1 = row->Symbol1.Get();
    const auto column3 = row->Symbol3.Get();
    const Core::DateTime expDate2 = desk->ExpDate2.Get();

    desk->Series2.Set(desk->ExpDates.At(3));
    EXPECT_EQ(row->Symbol1.Get(), column1);
    EXPECT_EQ(row->Symbol3.Get(), column3);
    EXPECT_EQ(row->Symbol2.Get(), nullptr);  // no 150 put in that series: no cell, shown empty
    EXPECT_EQ(desk->CallRows.At(3)->Symbol2.Get()->Symbol.Get()->Ticker.Get(), "EXPC4-150");
    EXPECT_EQ(desk->ExpDate2.Get(), expDate2);
    EXPECT_FALSE(desk->IsBusy());

    // An expiry the underlying has no series of changes nothing.
    auto other = Desks::SeriesDate::Create();
    other->Value.Set(InstrumentsTest::InDays(7));
    const auto before = desk->CallRows.At(3)->Symbol2.Get();
    desk->Series2.Set(other);
    EXPECT_EQ(desk->CallRows.At(3)->Symbol2.Get(), before);
}

TEST_F(OptionDeskTest, AnOptionStandsForItsUnderlyingInWorkModeAndWhenGivenBefore)
{
    ListFutures("OPT", OptionMarket::Strikes(100, 200, 5), 150);
    ListFutures("OTHER", OptionMarket::Strikes(100, 200, 5), 150);
    // Given before work mode, as the instrument desk's "Show option desk" copies it.
    auto desk = OpenDesk("OPTC2-150");
    EXPECT_EQ(desk->BaseInstrument.Get(), OptionMarket::Find("OPT"));
    EXPECT_EQ(desk->CallRows.GetCount(), 10u);
    // Dropped in work mode.
    desk->BaseInstrument.Set(OptionMarket::Find("OTHERP1-120"));
    EXPECT_EQ(desk->BaseInstrument.Get(), OptionMarket::Find("OTHER"));
    EXPECT_EQ(desk->CallRows.At(0)->Symbol1.Get()->Symbol.Get()->Ticker.Get(), "OTHERC1-135");
}

TEST_F(OptionDeskTest, AnEmptyOrOptionlessBaseLeavesAnEmptyBoardThatStillWorks)
{
    ListFutures("BASE", OptionMarket::Strikes(100, 200, 5), 150);
    // Opened from the toolbar: no underlying yet.
    auto desk = OptionDesk::Create();
    desk->SetMode(Core::bomWork);
    EXPECT_FALSE(desk->IsBusy());
    desk->BaseInstrument.Set(OptionMarket::Find("BASE"));
    EXPECT_EQ(desk->CallRows.GetCount(), 10u);
    // An index or equity without series: the base is taken, its board is empty.
    for (const char* plain : {"BASE-IDX", "BASE-EQ"}) {
        desk->BaseInstrument.Set(OptionMarket::Find(plain));
        EXPECT_EQ(desk->BaseInstrument.Get(), OptionMarket::Find(plain));
        EXPECT_TRUE(desk->CallRows.IsEmpty());
        EXPECT_TRUE(desk->ExpDates.IsEmpty());
        EXPECT_FALSE(desk->IsBusy());
    }
    desk->Strikes.Set(2);
    desk->BaseInstrument.Set(OptionMarket::Find("BASE"));
    EXPECT_EQ(desk->CallRows.GetCount(), 7u);
    // Emptied (a script, or an option whose underlying is gone): no board
    // is left showing under no underlying.
    desk->BaseInstrument.Set(nullptr);
    EXPECT_TRUE(desk->CallRows.IsEmpty() && desk->PutRows.IsEmpty());
    EXPECT_TRUE(desk->ExpDates.IsEmpty());
    EXPECT_FALSE(desk->IsBusy());
    desk->BaseInstrument.Set(OptionMarket::Find("BASE"));
    EXPECT_EQ(desk->CallRows.GetCount(), 7u);
}

// The catalogue keeps a series that expired while the program ran (and a
// new login does not take it away): the board offers and shows the live ones.
TEST_F(OptionDeskTest, ASeriesExpiredAtTheServersTimeIsNeitherOfferedNorShown)
{
    const Strikes strikes = OptionMarket::Strikes(100, 200, 5);
    market.List("AGED",
                {{1, strikes, strikes}, {60, strikes, strikes}, {90, strikes, strikes}, {120, strikes, strikes}});
    market.Send("AGED", Quote{.last = 150});
    time.Step(boost::posix_time::hours(24 * 3));
    auto desk = OpenDesk("AGED");
    ASSERT_EQ(desk->ExpDates.GetCount(), 3u);
    EXPECT_EQ(desk->ExpDate1.Get(), InstrumentsTest::InDays(60));
    EXPECT_EQ(desk->ExpDate3.Get(), InstrumentsTest::InDays(120));
    const auto row = desk->CallRows.At(0);
    EXPECT_EQ(row->Symbol1.Get()->Symbol.Get()->Ticker.Get(), "AGEDC2-135");
    EXPECT_EQ(row->Symbol3.Get()->Symbol.Get()->Ticker.Get(), "AGEDC4-135");
    // Every series expired: no board, nothing busy.
    time.Step(boost::posix_time::hours(24 * 200));
    desk->Strikes.Set(2);
    EXPECT_TRUE(desk->CallRows.IsEmpty() && desk->ExpDates.IsEmpty());
    EXPECT_FALSE(desk->IsBusy());
}

// Either clock set back (the steady clock replaced and moved back, the
// server's time behind at a new connect) must not hold the board until it
// comes back to where it was.
TEST_F(OptionDeskTest, AClockSetBackDoesNotHoldTheBoard)
{
    ListFutures("BACK", OptionMarket::Strikes(100, 200, 5), 150);
    auto desk = OpenDesk("BACK");
    const auto cell = desk->CallRows.At(2)->Symbol1.Get();  // the 145 call
    const std::string option = cell->Symbol.Get()->Ticker.Get();

    clock.Advance(-std::chrono::hours(1));
    market.Send(option, Quote{.bid = 7});
    market.Send("BACK", Quote{.last = 151});
    EXPECT_EQ(cell->Bid.Get(), 7);
    // The throttle counts again from that refresh.
    market.Send(option, Quote{.bid = 8});
    clock.Advance(std::chrono::milliseconds(1000));
    market.Send("BACK", Quote{.last = 150});
    EXPECT_EQ(cell->Bid.Get(), 7);

    market.Send(option, Quote{.bid = 8, .ask = 9, .last = 8.5});
    desk->ValueType.SetValueText("Volatility");
    time.Step(boost::posix_time::seconds(1));  // the timer's first run
    const double before = cell->Bid.Get();
    time.Step(-boost::posix_time::hours(3));
    market.Send(option, Quote{.bid = 10});
    time.Step(boost::posix_time::seconds(30));
    EXPECT_GT(cell->Bid.Get(), before) << "the volatility refresh 30 s after its last run";
}

TEST_F(OptionDeskTest, TheColumnRule)
{
    const std::pair<const char*, int> cases[] = {
        {"Strike", 1},
        {"Symbol1.Bid", 1},
        {"Symbol2.Last", 2},
        {"Symbol3.TPrice", 3},
        {"Strike Symbol3", 1},
        {"Symbol3.Strike", 1},
        {"", 0},
        {"OI", 0},
        {"symbol2.Bid", 0},
    };
    for (const auto& [path, column] : cases)
        EXPECT_EQ(OptionDeskRow::ColumnOf(path), column) << path;
}

TEST_F(OptionDeskTest, TheRowProcessOpensTheOptionOfTheCellOrSaysNoneIsThere)
{
    const Strikes strikes = OptionMarket::Strikes(100, 200, 5);
    Strikes without150;
    for (double k : strikes)
        if (k != 150)
            without150.push_back(k);
    // The 150 put is missing in every series.
    market.List("ROW", {{30, strikes, without150}, {60, strikes, without150}, {90, strikes, without150}});
    market.Send("ROW", Quote{.last = 150});
    auto desk = OpenDesk("ROW");
    const auto full = desk->PutRows.At(0);  // 120
    const auto empty = desk->PutRows.At(6);  // 150
    ASSERT_EQ(empty->Strike.Get(), 150);

    auto process = Desks::BuildObjFromOptionDeskRowPrc::Create();
    process->Object = "OptionView";
    auto run = [&](const Core::IBizObjPtr& row, const std::string& column) {
        Core::ProcessCall call("OptionDeskRow", {row}, nullptr, 0);
        call.text = column;
        return process->GetTargetObject(call);
    };
    process->LoadMetainfo([] {
        boost::property_tree::ptree e;
        e.add("<xmlattr>.Name", "Show option view");
        e.add("<xmlattr>.Form", "Desks/OptionView.htm");
        e.add("SetAttr.<xmlattr>.src", "Symbol");
        e.add("SetAttr.<xmlattr>.dst", "Ticker");
        return e;
    }());
    const std::pair<const char*, const char*> opened[] = {{"Strike", "ROWP1-120"},
                                                          {"Symbol1.Bid", "ROWP1-120"},
                                                          {"Symbol2.Ask", "ROWP2-120"},
                                                          {"Symbol3.OI", "ROWP3-120"}};
    for (const auto& [column, ticker] : opened) {
        auto view = std::dynamic_pointer_cast<DeskViews::OptionView>(run(full, column));
        ASSERT_TRUE(view) << column;
        EXPECT_EQ(view->Ticker.Get()->Ticker.Get(), ticker);
        EXPECT_EQ(view->GetMode(), Core::bomWork);
    }
    // Every column alike: no option, nothing opened.
    for (const char* column : {"Strike", "Symbol1.Bid", "Symbol2.Bid", "Symbol3.Bid", "OI"}) {
        try {
            run(empty, column);
            ADD_FAILURE() << column << ": opened";
        } catch (const Core::QVExcept& e) {
            EXPECT_TRUE(std::string(e.what()).ends_with(") OptionDesk row instrument not found")) << e.what();
        }
    }
    try {
        run(desk, "Strike");
        ADD_FAILURE() << "opened from a desk";
    } catch (const Core::QVExcept& e) {
        EXPECT_TRUE(std::string(e.what()).ends_with(") Wrong object provided - OptionDesk, must be OptionDeskRow"))
            << e.what();
    }
    // Offered only while the program has the view's class.
    EXPECT_TRUE(process->IsAvailable(nullptr, {full}));
    process->Object = "MarketDepthViewNotYetThere";
    EXPECT_FALSE(process->IsAvailable(nullptr, {full}));
}

TEST_F(OptionDeskTest, ALayoutKeepsTheUnderlyingOnlyAndTheBoardComesBackFromIt)
{
    ListFutures("KEPT", OptionMarket::Strikes(100, 200, 5), 150);
    auto desk = OpenDesk("KEPT", 5);
    desk->ValueType.SetValueText("Volatility");
    const std::string xml = Saved(*desk);
    EXPECT_NE(xml.find("KEPT"), std::string::npos) << xml;
    for (const char* notKept : {"Strikes", "ValueType", "PutRows", "ExpDates", "Series1", "UpdatePeriod"})
        EXPECT_EQ(xml.find(notKept), std::string::npos) << notKept << " in " << xml;

    auto restored = Restored(xml);
    EXPECT_TRUE(restored->PutRows.IsEmpty());  // nothing before work mode
    restored->SetMode(Core::bomWork);
    EXPECT_EQ(restored->BaseInstrument.Get(), OptionMarket::Find("KEPT"));
    EXPECT_EQ(StrikesOf(restored->CallRows), OptionMarket::Strikes(135, 180, 5));
    EXPECT_EQ(restored->ValueType.GetValueText(), "Point");
    EXPECT_EQ(Saved(*restored), xml);
}

// Needs a process of its own (as ctest runs every test): the catalogue has
// had no list yet.
TEST_F(OptionDeskTest, RestoredBeforeLoginTheBoardIsEmptyAndFillsAfterLogin)
{
    if (Exchange::InstrumentProvider::GetInstance()->IsInstrumentListLoaded())
        GTEST_SKIP() << "the catalogue has had its list in this process already";
    auto desk = OptionDesk::Create();
    Core::Persistent::SimpleXMLMapper::SetLinkKey(desk->BaseInstrument, "EARLYF");
    const std::string layout = Saved(*desk);
    desk = Restored(layout);
    desk->SetMode(Core::bomWork);
    EXPECT_TRUE(desk->CallRows.IsEmpty());
    EXPECT_EQ(Saved(*desk), layout);  // saved again unchanged before login
    EXPECT_FALSE(desk->IsBusy());

    ListFutures("EARLYF", OptionMarket::Strikes(100, 200, 5), 150);
    EXPECT_EQ(desk->BaseInstrument.Get(), OptionMarket::Find("EARLYF"));
    EXPECT_FALSE(desk->CallRows.IsEmpty());
}

// A refusal's log line names the source file and line of ours that raised it
// (the desk's own or the framework's): the place in the message is a file of
// the source tree whose line holds the text's format.
TEST_F(OptionDeskTest, TheDesksRefusalsNameTheSourceLineThatRaisesThem)
{
    const char* source = std::getenv("COLVANE_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    ListFutures("SRC", OptionMarket::Strikes(100, 200, 5), 150);
    auto desk = OpenDesk("SRC");
    auto process = Desks::BuildObjFromOptionDeskRowPrc::Create();
    const auto runOn = [&](const Core::IBizObjPtr& obj) {
        Core::ProcessCall call("OptionDeskRow", {obj}, nullptr, 0);
        call.text = "OI";
        process->GetTargetObject(call);
    };
    const std::pair<std::function<void()>, const char*> cases[] = {
        {[&] { desk->Strikes.Set(51); }, "Strikes must be a whole number from 0 to {}"},
        {[&] { desk->ValueType.SetValueText("Delta"); }, "Value '{}' not register for attribute"},
        {[&] { runOn(desk->CallRows.At(0)); }, "OptionDesk row instrument not found"},
        {[&] { runOn(desk); }, "Wrong object provided - {}, must be OptionDeskRow"},
    };
    for (const auto& [raise, format] : cases) {
        SCOPED_TRACE(format);
        std::string message;
        try {
            raise();
        } catch (const Core::QVExcept& e) {
            message = e.what();
        }
        // "(<file>:<line>) <text>"
        const std::size_t colon = message.find(':'), close = message.find(") ");
        ASSERT_TRUE(message.starts_with('(') && colon < close && close != std::string::npos) << message;
        const std::string file = message.substr(1, colon - 1);
        const int line = std::stoi(message.substr(colon + 1, close - colon - 1));
        std::ifstream in(std::filesystem::path(source) / file);
        ASSERT_TRUE(in) << file;
        std::string text;
        for (int i = 0; i < line && std::getline(in, text); ++i) {}
        EXPECT_NE(text.find(format), std::string::npos) << file << ":" << line << " holds " << text;
    }
}

}  // namespace
