// The market maker and the speed test, the two kinds that take any
// instrument but an index and nothing else of a drop: defaults, restrictions,
// the lock the market maker's reference puts on `Volatility`, what edits and
// the server's maps send, and the figures the server reports.
#include <string>

#include <gmock/gmock.h>

#include "ClientBizObjLib/ExecStrategy/MarketMakerStrategyView.h"
#include "ClientBizObjLib/ExecStrategy/SpeedTestStrategyView.h"
#include "CoreObjLib/Process/MessageList.h"
#include "CoreObjLib/QVExcept.h"
#include "tests/ClientBizObjLib/ExecStrategy/ExecStrategyFixture.h"

namespace ExecStrategyTest {
namespace {

using ExecStrategy::MarketMakerStrategyView;
using ExecStrategy::SpeedTestStrategyView;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The restrictions the view fails, as "Start" lists them.
std::vector<std::string> Failed(Core::IBizObj& view)
{
    std::vector<std::string> failed;
    view.GetClassInfo().CheckRestrictions(view, &Core::Meta::ClassInfo<Core::MessageList>::Instance(), failed);
    return failed;
}

class MarketMakerViewTest : public ExecStrategyFixture {};

TEST_F(MarketMakerViewTest, ANewViewHoldsTheDefaultsAndNeedsItsShares)
{
    auto view = MarketMakerStrategyView::Create();
    EXPECT_EQ(view->StgName.Get(), "Market Maker");
    EXPECT_EQ(view->SrvClassName(), "MarketMakerExecStrategy");
    EXPECT_EQ(view->Sensibility.Get(), 1);
    EXPECT_EQ(view->Shares.Get(), 0);
    EXPECT_EQ(view->Spread.Get(), 14);
    EXPECT_EQ(view->Indent.Get(), 2.0);
    EXPECT_EQ(view->Type.GetValueText(), "LastPrice");
    EXPECT_EQ(view->Shift.Get(), 0);
    EXPECT_EQ(view->MaxShares.Get(), 200);
    EXPECT_EQ(view->Volatility.Get(), 0.0);
    std::vector<std::string> choices;
    view->Type.GetValueTexts(choices);
    EXPECT_THAT(choices, ElementsAre("LastPrice", "TPrice", "Spread", "DefVolatility"));
    EXPECT_THAT(Failed(*view), ElementsAre("Value of 'Shares' should not be empty"));
    EXPECT_THROW(view->BuildReverse(), Core::QVExcept);
}

TEST_F(MarketMakerViewTest, TheSpreadLiesBetweenOneAndFiftyThousand)
{
    const struct {
        int spread;
        std::vector<std::string> failed;
    } cases[] = {
        {0, {"The value of 'Spread' must be between 1.0 and 50000.0", "Value of 'Spread' should not be empty"}},
        {1, {}},
        {50000, {}},
        {50001, {"The value of 'Spread' must be between 1.0 and 50000.0"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.spread);
        auto view = MarketMakerStrategyView::Create();
        view->Shares.Set(5);
        view->Spread.Set(c.spread);
        EXPECT_EQ(Failed(*view), c.failed);
    }
    auto view = MarketMakerStrategyView::Create();
    view->Shares.Set(5);
    view->Sensibility.Set(0);
    EXPECT_THAT(Failed(*view), ElementsAre("Value of 'Sensibility' should not be empty"));
}

TEST_F(MarketMakerViewTest, ADropTakesAnythingButAnIndexAndOnlyTheInstrument)
{
    for (const char* ticker : {"FUT", "FUTC100", "EQ", "IDX"}) {
        SCOPED_TRACE(ticker);
        const bool taken = std::string(ticker) != "IDX";
        auto view = MarketMakerStrategyView::Create();
        EXPECT_EQ(view->InitFromDrop(Instr(ticker), 7, 101.5), taken);
        EXPECT_EQ(view->Ticker.Get(), taken ? Instr(ticker) : nullptr);
        EXPECT_EQ(view->Shares.Get(), 0);
        EXPECT_EQ(view->Volatility.Get(), 0.0);
    }
}

TEST_F(MarketMakerViewTest, StartWithoutSharesShowsTheRestrictionAndAsksNothing)
{
    auto view = ListedKind<MarketMakerStrategyView>({{"Ticker", "FUT"}});
    ASSERT_TRUE(view);
    view->Start();
    EXPECT_THAT(ErrorBoxes(), ElementsAre(::testing::EndsWith("Value of 'Shares' should not be empty")));
    EXPECT_TRUE(Sent<Remote::Calls::StartExecStrategy>().empty());
    view->Shares.Set(5);
    view->Start();
    EXPECT_EQ(Sent<Remote::Calls::StartExecStrategy>().size(), 1u);
    EXPECT_EQ(view->CurrentStatus.Get(), 2);
}

// Volatility is read-only while the status locks the parameters or the
// reference is not "TPrice", in every mode, whatever order they come in.
TEST_F(MarketMakerViewTest, VolatilityIsLockedByTheStatusOrAReferenceOtherThanTheModelPrice)
{
    for (const bool working : {false, true})
        for (int status = 0; status <= 6; ++status)
            for (const char* type : {"LastPrice", "TPrice", "Spread", "DefVolatility", ""})
                for (const bool typeFirst : {false, true}) {
                    SCOPED_TRACE(::testing::Message() << working << " " << status << " '" << type << "' " << typeFirst);
                    const bool locked = status >= 1 && status <= 3;
                    auto view = MarketMakerStrategyView::Create();
                    if (typeFirst)
                        view->Type.SetValueText(type);
                    view->CurrentStatus.Set(status);
                    if (working)
                        view->SetMode(Core::bomWork);
                    if (!typeFirst)
                        view->Type.SetValueText(type);
                    EXPECT_EQ(view->Volatility.IsReadOnly(), locked || std::string(type) != "TPrice");
                    EXPECT_EQ(view->Spread.IsReadOnly(), locked);
                }
    auto fresh = MarketMakerStrategyView::Create();
    EXPECT_TRUE(fresh->Volatility.IsReadOnly());
}

TEST_F(MarketMakerViewTest, AReferenceSendsItselfOnlyAndAVolatilityGoesOutExactly)
{
    auto view = ListedKind<MarketMakerStrategyView>({{"Ticker", "FUT"}, {"Type", "TPrice"}});
    ASSERT_TRUE(view);
    EXPECT_THAT(Changes(), IsEmpty());
    EXPECT_FALSE(view->Volatility.IsReadOnly());
    view->Type.SetValueText("LastPrice");
    view->Type.SetValueText("TPrice");
    view->Shares.Set(5);
    view->Volatility.Set(23.456789);
    view->Volatility.Set(1e-07);
    EXPECT_THAT(Changes(),
                ElementsAre("Type=LastPrice", "Type=TPrice", "Shares=5", "Volatility=23.456789", "Volatility=1e-07"));
    calls.clear();
    Update(view->GetOID(), 1000, {{"Type", "Bogus"}, {"Volatility", "23.456789"}});
    EXPECT_EQ(view->Type.GetValueText(), "TPrice");
    EXPECT_EQ(view->Volatility.Get(), 23.456789);
    Update(view->GetOID(), 1000, {{"Type", "Spread"}});
    EXPECT_TRUE(view->Volatility.IsReadOnly());
    EXPECT_THAT(Changes(), IsEmpty());
    EXPECT_THAT(posted, IsEmpty());
}

TEST_F(MarketMakerViewTest, TheQuotesAndTheReferenceComeOnlyFromTheServer)
{
    auto view = ListedKind<MarketMakerStrategyView>({{"Ticker", "FUT"}});
    ASSERT_TRUE(view);
    EXPECT_TRUE(view->IsFollowingQuotes());
    Update(view->GetOID(), 1000,
           {{"BuyPrice", "103"},
            {"BuyShares", "5"},
            {"SellPrice", "107"},
            {"SellShares", "5"},
            {"ReferenceValue", "105"},
            {"UseVolatility", "23.456789"}});
    EXPECT_EQ(view->BuyPrice.Get(), 103.0);
    EXPECT_EQ(view->BuyShares.Get(), 5);
    EXPECT_EQ(view->SellPrice.Get(), 107.0);
    EXPECT_EQ(view->SellShares.Get(), 5);
    EXPECT_EQ(view->ReferenceValue.Get(), 105.0);
    EXPECT_EQ(view->UseVolatility.Get(), 23.456789);
    view->BuyPrice.Set(1.0);
    EXPECT_THAT(Changes(), IsEmpty());
    ExecStrategy::ParamMap placed;
    view->Binder().BuildParameters(placed);
    for (const char* name : {"Sensibility", "Shares", "Spread", "Indent", "Type", "Shift", "MaxShares", "Volatility"})
        EXPECT_EQ(placed.count(name), 1u) << name;
    EXPECT_EQ(placed.count("BuyPrice"), 0u);
    EXPECT_EQ(placed["Indent"], "2.0");
}

class SpeedTestViewTest : public ExecStrategyFixture {};

TEST_F(SpeedTestViewTest, ANewTestSendsTenOrdersTenStepsUnderTheBidAndNeedsBoth)
{
    auto view = SpeedTestStrategyView::Create();
    EXPECT_EQ(view->StgName.Get(), "Speed test");
    EXPECT_EQ(view->SrvClassName(), "SpeedTestExecStrategy");
    EXPECT_EQ(view->BidIndent.Get(), 10);
    EXPECT_EQ(view->OrderCount.Get(), 10);
    EXPECT_THAT(Failed(*view), IsEmpty());
    view->BidIndent.Set(0);
    view->OrderCount.Set(0);
    EXPECT_THAT(Failed(*view),
                ElementsAre("Value of 'BidIndent' should not be empty", "Value of 'OrderCount' should not be empty"));
    view->BidIndent.Set(-1);
    view->OrderCount.Set(1);
    EXPECT_THAT(Failed(*view), IsEmpty());
    EXPECT_THROW(view->BuildReverse(), Core::QVExcept);
    EXPECT_FALSE(view->InitFromDrop(Instr("IDX"), 5, 100));
    EXPECT_EQ(view->Ticker.Get(), nullptr);
    EXPECT_TRUE(view->InitFromDrop(Instr("FUT"), 5, 100));
    EXPECT_EQ(view->Ticker.Get(), Instr("FUT"));
    EXPECT_EQ(view->BidIndent.Get(), -1);
}

TEST_F(SpeedTestViewTest, TheFiguresComeFromTheServerAndTheTestsParametersGoToIt)
{
    auto view = ListedKind<SpeedTestStrategyView>({{"Ticker", "FUT"}});
    ASSERT_TRUE(view);
    Update(view->GetOID(), 1000,
           {{"OrdersSend", "10"},
            {"MinPending", "250"},
            {"MaxPending", "9000000000"},
            {"AvgPending", "612.5"},
            {"MinCanceled", "-3"},
            {"MaxCanceled", "800"},
            {"AvgCanceled", "455.25"}});
    EXPECT_EQ(view->OrdersSend.Get(), 10);
    EXPECT_EQ(view->MinPending.Get(), 250);
    EXPECT_EQ(view->MaxPending.Get(), 2147483647);
    EXPECT_EQ(view->AvgPending.Get(), 612.5);
    EXPECT_EQ(view->MinCanceled.Get(), -3);
    EXPECT_EQ(view->MaxCanceled.Get(), 800);
    EXPECT_EQ(view->AvgCanceled.Get(), 455.25);
    view->OrdersSend.Set(1);
    view->BidIndent.Set(3);
    view->OrderCount.Set(20);
    EXPECT_THAT(Changes(), ElementsAre("BidIndent=3", "OrderCount=20"));
}

}  // namespace
}  // namespace ExecStrategyTest
