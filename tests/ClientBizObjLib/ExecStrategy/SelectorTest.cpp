// The strategy selector of a drop on the strategy list: the account it
// starts with, the rows the dropped instruments become, the kinds on offer,
// the grid's refusals, and "Start strategy": its messages, the rows made
// and filled before anything is placed, nothing sent before a placement,
// a refused placement that names what was placed and leaves the rest.
#include <cmath>
#include <limits>
#include <variant>

#include <gmock/gmock.h>

#include "ClientBizObjLib/ExecStrategy/ArbitrageStrategyView.h"
#include "ClientBizObjLib/ExecStrategy/StrategySelector.h"
#include "ClientBizObjLib/Instruments/Option.h"
#include "CoreObjLib/ProcessCall.h"
#include "CoreObjLib/QVExcept.h"
#include "tests/ClientBizObjLib/ExecStrategy/ExecStrategyFixture.h"

namespace ExecStrategyTest {
namespace {

using ExecStrategy::DropDataItem;
using ExecStrategy::StrategyItem;
using ExecStrategy::StrategySelector;
using ::testing::ElementsAre;

class SelectorTest : public ExecStrategyFixture {
protected:
    // A selector with the rows dropped as (ticker, shares, price), no account.
    std::shared_ptr<StrategySelector> Dropped(const std::vector<std::tuple<std::string, double, double>>& rows)
    {
        auto selector = StrategySelector::Build();
        for (const auto& [ticker, shares, price] : rows)
            selector->AddDroppedItem(Instr(ticker), nullptr, shares, price);
        return selector;
    }
    static std::shared_ptr<StrategyItem> Kind(const StrategySelector& selector, const std::string& name)
    {
        for (const auto& item : selector.Strategies)
            if (item->Name.Get() == name)
                return item;
        return nullptr;
    }
    // "Start strategy" of the kind, as the dialog runs it: its result and messages.
    bool StartKind(const StrategySelector& selector, const std::string& name, std::vector<std::string>& messages)
    {
        auto item = Kind(selector, name);
        Core::ProcessCall call("StrategyItem", {item}, item, 0);
        return item->StartStrategy(call, item, messages);
    }
    std::vector<std::string> PlacedTickers() const
    {
        std::vector<std::string> tickers;
        for (const auto& place : Sent<Remote::Calls::PlaceExecStrategy>())
            tickers.push_back(place.Strategy.Params.at("Ticker"));
        return tickers;
    }
    static std::vector<std::string> RowTickers(const StrategySelector& selector)
    {
        std::vector<std::string> tickers;
        for (const auto& row : selector.DropItems)
            tickers.push_back(row->Ticker.Get()->Ticker.Get());
        return tickers;
    }
};

TEST_F(SelectorTest, TheSelectorStartsWithTheDefaultExecutionAccount)
{
    struct Case {
        std::vector<std::pair<std::string, bool>> accounts;  // number, may trade
        std::string setting;
        std::string expected;  // empty: none
    };
    const Case cases[] = {
        {{{"A", true}, {"B", true}}, "B", "B"},
        {{{"A", true}, {"B", true}}, "Z", "A"},  // the first
        {{{"A", false}, {"B", true}}, "A", "B"},  // the only one
        {{{"A", false}, {"B", false}}, "A", ""},
    };
    for (const Case& c : cases) {
        for (const auto& [number, allow] : c.accounts)
            Handle(AccountPacket(number, allow));
        defaultAccount = c.setting;
        const auto account = StrategySelector::Build()->Account.Get();
        EXPECT_EQ(account ? account->Number.Get() : std::string(), c.expected) << "setting " << c.setting;
    }
}

TEST_F(SelectorTest, ADroppedInstrumentBecomesARowByTheDropRules)
{
    Handle(AccountPacket("C", false));
    struct Case {
        std::string account;  // dragged with the item; empty: none
        double shares, price;
        double expectShares, expectPrice;
        std::string expectAccount;  // the selector's afterwards
    };
    const Case cases[] = {
        {"", 0, 0, 1, 105.0, "A"},  // 0 shares: 1; 0 price: Last
        {"", -3, 101.5, -3, 101.5, "A"}, {"B", 5, 101, -5, 101, "B"},  // a position of an account that trades: closed
        {"B", 0, 101, 0, 101, "B"},  // only the sign turns: no 0 -> 1
        {"C", 5, 101, 5, 101, "A"},  // an account that may not trade changes nothing
    };
    defaultAccount = "A";
    for (const Case& c : cases) {
        auto selector = StrategySelector::Build();
        selector->AddDroppedItem(Instr("FUT"), c.account.empty() ? nullptr : mp->FindAccount(c.account), c.shares,
                                 c.price);
        ASSERT_EQ(selector->DropItems.GetSize(), 1u);
        const auto row = selector->DropItems.At(0);
        EXPECT_EQ(row->Shares.Get(), c.expectShares) << c.account << " " << c.shares;
        EXPECT_EQ(row->Price.Get(), c.expectPrice);
        EXPECT_EQ(row->Ticker.Get(), Instr("FUT"));
        EXPECT_TRUE(row->Use.Get());
        EXPECT_EQ(selector->Account.Get()->Number.Get(), c.expectAccount);
    }
}

TEST_F(SelectorTest, TheKindsOnOfferAreTheConcreteViewClassesInRegistrationOrder)
{
    auto selector = StrategySelector::Build();
    std::vector<std::string> names, classes;
    for (const auto& item : selector->Strategies) {
        names.push_back(item->Name.Get());
        classes.push_back(item->StgClassName.Get());
        EXPECT_EQ(item->StgSelector.Get(), selector);
    }
    EXPECT_THAT(names,
                ElementsAre("Limit", "Volatility limit", "Speed test", "Market Maker", "Hedger", "Range hedger",
                            "ReHedger", "Arbitrage strategy", "Connected orders strategy", "Buy flex option",
                            "Sell flex option", "Hunter I.V."));
    EXPECT_THAT(classes,
                ElementsAre("LimitStrategyView", "VolatilityLimitStrategyView", "SpeedTestStrategyView",
                            "MarketMakerStrategyView", "HedgingStrategyView", "RangeHedgerStrategyView",
                            "ReHedgerStrategyView", "ArbitrageStrategyView", "ConnectedOrdersStrategyView",
                            "BuyFlexOptionStrategyView", "SellFlexOptionStrategyView", "HunterIVStrategyView"));
}

// Each kind refuses what it does not trade by the kind's name; an option
// for the hunter is placed with the volatility at the dropped price.
TEST_F(SelectorTest, EachKindRefusesWhatItDoesNotTradeUnderItsOwnName)
{
    defaultAccount = "A";
    const struct {
        const char* kind;
        const char* ticker;
    } refused[] = {
        {"Volatility limit", "FUT"}, {"Volatility limit", "IDX"}, {"Hunter I.V.", "EQ"},
        {"Hunter I.V.", "IDX"},      {"Speed test", "IDX"},       {"Market Maker", "IDX"},
        {"Buy flex option", "IDX"},  {"Sell flex option", "IDX"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.kind);
        std::vector<std::string> messages;
        EXPECT_FALSE(StartKind(*Dropped({{c.ticker, 1, 0}}), c.kind, messages));
        EXPECT_THAT(messages,
                    ElementsAre(std::string("Can't set instrument '") + c.ticker + "' to strategy '" + c.kind + "'"));
    }
    EXPECT_TRUE(Sent<Remote::Calls::PlaceExecStrategy>().empty());

    std::vector<std::string> messages;
    ASSERT_TRUE(StartKind(*Dropped({{"FUTC100", 1, 6.5}}), "Hunter I.V.", messages))
        << ::testing::PrintToString(messages);
    const auto placed = Sent<Remote::Calls::PlaceExecStrategy>();
    ASSERT_EQ(placed.size(), 1u);
    EXPECT_EQ(placed[0].Strategy.SrvClassName, "HunterIVExecStrategy");
    EXPECT_EQ(placed[0].Strategy.Params.at("Shares"), "1");
    // The option's model price at the placed volatility is the dropped price.
    const double volatility = std::stod(placed[0].Strategy.Params.at("Price"));
    double price = 0.0;
    std::dynamic_pointer_cast<Exchange::Option>(Instr("FUTC100"))
        ->CalcGreeks(&price, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                     0.0, volatility, 0.0, Core::DateTime());
    EXPECT_NEAR(price, 6.5, 1e-3);
    EXPECT_EQ(placed[0].Strategy.Params.at("VolatilityType"), "Instrument");
}

TEST_F(SelectorTest, TheGridRefusesAQuantityACountCannotHoldAndAPriceThatIsNoNumber)
{
    auto row = DropDataItem::Create();
    row->Shares.Set(-2147483647.9);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (double bad : {nan, inf, -inf, 3e9, 2147483648.0, -2147483648.0}) {
        EXPECT_THROW(row->Shares.Set(bad), Core::QVExcept) << bad;
        EXPECT_EQ(row->Shares.Get(), -2147483647.9);
    }
    row->Price.Set(12.5);
    for (double bad : {nan, inf})
        EXPECT_THROW(row->Price.Set(bad), Core::QVExcept);
    EXPECT_EQ(row->Price.Get(), 12.5);
}

TEST_F(SelectorTest, AnArbitrageKindTakesEveryRowAsALegOfOneStrategyPlacedWithItsLegs)
{
    defaultAccount = "A";
    auto selector = Dropped({{"FUT", 0, 100}, {"EQ", -2, 50}});
    std::vector<std::string> messages;
    ASSERT_TRUE(StartKind(*selector, "Arbitrage strategy", messages)) << ::testing::PrintToString(messages);
    const auto placed = Sent<Remote::Calls::PlaceExecStrategy>();
    ASSERT_EQ(placed.size(), 1u);
    // Nothing before the placement (the legs' quotes are asked for after it).
    ASSERT_FALSE(calls.empty());
    EXPECT_TRUE(std::holds_alternative<Remote::Calls::PlaceExecStrategy>(calls.front()));
    const auto& params = placed[0].Strategy.Params;
    EXPECT_EQ(placed[0].Strategy.SrvClassName, "ArbitrageExecStrategy");
    EXPECT_EQ(params.at("FUT|Ticker"), "FUT");
    EXPECT_EQ(params.at("FUT|Shares"), "1");
    EXPECT_EQ(params.at("EQ|Shares"), "-2");
    EXPECT_EQ(params.at("EQ|Coeff"), "1");
    EXPECT_EQ(params.at("LotCount"), "1");
    auto view = std::dynamic_pointer_cast<ExecStrategy::ArbitrageStrategyView>(Processor()->SelectedStrategy.Get());
    ASSERT_TRUE(view);
    EXPECT_EQ(view->Tickers.GetSize(), 2u);
    EXPECT_TRUE(view->FindLeg("EQ", true)->IsFollowingQuotes());
    EXPECT_EQ(view->FindLeg("EQ", true)->InstrumentType.Get(), "Equity");
}

TEST_F(SelectorTest, StartStrategyReportsWhatStopsItAndPlacesNothing)
{
    defaultAccount = "A";
    // No account chosen.
    auto selector = Dropped({{"FUT", 1, 100}});
    selector->Account.Set(nullptr);
    std::vector<std::string> messages;
    EXPECT_FALSE(StartKind(*selector, "Limit", messages));
    EXPECT_THAT(messages, ElementsAre("Please select an account for the strategy"));
    // A row the kind refuses (the index) after a good one: nothing placed,
    // the good one is not placed either.
    selector = Dropped({{"FUT", 1, 100}, {"IDX", 1, 0}});
    messages.clear();
    EXPECT_FALSE(StartKind(*selector, "Limit", messages));
    EXPECT_THAT(messages, ElementsAre("Can't set instrument 'IDX' to strategy 'Limit'"));
    // A kind that no class bears: the exception is the message.
    auto unknown = Kind(*selector, "Limit");
    unknown->StgClassName.Set("NoSuchView");
    messages.clear();
    EXPECT_FALSE(StartKind(*selector, "Limit", messages));
    EXPECT_THAT(messages, ElementsAre("Class name='NoSuchView' not found."));
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(Processor()->Strategies.GetSize(), 0u);
    // No execution account at all, even with one chosen from a dragged row.
    selector = Dropped({{"FUT", 1, 100}});
    Handle(AccountPacket("A", false));
    Handle(AccountPacket("B", false));
    messages.clear();
    EXPECT_FALSE(StartKind(*selector, "Limit", messages));
    EXPECT_THAT(messages, ElementsAre("You do not have accounts available for execution"));
    EXPECT_TRUE(calls.empty());
}

TEST_F(SelectorTest, StartStrategyPlacesOneStrategyPerUsedRowWithNothingSentBeforeItsPlacement)
{
    defaultAccount = "B";
    auto selector = Dropped({{"FUT", 2, 100}, {"EQ", -3, 0}, {"FUT", 7, 101}});
    selector->DropItems.At(1)->Use.Set(false);
    std::vector<std::string> messages;
    ASSERT_TRUE(StartKind(*selector, "Limit", messages)) << ::testing::PrintToString(messages);
    EXPECT_TRUE(messages.empty());
    // Only placements: every value travels in the placement's map. (The
    // market's quote feed for the dropped futures is no strategy's call.)
    std::erase_if(calls, [](const Remote::SessionCall& call) {
        return std::holds_alternative<Remote::Calls::ManageQuoteFeed>(call);
    });
    ASSERT_EQ(calls.size(), 2u);
    const auto placed = Sent<Remote::Calls::PlaceExecStrategy>();
    ASSERT_EQ(placed.size(), 2u);
    EXPECT_EQ(placed[0].Account, "B");
    EXPECT_EQ(placed[0].Strategy.Params.at("Shares"), "2");
    EXPECT_EQ(placed[0].Strategy.Params.at("Price"), "100.0");
    EXPECT_EQ(placed[1].Strategy.Params.at("Shares"), "7");
    EXPECT_EQ(placed[1].Strategy.Params.at("Price"), "101.0");
    ASSERT_EQ(Processor()->Strategies.GetSize(), 2u);
    EXPECT_EQ(Processor()->SelectedStrategy.Get()->GetOID(), placed[1].Strategy.StrategyOID);
    EXPECT_TRUE(selector->DropItems.IsEmpty());
    // A selector without rows: a one-instrument kind makes nothing and succeeds.
    calls.clear();
    EXPECT_TRUE(StartKind(*Dropped({}), "Limit", messages));
    EXPECT_TRUE(calls.empty());
}

TEST_F(SelectorTest, ARefusedPlacementNamesWhatWasPlacedAndARerunPlacesOnlyTheRest)
{
    defaultAccount = "A";
    int placements = 0;
    answer = [&placements](const Remote::SessionCall& call) -> Remote::TextList {
        if (std::holds_alternative<Remote::Calls::PlaceExecStrategy>(call) && ++placements == 2)
            throw Core::QVExcept(__FILE__, __LINE__, "Bad value 'x' for 'Price'\nUnknown instrument 'EQ'");
        return {};
    };
    auto selector = Dropped({{"FUT", 1, 100}, {"EQ", 2, 50}, {"FUT", 3, 102}});
    std::vector<std::string> messages;
    EXPECT_FALSE(StartKind(*selector, "Limit", messages));
    EXPECT_THAT(
        messages,
        ElementsAre("Bad value 'x' for 'Price'\nUnknown instrument 'EQ'", "Placed: FUT", "Not placed: EQ, FUT"));
    EXPECT_EQ(Processor()->Strategies.GetSize(), 1u);
    EXPECT_THAT(RowTickers(*selector), ElementsAre("EQ", "FUT"));
    // Pressed again: the two left, nothing twice.
    messages.clear();
    calls.clear();
    EXPECT_TRUE(StartKind(*selector, "Limit", messages));
    EXPECT_THAT(PlacedTickers(), ElementsAre("EQ", "FUT"));
    EXPECT_EQ(Processor()->Strategies.GetSize(), 3u);
    EXPECT_TRUE(selector->DropItems.IsEmpty());
}

// A retry is the same strategy: the server that took the first placement
// (its answer lost) sees the repeat, not a second one; another kind is
// another strategy.
TEST_F(SelectorTest, ARetryPlacesTheSameStrategyIdAndAnotherKindANewOne)
{
    defaultAccount = "A";
    int placements = 0;
    answer = [&placements](const Remote::SessionCall& call) -> Remote::TextList {
        if (std::holds_alternative<Remote::Calls::PlaceExecStrategy>(call) && ++placements == 1)
            throw Core::QVExcept(__FILE__, __LINE__, "Busy");
        return {};
    };
    auto selector = Dropped({{"FUT", 1, 100}});
    std::vector<std::string> messages;
    EXPECT_FALSE(StartKind(*selector, "Limit", messages));
    messages.clear();
    EXPECT_TRUE(StartKind(*selector, "Limit", messages)) << ::testing::PrintToString(messages);
    const auto sent = Sent<Remote::Calls::PlaceExecStrategy>();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].Strategy.StrategyOID, sent[0].Strategy.StrategyOID);
    EXPECT_TRUE(Processor()->FindStrategy(sent[0].Strategy.StrategyOID));
    EXPECT_NE(selector->PlacementId("Market maker", Core::Uuid()), sent[0].Strategy.StrategyOID);
}

TEST_F(SelectorTest, APlacementRefusedWithoutAReasonStillSaysItFailed)
{
    defaultAccount = "A";
    for (const char* reason : {"", " \n"}) {
        answer = [reason](const Remote::SessionCall& call) -> Remote::TextList {
            if (std::holds_alternative<Remote::Calls::PlaceExecStrategy>(call))
                throw Core::QVExcept(__FILE__, __LINE__, "{}", reason);
            return {};
        };
        auto selector = Dropped({{"FUT", 1, 100}});
        std::vector<std::string> messages;
        EXPECT_FALSE(StartKind(*selector, "Limit", messages));
        EXPECT_THAT(messages, ElementsAre("Refused without a reason", "Not placed: FUT")) << '"' << reason << '"';
        EXPECT_TRUE(Processor()->Strategies.IsEmpty());
    }
}

}  // namespace
}  // namespace ExecStrategyTest
