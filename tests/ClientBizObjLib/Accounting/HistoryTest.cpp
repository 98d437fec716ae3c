// The history viewer and the order status history fed by the server's
// packets: what each request sends, how the answers fill the lists, and the
// request state that a failed call, a login or "Clear" frees.
#include <algorithm>
#include <stdexcept>

#include "ClientBizObjLib/Accounting/BuildHistoryViewerPrc.h"
#include "ClientBizObjLib/Accounting/HistoryViewer.h"
#include "ClientBizObjLib/Accounting/OrderStatusHistory.h"
#include "ClientBizObjLib/Accounting/ShowOrderStatusHistoryPrc.h"
#include "CoreObjLib/AttrConverter.h"
#include "CoreObjLib/ProcessCall.h"
#include "CoreObjLib/QVExcept.h"
#include "tests/ClientBizObjLib/Accounting/AccountingFixture.h"

namespace {

using namespace AccountingTest;
using Exchange::HistoryViewer;
namespace pt = boost::posix_time;
using Request = Remote::Calls::RequestHistory;

class HistoryTest : public AccountingFixture {
protected:
    void SetUp() override
    {
        AccountingFixture::SetUp();
        Handle(AccountPacket("SIM-01", true));
        viewer = HistoryViewer::GetInstance();
        std::vector<std::string> none;
        Core::ProcessCall call("HistoryViewer", {viewer}, viewer, 0);
        viewer->Clear(call, viewer, none);
        viewer->HistoryType.SetValueId(HistoryViewer::kAccount);
        viewer->BeginDate = pt::ptime(boost::gregorian::date(2026, 3, 10), pt::hours(15) + pt::minutes(40));
        calls.clear();
    }
    void TearDown() override
    {
        viewer->SetMode(Core::bomCreated);
        AccountingFixture::TearDown();
    }
    bool Run(const char* process)
    {
        Core::ProcessCall call("HistoryViewer", {viewer}, viewer, 0);
        return call.Run(process);
    }
    static Exchange::TradeData TradeRow(std::int64_t id)
    {
        Exchange::TradeData t;
        t.ID = id;
        t.Ticker = "FUT";
        t.Price = Dec(100);
        t.Shares = Dec(1);
        t.Time = InDays(-1);
        return t;
    }
    Remote::TradeHistoryResponse Trades(std::uint32_t total, int rows, std::int64_t firstId = 1)
    {
        Remote::TradeHistoryResponse p;
        p.TotalCount = total;
        for (int i = 0; i < rows; ++i)
            p.Rows.push_back(TradeRow(firstId + i));
        return p;
    }

    std::shared_ptr<HistoryViewer> viewer;
};

TEST_F(HistoryTest, ARequestSendsTheDaysStartThePageAndTheFilterAndEmptiesTheLists)
{
    EXPECT_EQ(viewer->HistoryType.GetValueText(), "account");
    viewer->Account.Set(mp->FindAccount("SIM-01"));
    viewer->AccountChanges.AddObject(Exchange::AccountHistory::Create());
    viewer->RequestTicker = std::string("FUT");
    ASSERT_TRUE(Run("RequestHistory"));
    const auto sent = Sent<Request>();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], (Request{"SIM-01", 0, pt::ptime(boost::gregorian::date(2026, 3, 10)), 50, "FUT", 0}));
    EXPECT_EQ(viewer->Status.Get(), "Requesting 50 account history from 10.03.2026 ...");
    EXPECT_FALSE(viewer->RequestAvailable.Get());
    EXPECT_EQ(viewer->AccountChanges.GetSize(), 0u);

    // One request at a time: nothing at all changes.
    ASSERT_TRUE(Run("RequestHistory"));
    EXPECT_EQ(Sent<Request>().size(), 1u);
    EXPECT_EQ(viewer->Status.Get(), "Requesting 50 account history from 10.03.2026 ...");
}

TEST_F(HistoryTest, WithoutAnAccountAManagerIsAskedToChooseOneAndATraderAsksForAll)
{
    rights = {"accountMgr"};
    Run("RequestHistory");
    EXPECT_TRUE(Sent<Request>().empty());
    EXPECT_EQ(viewer->Status.Get(), "Please choose an account!");
    EXPECT_TRUE(viewer->RequestAvailable.Get());
    rights.clear();
    Run("RequestHistory");
    ASSERT_EQ(Sent<Request>().size(), 1u);
    EXPECT_EQ(Sent<Request>()[0].Account, "");
}

TEST_F(HistoryTest, AnswersCountTheirRowsAndOfferTheNextPageWhileTheTotalIsLarger)
{
    struct Case {
        std::uint32_t total;
        int rows;
        bool next;
    };
    viewer->Account.Set(mp->FindAccount("SIM-01"));
    viewer->HistoryType.SetValueId(HistoryViewer::kTrade);
    for (const Case c : {Case{120, 50, true}, Case{50, 50, false}, Case{0, 0, false}}) {
        Run("RequestHistory");
        Handle(Trades(c.total, c.rows));
        EXPECT_TRUE(viewer->RequestAvailable.Get());
        EXPECT_EQ(viewer->Status.Get(), fmt::format("Received {} trade history from {}", c.rows, c.total));
        EXPECT_EQ(viewer->NextAvailable.Get(), c.next);
        EXPECT_EQ(viewer->Trades.GetSize(), static_cast<std::size_t>(c.rows));
    }
}

TEST_F(HistoryTest, TradeRowsTakeTheAccountTheRequestWasSentWith)
{
    viewer->Account.Set(mp->FindAccount("SIM-01"));
    viewer->HistoryType.SetValueId(HistoryViewer::kTrade);
    Run("RequestHistory");
    viewer->Account.Set(nullptr);
    Handle(Trades(2, 2));
    ASSERT_EQ(viewer->Trades.GetSize(), 2u);
    for (const auto& t : viewer->Trades)
        EXPECT_EQ(t->Account.Get(), "SIM-01");
}

TEST_F(HistoryTest, TheNextPageStartsAfterTheLastRowShown)
{
    viewer->Account.Set(mp->FindAccount("SIM-01"));
    // Trades and orders: after the last row's number; none shown, from the start.
    viewer->HistoryType.SetValueId(HistoryViewer::kTrade);
    Run("RequestNext");
    Handle(Trades(120, 50, 7'000'000'001));
    Run("RequestNext");
    ASSERT_EQ(Sent<Request>().size(), 2u);
    EXPECT_EQ(Sent<Request>()[0].LastNumber, 0u);
    EXPECT_EQ(Sent<Request>()[1].LastNumber, 7'000'000'050u);
    Handle(Trades(70, 50, 7'000'000'051));

    viewer->HistoryType.SetValueId(HistoryViewer::kOrder);
    Run("RequestHistory");
    Remote::OrderHistoryResponse orders;
    orders.TotalCount = 9;
    Exchange::FullOrderData o;
    Core::Uuid::Generate(o.OrderId);
    o.ID = 4'000'000'007;
    o.Ticker = "NOT-IN-CATALOGUE";
    o.Account = "SIM-01";
    o.Status = Exchange::OrderStatusType::Filled;
    orders.Rows.push_back(o);
    Handle(orders);
    ASSERT_EQ(viewer->Orders.GetSize(), 1u);
    Run("RequestNext");
    EXPECT_EQ(Sent<Request>().back().LastNumber, 4'000'000'007u);

    // Account states: at the last row's exact moment, after the rows of that
    // moment already shown, however many rows the day holds.
    viewer->HistoryType.SetValueId(HistoryViewer::kAccount);
    Run("RequestHistory");
    Remote::AccountHistoryResponse states;
    states.TotalCount = 500;
    const pt::ptime noon(boost::gregorian::date(2026, 3, 10), pt::hours(12));
    for (const pt::ptime t : {noon - pt::minutes(1), noon, noon}) {
        Remote::AccountHistoryData s;
        s.ChangeDate = t;
        s.Money = Dec(1000);
        states.Rows.push_back(s);
    }
    Handle(states);
    Run("RequestNext");
    const Request next = Sent<Request>().back();
    EXPECT_EQ(next.Begin, noon);
    EXPECT_EQ(next.LastNumber, 2u);
    EXPECT_EQ(viewer->BeginDate.Get(), noon);
    EXPECT_EQ(viewer->AccountChanges.GetSize(), 0u);
}

TEST_F(HistoryTest, AWorkingOrderOfAPageCancelsThroughTheSessionsOrderProcessor)
{
    viewer->Account.Set(mp->FindAccount("SIM-01"));
    viewer->HistoryType.SetValueId(HistoryViewer::kOrder);
    Run("RequestHistory");
    Remote::OrderHistoryResponse page;
    page.TotalCount = 1;
    Exchange::FullOrderData o;
    Core::Uuid::Generate(o.OrderId);
    o.ID = 77;
    o.Ticker = "FUT";
    o.Account = "SIM-01";
    o.Status = Exchange::OrderStatusType::Pending;
    page.Rows.push_back(o);
    Handle(page);
    ASSERT_EQ(viewer->Orders.GetSize(), 1u);
    calls.clear();
    viewer->Orders.At(0)->Cancel();
    const auto cancels = Sent<Remote::Calls::CancelOrder>();
    ASSERT_EQ(cancels.size(), 1u);
    EXPECT_EQ(cancels[0].OrderId, 77);
}

// The server's pages of account states: from the first state at or after
// the start, past the `LastNumber` states at exactly the start.
Remote::AccountHistoryResponse StatesPage(const std::vector<Remote::AccountHistoryData>& states, const Request& asked)
{
    auto first = std::find_if(states.begin(), states.end(),
                              [&](const Remote::AccountHistoryData& s) { return s.ChangeDate >= asked.Begin; });
    for (std::uint64_t skip = asked.LastNumber; skip > 0 && first != states.end() && first->ChangeDate == asked.Begin;
         --skip)
        ++first;
    Remote::AccountHistoryResponse page;
    page.TotalCount = static_cast<std::uint32_t>(states.end() - first);
    page.Rows.assign(first, first + std::min<std::ptrdiff_t>(states.end() - first, asked.PageSize));
    return page;
}

TEST_F(HistoryTest, PagingThroughStatesOfOneMomentShowsEveryStateOnceInOrder)
{
    // An order filling five levels in one pass leaves five states at noon.
    const pt::ptime noon(boost::gregorian::date(2026, 3, 10), pt::hours(12));
    std::vector<Remote::AccountHistoryData> states;
    for (const auto& [at, count] : {std::pair{noon - pt::minutes(5), 1}, {noon, 5}, {noon + pt::minutes(1), 2}})
        for (int i = 0; i < count; ++i) {
            Remote::AccountHistoryData s;
            s.ChangeDate = at;
            s.Money = Dec(1000 + static_cast<int>(states.size()));
            states.push_back(s);
        }
    viewer->Account.Set(mp->FindAccount("SIM-01"));
    for (const int size : {1, 2, 50}) {
        SCOPED_TRACE(size);
        viewer->BeginDate = noon;
        viewer->RequestSize = size;
        std::vector<double> shown;
        Run("RequestHistory");
        for (int pages = 0; pages <= 20; ++pages) {
            Handle(StatesPage(states, Sent<Request>().back()));
            for (const auto& row : viewer->AccountChanges) {
                shown.push_back(row->Money.Get().ToDouble());
                EXPECT_EQ(row->Account.Get(), "SIM-01");  // the requested account's states
            }
            if (!viewer->NextAvailable.Get())
                break;
            Run("RequestNext");
        }
        ASSERT_EQ(shown.size(), states.size());
        for (std::size_t i = 0; i < states.size(); ++i)
            EXPECT_EQ(shown[i], 1000.0 + static_cast<double>(i)) << i;
    }
}

TEST_F(HistoryTest, AFailedCallALoginAndClearEachFreeTheRequest)
{
    viewer->Account.Set(mp->FindAccount("SIM-01"));
    port->Call = [](const Remote::SessionCall&) { throw std::runtime_error("Not connected"); };
    Run("RequestHistory");
    EXPECT_TRUE(viewer->RequestAvailable.Get());
    EXPECT_EQ(viewer->Status.Get(), "");
    port->Call = [this](const Remote::SessionCall& call) { calls.push_back(call); };

    Run("RequestHistory");
    ASSERT_FALSE(viewer->RequestAvailable.Get());
    Login();  // the answer was lost with the session
    EXPECT_TRUE(viewer->RequestAvailable.Get());

    viewer->RequestSize = 7;
    viewer->RequestTicker = std::string("FUT");
    Run("RequestHistory");
    ASSERT_FALSE(viewer->RequestAvailable.Get());
    ASSERT_TRUE(Run("Clear"));
    EXPECT_TRUE(viewer->RequestAvailable.Get());
    EXPECT_EQ(viewer->RequestSize.Get(), 50);
    EXPECT_EQ(viewer->RequestTicker.Get(), "");
    EXPECT_EQ(viewer->Account.Get(), nullptr);
    EXPECT_EQ(viewer->HistoryType.GetValueId(), HistoryViewer::kAccount);
    EXPECT_FALSE(viewer->BeginDate.Get().is_special());
}

TEST_F(HistoryTest, APageSizeBelowOneIsRefusedAndTheSizeKept)
{
    // As the form writes it: the field's text.
    for (const char* text : {"0", "-5", "abc"}) {
        EXPECT_THROW(Core::AttrConverter::FromString(&viewer->GetAttr("RequestSize"), text), Core::QVExcept) << text;
        EXPECT_EQ(viewer->RequestSize.Get(), 50);
    }
    Core::AttrConverter::FromString(&viewer->GetAttr("RequestSize"), "1");
    EXPECT_EQ(viewer->RequestSize.Get(), 1);
}

TEST_F(HistoryTest, ShowAccountHistoryPointsTheViewerAtTheAccountAndAsksAtOnce)
{
    auto sim = mp->FindAccount("SIM-01");
    Exchange::BuildHistoryViewerPrc process;
    EXPECT_FALSE(process.IsAvailable(nullptr, {}));
    ASSERT_TRUE(process.IsAvailable(nullptr, {sim}));
    viewer->HistoryType.SetValueId(HistoryViewer::kOrder);
    viewer->BeginDate = pt::ptime();
    Core::ProcessCall call("Account", {sim}, nullptr, 0);
    EXPECT_EQ(process.GetTargetObject(call), viewer);
    EXPECT_EQ(viewer->Account.Get(), sim);
    ASSERT_EQ(Sent<Request>().size(), 1u);
    EXPECT_EQ(Sent<Request>()[0].Account, "SIM-01");
    EXPECT_EQ(Sent<Request>()[0].Kind, 0);
    EXPECT_FALSE(viewer->BeginDate.Get().is_special());
    EXPECT_EQ(Sent<Request>()[0].Begin, pt::ptime(viewer->BeginDate.Get().date()));
}

// --- Order status history ---------------------------------------------------

class OrderStatusHistoryTest : public AccountingFixture {
protected:
    void SetUp() override
    {
        AccountingFixture::SetUp();
        history = Exchange::OrderStatusHistory::GetInstance();
        history->ResetForLogin();
        history->CurOrder.Set(nullptr);
        calls.clear();
    }
    std::shared_ptr<Exchange::ClientOrder> Order()
    {
        auto order = Exchange::ClientOrder::Create();
        order->ID = 5'000'000'001;
        return order;
    }
    Core::IBizObjPtr Show(const Core::IBizObjPtr& obj)
    {
        Exchange::ShowOrderStatusHistoryPrc process;
        Core::ProcessCall call("ClientOrder", {obj}, nullptr, 0);
        return process.GetTargetObject(call);
    }
    static Remote::OrderStatusHistoryResponse Answer(const Core::Uuid& order, std::vector<int> statuses)
    {
        Remote::OrderStatusHistoryResponse p;
        p.OrderId = order;
        for (const int s : statuses) {
            Exchange::OrderStatusData d;
            d.Moment = InDays(-1);
            d.StatusCode = static_cast<std::int16_t>(s);
            d.SharesRest = Remote::Decimal::FromCount(1'500'000);
            d.ID = 5'000'000'001;
            d.Message = "m" + std::to_string(s);
            p.Rows.push_back(d);
        }
        return p;
    }
    std::shared_ptr<Exchange::OrderStatusHistory> history;
};

TEST_F(OrderStatusHistoryTest, OneRequestPerOrderUntilItsAnswerFillsTheRowsInOrder)
{
    auto order = Order();
    EXPECT_EQ(Show(order), history);
    EXPECT_EQ(Show(order), history);
    using Asked = Remote::Calls::RequestOrderStatusHistory;
    ASSERT_EQ(Sent<Asked>().size(), 1u);
    EXPECT_EQ(Sent<Asked>()[0].OrderId, order->GetOID());
    Handle(Answer(order->GetOID(), {2, 3, 3, 7}));
    ASSERT_EQ(history->StatusHistory.GetSize(), 4u);
    EXPECT_EQ(history->StatusHistory.At(0)->StatusName.Get(), "received");
    EXPECT_EQ(history->StatusHistory.At(3)->StatusName.Get(), "filled");
    EXPECT_EQ(history->StatusHistory.At(1)->Message.Get(), "m3");
    EXPECT_DOUBLE_EQ(history->StatusHistory.At(0)->SharesRest.Get(), 1.5);
    EXPECT_FALSE(history->IsPending());
}

TEST_F(OrderStatusHistoryTest, ALateAnswerForAnotherOrderAddsNothingAndFreesTheRequest)
{
    auto first = Order(), second = Order();
    Show(first);
    Show(second);  // still pending: not sent
    using Asked = Remote::Calls::RequestOrderStatusHistory;
    EXPECT_EQ(Sent<Asked>().size(), 1u);
    Handle(Answer(first->GetOID(), {2, 3}));  // logged by the dispatcher
    EXPECT_EQ(history->StatusHistory.GetSize(), 0u);
    Show(second);
    ASSERT_EQ(Sent<Asked>().size(), 2u);
    EXPECT_EQ(Sent<Asked>()[1].OrderId, second->GetOID());
    // A status without a name: the rows before it stay.
    Handle(Answer(second->GetOID(), {2, 42, 3}));
    EXPECT_EQ(history->StatusHistory.GetSize(), 1u);
}

TEST_F(OrderStatusHistoryTest, AFailedCallAndALoginFreeTheRequestAndOnlyAnOrderIsShown)
{
    auto order = Order();
    port->Call = [](const Remote::SessionCall&) { throw std::runtime_error("Not connected"); };
    EXPECT_THROW(Show(order), std::runtime_error);
    EXPECT_FALSE(history->IsPending());
    port->Call = [this](const Remote::SessionCall& call) { calls.push_back(call); };
    Show(order);
    EXPECT_TRUE(history->IsPending());
    Login();
    EXPECT_FALSE(history->IsPending());
    Show(order);
    EXPECT_EQ(Sent<Remote::Calls::RequestOrderStatusHistory>().size(), 2u);

    EXPECT_THROW(Show(mp->FindAccount("none")), Core::QVExcept);
    Handle(AccountPacket("SIM-01", true));
    try {
        Show(mp->FindAccount("SIM-01"));
        ADD_FAILURE() << "an account was taken for an order";
    } catch (const Core::QVExcept& e) {
        EXPECT_NE(std::string(e.what()).find("ShowOrderStatusHistoryPrc required Order"), std::string::npos);
    }
    EXPECT_EQ(history->CurOrder.Get(), nullptr);
}

}  // namespace
