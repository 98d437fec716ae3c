// The limit view: a new view, filling it from a dropped instrument, the
// reverse strategy, and the one-instrument view's quote subscription.
#include <cmath>
#include <limits>

#include <gmock/gmock.h>

#include "ClientBizObjLib/ExecStrategy/ParamText.h"
#include "CoreObjLib/QVExcept.h"
#include "tests/ClientBizObjLib/ExecStrategy/ExecStrategyFixture.h"

namespace ExecStrategyTest {
namespace {

class LimitViewTest : public ExecStrategyFixture {
protected:
    void SetUp() override
    {
        ExecStrategyFixture::SetUp();
        Instr("FUT")->Bid = 104.0;
        Instr("FUT")->Ask = 106.0;
    }
};

TEST_F(LimitViewTest, ANewViewStartsNewAndEditableUnderItsKindsName)
{
    auto view = LimitStrategyView::Create();
    EXPECT_EQ(view->StgName.Get(), "Limit");
    EXPECT_EQ(view->SrvClassName(), "LimitExecStrategy");
    EXPECT_TRUE(view->CanStart.Get());
    EXPECT_FALSE(view->CanStop.Get());
    EXPECT_TRUE(view->EnablePriceCorridor.Get());
    EXPECT_EQ(view->Shares.Get(), 1);
    EXPECT_EQ(view->BasketSize.Get(), 1);
    EXPECT_THROW(Core::Meta::BizObjFactory::Instance().CreateObject("OneInstrumentView"), Core::QVExcept);
}

TEST_F(LimitViewTest, ADropFillsTheViewOrIsRefused)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char* ticker;
        double shares;
        double price;
        bool taken;
        int wantShares;
        int wantBasket;
        double wantPrice;
    } cases[] = {
        {"FUT", 5, 0, true, 5, 5, 106.0},
        {"FUT", -3, 0, true, -3, 3, 104.0},
        {"FUT", 0, 0, true, 0, 0, 104.0},
        {"FUT", 2.9, 101.25, true, 2, 2, 101.25},
        {"FUT", -2.9, 101.25, true, -2, 2, 101.25},
        {"IDX", 5, 0, false, 1, 1, 0.0},
        {"FUT", 3e9, 0, false, 1, 1, 0.0},
        {"FUT", nan, 0, false, 1, 1, 0.0},
        {"FUT", -2147483648.0, 0, false, 1, 1, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.ticker) + " " + std::to_string(c.shares));
        auto view = LimitStrategyView::Create();
        EXPECT_EQ(view->InitFromDrop(Instr(c.ticker), c.shares, c.price), c.taken);
        EXPECT_EQ(view->Shares.Get(), c.wantShares);
        EXPECT_EQ(view->BasketSize.Get(), c.wantBasket);
        EXPECT_EQ(view->Price.Get(), c.wantPrice);
        EXPECT_EQ(view->Ticker.Get() != nullptr, c.taken);
    }
}

TEST_F(LimitViewTest, TheReverseSellsWhatTheSourceBuysAtTheBid)
{
    auto source = LimitStrategyView::Create();
    source->Account.Set(mp->FindAccount("A"));
    source->Ticker.Set(Instr("FUT"));
    source->Shares.Set(10);
    source->BasketSize.Set(3);
    source->StopPrice.Set(99.5);
    source->Price.Set(100.0);
    auto reverse = std::dynamic_pointer_cast<LimitStrategyView>(source->BuildReverse());
    ASSERT_TRUE(reverse);
    EXPECT_NE(reverse->GetOID(), source->GetOID());
    EXPECT_EQ(reverse->Account.Get(), mp->FindAccount("A"));
    EXPECT_EQ(reverse->Ticker.Get(), Instr("FUT"));
    EXPECT_EQ(reverse->Shares.Get(), -10);
    EXPECT_EQ(reverse->BasketSize.Get(), 3);
    EXPECT_EQ(reverse->StopPrice.Get(), 99.5);
    EXPECT_EQ(reverse->Price.Get(), 104.0);

    auto lost = LimitStrategyView::Create();
    ExecStrategy::ParamText::Read(lost->Ticker, "NOSUCH");
    EXPECT_THROW(lost->BuildReverse(), Core::QVExcept);
}

// The reverse's side decides its price: the ask when it buys, else the bid,
// a reverse of no shares too; the basket is the source's, whatever the
// shares set.
TEST_F(LimitViewTest, TheReversePricesItsSideAndAReverseOfNoSharesAtTheBid)
{
    const struct {
        int shares;
        int wantShares;
        double wantPrice;
    } cases[] = {{-5, 5, 106.0}, {10, -10, 104.0}, {0, 0, 104.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shares);
        auto source = LimitStrategyView::Create();
        source->Account.Set(mp->FindAccount("A"));
        source->Ticker.Set(Instr("FUT"));
        source->Shares.Set(c.shares);
        source->BasketSize.Set(4);
        source->Price.Set(100.0);
        auto reverse = std::dynamic_pointer_cast<LimitStrategyView>(source->BuildReverse());
        ASSERT_TRUE(reverse);
        EXPECT_EQ(reverse->Shares.Get(), c.wantShares);
        EXPECT_EQ(reverse->BasketSize.Get(), 4);
        EXPECT_EQ(reverse->Price.Get(), c.wantPrice);
    }
}

// The lowest count a 32-bit int holds has no opposite: a server's (or a
// trader's) shares that saturate to it give the highest basket, and its
// reverse the highest count, not an overflow.
TEST_F(LimitViewTest, SharesAtTheLowestIntKeepABasketAndAReverseThatFit)
{
    const int lowest = std::numeric_limits<int>::min();
    const int highest = std::numeric_limits<int>::max();
    for (const char* text : {"-2147483648", "-99999999999999999999"}) {
        SCOPED_TRACE(text);
        auto view = Listed({{"Ticker", "FUT"}, {"Shares", text}});
        ASSERT_TRUE(view);
        EXPECT_EQ(view->Shares.Get(), lowest);
        EXPECT_EQ(view->BasketSize.Get(), highest);
        auto reverse = std::dynamic_pointer_cast<LimitStrategyView>(view->BuildReverse());
        ASSERT_TRUE(reverse);
        EXPECT_EQ(reverse->Shares.Get(), highest);
        EXPECT_EQ(reverse->BasketSize.Get(), highest);
    }
    auto typed = LimitStrategyView::Create();
    typed->Shares.Set(lowest);
    EXPECT_EQ(typed->BasketSize.Get(), highest);
}

TEST_F(LimitViewTest, AWorkingViewFollowsTheQuotesOfItsCurrentInstrument)
{
    auto view = Listed({{"Ticker", "FUT"}});
    EXPECT_TRUE(view->IsFollowingQuotes());
    const std::size_t futSlots = Instr("FUT")->GetQuoteSignal().slot_count();
    Update(view->GetOID(), 1000, {{"Ticker", "EQ"}});
    EXPECT_EQ(view->Ticker.Get(), Instr("EQ"));
    EXPECT_EQ(Instr("FUT")->GetQuoteSignal().slot_count(), futSlots - 1);
    EXPECT_TRUE(view->IsFollowingQuotes());
    EXPECT_TRUE(Changes().empty());
}

}  // namespace
}  // namespace ExecStrategyTest

namespace ExecStrategyTest {
namespace {

TEST_F(LimitViewTest, ThePanelListsTheBoundParametersAndTheReportedValuesOfTheSelectedView)
{
    auto view = Listed();
    Processor()->SelectedStrategy.Set(view);
    EXPECT_EQ(Processor()->SelectedFields.Get(),
              "P Comment\nP AutoReStart\nP MaxOrdersCount\nP EnablePriceCorridor\n"
              "P PosGroup\nP Ticker\nR OpenShares\nR OpenPrice\nR OrderGM\n"
              "R OrderShares\nR OrderPrice\nP Price step\nP Shares\nP BasketSize\n"
              "P StopPrice\nR SharesRest\n");
    Processor()->SelectedStrategy.Set(nullptr);
    EXPECT_EQ(Processor()->SelectedFields.Get(), "");
}

}  // namespace
}  // namespace ExecStrategyTest
