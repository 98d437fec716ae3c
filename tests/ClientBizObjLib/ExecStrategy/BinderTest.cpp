// The parameter binding of a listed limit view: what the trader's edits
// send (exactly one change per edit, nothing on a status, a read-only flip,
// the server's echo or a value the server already holds), what the server
// may set, the order in which a map is applied, and what a change that does
// not reach the server leaves.
#include <cmath>
#include <limits>

#include <gmock/gmock.h>

#include "CoreObjLib/AttrSignal.h"
#include "CoreObjLib/QVExcept.h"
#include "tests/ClientBizObjLib/ExecStrategy/ExecStrategyFixture.h"

namespace ExecStrategyTest {
namespace {

using ExecStrategy::StrategyUpdateBuider;

class BinderTest : public ExecStrategyFixture {};

TEST_F(BinderTest, EachEditSendsExactlyItsChangesAndTheHookFirst)
{
    auto view = Listed({{"Ticker", "FUT"}, {"Price", "100.0"}, {"Shares", "1"}});
    view->Price.Set(12345.0);
    view->Shares.Set(-7);
    EXPECT_EQ(view->BasketSize.Get(), 7);
    EXPECT_EQ(Changes(), (std::vector<std::string>{"Price=12345.0", "BasketSize=7", "Shares=-7"}));
    for (const auto& change : Sent<Remote::Calls::ChangeExecStrategy>())
        EXPECT_EQ(change.StrategyId, view->GetOID());

    calls.clear();
    view->Price.Set(12345.0);  // the same value
    view->Price.SetReadOnly(true);  // a flip of the flag
    view->Price.SetReadOnly(false);
    view->Description.Set("unbound");
    view->MaxOrdersCount.Set(5);
    view->EnablePriceCorridor.Set(false);
    EXPECT_EQ(Changes(), (std::vector<std::string>{"MaxOrdersCount=5", "EnablePriceCorridor=false"}));
}

// A map of very many names (none of them the view's) is applied, and the
// binder keeps no room of its size for the maps after it.
TEST_F(BinderTest, AMapOfVeryManyNamesLeavesNoRoomOfItsSizeBehind)
{
    auto view = Listed({{"Price", "100.0"}});
    ExecStrategy::ParamMap many{{"Price", "101.5"}};
    for (std::size_t i = 0; i < 4 * StrategyUpdateBuider::kKeptApplyEntries; ++i)
        many["Unknown" + std::to_string(i)] = "1";
    view->Binder().ApplyParameters(many, *view);
    EXPECT_EQ(view->Price.Get(), 101.5);
    EXPECT_LE(view->Binder().KeptApplyRoom(), StrategyUpdateBuider::kKeptApplyEntries);
    view->Binder().ApplyParameters({{"Price", "102.5"}}, *view);
    EXPECT_EQ(view->Price.Get(), 102.5);
    EXPECT_GT(view->Binder().KeptApplyRoom(), 0u);
}

// The binder hears a view's parameters through the view's attribute hook: a
// parameter has no change signal of its own, and with a panel watching it as
// well an edit is sent once, before the panel hears of it.
TEST_F(BinderTest, AnEditReachesTheBinderOnceAndBeforeThePanel)
{
    auto view = Listed({{"Price", "100.0"}});
    for (Core::IAttr* attr : view->Binder().Bound())
        EXPECT_FALSE(attr->HasChangeSignal()) << unsigned(attr->GetID());
    std::vector<std::size_t> sentWhenHeard;
    Core::ConnectionGuard panel;
    for (Core::IAttr* attr : {static_cast<Core::IAttr*>(&view->Price), static_cast<Core::IAttr*>(&view->Description)})
        Core::Subscribe(
            *attr, [&](const Core::IAttrChangedInfo&) { sentWhenHeard.push_back(calls.size()); }, panel.Get());
    view->Price.Set(101.0);
    view->Description.Set("unbound");
    EXPECT_EQ(Changes(), (std::vector<std::string>{"Price=101.0"}));
    EXPECT_EQ(sentWhenHeard, (std::vector<std::size_t>{1, 1}));
}

// A binder that ends before the object it binds takes its hook with it; a
// view that ends while a panel watches its parameters leaves the panel's
// subscriptions harmless. A second binder of one object is refused.
TEST_F(BinderTest, ABinderOrAViewThatEndsLeavesNothingBehind)
{
    struct Sender final : ExecStrategy::IStrategyUpdateSender {
        std::vector<std::string> sent;
        void SendUpdate(const std::string& name, const std::string& value) override
        {
            sent.push_back(name + "=" + value);
        }
    } sender;
    auto viewer = StrategyLogViewer::Create();
    {
        StrategyUpdateBuider binder(sender);
        binder.BindAttribute(*viewer, viewer->RequestState);
        binder.MarkPlaced({});
        viewer->RequestState.Set("a");
        StrategyUpdateBuider second(sender);
        try {
            second.BindAttribute(*viewer, viewer->LogSize);
            FAIL();
        } catch (const Core::QVExcept& e) {
            EXPECT_THAT(e.what(),
                        ::testing::EndsWith("Attribute 'LogSize' cannot be bound in strategy StrategyLogViewer"));
        }
    }
    EXPECT_EQ(viewer->GetAttrHook(), nullptr);
    viewer->RequestState.Set("b");
    EXPECT_EQ(sender.sent, (std::vector<std::string>{"RequestState=a"}));

    int heard = 0;
    Core::ConnectionGuard panel;
    std::weak_ptr<LimitStrategyView> gone;
    {
        auto view = Listed();
        gone = view;
        for (Core::IAttr* attr : view->Binder().Bound())
            Core::Subscribe(
                *attr, [&](const Core::IAttrChangedInfo&) { ++heard; }, panel.Get());
        view->Price.Set(3.0);
        Processor()->Strategies.Clear();
    }
    EXPECT_TRUE(gone.expired());
    EXPECT_EQ(heard, 1);
    EXPECT_EQ(Changes(), (std::vector<std::string>{"Price=3.0"}));
    panel.Clear();
}

TEST_F(BinderTest, NothingIsSentBeforeTheStrategyIsOnTheServer)
{
    auto view = LimitStrategyView::Create();
    view->Account.Set(mp->FindAccount("A"));
    view->Price.Set(10.0);
    view->Shares.Set(3);
    view->SetMode(Core::bomWork);
    view->Comment.Set("x");
    EXPECT_TRUE(calls.empty());
}

TEST_F(BinderTest, StatusesAndTheServersOwnValuesSendNothing)
{
    auto view = Listed({{"Price", "100.0"}});
    Update(view->GetOID(), 3);
    Update(view->GetOID(), 0);
    Update(view->GetOID(), 1000, {{"Price", "101.5"}, {"Comment", "from server"}});
    EXPECT_EQ(view->Price.Get(), 101.5);
    EXPECT_EQ(view->Comment.Get(), "from server");
    // The trader typing what the server holds already sends nothing either.
    view->Price.Set(7.0);
    view->Price.Set(101.5);
    EXPECT_EQ(Changes(), (std::vector<std::string>{"Price=7.0", "Price=101.5"}));
    calls.clear();
    Update(view->GetOID(), 1000, {{"Price", "101.5"}});
    view->Price.Set(101.5);
    EXPECT_TRUE(calls.empty());
}

TEST_F(BinderTest, WhileRunningTheBoundParametersButAutoReStartAreReadOnly)
{
    auto view = Listed();
    Update(view->GetOID(), 3);
    EXPECT_FALSE(view->CanStart.Get());
    EXPECT_TRUE(view->CanStop.Get());
    for (Core::IAttr* attr : view->Binder().Bound())
        EXPECT_EQ(attr->IsReadOnly(), attr != &view->AutoReStart) << unsigned(attr->GetID());
    Update(view->GetOID(), 4);
    for (Core::IAttr* attr : view->Binder().Bound())
        EXPECT_FALSE(attr->IsReadOnly());
    view->CurrentStatus.Set(9);  // outside the codes: stored, nothing else
    EXPECT_EQ(view->CurrentStatus.Get(), 9);
    EXPECT_TRUE(view->CanStart.Get());
    EXPECT_TRUE(calls.empty());
}

// A write that reaches a locked parameter anyway (a page's script, an edit
// committed as the strategy starts) is not sent: the server's value comes
// back and the trader is told. AutoReStart stays the trader's.
TEST_F(BinderTest, AWriteToAParameterLockedWhileRunningIsNotSentAndPutBack)
{
    auto view = Listed({{"Price", "100.0"}, {"Comment", "kept"}});
    Update(view->GetOID(), 3);
    view->Price.Set(5.0);
    view->Comment.Set("typed");
    view->AutoReStart.Set(true);
    EXPECT_EQ(view->Price.Get(), 100.0);
    EXPECT_EQ(view->Comment.Get(), "kept");
    EXPECT_EQ(Changes(), (std::vector<std::string>{"AutoReStart=true"}));
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_NE(posted[0].find("'Price'"), std::string::npos) << posted[0];
    EXPECT_NE(posted[1].find("'Comment'"), std::string::npos) << posted[1];
    // The server's own values still land while it runs.
    Update(view->GetOID(), 1000, {{"Price", "101.0"}});
    EXPECT_EQ(view->Price.Get(), 101.0);
}

TEST_F(BinderTest, TheServerSetsParametersAndReportedValuesButNotWhatTheClientOwns)
{
    auto view = Listed();
    view->Selected.Set(true);
    Update(view->GetOID(), 1000,
           {{"StgName", "Mine"},
            {"SharesRest", "4"},
            {"OpenShares", "2"},
            {"LastStartDate", "134418870151234560"},
            {"CanStart", "false"},
            {"CanStop", "true"},
            {"CurrentStatus", "3"},
            {"Selected", "false"},
            {"OrderGM", "99.0"},
            {"OID", "000000000000000000000000"},
            {"Account", "B"},
            {"NoSuchParam", "1"}});
    EXPECT_EQ(view->StgName.Get(), "Mine");
    EXPECT_EQ(view->SharesRest.Get(), 4);
    EXPECT_EQ(view->OpenShares.Get(), 2);
    EXPECT_FALSE(view->LastStartDate.Get().is_special());
    EXPECT_TRUE(view->CanStart.Get());
    EXPECT_FALSE(view->CanStop.Get());
    EXPECT_EQ(view->CurrentStatus.Get(), 0);
    EXPECT_TRUE(view->Selected.Get());
    EXPECT_EQ(view->OrderGM.Get(), 0.0);
    EXPECT_EQ(view->Account.Get(), mp->FindAccount("A"));
    EXPECT_EQ(Processor()->FindStrategy(view->GetOID()), view);
    EXPECT_TRUE(calls.empty());
}

TEST_F(BinderTest, AMapIsAppliedInDeclarationOrderSoItsOwnBasketSizeWins)
{
    auto view = Listed({{"Shares", "-5"}, {"BasketSize", "2"}});
    EXPECT_EQ(view->Shares.Get(), -5);
    EXPECT_EQ(view->BasketSize.Get(), 2);
    Update(view->GetOID(), 1000, {{"BasketSize", "3"}, {"Shares", "10"}});
    EXPECT_EQ(view->BasketSize.Get(), 3);
    EXPECT_EQ(view->Shares.Get(), 10);
}

TEST_F(BinderTest, ARefusedTextKeepsTheValue)
{
    auto view = Listed({{"Price", "100.0"}});
    for (const char* bad : {"abc", "1e999", "nan"})
        Update(view->GetOID(), 1000, {{"Price", bad}});
    EXPECT_EQ(view->Price.Get(), 100.0);
}

TEST_F(BinderTest, AChangeThatDoesNotReachTheServerPutsBackTheServersValueAndSaysSo)
{
    auto view = Listed({{"Price", "100.0"}, {"StgName", "L1"}});
    port->Call = [](const Remote::SessionCall&) { throw Core::QVExcept(__FILE__, __LINE__, "Connection lost"); };
    view->Price.Set(120.0);
    EXPECT_EQ(view->Price.Get(), 100.0);
    view->Price.Set(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(view->Price.Get(), 100.0);
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_NE(posted[0].find("'Price'"), std::string::npos) << posted[0];
    EXPECT_NE(posted[0].find("Connection lost"), std::string::npos) << posted[0];
    EXPECT_NE(posted[1].find("can't be sent"), std::string::npos) << posted[1];
    // Not sent, so the next try sends.
    port->Call = [this](const Remote::SessionCall& call) { calls.push_back(call); };
    view->Price.Set(120.0);
    EXPECT_EQ(Changes(), (std::vector<std::string>{"Price=120.0"}));
}

TEST_F(BinderTest, BindingTwiceAndAMissingParameterFailWithTheirTexts)
{
    auto view = LimitStrategyView::Create();
    try {
        view->Binder().BindAttribute(*view, view->Price);
        FAIL();
    } catch (const Core::QVExcept& e) {
        EXPECT_THAT(e.what(), ::testing::EndsWith("Attribute 'Price' already binded in strategy LimitStrategyView"));
    }
    try {
        StrategyUpdateBuider::GetParam({}, "OpenShares");
        FAIL();
    } catch (const Core::QVExcept& e) {
        EXPECT_THAT(e.what(), ::testing::EndsWith("Param 'OpenShares' not found"));
    }
}

TEST_F(BinderTest, PositionAndOrderUpdatesReadTheirNumbersAndBadKindsChangeNothing)
{
    auto view = Listed({{"Ticker", "FUT"}});
    Update(view->GetOID(), 100, {{"Ticker", "FUT"}, {"OpenPrice", "12.5"}, {"OpenShares", "-3"}});
    EXPECT_EQ(view->OpenPrice.Get(), 12.5);
    EXPECT_EQ(view->OpenShares.Get(), -3);
    Update(view->GetOID(), 100, {{"Ticker", "FUT"}, {"OpenPrice", "13.0"}});  // OpenShares missing
    EXPECT_EQ(view->OpenPrice.Get(), 12.5);
    Update(view->GetOID(), 101, {{"Ticker", "FUT"}, {"ID", "xyz"}, {"Price", "99.0"}, {"Shares", "0"}});
    EXPECT_EQ(view->OrderPrice.Get(), 99.0);
    EXPECT_EQ(view->OrderGM.Get(), 0.0);
    for (std::uint16_t kind : {7, 99, 102, 999}) {
        Remote::StrategyUpdateResponse packet;
        packet.StrategyId = view->GetOID();
        packet.UpdateKind = kind;
        try {
            view->ApplyStrategyUpdate(packet);
            FAIL() << kind;
        } catch (const Core::QVExcept& e) {
            EXPECT_THAT(e.what(), ::testing::EndsWith("Unknown StrategyUpdateType " + std::to_string(kind)));
        }
    }
    EXPECT_EQ(view->CurrentStatus.Get(), 0);
    EXPECT_TRUE(calls.empty());
}

}  // namespace
}  // namespace ExecStrategyTest
