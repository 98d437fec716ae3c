// The program's back office against SimServer's book on loopback, started as
// the program starts: pages of trades, orders and account states beyond a
// hundred rows with their totals, the ticker filter, another user's account,
// a login that frees a request never answered; an order's status history; a
// position's group changed and emptied; a long option exercised; the
// market-making obligations refreshed, one cleared, and a packet without a
// record passed over; aggregated positions dragged out.
#include <chrono>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <boost/date_time/posix_time/posix_time.hpp>
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "ClientBizObjLib/Accounting/BuildHistoryViewerPrc.h"
#include "ClientBizObjLib/Accounting/HistoryViewer.h"
#include "ClientBizObjLib/Accounting/MMGuarantyViewer.h"
#include "ClientBizObjLib/Accounting/MoneyProcessor.h"
#include "ClientBizObjLib/Accounting/OrderStatusHistory.h"
#include "ClientBizObjLib/Accounting/PositionRequests.h"
#include "ClientBizObjLib/Execution/OrderProcessor.h"
#include "ClientBizObjLib/Instruments/Option.h"
#include "Colvane/Remote/Client.h"
#include "Colvane/Settings/Settings.h"
#include "Colvane/Shell/AppPaths.h"
#include "Colvane/Startup.h"
#include "tests/Colvane/Startup/ProgramStart.h"
#include "CoreObjLib/Meta/BizObjFactory.h"
#include "CoreObjLib/ProcessCall.h"
#include "CoreObjLib/TextUtils.h"
#include "CoreObjLib/TimeService.h"
#include "Platform/Html/Engine.h"
#include "Platform/Ui/UiLoop.h"
#include "Platform/Ui/Window.h"
#include "SimServer/Pki/TestPki.h"
#include "SimServer/SimServer.h"
#include "tests/CoreObjLib/Foundation/LogCapture.h"

namespace {

using namespace ColvaneTest;
using namespace std::chrono_literals;
namespace pt = boost::posix_time;
using Exchange::HistoryViewer;

class BackOfficeLoopback : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(ProgramStart::Started());
        engine.SetFormsFolder(Colvane::GetFormsFolder());
        wiring = std::make_unique<Colvane::ScopedProgramWiring>(loop, windows, engine);
        SimServer::Options options;
        options.CertificateFile = pki.MakeServer().string();
        options.CaFile = pki.CaFile().string();
        options.Market.emplace();
        options.Market->Seed = 33;
        options.Book.emplace();
        options.Book->Seed = 33;
        options.Book->GuarantyEvery = 200ms;
        options.Book->GuarantyClearAfter = 3s;
        server = std::make_unique<SimServer::Server>(options);
        server->AddUser("trader", {.Rights = {"admin"}});
        server->AddUser("manager", {.Rights = {"admin", "accountMgr"}});
        server->Start();
        auto settings = Core::Settings::GetInstance();
        settings->SetMode(Core::bomWork);
        settings->UseServerOverride.Set(true);
        settings->ServerIP.Set("127.0.0.1");
        settings->ServerPort.Set(server->Port());
        client = Remote::Client::GetInstance();
        client->ListSource().Url.clear();
        client->Init(loop.Poster());
        client->Username.Set("trader");
        client->CertFile.Set(pki.MakeClient("trader").string());
        client->CertPassword.Set("");
        ASSERT_TRUE(client->Connect());
        ASSERT_TRUE(RunUntil([&] { return client->Connected.Get() && mp->Accounts.GetSize() == 2; }));
        viewer->RequestAvailable = true;
    }

    void TearDown() override
    {
        if (client) {
            client->StopSession();
            RunUntil([&] { return !client->IsThreadAlive(); });
            loop.RunPending();
            client->Shutdown();
        }
        if (server)
            server->Stop();
    }

    bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds bound = 20s)
    {
        const auto deadline = std::chrono::steady_clock::now() + bound;
        while (!done() && std::chrono::steady_clock::now() < deadline)
            loop.RunFor(5ms);
        return done();
    }

    // Runs one of the viewer's processes as its form does and waits for the
    // answer; the total the status reports.
    unsigned Run(const char* process)
    {
        Core::ProcessCall call("HistoryViewer", {viewer}, viewer, 0);
        EXPECT_TRUE(call.Run(process));
        EXPECT_FALSE(viewer->RequestAvailable.Get()) << viewer->Status.Get();
        EXPECT_TRUE(RunUntil([&] { return viewer->RequestAvailable.Get(); }));
        unsigned count = 0, total = 0;
        char kind[16] = {};
        EXPECT_EQ(std::sscanf(viewer->Status.Get().c_str(), "Received %u %15s history from %u", &count, kind, &total),
                  3)
            << viewer->Status.Get();
        return total;
    }

    void Ask(HistoryViewer::Kind kind, const std::string& account, int days, int size = 50)
    {
        viewer->Account.Set(account.empty() ? nullptr : mp->FindAccount(account));
        viewer->HistoryType.SetValueId(kind);
        viewer->BeginDate = Core::Now() - pt::hours(24 * days);
        viewer->RequestSize = size;
        viewer->RequestTicker = std::string();
    }

    Platform::Ui::UiLoop loop;
    Platform::Ui::WindowManager windows{loop};
    Platform::Html::Engine engine{loop};
    std::unique_ptr<Colvane::ScopedProgramWiring> wiring;
    TestPki::Pki pki;
    std::unique_ptr<SimServer::Server> server;
    std::shared_ptr<Remote::Client> client;
    std::shared_ptr<Exchange::MoneyProcessor> mp = Exchange::MoneyProcessor::GetInstance();
    std::shared_ptr<HistoryViewer> viewer = HistoryViewer::GetInstance();
};

// Every row of the kind, page by page: each page at most the page size, each
// total the rows from its page on, no row twice, the pages together the
// first total.
template <class Rows, class Key>
void PageThrough(BackOfficeLoopback& t, unsigned first, const Rows& rows, Key key, std::set<std::string>& seen,
                 const std::function<unsigned()>& next, const std::shared_ptr<HistoryViewer>& viewer)
{
    unsigned total = first, received = 0;
    for (int page = 0; page < 20; ++page) {
        const std::size_t n = rows.GetSize();
        EXPECT_LE(n, 50u);
        EXPECT_EQ(n, std::min<unsigned>(total, 50));
        for (const auto& row : rows)
            EXPECT_TRUE(seen.insert(key(row)).second) << key(row) << " twice";
        received += static_cast<unsigned>(n);
        EXPECT_EQ(viewer->NextAvailable.Get(), total > n);
        if (!viewer->NextAvailable.Get())
            break;
        const unsigned left = next();
        EXPECT_EQ(left, total - n);
        total = left;
    }
    EXPECT_EQ(received, first);
}

TEST_F(BackOfficeLoopback, TradesOrdersAndStatesPageBeyondAHundredRowsWithTheirTotals)
{
    // Trades of SIM-01, ten days back: the seeded days and today's.
    Ask(HistoryViewer::kTrade, "SIM-01", 10);
    const unsigned trades = Run("RequestHistory");
    EXPECT_GE(trades, 120u);
    std::set<std::string> seen;
    PageThrough(
        *this, trades, viewer->Trades, [](const auto& t) { return std::to_string(t->ID.Get()); }, seen,
        [&] { return Run("RequestNext"); }, viewer);
    for (const auto& t : viewer->Trades)
        EXPECT_EQ(t->Account.Get(), "SIM-01");

    // Orders, the same way.
    Ask(HistoryViewer::kOrder, "SIM-01", 10);
    const unsigned orders = Run("RequestHistory");
    EXPECT_GE(orders, 150u);
    seen.clear();
    PageThrough(
        *this, orders, viewer->Orders, [](const auto& o) { return o->GetOID().ToString(); }, seen,
        [&] { return Run("RequestNext"); }, viewer);

    // Account states: more than a page share none of their moments with the
    // next page, and none is lost at a page's end.
    Ask(HistoryViewer::kAccount, "SIM-01", 10);
    const unsigned states = Run("RequestHistory");
    EXPECT_GE(states, 60u);
    seen.clear();
    pt::ptime last(pt::min_date_time);
    PageThrough(
        *this, states, viewer->AccountChanges,
        [&](const auto& s) {
            EXPECT_LE(last, s->ChangeDate.Get());
            last = s->ChangeDate.Get();
            return pt::to_iso_string(s->ChangeDate.Get()) + std::to_string(s->Money.Get().ToDouble());
        },
        seen, [&] { return Run("RequestNext"); }, viewer);

    // The ticker filter: only that ticker's rows, fewer than all.
    Ask(HistoryViewer::kTrade, "SIM-01", 10, 1000);
    Run("RequestHistory");
    const std::string ticker = viewer->Trades.At(0)->Ticker.Get();
    viewer->RequestTicker = ticker;
    const unsigned filtered = Run("RequestHistory");
    EXPECT_GT(filtered, 0u);
    EXPECT_LT(filtered, trades);
    for (const auto& t : viewer->Trades)
        EXPECT_EQ(t->Ticker.Get(), ticker);

    // No account: all of the user's accounts.
    Ask(HistoryViewer::kTrade, "", 10);
    EXPECT_GT(Run("RequestHistory"), trades);
}

TEST_F(BackOfficeLoopback, AnotherUsersAccountGetsAnEmptyPage)
{
    ASSERT_TRUE(server->GetBook()->AddAccount({.Number = "ELSE-1", .ClientName = "Else", .Owners = {"manager"}}));
    auto foreign = Exchange::Account::Create();
    foreign->Number = std::string("ELSE-1");
    for (const auto kind : {HistoryViewer::kAccount, HistoryViewer::kTrade, HistoryViewer::kOrder}) {
        Ask(kind, "", 30);
        viewer->Account.Set(foreign);
        EXPECT_EQ(Run("RequestHistory"), 0u);
        EXPECT_EQ(viewer->AccountChanges.GetSize() + viewer->Trades.GetSize() + viewer->Orders.GetSize(), 0u);
        EXPECT_FALSE(viewer->NextAvailable.Get());
    }
}

TEST_F(BackOfficeLoopback, ShowAccountHistoryAsksAtOnceAndALoginFreesARequestNeverAnswered)
{
    // "Show account history" on SIM-01, as the accounts' grid runs it.
    auto sim1 = mp->FindAccount("SIM-01");
    auto process =
        Core::Meta::BizObjFactory::Instance().FindClassInfo("Account", true)->FindProcess("Show account history", true);
    ASSERT_TRUE(process->IsAvailable(nullptr, {sim1}));
    Core::ProcessCall call("Account", {sim1}, nullptr, 0);
    EXPECT_EQ(process->GetTargetObject(call), viewer);
    EXPECT_EQ(viewer->Account.Get(), sim1);
    EXPECT_EQ(viewer->HistoryType.GetValueId(), HistoryViewer::kAccount);
    ASSERT_TRUE(RunUntil([&] { return viewer->RequestAvailable.Get() && viewer->AccountChanges.GetSize() > 0; }));

    // A request whose answer never came (the session ended first): the next
    // login frees the viewer.
    viewer->RequestAvailable = false;
    server->DropAllConnections();
    ASSERT_TRUE(RunUntil([&] { return !client->Connected.Get(); }));
    ASSERT_TRUE(RunUntil([&] { return client->Connected.Get() && mp->Accounts.GetSize() == 2; }));
    EXPECT_TRUE(viewer->RequestAvailable.Get());
    viewer->Account.Set(mp->FindAccount("SIM-01"));
    EXPECT_GT(Run("RequestHistory"), 0u);
}

TEST_F(BackOfficeLoopback, AnOrdersStatusHistoryListsItsStatusesFromReceivedToFilled)
{
    auto orders = Exchange::OrderProcessor::GetInstance();
    std::shared_ptr<Exchange::ClientOrder> filled;
    ASSERT_TRUE(RunUntil([&] {
        for (const auto& o : orders->OldOrders)
            if (o->Status.Get() == Exchange::OrderStatusType::Filled && o->Account.Get() == "SIM-01")
                filled = o;
        return filled != nullptr;
    }));
    auto process =
        Core::Meta::BizObjFactory::Instance().FindClassInfo("ClientOrder", true)->FindProcess("Show history", true);
    Core::ProcessCall call("ClientOrder", {filled}, nullptr, 0);
    auto history = Exchange::OrderStatusHistory::GetInstance();
    EXPECT_EQ(process->GetTargetObject(call), history);
    ASSERT_TRUE(RunUntil([&] { return !history->IsPending(); }));
    ASSERT_GE(history->StatusHistory.GetSize(), 3u);
    EXPECT_EQ(history->StatusHistory.At(0)->StatusName.Get(), "received");
    EXPECT_EQ(history->StatusHistory.At(history->StatusHistory.GetSize() - 1)->StatusName.Get(), "filled");
    double executed = 0;
    for (const auto& s : history->StatusHistory)
        executed += s->ExecShares.Get();
    EXPECT_DOUBLE_EQ(executed, filled->Shares.Get());
}

TEST_F(BackOfficeLoopback, AGroupChangeAndAnExpirationComeBackAsTheServersPositions)
{
    auto sim1 = mp->FindAccount("SIM-01");
    auto registered = [](const char* process) {
        return Core::Meta::BizObjFactory::Instance().FindClassInfo("Position", true)->FindProcess(process, true);
    };
    std::shared_ptr<Exchange::Position> futures, call;
    for (const auto& p : sim1->Positions) {
        auto option = std::dynamic_pointer_cast<Exchange::Option>(p->GetChecked());
        if (option && !option->IsPut.Get() && p->Shares.Get() > 0)
            call = p;
    }
    ASSERT_TRUE(call);
    const std::string underlying = call->GetChecked()->ParentInstrumentTicker.Get();
    futures = sim1->FindPosition(underlying);
    ASSERT_TRUE(futures);

    // "  hedge ": the server's position packet brings "hedge"; then out of it.
    Core::ProcessCall change("Position", {futures}, nullptr, 0);
    auto obj = std::dynamic_pointer_cast<Exchange::ChangePosGroupObj>(
        registered("Change position group")->GetTargetObject(change));
    ASSERT_TRUE(obj);
    obj->NewGroup = std::string("  hedge ");
    std::vector<std::string> messages;
    ASSERT_TRUE(obj->Send(change, obj, messages));
    ASSERT_TRUE(RunUntil([&] { return sim1->FindPosition(underlying)->Group.Get() == "hedge"; }));
    auto remove = registered("Remove position from group");
    ASSERT_TRUE(remove->IsAvailable(nullptr, {sim1->FindPosition(underlying)}));
    Core::ProcessCall removal("Position", {sim1->FindPosition(underlying)}, nullptr, 0);
    ASSERT_TRUE(remove->Run(removal, nullptr, messages));
    ASSERT_TRUE(RunUntil([&] { return sim1->FindPosition(underlying)->Group.Get().empty(); }));

    // One contract of the long call exercised: the call falls by one, the
    // futures rises by one.
    const std::string ticker = call->GetChecked()->Ticker.Get();
    const double calls = call->Shares.Get(), held = futures->Shares.Get();
    Core::ProcessCall expiry("Position", {call}, nullptr, 0);
    ASSERT_TRUE(registered("Expiration request")->IsAvailable(nullptr, {call}));
    auto request = std::dynamic_pointer_cast<Exchange::ExpirationRequestObj>(
        registered("Expiration request")->GetTargetObject(expiry));
    ASSERT_TRUE(request);
    request->Shares = 1;
    ASSERT_TRUE(request->Send(expiry, request, messages));
    EXPECT_TRUE(RunUntil([&] {
        auto c = sim1->FindPosition(ticker);
        auto f = sim1->FindPosition(underlying);
        return c && f && c->Shares.Get() == calls - 1 && f->Shares.Get() == held + 1;
    }));
    EXPECT_TRUE(messages.empty());
}

// SIM-01's obligations arrive after the login, refresh in place, and one
// leaves when the server clears it; a packet without a record changes
// nothing and the rows keep refreshing.
TEST_F(BackOfficeLoopback, TheObligationsRefreshAndOneLeavesWhenTheServerClearsIt)
{
    auto guaranty = Exchange::MMGuarantyViewer::GetInstance();
    const auto rows = [&] {
        std::vector<std::string> out;
        for (const auto& row : guaranty->Items)
            out.push_back(row->Account.Get() + "/" + row->Ticker.Get()->Ticker.Get());
        return out;
    };
    ASSERT_TRUE(RunUntil([&] { return guaranty->Items.GetCount() == 4; })) << guaranty->Items.GetCount();
    const std::vector<std::string> listed = rows();
    for (const std::string& row : listed)
        EXPECT_EQ(row.rfind("SIM-01/", 0), 0u) << row;
    for (const auto& row : guaranty->Items) {
        EXPECT_GT(row->PriceEdgeSell.Get(), row->PriceEdgeBuy.Get());
        EXPECT_NEAR(row->Spread.Get(), row->PriceEdgeSell.Get() - row->PriceEdgeBuy.Get(), 1e-9);
        EXPECT_EQ(row->MMAmount.Get(), 10);
        EXPECT_LT(row->PeriodStart.Get(), row->PeriodEnd.Get());
    }
    // Refreshed in place: the same row objects, new figures.
    const auto first = *guaranty->Items.begin();
    const auto figures = [&] { return std::pair(first->AmountBuys.Get(), first->AmountSells.Get()); };
    const auto before = figures();
    EXPECT_TRUE(RunUntil([&] { return figures() != before; }));
    EXPECT_EQ(*guaranty->Items.begin(), first);

    // The last one is cleared and stays away.
    ASSERT_TRUE(RunUntil([&] { return guaranty->Items.GetCount() == 3; }));
    EXPECT_EQ(rows(), std::vector<std::string>(listed.begin(), listed.end() - 1));

    LogCapture log;
    server->GetBook()->SendGuarantyWithoutRecord();
    EXPECT_TRUE(RunUntil([&] { return log.Text().find("without a record") != std::string::npos; })) << log.Text();
    const auto after = figures();
    EXPECT_TRUE(RunUntil([&] { return figures() != after; }));
    EXPECT_EQ(rows(), std::vector<std::string>(listed.begin(), listed.end() - 1));
}

// "BeginDrag" on books, as a form starts it: every position of each book in
// the book's order, with its account; settlement prices while they are shown.
TEST_F(BackOfficeLoopback, DraggedBooksCarryEveryPositionWithItsAccount)
{
    ASSERT_GE(mp->AggPositions.GetSize(), 2u);
    const std::vector<Core::IBizObjPtr> books = {mp->AggPositions.At(0), mp->AggPositions.At(1)};
    const auto expected = [&](bool settlement) {
        std::string items;
        for (const auto& book : books) {
            for (const auto& p : std::static_pointer_cast<Exchange::AggPosition>(book)->Positions) {
                const double price = settlement ? p->GetChecked()->PrevSettlPrice.Get() : p->OpenPrice.Get();
                items += fmt::format(R"(<Item Ticker="{}" Shares="{}" Price="{}" Account="{}"/>)",
                                     p->GetChecked()->Ticker.Get(), Core::FormatDouble(p->Shares.Get()),
                                     Core::FormatDouble(price), p->Account.Get()->Number.Get());
            }
        }
        return "<DragData>" + items + "</DragData>";
    };
    auto drag = books[0]->GetClassInfo().FindProcess("BeginDrag", true);
    const auto payload = [&] {
        Core::ProcessCall call("AggPosition", books, books[0], 0);
        EXPECT_TRUE(call.Execute(drag));
        const std::string text = drag->GetAttr("DragData").GetString();
        return text.substr(text.find("<DragData>"));
    };
    EXPECT_EQ(payload(), expected(false));
    mp->ShowSettlPrice = true;
    EXPECT_EQ(payload(), expected(true));
    mp->ShowSettlPrice = false;
}

}  // namespace
