#pragma once
// A UI thread (the test's), a local database, SimServer with throw-away
// certificates, and the one session client set up against them.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Colvane/Remote/Client.h"
#include "Colvane/Remote/PassPhraseStore.h"
#include "Colvane/Settings/Settings.h"
#include "tests/Colvane/Support/ShellSupport.h"
#include "Colvane/Docking/UI.h"
#include "CoreObjLib/CoreServices.h"
#include "CoreObjLib/TimeService.h"
#include "Platform/Rpc/Init.h"
#include "Platform/System/ThreadCheck.h"
#include "Platform/Ui/UiLoop.h"
#include "tests/Colvane/Support/StubUI.h"
#include "SimServer/Pki/TestPki.h"
#include "SimServer/SimServer.h"

namespace RemoteTest {

using namespace std::chrono_literals;

// The main window's part: posts to the loop, records message boxes.
class TestUI final : public ShellTest::StubUI {
public:
    explicit TestUI(Platform::Ui::UiLoop& loop) : loop_(loop) {}
    bool PostToUiThread(std::function<void()> work) override { return loop_.Post(std::move(work)); }
    void ShowMessageBox(int kind, const std::string& text) override { boxes.emplace_back(kind, text); }

    std::vector<std::pair<int, std::string>> boxes;

private:
    Platform::Ui::UiLoop& loop_;
};

// Keeps pass phrases in memory, as a running Secret Service would.
class MemoryPassPhraseStore final : public Remote::PassPhraseStore {
public:
    bool Available() override { return available; }
    bool Store(const std::string& user, const std::string& cert, const std::string& pass) override
    {
        if (!available)
            return false;
        saved[user + "|" + cert] = pass;
        return true;
    }
    std::optional<std::string> Lookup(const std::string& user, const std::string& cert) override
    {
        auto it = saved.find(user + "|" + cert);
        return it == saved.end() ? std::nullopt : std::optional(it->second);
    }
    void Remove(const std::string& user, const std::string& cert) override { saved.erase(user + "|" + cert); }

    bool available = true;
    std::map<std::string, std::string> saved;
};

class SessionTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        pki_ = new TestPki::Pki();
        serverPem_ = new std::string(pki_->MakeServer().string());
        TestPki::ClientOptions alice;
        alice.Password = "secret";
        alicePem_ = new std::string(pki_->MakeClient("alice", alice).string());
        bobPem_ = new std::string(pki_->MakeClient("bob").string());
        carolPem_ = new std::string(pki_->MakeClient("carol").string());
    }
    static void TearDownTestSuite()
    {
        delete pki_;
        delete serverPem_;
        delete alicePem_;
        delete bobPem_;
        delete carolPem_;
    }

    void SetUp() override
    {
        Remote::PassPhraseStore::SetInstance(&store);
        Visual::SetUI(&ui);
        client = Remote::Client::GetInstance();
        client->ListSource().Url.clear();
        static bool initialised = false;
        if (!initialised) {
            // As start-up does: the server's clock.
            Core::CoreServices::Instance().ReplaceTimeService(std::make_unique<Core::RemoteTimeService>());
            initialised = true;
        }
        // As the main window does: this test's loop is the UI loop.
        client->Init(loop.Poster());
        client->RetryPause = 5ms;
        client->HandOffTimeout = 10s;
        client->StopWait = 3s;
        client->StaleAfter = 10s;
        auto settings = Core::Settings::GetInstance();
        settings->SetMode(Core::bomWork);
        settings->UseServerOverride.Set(false);
        settings->ServerIP.Set("127.0.0.1");
        settings->ConnectTimeoutMs.Set(2000);
        settings->RemoteCallTimeoutMs.Set(2000);
        settings->ReadPeriod.Set(30);

        SimServer::Options options;
        options.CertificateFile = *serverPem_;
        options.CaFile = pki_->CaFile().string();
        server = std::make_unique<SimServer::Server>(options);
        server->AddUser("alice", {.Rights = {"admin", "accountMgr"}});
        server->AddUser("bob", {});
        server->Start();
        settings->ServerPort.Set(server->Port());
        simServer = Remote::ServerInfo::Create();
        simServer->Name.Set("SimServer");
        simServer->IP.Set("127.0.0.1");
        simServer->Port.Set(server->Port());
        client->Infos.Clear();
        client->Infos.AddObject(simServer);
        client->SelectedSrv.SetObject(simServer);
        LoginAs("alice", *alicePem_, "secret");
    }

    void TearDown() override
    {
        client->StopSession();
        WaitFor([&] { return !client->IsThreadAlive(); }, 10s);
        loop.RunPending();
        server.reset();
        // A clean state for the next test.
        client->Connected.Set(false);
        client->CanConnect.Set(true);
        client->CanDisconnect.Set(false);
        client->Status.Set("Disconnected");
        client->IsErrorStatus.Set(false);
        for (Core::IAttr* a :
             {static_cast<Core::IAttr*>(&client->Username), static_cast<Core::IAttr*>(&client->CertFile),
              static_cast<Core::IAttr*>(&client->CertPassword), static_cast<Core::IAttr*>(&client->SavePassword),
              static_cast<Core::IAttr*>(&client->SelectedSrv), static_cast<Core::IAttr*>(&client->LoadLayout)})
            a->SetReadOnly(false);
        Visual::SetUI(nullptr);
        Remote::PassPhraseStore::SetInstance(nullptr);
    }

    void LoginAs(const std::string& user, const std::string& cert, const std::string& pass)
    {
        client->Username.Set(user);
        client->CertFile.Set(cert);
        client->CertPassword.Set(pass);
    }

    // Runs the UI loop until done() or the time-out; the result of done().
    bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout = 15s)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            loop.RunFor(5ms);
        }
        return true;
    }

    bool ConnectAndWait()
    {
        if (!client->Connect())
            return false;
        return WaitFor([&] { return client->Connected.Get(); });
    }

    bool WaitForThreadEnd(std::chrono::milliseconds timeout = 15s)
    {
        return WaitFor([&] { return !client->IsThreadAlive() && client->CanConnect.Get(); }, timeout);
    }

    Platform::Ui::UiLoop loop;
    TestUI ui{loop};
    MemoryPassPhraseStore store;
    ShellTest::LocalDb db;
    std::unique_ptr<SimServer::Server> server;
    std::shared_ptr<Remote::Client> client;
    Remote::ServerInfoPtr simServer;

    static inline TestPki::Pki* pki_ = nullptr;
    static inline std::string* serverPem_ = nullptr;
    static inline std::string* alicePem_ = nullptr;
    static inline std::string* bobPem_ = nullptr;
    static inline std::string* carolPem_ = nullptr;
};

}  // namespace RemoteTest
