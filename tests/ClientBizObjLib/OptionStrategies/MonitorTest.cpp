// The strategy monitor on the calculators' market: the templates from the
// database, the legs' instruments, the filters, the timer, and the faults
// of the refresh that are mended.
#include <climits>
#include <cmath>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

#include <boost/property_tree/xml_parser.hpp>

#include "ClientBizObjLib/Instruments/Option.h"
#include "CoreObjLib/AttrSignal.h"
#include "CoreObjLib/Persistent/PersistentCore.h"
#include "CoreObjLib/Persistent/XML/SimpleXMLMapper.h"
#include "CoreObjLib/Persistent/XML/XmlMapperWriter.h"
#include "CoreObjLib/QVExcept.h"
#include "CoreObjLib/TimeService.h"
#include "tests/ClientBizObjLib/OptionStrategies/StrategyFixture.h"

namespace StrategiesTest {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsSupersetOf;
using ::testing::Not;

class MonitorTest : public StrategyFixture {};

std::vector<std::string> Messages(Core::IBizObj& obj)
{
    std::vector<std::string> messages;
    obj.GetClassInfo().CheckRestrictions(obj, nullptr, messages);
    return messages;
}

TEST_F(MonitorTest, TemplatesComeFromTheDatabaseAndTheClassFilterListsTheirClasses)
{
    auto monitor = Monitor("WF");
    EXPECT_EQ(monitor->StrategyModels.GetCount(), 23u);
    EXPECT_EQ(Template(*monitor, "Long Condor")->ItemCount.Get(), 4);
    std::vector<std::string> classes;
    monitor->StrategiesClassFilter.GetValueTexts(classes);
    EXPECT_THAT(classes,
                ElementsAre("[All]", "Back spread", "Butterfly", "Calendar Spread", "Condor", "Ratio Spread", "Spread",
                            "Straddle", "Strangle"));
    EXPECT_EQ(monitor->StrategiesClassFilter.GetValueText(), "[All]");
    EXPECT_EQ(monitor->SeriesExpDate.Get(), Instr("WFC1-100")->ExpDate.Get());
    EXPECT_EQ(monitor->BaseInstrumentPrice.Get(), 102.0);
}

TEST_F(MonitorTest, FindInstrumentPlacesLegsByStrikeAndSeries)
{
    auto monitor = Monitor("WF");
    struct Case {
        const char* kind;
        int strikeShift;
        int seriesShift;
        double price;
        const char* ticker;  // null: no instrument
    } cases[] = {
        {"Futures", 7, 3, 102, "WF"},
        {"Option call", 0, 0, 102, "WFC1-100"},
        {"Option put", 0, 0, 102, "WFP1-100"},
        {"Option call", 0, 0, 102.5, "WFC1-105"},  // a tie takes the higher strike
        {"Option call", 2, 0, 102, "WFC1-110"},
        {"Option put", -2, 0, 102, "WFP1-90"},
        {"Option call", 0, 1, 102, "WFC2-100"},
        {"Option call", -30, 0, 102, "WFC1-50"},  // stops at the lowest strike
        {"Option call", 0, 2, 102, nullptr},  // past the last series
        {"Option put", 0, -1, 102, nullptr},  // before the first
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.kind << " " << c.strikeShift << " " << c.seriesShift << " " << c.price);
        monitor->BaseInstrumentPrice = c.price;
        auto item = OptionStrategyItem::Create(Core::Uuid::New());
        item->InstrumentType.SetValueText(c.kind);
        item->StrikeShift = c.strikeShift;
        item->SeriesShift = c.seriesShift;
        auto found = item->FindInstrument(*monitor);
        if (c.ticker)
            EXPECT_EQ(found ? found->Ticker.Get() : "none", c.ticker);
        else
            EXPECT_FALSE(found);
    }
    // A series of another underlying places no option leg, whatever the
    // shift (a negative one used to pick the base's last series).
    monitor->SelectedSeries.Set(std::dynamic_pointer_cast<Exchange::Option>(Instr("CFC100"))->Series.Get());
    for (int shift : {-1, 0, 1}) {
        auto item = OptionStrategyItem::Create(Core::Uuid::New());
        item->InstrumentType.SetValueText("Option call");
        item->SeriesShift = shift;
        EXPECT_FALSE(item->FindInstrument(*monitor)) << shift;
    }
}

TEST_F(MonitorTest, FiltersKeepWhatTheirValuesSay)
{
    struct Case {
        const char* filter;
        const char* value;
        std::vector<std::string> kept;
        std::vector<std::string> dropped;
    } cases[] = {
        {"MarketFilter", "Bull", {"Bull Call Spread", "Bull Put Spread"}, {"Bear Call Spread", "Bear Put Spread"}},
        {"MarketFilter", "Bearish", {"Bear Call Spread", "Bear Put Spread"}, {"Bull Call Spread", "Bull Put Spread"}},
        {"MarketFilter", "Neutral", {"Long Straddle", "Short Condor"}, {"Bull Call Spread", "Bear Put Spread"}},
        {"LossFilter", "Limit", {"Long Straddle", "Long Condor"}, {"Short Straddle", "Short Strangle"}},
        {"TimeFilter", "Negative", {"Long Straddle", "Long Strangle"}, {"Short Straddle", "Short Strangle"}},
        {"TimeFilter", "Positive", {"Short Straddle", "Short Strangle"}, {"Long Straddle", "Long Strangle"}},
        {"VolFilter", "Up", {"Long Straddle", "Long Strangle"}, {"Short Straddle", "Short Strangle"}},
        {"VolFilter", "Down", {"Short Straddle", "Short Strangle"}, {"Long Straddle", "Long Strangle"}},
        {"StrategiesClassFilter",
         "Spread",
         {"Bull Call Spread", "Bear Put Spread"},
         {"Call Calendar Spread", "Long Straddle"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.filter << " " << c.value);
        auto monitor = Monitor("WF");
        ASSERT_EQ(monitor->StrategiesInstances.GetCount(), 23u);
        monitor->GetAttr(c.filter).SetString(c.value);
        const std::vector<std::string> listed = ListedNames(*monitor);
        EXPECT_THAT(listed, IsSupersetOf(c.kept));
        for (const std::string& name : c.dropped)
            EXPECT_THAT(listed, Not(Contains(name)));
        monitor->GetAttr(c.filter).SetString(c.filter == std::string("StrategiesClassFilter") ? "[All]" : "None");
        EXPECT_EQ(monitor->StrategiesInstances.GetCount(), 23u);
    }
}

TEST_F(MonitorTest, TimeAndVolatilityFiltersTestTheGreeksBeforeTruncation)
{
    // Two options of theta -0.2 and vega 0.3: the straddle's -0.4 and 0.6
    // show as 0 on the futures' step of 1, and still count.
    UseFixedModel(3);
    auto monitor = Monitor("WF");
    auto straddle = Listed(*monitor, "Long Straddle");
    ASSERT_TRUE(straddle);
    EXPECT_EQ(straddle->Theta.Get(), 0.0);
    EXPECT_EQ(straddle->Vega.Get(), 0.0);
    monitor->TimeFilter.SetValueText("Negative");
    EXPECT_TRUE(Listed(*monitor, "Long Straddle"));
    EXPECT_FALSE(Listed(*monitor, "Short Straddle"));
    monitor->TimeFilter.SetValueText("None");
    monitor->VolFilter.SetValueText("Up");
    EXPECT_TRUE(Listed(*monitor, "Long Straddle"));
    EXPECT_FALSE(Listed(*monitor, "Short Straddle"));
}

TEST_F(MonitorTest, ATemplateThatCannotBeValuedIsLeftOutAndTheRefreshGoesOn)
{
    Handle(AccountPacket("A", true));
    // PF has puts only: every template with a call leg fails its lookup.
    auto monitor = Monitor("PF");
    monitor->AutoUpdate = true;
    calls.clear();
    monitor->Shares = 2;
    EXPECT_THAT(ListedNames(*monitor), IsSupersetOf({"Bull Put Spread", "Bear Put Spread", "Long Put Butterfly"}));
    EXPECT_FALSE(Listed(*monitor, "Long Straddle"));
    EXPECT_FALSE(Sent<Remote::Calls::CalcGM>().empty());
    EXPECT_TRUE(monitor->IsAutoUpdateRunning());
}

TEST_F(MonitorTest, OnlyTheLatestMarginRequestsAnswerIsShown)
{
    Handle(AccountPacket("A", true));
    auto monitor = Monitor("WF");
    auto straddle = Listed(*monitor, "Long Straddle");
    ASSERT_TRUE(straddle);
    calls.clear();
    straddle->RequestGM();
    straddle->RequestGM();
    const auto sent = Sent<Remote::Calls::CalcGM>();
    ASSERT_EQ(sent.size(), 2u);
    const auto answer = [this](const Remote::Calls::CalcGM& asked, double gm) {
        Remote::GMResponse packet;
        packet.RequestId = asked.RequestId;
        packet.GM = InstrumentsTest::Dec(gm);
        Handle(packet);
    };
    // The later request is answered first; the earlier answer, late, is dropped.
    answer(sent[1], 200);
    EXPECT_DOUBLE_EQ(straddle->GM.Get(), 200);
    answer(sent[0], 100);
    EXPECT_DOUBLE_EQ(straddle->GM.Get(), 200);
}

TEST_F(MonitorTest, MarketIsNotAvailableWhenALegHasNoQuote)
{
    Instr("WFC1-100")->Ask = 6.0;
    Instr("WFC1-105")->Bid = 3.5;
    auto monitor = Monitor("WF");
    auto spread = Listed(*monitor, "Bull Call Spread");
    ASSERT_TRUE(spread);
    EXPECT_EQ(spread->Market.Get(), 2.0);  // 2.5 on the futures' step of 1
    double theor = 0;
    for (const auto& p : spread->Positions)
        theor += p->Shares.Get() * p->TPrice.Get();
    EXPECT_NEAR(spread->TPriceMinusMarket.Get(), theor - 2.5, 1e-12);

    // The long leg without an ask: no market price at all (the sum used to
    // restart at that leg and go on with the short one).
    Instr("WFC1-100")->Ask = 0.0;
    monitor->Shares = 1;
    monitor->MarketFilter.SetValueText("None");
    spread = Listed(*monitor, "Bull Call Spread");
    EXPECT_EQ(spread->Market.Get(), 0.0);
    EXPECT_EQ(spread->TPriceMinusMarket.Get(), 0.0);
}

TEST_F(MonitorTest, SharesAreCheckedAndRefusedOutsideTheirRange)
{
    auto monitor = Monitor("WF");
    for (int bad : {0, 1000001, -1000001, INT_MIN}) {
        EXPECT_THROW(monitor->Shares = bad, Core::QVExcept) << bad;
        EXPECT_EQ(monitor->Shares.Get(), 1);
    }
    // A leg of 2^31 - 1 shares times 2 units: that template is left out.
    auto huge = MakeTemplate("Huge", {{"Option call", 0, INT_MAX, 0}});
    ASSERT_TRUE(Core::Persistent::Save(huge));
    monitor->Shares = 2;
    EXPECT_FALSE(Listed(*monitor, "Huge"));
    EXPECT_EQ(Listed(*monitor, "Long Call Butterfly")->TShares.Get(), 8);
    monitor->Shares = 1;
    EXPECT_EQ(Listed(*monitor, "Huge")->TShares.Get(), INT_MAX);
}

TEST_F(MonitorTest, AutoUpdatePeriodIsOffOrUpToAnHour)
{
    auto monitor = Monitor("WF");
    for (int bad : {-1, 3601, INT_MIN}) {
        EXPECT_THROW(monitor->AutoUpdatePeriod = bad, Core::QVExcept) << bad;
        EXPECT_EQ(monitor->AutoUpdatePeriod.Get(), 30);
    }
    monitor->AutoUpdatePeriod = 0;
    monitor->AutoUpdate = true;
    EXPECT_FALSE(monitor->IsAutoUpdateRunning());
    monitor->AutoUpdatePeriod = 3600;
    EXPECT_TRUE(monitor->IsAutoUpdateRunning());
}

TEST_F(MonitorTest, EachTraderActionRefreshesOnce)
{
    auto monitor = Monitor("WF");
    EXPECT_EQ(monitor->RefreshCount(), 1u);
    monitor->BaseInstrument.Set(Instr("CFC100"));  // an option: its underlying and series
    EXPECT_EQ(monitor->RefreshCount(), 2u);
    EXPECT_EQ(monitor->BaseInstrument.Get(), Instr("CF"));
    monitor->Reset();
    EXPECT_EQ(monitor->RefreshCount(), 3u);
}

TEST_F(MonitorTest, TheTimerRevaluesAtTheLastPriceAndATypedPriceStopsIt)
{
    auto monitor = Monitor("WF");
    monitor->AutoUpdatePeriod = 5;
    monitor->AutoUpdate = true;
    const std::uint64_t refreshes = monitor->RefreshCount();
    auto straddle = Listed(*monitor, "Long Straddle");
    const double before = straddle->Delta.Get();
    const double profit = straddle->Profit.Get();
    Instr("WF")->Last = 110.0;
    Core::GetTimeService().SetTime(Core::Now() + boost::posix_time::seconds(5));
    EXPECT_EQ(monitor->BaseInstrumentPrice.Get(), 110.0);
    EXPECT_NE(straddle->Delta.Get(), before);
    EXPECT_EQ(straddle->Profit.Get(), profit);
    EXPECT_TRUE(monitor->AutoUpdate.Get());
    EXPECT_EQ(monitor->RefreshCount(), refreshes);

    monitor->BaseInstrumentPrice = 95.0;
    EXPECT_FALSE(monitor->AutoUpdate.Get());
    EXPECT_TRUE(monitor->AutoUpdatePeriod.IsReadOnly());
    EXPECT_FALSE(monitor->IsAutoUpdateRunning());
    EXPECT_EQ(monitor->RefreshCount(), refreshes + 1);
    monitor->Reset();
    EXPECT_EQ(monitor->BaseInstrumentPrice.Get(), 110.0);
}

TEST_F(MonitorTest, TemplatesRefuseBadInputAndNamesThatExist)
{
    auto monitor = Monitor("WF");
    auto empty = OptionStrategy::Create(Core::Uuid::New());
    empty->Items.MarkLoaded();
    EXPECT_THAT(Messages(*empty),
                IsSupersetOf({"Value of 'Name' should not be empty", "Value of 'Items' should not be empty"}));
    auto item = OptionStrategyItem::Create(Core::Uuid::New());
    item->Shares = 0;
    EXPECT_THAT(Messages(*item), Contains("Value of 'Shares' should not be empty"));
    EXPECT_THROW(item->InstrumentType.SetValueText("Swap"), Core::QVExcept);
    EXPECT_THROW(item->StrikeShift = 51, Core::QVExcept);
    EXPECT_THROW(item->SeriesShift = -51, Core::QVExcept);
    item->StrikeShift = -50;
    EXPECT_EQ(item->StrikeShift.Get(), -50);

    // A copy that keeps the name is refused before the database sees it.
    auto copy = MakeTemplate("Bull Call Spread", {{"Option call", 0, 1, 0}, {"Option call", 1, -1, 0}});
    EXPECT_THAT(Messages(*copy), Contains("A strategy named 'Bull Call Spread' exists"));
    copy->Name = "Bull Call Spread 2";
    EXPECT_TRUE(Messages(*copy).empty());
    // The stored template itself is not its own rival.
    EXPECT_TRUE(Messages(*Template(*monitor, "Bull Call Spread")).empty());
}

TEST_F(MonitorTest, FuturesLegsAreReadOnlyInTheirShifts)
{
    auto item = OptionStrategyItem::Create(Core::Uuid::New());
    item->SetMode(Core::bomEdit);
    EXPECT_EQ(item->InstrumentType.GetValueText(), "Futures");
    EXPECT_TRUE(item->StrikeShift.IsReadOnly());
    EXPECT_TRUE(item->SeriesShift.IsReadOnly());
    item->InstrumentType.SetValueText("Option call");
    EXPECT_FALSE(item->StrikeShift.IsReadOnly());
    EXPECT_FALSE(item->SeriesShift.IsReadOnly());
}

// Every attribute of the monitor, its instances and their positions counts
// its change notices.
class ChangeCounter {
public:
    explicit ChangeCounter(OptionStrategyMonitor& monitor)
    {
        Watch(monitor);
        for (const auto& instance : monitor.StrategiesInstances) {
            Watch(*instance);
            for (const auto& position : instance->Positions)
                Watch(*position);
        }
    }
    std::vector<std::string> changed;

private:
    void Watch(Core::IBizObj& obj)
    {
        for (Core::Meta::IAttrInfo* info : obj.GetClassInfo().GetAttrInfos())
            if (info)
                Core::Subscribe(
                    obj.GetAttr(info->GetID()),
                    [this, &obj, name = info->GetName()](const Core::IAttrChangedInfo&) {
                        changed.push_back(obj.GetClassName() + "." + name);
                    },
                    guard_.Get());
    }
    Core::ConnectionGuard guard_;
};

TEST_F(MonitorTest, ATickAtUnmovedPricesNotifiesNothing)
{
    auto monitor = Monitor("WF");
    monitor->AutoUpdatePeriod = 5;
    monitor->AutoUpdate = true;
    Core::GetTimeService().SetTime(Core::Now() + boost::posix_time::seconds(1));  // the first tick
    ASSERT_GE(monitor->StrategiesInstances.GetCount(), 20u);
    ChangeCounter counter(*monitor);
    monitor->OnAutoUpdateTimer();
    EXPECT_EQ(counter.changed, std::vector<std::string>{});
    // A moved price is seen by the same count.
    Instr("WFC1-100")->Last = Instr("WFC1-100")->Last.Get() + 1;
    Instr("WF")->Last = 103.0;
    monitor->OnAutoUpdateTimer();
    EXPECT_THAT(counter.changed, Contains("OptionStrategyMonitor.BaseInstrumentPrice"));
    EXPECT_THAT(counter.changed, Contains("OptionStrategyInstance.Delta"));
}

TEST_F(MonitorTest, AStrategyThatCannotBeValuedOnATickLeavesTheOthersValued)
{
    auto monitor = Monitor("WF");
    monitor->AutoUpdatePeriod = 5;
    monitor->AutoUpdate = true;
    ASSERT_GE(monitor->StrategiesInstances.GetCount(), 2u);
    std::vector<std::shared_ptr<OptionStrategies::OptionStrategyInstance>> instances;
    for (const auto& instance : monitor->StrategiesInstances)
        instances.push_back(instance);
    // The first strategy's leg loses its instrument; a later one whose delta
    // moves with the price is still valued.
    (*instances.front()->Positions.begin())->Symbol.Set(std::shared_ptr<Exchange::Instrument>());
    auto later = std::find_if(instances.rbegin(), instances.rend(), [](const auto& i) { return i->Gamma.Get() != 0; });
    ASSERT_NE(later, instances.rend());
    const double before = (*later)->Delta.Get();
    Instr("WF")->Last = Instr("WF")->Last.Get() + 5;
    monitor->OnAutoUpdateTimer();
    EXPECT_NE((*later)->Delta.Get(), before);
}

TEST_F(MonitorTest, ThePaneKeepsTheTradersChoicesAndNotTheCatalogue)
{
    auto monitor = Monitor("WF");
    auto later = std::dynamic_pointer_cast<Exchange::Option>(Instr("WFC2-100"))->Series.Get();
    ASSERT_TRUE(later);
    monitor->SelectedSeries.Set(later);
    monitor->Shares = 3;
    monitor->MarketFilter.SetValueText("Bull");
    monitor->LossFilter.SetValueText("Limit");
    monitor->TimeFilter.SetValueText("Negative");
    monitor->VolFilter.SetValueText("Up");
    monitor->AutoUpdatePeriod = 7;
    monitor->AutoUpdate = true;
    boost::property_tree::ptree doc;
    Core::Persistent::XmlMapperWriter::SaveObject(*monitor, doc.add_child("Object", {}));
    std::ostringstream out;
    boost::property_tree::write_xml(out, doc);
    const std::string xml = out.str();
    EXPECT_EQ(xml.find("Bull Call Spread"), std::string::npos) << xml;
    EXPECT_EQ(xml.find("StrategyModels"), std::string::npos) << xml;

    std::istringstream in(xml);
    boost::property_tree::ptree read;
    boost::property_tree::read_xml(in, read);
    auto restored = OptionStrategyMonitor::Create(Core::Uuid::New());
    Core::Persistent::SimpleXMLMapper::LoadObject(read.get_child("Object"), restored);
    restored->SetMode(Core::bomWork);
    EXPECT_EQ(restored->BaseInstrument.Get(), Instr("WF"));
    EXPECT_EQ(restored->SelectedSeries.Get(), later);
    EXPECT_EQ(restored->SeriesExpDate.Get(), later->ExpDate.Get());
    EXPECT_EQ(restored->Shares.Get(), 3);
    EXPECT_EQ(restored->MarketFilter.GetValueText(), "Bull");
    EXPECT_EQ(restored->LossFilter.GetValueText(), "Limit");
    EXPECT_EQ(restored->TimeFilter.GetValueText(), "Negative");
    EXPECT_EQ(restored->VolFilter.GetValueText(), "Up");
    EXPECT_TRUE(restored->AutoUpdate.Get());
    EXPECT_EQ(restored->AutoUpdatePeriod.Get(), 7);
    EXPECT_TRUE(restored->IsAutoUpdateRunning());
    EXPECT_EQ(restored->BaseInstrumentPrice.Get(), 102.0);
    // The list is built on the later series, from the database's templates.
    EXPECT_EQ(restored->StrategyModels.GetCount(), 23u);
    restored->Reset();
    ASSERT_FALSE(restored->StrategiesInstances.IsEmpty());
    for (const auto& instance : restored->StrategiesInstances)
        for (const auto& position : instance->Positions)
            EXPECT_EQ(position->Symbol.Get()->ExpDate.Get() >= later->ExpDate.Get(), true)
                << position->Symbol.Get()->Ticker.Get();
}

TEST_F(MonitorTest, AnOddTypedPriceLeavesNoNonsenseInTheList)
{
    auto monitor = Monitor("WF");
    for (double price : {-5.0, std::nan(""), HUGE_VAL, -HUGE_VAL, 1e308}) {
        SCOPED_TRACE(price);
        try {
            monitor->BaseInstrumentPrice = price;
        } catch (const Core::QVExcept&) {}
        for (const auto& instance : monitor->StrategiesInstances) {
            const std::string name = instance->Strategy.Get()->Name.Get();
            for (double v : {instance->TPrice.Get(), instance->Delta.Get(), instance->Theta.Get(), instance->Vega.Get(),
                             instance->Profit.Get(), instance->Loss.Get(), instance->PL.Get()})
                EXPECT_TRUE(std::isfinite(v)) << name;
        }
        monitor->Reset();
    }
}

TEST_F(MonitorTest, AListBuiltBeforeItsSeriesIsPricedIsBuiltAgainOnceItIs)
{
    // A series just subscribed: no volatility has come yet.
    const char* options[] = {"CFC90", "CFC100", "CFC110", "CFP90", "CFP100", "CFP110"};
    for (const char* t : options)
        Instr(t)->Volatility = 0.0;
    auto monitor = Monitor("CF");
    const std::uint64_t refreshes = monitor->RefreshCount();
    ASSERT_TRUE(Listed(*monitor, "Long Straddle"));
    EXPECT_EQ(Listed(*monitor, "Long Straddle")->RawVega(), 0.0);  // valued at exercise
    Core::GetTimeService().SetTime(Core::Now() + boost::posix_time::seconds(1));
    EXPECT_EQ(monitor->RefreshCount(), refreshes);
    for (const char* t : options)
        Instr(t)->Volatility = 30.0;
    Core::GetTimeService().SetTime(Core::Now() + boost::posix_time::seconds(1));
    EXPECT_EQ(monitor->RefreshCount(), refreshes + 1);
    EXPECT_GT(Listed(*monitor, "Long Straddle")->RawVega(), 0.0);
    // Once only.
    Core::GetTimeService().SetTime(Core::Now() + boost::posix_time::seconds(5));
    EXPECT_EQ(monitor->RefreshCount(), refreshes + 1);
}

TEST_F(MonitorTest, TheTemplatesAreShownAgainAfterEveryRefresh)
{
    auto monitor = Monitor("WF");
    // What a list following the templates holds after each notice.
    std::size_t shown = 0;
    Core::ConnectionGuard guard;
    Core::Subscribe(
        monitor->StrategyModels, [&](const Core::IAttrChangedInfo&) { shown = monitor->StrategyModels.GetCount(); },
        guard.Get());
    monitor->Shares = 2;
    EXPECT_EQ(shown, 23u);
}

}  // namespace
}  // namespace StrategiesTest
