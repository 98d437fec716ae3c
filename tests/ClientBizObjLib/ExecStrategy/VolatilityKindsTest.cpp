// The two kinds that state an option order's level as a volatility, the
// volatility limit and the implied-volatility hunter: filling from a dropped
// option at the volatility of its price or quote, the reverse strategy, the
// lock the volatility curve puts on `Price` over the status lock, what a
// trader's edits and the server's maps send, and the values the server
// reports.
#include <cmath>
#include <limits>
#include <string>
#include <type_traits>

#include <gmock/gmock.h>

#include "ClientBizObjLib/ExecStrategy/BuildReverseStgPrc.h"
#include "ClientBizObjLib/ExecStrategy/HunterIVStrategyView.h"
#include "ClientBizObjLib/ExecStrategy/OrderVolatility.h"
#include "ClientBizObjLib/ExecStrategy/ParamText.h"
#include "ClientBizObjLib/ExecStrategy/VolatilityLimitStrategyView.h"
#include "ClientBizObjLib/Instruments/Option.h"
#include "CoreObjLib/ProcessCall.h"
#include "CoreObjLib/QVExcept.h"
#include "tests/ClientBizObjLib/ExecStrategy/ExecStrategyFixture.h"

namespace ExecStrategyTest {
namespace {

using ExecStrategy::HunterIVStrategyView;
using ExecStrategy::VolatilityLimitStrategyView;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// The option's model price at a volatility (percent), now, without interest.
double PriceAt(const std::string& ticker, double volatility)
{
    auto option = std::dynamic_pointer_cast<Exchange::Option>(Exchange::FindInstrument(ticker));
    double price = 0.0;
    option->CalcGreeks(&price, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                       0.0, volatility, 0.0, Core::DateTime());
    return price;
}

template <class V>
class VolatilityKindsTest : public ExecStrategyFixture {
protected:
    void SetUp() override
    {
        ExecStrategyFixture::SetUp();
        // The call's bid at 35 %, its ask at 25 % of volatility.
        Instr("FUTC100")->Bid = PriceAt("FUTC100", 35.0);
        Instr("FUTC100")->Ask = PriceAt("FUTC100", 25.0);
        Instr("FUT")->Bid = 104.0;
        Instr("FUT")->Ask = 106.0;
    }
    // The hunter leaves the basket to the trader; the volatility limit
    // follows the shares.
    static constexpr bool kBasketFollowsShares = std::is_same_v<V, VolatilityLimitStrategyView>;
};

using Kinds = ::testing::Types<VolatilityLimitStrategyView, HunterIVStrategyView>;
TYPED_TEST_SUITE(VolatilityKindsTest, Kinds);

TYPED_TEST(VolatilityKindsTest, ANewViewHoldsTheDefaultsAndReadsTheTradersCurve)
{
    auto view = TypeParam::Create();
    EXPECT_EQ(view->Price.Get(), 0.0);
    EXPECT_EQ(view->Shares.Get(), 0);
    EXPECT_EQ(view->BasketSize.Get(), 1);
    EXPECT_EQ(view->OrderIndent.Get(), 0);
    EXPECT_EQ(view->VolatilityType.GetValueText(), "Instrument");
    std::vector<std::string> choices;
    view->VolatilityType.GetValueTexts(choices);
    EXPECT_THAT(choices, ElementsAre("Instrument", "MarketMaker", "Position"));
    EXPECT_FALSE(view->Price.IsReadOnly());
    std::vector<std::string> failed;
    view->GetClassInfo().CheckRestrictions(*view, nullptr, failed);
    EXPECT_TRUE(failed.empty()) << ::testing::PrintToString(failed);
}

TYPED_TEST(VolatilityKindsTest, ADroppedOptionGivesTheVolatilityOfItsPriceOrOfTheQuoteOnItsSide)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char* ticker;
        double shares;
        double price;
        bool taken;
        int wantShares;
        double wantVolatility;
    } cases[] = {
        {"FUTC100", 5, 0, true, 5, 25.0},  // buys at the ask
        {"FUTC100", -3, 0, true, -3, 35.0},  // sells at the bid
        {"FUTC100", 0, 0, true, 0, 35.0},
        {"FUTC100", 2.9, PriceAt("FUTC100", 30.0), true, 2, 30.0},
        {"FUTC100", -2.9, PriceAt("FUTC100", 30.0), true, -2, 30.0},
        {"FUT", 5, 0, false, 0, 0.0},
        {"EQ", 5, 0, false, 0, 0.0},
        {"IDX", 5, 0, false, 0, 0.0},
        {"FUTC100", 3e9, 0, false, 0, 0.0},
        {"FUTC100", nan, 0, false, 0, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.ticker) + " " + std::to_string(c.shares));
        auto view = TypeParam::Create();
        EXPECT_EQ(view->InitFromDrop(this->Instr(c.ticker), c.shares, c.price), c.taken);
        EXPECT_EQ(view->Ticker.Get() != nullptr, c.taken);
        EXPECT_EQ(view->Shares.Get(), c.wantShares);
        EXPECT_NEAR(view->Price.Get(), c.wantVolatility, 1e-3);
        const int basket = c.taken && this->kBasketFollowsShares ? std::abs(c.wantShares) : 1;
        EXPECT_EQ(view->BasketSize.Get(), basket);
    }
    // No quote on the chosen side: no volatility either.
    this->Instr("FUTC110")->Bid = 0.0;
    auto view = TypeParam::Create();
    ASSERT_TRUE(view->InitFromDrop(this->Instr("FUTC110"), -1, 0));
    EXPECT_EQ(view->Price.Get(), 0.0);
}

// An option the model cannot price, its underlying unknown, is refused by
// the drop like any other, and its reverse fails with the reason as the
// process's text, nothing placed.
TYPED_TEST(VolatilityKindsTest, AnOptionWithoutItsUnderlyingIsRefusedAndItsReverseFailsWithTheReason)
{
    auto orphan = Exchange::Option::Create();
    orphan->Ticker = "ORPHAN";
    orphan->Bid = 1.0;
    orphan->Ask = 2.0;
    auto dropped = TypeParam::Create();
    EXPECT_FALSE(dropped->InitFromDrop(orphan, 1, 0));
    EXPECT_EQ(dropped->Ticker.Get(), nullptr);

    auto view = this->template ListedKind<TypeParam>({{"Ticker", "FUTC100"}, {"Shares", "1"}});
    ASSERT_TRUE(view);
    view->Ticker.Set(orphan);
    view->Description.Set("orphan");
    this->calls.clear();
    std::vector<std::string> messages;
    const std::vector<Core::IBizObjPtr> selection{view};
    Core::ProcessCall call(view->GetClassName(), selection, this->Processor(), 0);
    EXPECT_FALSE(ExecStrategy::BuildReverseStgPrc::Create()->Run(call, nullptr, messages));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_THAT(messages[0], HasSubstr(view->StgName.Get() + ":orphan: "));
    EXPECT_THAT(messages[0], HasSubstr("Empty assoc called"));
    EXPECT_EQ(this->Processor()->Strategies.GetSize(), 1u);
    EXPECT_TRUE(this->template Sent<Remote::Calls::PlaceExecStrategy>().empty());
}

TYPED_TEST(VolatilityKindsTest, TheReverseTurnsTheDirectionAtTheVolatilityOfTheOtherSide)
{
    const struct {
        int shares;
        int wantShares;
        double wantVolatility;
    } cases[] = {{10, -10, 35.0}, {-4, 4, 25.0}, {0, 0, 35.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shares);
        auto source = TypeParam::Create();
        source->Account.Set(this->mp->FindAccount("A"));
        source->Ticker.Set(this->Instr("FUTC100"));
        source->Shares.Set(c.shares);
        source->BasketSize.Set(3);
        source->OrderIndent.Set(2);
        source->VolatilityType.SetValueText("Position");
        source->Price.Set(31.5);
        source->Comment.Set("kept apart");
        auto reverse = std::dynamic_pointer_cast<TypeParam>(source->BuildReverse());
        ASSERT_TRUE(reverse);
        EXPECT_NE(reverse->GetOID(), source->GetOID());
        EXPECT_EQ(reverse->Account.Get(), this->mp->FindAccount("A"));
        EXPECT_EQ(reverse->Ticker.Get(), this->Instr("FUTC100"));
        EXPECT_EQ(reverse->Shares.Get(), c.wantShares);
        EXPECT_EQ(reverse->BasketSize.Get(), 3);
        EXPECT_EQ(reverse->OrderIndent.Get(), 2);
        EXPECT_EQ(reverse->VolatilityType.GetValueText(), "Position");
        EXPECT_NEAR(reverse->Price.Get(), c.wantVolatility, 1e-3);
        EXPECT_EQ(reverse->Comment.Get(), "");
        EXPECT_EQ(source->Shares.Get(), c.shares);
    }
    auto lost = TypeParam::Create();
    ExecStrategy::ParamText::Read(lost->Ticker, "NOSUCH");
    EXPECT_THROW(lost->BuildReverse(), Core::QVExcept);
}

// Price is read-only while the strategy's status locks the parameters, and
// in work while the curve is not the trader's own; whatever order the mode,
// the status and the curve come in.
TYPED_TEST(VolatilityKindsTest, PriceIsLockedByTheStatusOrInWorkByACurveNotTheTraders)
{
    for (const bool working : {false, true})
        for (int status = 0; status <= 6; ++status)
            for (const char* curve : {"Instrument", "MarketMaker", "Position", ""})
                for (const bool curveFirst : {false, true}) {
                    SCOPED_TRACE(::testing::Message()
                                 << working << " " << status << " '" << curve << "' " << curveFirst);
                    auto view = TypeParam::Create();
                    if (curveFirst)
                        view->VolatilityType.SetValueText(curve);
                    view->CurrentStatus.Set(status);
                    if (working)
                        view->SetMode(Core::bomWork);
                    if (!curveFirst)
                        view->VolatilityType.SetValueText(curve);
                    // A choice cleared before the list's first use reads the
                    // default from then on: the lock follows what it reads.
                    const std::string reads = view->VolatilityType.GetValueText();
                    const bool want = (status >= 1 && status <= 3) || (working && reads != "Instrument");
                    EXPECT_EQ(view->Price.IsReadOnly(), want);
                    EXPECT_EQ(view->Shares.IsReadOnly(), status >= 1 && status <= 3);
                }
}

TYPED_TEST(VolatilityKindsTest, AChosenCurveSendsItselfOnlyAndTheServersCurveSendsNothing)
{
    auto view = this->template ListedKind<TypeParam>({{"Ticker", "FUTC100"}, {"VolatilityType", "MarketMaker"}});
    ASSERT_TRUE(view);
    EXPECT_TRUE(this->Changes().empty());  // entering work sends nothing
    EXPECT_TRUE(view->Price.IsReadOnly());

    view->VolatilityType.SetValueText("Instrument");
    EXPECT_FALSE(view->Price.IsReadOnly());
    view->VolatilityType.SetValueText("Instrument");
    view->Price.Set(23.456789);
    view->VolatilityType.SetValueText("Position");
    EXPECT_TRUE(view->Price.IsReadOnly());
    EXPECT_THAT(this->Changes(),
                ElementsAre("VolatilityType=Instrument", "Price=23.456789", "VolatilityType=Position"));

    // The server's maps: a known curve sets the lock, an unknown text keeps
    // the curve; neither sends anything. Running, Price stays locked.
    this->calls.clear();
    this->Update(view->GetOID(), 1000, {{"VolatilityType", "Instrument"}});
    EXPECT_FALSE(view->Price.IsReadOnly());
    this->Update(view->GetOID(), 1000, {{"VolatilityType", "Smile"}});
    EXPECT_EQ(view->VolatilityType.GetValueText(), "Instrument");
    this->Update(view->GetOID(), 3);
    EXPECT_TRUE(view->Price.IsReadOnly());
    this->Update(view->GetOID(), 1000, {{"VolatilityType", "Position"}, {"Price", "1e-07"}});
    this->Update(view->GetOID(), 1000, {{"VolatilityType", "Instrument"}});
    EXPECT_TRUE(view->Price.IsReadOnly());
    EXPECT_EQ(view->Price.Get(), 1e-07);
    this->Update(view->GetOID(), 4);
    EXPECT_FALSE(view->Price.IsReadOnly());
    EXPECT_TRUE(this->Changes().empty());
    EXPECT_THAT(this->posted, ::testing::IsEmpty());
}

TYPED_TEST(VolatilityKindsTest, ReportedValuesComeOnlyFromTheServer)
{
    auto view = this->template ListedKind<TypeParam>({{"Ticker", "FUTC100"}});
    ASSERT_TRUE(view);
    this->Update(view->GetOID(), 1000,
                 {{"SharesRest", "4"},
                  {"BidVol", "23.5"},
                  {"AskVol", "24.5"},
                  {"LastVol", "24"},
                  {"ExpectedOrderPrice", "7.25"},
                  {"UseVolatility", "23.456789"}});
    EXPECT_EQ(view->SharesRest.Get(), 4);
    EXPECT_EQ(view->BidVol.Get(), 23.5);
    EXPECT_EQ(view->AskVol.Get(), 24.5);
    EXPECT_EQ(view->LastVol.Get(), 24.0);
    EXPECT_EQ(view->ExpectedOrderPrice.Get(), 7.25);
    EXPECT_EQ(view->UseVolatility.Get(), 23.456789);
    view->BidVol.Set(1.0);
    EXPECT_TRUE(this->Changes().empty());
    // The server's values are not the trader's: a copy leaves them behind.
    ExecStrategy::ParamMap placed;
    view->Binder().BuildParameters(placed);
    EXPECT_EQ(placed.count("BidVol"), 0u);
    EXPECT_EQ(placed.count("SharesRest"), 0u);
}

// What only one of the two kinds has.
class VolatilityLimitViewTest : public VolatilityKindsTest<VolatilityLimitStrategyView> {};
class HunterViewTest : public VolatilityKindsTest<HunterIVStrategyView> {};

// The one function both kinds take their volatility from.
TEST_F(VolatilityLimitViewTest, TheOrderVolatilityIsZeroWithoutAnOptionOrAPrice)
{
    EXPECT_EQ(ExecStrategy::OrderVolatility(nullptr, 5.0), 0.0);
    EXPECT_EQ(ExecStrategy::OrderVolatility(Instr("FUT"), 5.0), 0.0);
    EXPECT_EQ(ExecStrategy::OrderVolatility(Instr("FUTC100"), 0.0), 0.0);
    EXPECT_NEAR(ExecStrategy::OrderVolatility(Instr("FUTC100"), PriceAt("FUTC100", 30.0)), 30.0, 1e-3);
}

TEST_F(VolatilityLimitViewTest, ItsSharesSetTheBasketAndItsMapHoldsItsSixParameters)
{
    auto view = VolatilityLimitStrategyView::Create();
    EXPECT_EQ(view->Sensibility.Get(), 2);
    view->Shares.Set(4);
    view->Shares.Set(-7);
    EXPECT_EQ(view->BasketSize.Get(), 7);
    view->Ticker.Set(Instr("FUTC100"));
    ExecStrategy::ParamMap placed;
    view->Binder().BuildParameters(placed);
    for (const char* name : {"Price", "Shares", "BasketSize", "Sensibility", "VolatilityType", "OrderIndent"})
        EXPECT_EQ(placed.count(name), 1u) << name;
    EXPECT_EQ(placed["VolatilityType"], "Instrument");
    EXPECT_EQ(placed["Shares"], "-7");
    auto reverse = std::dynamic_pointer_cast<VolatilityLimitStrategyView>([&] {
        view->Sensibility.Set(5);
        return view->BuildReverse();
    }());
    EXPECT_EQ(reverse->Sensibility.Get(), 5);
    EXPECT_FALSE(view->IsFollowingQuotes());
}

TEST_F(HunterViewTest, ItsReverseKeepsTheLimitSwitchAndStartsTheOrderLifetimeAtZero)
{
    auto view = HunterIVStrategyView::Create();
    view->Ticker.Set(Instr("FUTC100"));
    view->Shares.Set(10);
    view->OrderTimer.Set(30);
    view->UseAsVolatilityLimit.Set(true);
    auto reverse = std::dynamic_pointer_cast<HunterIVStrategyView>(view->BuildReverse());
    EXPECT_EQ(reverse->OrderTimer.Get(), 0);
    EXPECT_TRUE(reverse->UseAsVolatilityLimit.Get());
    EXPECT_EQ(reverse->BasketSize.Get(), 1);

    auto listed = ListedKind<HunterIVStrategyView>({{"Ticker", "FUTC100"}});
    EXPECT_FALSE(listed->IsFollowingQuotes());
    Update(listed->GetOID(), 1000, {{"if_Price", "7.5"}});
    EXPECT_EQ(listed->if_Price.Get(), 7.5);
    listed->OrderTimer.Set(30);
    listed->UseAsVolatilityLimit.Set(true);
    EXPECT_THAT(Changes(), ElementsAre("OrderTimer=30", "UseAsVolatilityLimit=true"));
}

}  // namespace
}  // namespace ExecStrategyTest
