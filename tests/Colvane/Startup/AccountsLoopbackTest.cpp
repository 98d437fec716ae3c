// The program's accounts against SimServer's market and book on loopback,
// started as the program starts: the demo accounts arrive with their
// positions, books and margins, and switching an account's transactions
// needs the right "accountMgr" in the client and in the server.
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include <boost/date_time/posix_time/posix_time.hpp>
#include <gtest/gtest.h>

#include "ClientBizObjLib/Accounting/MoneyProcessor.h"
#include "Colvane/Remote/Client.h"
#include "Colvane/Settings/Settings.h"
#include "Colvane/Shell/AppPaths.h"
#include "Colvane/Startup.h"
#include "tests/Colvane/Startup/ProgramStart.h"
#include "CoreObjLib/IProcess.h"
#include "CoreObjLib/Meta/BizObjFactory.h"
#include "CoreObjLib/ProcessCall.h"
#include "Platform/Html/Engine.h"
#include "Platform/Ui/UiLoop.h"
#include "Platform/Ui/Window.h"
#include "Protocol/Session/ServerPort.h"
#include "SimServer/Pki/TestPki.h"
#include "SimServer/SimServer.h"

namespace {

using namespace ColvaneTest;
using namespace std::chrono_literals;

class AccountsLoopback : public ::testing::Test {
protected:
    void Start(const std::string& user)
    {
        ASSERT_TRUE(ProgramStart::Started());
        engine.SetFormsFolder(Colvane::GetFormsFolder());
        wiring = std::make_unique<Colvane::ScopedProgramWiring>(loop, windows, engine);
        SimServer::Options options;
        options.CertificateFile = pki.MakeServer().string();
        options.CaFile = pki.CaFile().string();
        options.Market = SimServer::Market::MarketOptions{.Seed = 31, .Tick = 100ms};
        options.Book = SimServer::Book::BookOptions{.Seed = 31, .DemoOwners = {"trader", "manager"}};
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
        client->Username.Set(user);
        client->CertFile.Set(pki.MakeClient(user).string());
        client->CertPassword.Set("");
        ASSERT_TRUE(client->Connect());
        ASSERT_TRUE(RunUntil([&] { return client->Connected.Get() && mp->Accounts.GetSize() == 2; }));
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

    // The account class's "Enable transactions", offered and run as a grid
    // runs it on one selected account.
    bool EnableOffered(const std::shared_ptr<Exchange::Account>& account)
    {
        return EnableProcess()->IsAvailable(nullptr, {account});
    }
    static Core::IProcessPtr EnableProcess()
    {
        return Core::Meta::BizObjFactory::Instance()
            .FindClassInfo("Account", true)
            ->FindProcess("Enable transactions", true);
    }

    Platform::Ui::UiLoop loop;
    Platform::Ui::WindowManager windows{loop};
    Platform::Html::Engine engine{loop};
    std::unique_ptr<Colvane::ScopedProgramWiring> wiring;
    TestPki::Pki pki;
    std::unique_ptr<SimServer::Server> server;
    std::shared_ptr<Remote::Client> client;
    std::shared_ptr<Exchange::MoneyProcessor> mp = Exchange::MoneyProcessor::GetInstance();
};

TEST_F(AccountsLoopback, TheDemoAccountsArriveWithBooksAndMarginsAndOnlyAManagerSwitchesTransactions)
{
    Start("trader");
    auto sim1 = mp->FindAccount("SIM-01");
    auto sim2 = mp->FindAccount("SIM-02");
    ASSERT_TRUE(sim1 && sim2);
    EXPECT_TRUE(sim1->AllowTransaction.Get());
    EXPECT_FALSE(sim2->AllowTransaction.Get());
    EXPECT_EQ(mp->ExecAccounts.GetSize(), 1u);
    EXPECT_GT(sim1->Positions.GetSize(), 0u);
    EXPECT_GT(mp->AggPositions.GetSize(), 0u);

    // "Refresh GM": the server's margin reaches every book.
    Core::ProcessCall refresh("MoneyProcessor", {mp}, mp, 0);
    ASSERT_TRUE(refresh.Run("RefreshGM"));
    EXPECT_TRUE(RunUntil([&] {
        for (const auto& book : mp->AggPositions)
            if (!(book->GM.Get() > 0))
                return false;
        return true;
    }));

    // Without "accountMgr" the process is not offered, and the server
    // refuses the call all the same.
    EXPECT_FALSE(EnableOffered(sim2));
    Remote::CallServer(Remote::Calls::EnableTransactions{"SIM-02", true});
    RunUntil([] { return false; }, 500ms);
    EXPECT_FALSE(mp->FindAccount("SIM-02")->AllowTransaction.Get());
}

TEST_F(AccountsLoopback, AManagerStartsWithPositionsHiddenAndEnablesAnAccount)
{
    Start("manager");
    EXPECT_EQ(mp->AllPositions.GetSize(), 0u);
    auto sim2 = mp->FindAccount("SIM-02");
    sim2->ShowPositions = true;
    EXPECT_EQ(mp->AllPositions.GetSize(), sim2->Positions.GetSize());
    ASSERT_TRUE(EnableOffered(sim2));
    Core::ProcessCall call("Account", {sim2}, nullptr, 0);
    ASSERT_TRUE(call.Execute(EnableProcess()));
    ASSERT_TRUE(RunUntil([&] { return mp->FindAccount("SIM-02")->AllowTransaction.Get(); }));
    EXPECT_EQ(mp->ExecAccounts.GetSize(), 2u);
    // The account is the same object, its positions still shown.
    EXPECT_EQ(mp->FindAccount("SIM-02"), sim2);
    EXPECT_EQ(mp->AllPositions.GetSize(), sim2->Positions.GetSize());
}

}  // namespace
