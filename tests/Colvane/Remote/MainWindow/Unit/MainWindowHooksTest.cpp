// The main window with the session's hooks, as the program makes it, against
// SimServer on loopback: the login form opens once the window is shown and
// is used as a trader would; the title follows the connection; the first
// connection restores the layout and the server's message opens the message
// centre; a lost connection brings the login form back, a disconnect asked
// for does not; packets handed over by another thread reach the handlers.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Colvane/Docking/MainToolbar.h"
#include "Colvane/Grid/GridBhv.h"
#include "Colvane/Remote/Client.h"
#include "Colvane/Remote/MainWindowHooks.h"
#include "Colvane/Remote/MessageCenter.h"
#include "Colvane/Script/ScriptBridge.h"
#include "Colvane/Shell/AppPaths.h"
#include "Colvane/Docking/Pane.h"
#include "Colvane/Settings/Settings.h"
#include "Colvane/Docking/UI.h"
#include "Colvane/Visual/MessageListBhv.h"
#include "Colvane/Visual/SciterDlg.h"
#include "Colvane/Visual/UiContext.h"
#include "Colvane/Visual/WindowUiHost.h"
#include "CoreObjLib/Persistent/PersistentCore.h"
#include "CoreObjLib/ProcessCall.h"
#include "CoreObjLib/TimeService.h"
#include "CoreObjLib/CoreServices.h"
#include "Platform/Docking/DockingControl.h"
#include "Platform/Html/Document.h"
#include "Platform/Html/Engine.h"
#include "Platform/Ui/Screen.h"
#include "Platform/Ui/UiLoop.h"
#include "Platform/Ui/Window.h"
#include "SimServer/Pki/TestPki.h"
#include "SimServer/SimServer.h"
#include "tests/Colvane/Support/ShellSupport.h"
#include "Protocol/Packets/Packets.h"

namespace {

using namespace std::chrono_literals;
namespace Ui = Platform::Ui;
namespace Html = Platform::Html;

class MainWindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        pki_ = new TestPki::Pki();
        serverPem_ = new std::string(pki_->MakeServer().string());
        alicePem_ = new std::string(pki_->MakeClient("alice", "secret").string());
        Colvane::InitAppNames();
    }
    static void TearDownTestSuite()
    {
        delete pki_;
        delete serverPem_;
        delete alicePem_;
    }

    MainWindowTest()
    {
        Ui::Screen::Instance().Reset();
        engine.SetFormsFolder(COLVANE_FORMS_DIR);
        Visual::RegisterVisualBehaviors(engine);
        Grid::GridBhv::Register(engine.Behaviors());
        Visual::SetUiHost(&uiHost);
        Core::CoreServices::Instance().ReplaceTimeService(std::make_unique<Core::RemoteTimeService>());

        settings->SetMode(Core::bomWork);
        settings->UseServerOverride = false;
        settings->ServerIP = "";
        settings->ConnectTimeoutMs = 2000;
        settings->RemoteCallTimeoutMs = 2000;
        settings->ReadPeriod = 30;
        settings->MainFrameX = 0;
        settings->MainFrameY = 0;
        settings->LayoutXML = "";
        settings->AutoSaveLayout = false;

        SimServer::Options options;
        options.CertificateFile = *serverPem_;
        options.CaFile = pki_->CaFile().string();
        auto welcome = std::make_shared<Remote::NewMessageResponse>();
        Remote::MessageData message;
        message.MsgID = 7;
        message.Text = "Trading opens at 10:00";
        message.Source = "SimServer";
        welcome->Messages.push_back(message);
        options.WelcomePackets = {welcome};
        server = std::make_unique<SimServer::Server>(options);
        server->AddUser("alice", {.Rights = {"admin"}});
        server->Start();

        client->ListSource().Url.clear();
        client->RetryPause = 5ms;
        client->LoadLayout = true;
    }

    ~MainWindowTest() override
    {
        loop.KillTimer(driver);
        loop.KillTimer(watcher);
        // As the program ends: the main window goes first, then the session.
        if (toolbar && toolbar->GetHwnd())
            windows.Destroy(toolbar->GetHwnd());
        client->StopSession();
        WaitFor([&] { return !client->IsThreadAlive(); }, 10s);
        Drain();
        toolbar.reset();
        server.reset();
        client->Connected.Set(false);
        client->CanConnect.Set(true);
        client->CanDisconnect.Set(false);
        for (Core::IAttr* a :
             {static_cast<Core::IAttr*>(&client->Username), static_cast<Core::IAttr*>(&client->CertFile),
              static_cast<Core::IAttr*>(&client->CertPassword), static_cast<Core::IAttr*>(&client->SavePassword),
              static_cast<Core::IAttr*>(&client->SelectedSrv), static_cast<Core::IAttr*>(&client->LoadLayout)})
            a->SetReadOnly(false);
        Remote::MessageCenter::GetInstance()->Clear();
        Visual::SetUiHost(nullptr);
        Visual::ReleaseRetiredViews();
    }

    // Shows the main window as the program does; the client then knows
    // SimServer as its only server.
    void ShowMainWindow()
    {
        toolbar = std::make_unique<Visual::MainToolbar>(Remote::MakeMainWindowHooks());
        ASSERT_TRUE(toolbar->Create());
        auto info = Remote::ServerInfo::Create();
        info->Name = "SimServer";
        info->IP = "127.0.0.1";
        info->Port = server->Port();
        client->Infos.Clear();
        client->Infos.AddObject(info);
        client->SelectedSrv.SetObject(info);
    }

    // The user: each step acts on the next dialog that comes to the front.
    struct Step {
        std::string form;
        std::function<void(Visual::SciterDlg&)> act;
    };
    void Expect(std::vector<Step> next)
    {
        steps = std::move(next);
        if (driver)
            return;
        driver = loop.SetTimer(
            1ms,
            [this] {
                auto* dlg = dynamic_cast<Visual::SciterDlg*>(Visual::SciterWnd::FromWindow(windows.Active()));
                if (!dlg || dlg->GetHwnd() == lastDialog || steps.empty())
                    return;
                lastDialog = dlg->GetHwnd();
                Step step = std::move(steps.front());
                steps.erase(steps.begin());
                EXPECT_EQ(dlg->GetFormFileName(), step.form) << dlg->GetView()->GetDocument().Select("body").Text();
                step.act(*dlg);
            },
            true);
    }

    // Types into the login form as a trader does and presses Enter.
    static void TypeLogin(Visual::SciterDlg& dlg, const std::string& user, const std::string& cert,
                          const std::string& pass)
    {
        Html::Document& doc = dlg.GetView()->GetDocument();
        for (const auto& [field, typed] :
             {std::pair{"#user", &user}, std::pair{"#cert", &cert}, std::pair{"#pass", &pass}}) {
            doc.SetFocus(doc.Select(field));
            doc.UserInput(doc.Select(field), Html::Value(*typed));
        }
        doc.KeyDown(13);
    }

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
    void Drain()
    {
        while (loop.RunPending() > 0) {}
    }

    // The forms of the program's windows that are open now.
    std::vector<std::string> OpenForms() const
    {
        std::vector<std::string> forms;
        for (Ui::WindowId id : windows.Windows())
            if (auto* wnd = Visual::SciterWnd::FromWindow(id))
                forms.push_back(wnd->GetFormFileName());
        return forms;
    }
    Visual::SciterWnd* FormWindow(const std::string& form) const
    {
        for (Ui::WindowId id : windows.Windows())
            if (auto* wnd = Visual::SciterWnd::FromWindow(id); wnd && wnd->GetFormFileName() == form)
                return wnd;
        return nullptr;
    }
    bool IsOpen(const std::string& form) const
    {
        const auto forms = OpenForms();
        return std::find(forms.begin(), forms.end(), form) != forms.end();
    }
    std::string Title() const { return windows.Title(toolbar->GetHwnd()); }

    ShellTest::LocalDb db;
    Ui::UiLoop loop;
    Ui::WindowManager windows{loop};
    Html::Engine engine{loop};
    Script::ScopedScriptBridge bridge{engine};
    Visual::ScopedUiContext context{{&loop, &windows, &engine}};
    Visual::WindowUiHost uiHost;
    std::shared_ptr<Core::Settings> settings = Core::Settings::GetInstance();
    std::shared_ptr<Remote::Client> client = Remote::Client::GetInstance();
    std::unique_ptr<SimServer::Server> server;
    std::unique_ptr<Visual::MainToolbar> toolbar;
    Ui::TimerId driver = 0;
    Ui::TimerId watcher = 0;
    Ui::WindowId lastDialog = 0;
    std::vector<Step> steps;

    static inline TestPki::Pki* pki_ = nullptr;
    static inline std::string* serverPem_ = nullptr;
    static inline std::string* alicePem_ = nullptr;
};

// One run of the program's session: the login form, the connected title, the
// layout restored once, the server's message, a drop and a disconnect.
TEST_F(MainWindowTest, TheSessionRunsThroughTheMainWindow)
{
    // A stored layout with automatic saving: the first connection restores it.
    settings->AutoSaveLayout = true;
    Expect({{"Remote/Client.htm", [](Visual::SciterDlg& d) { TypeLogin(d, "alice", *alicePem_, "secret"); }}});
    ShowMainWindow();
    EXPECT_EQ(Title(), Colvane::GetAppTitle());
    EXPECT_FALSE(IsOpen("Remote/Client.htm"));  // the form waits for the loop

    ASSERT_TRUE(WaitFor([&] { return client->Connected.Get() && !IsOpen("Remote/Client.htm"); }));
    EXPECT_EQ(client->Username.Get(), "alice");
    ASSERT_TRUE(WaitFor([&] { return Title() == Colvane::GetAppTitle() + " User: alice server: SimServer"; }));
    EXPECT_TRUE(WaitFor([&] { return toolbar->IsAutoSaving(); }));
    EXPECT_TRUE(WaitFor([&] { return IsOpen("Message/MessageCenter.htm"); }));
    // Its grid shows the message as a row.
    ASSERT_TRUE(WaitFor([&] {
        auto* center = FormWindow("Message/MessageCenter.htm");
        return center && center->GetView()->GetDocument().SelectAll("#msgs tr.message td").size() > 1;
    }));
    const auto cells =
        FormWindow("Message/MessageCenter.htm")->GetView()->GetDocument().SelectAll("#msgs tr.message td");
    EXPECT_EQ(cells.back().Text(), "Trading opens at 10:00");
    auto messages = Remote::MessageCenter::GetInstance();
    ASSERT_EQ(messages->Messages.GetSize(), 1u);
    EXPECT_EQ(messages->SelectedMessage.Get()->Text.Get(), "Trading opens at 10:00");
    EXPECT_TRUE(steps.empty());

    // The server goes away: the login form comes back (a modal form: the
    // driver sees it), showing the reconnection; the reconnected session
    // closes it again. The layout is not restored a second time.
    std::string titleWhileLost;
    Expect({{"Remote/Client.htm", [&](Visual::SciterDlg&) { titleWhileLost = Title(); }}});
    lastDialog = 0;
    toolbar->SetAutoSaveLayout(false);
    server->DropAllConnections();
    ASSERT_TRUE(WaitFor([&] { return steps.empty(); }));
    EXPECT_EQ(titleWhileLost, Colvane::GetAppTitle());
    EXPECT_TRUE(WaitFor([&] { return client->Connected.Get() && !IsOpen("Remote/Client.htm"); }));
    loop.RunFor(100ms);
    EXPECT_FALSE(toolbar->IsAutoSaving());
    EXPECT_EQ(Title(), Colvane::GetAppTitle() + " User: alice server: SimServer");

    // The user disconnects: no login form.
    client->Disconnect();
    ASSERT_TRUE(WaitFor([&] { return !client->IsThreadAlive() && client->CanConnect.Get(); }));
    loop.RunFor(100ms);
    EXPECT_FALSE(IsOpen("Remote/Client.htm"));
    EXPECT_EQ(Title(), Colvane::GetAppTitle());
}

TEST_F(MainWindowTest, ARefusedLoginKeepsTheOneLoginFormWithTheReason)
{
    server->ScriptLoginResult({.Result = Remote::LoginResultEnum::WrongPassword, .Message = {}, .Rights = {}});
    // What the trader sees once the refusal arrived, looked at while the
    // modal form is still open; then Escape leaves it.
    std::vector<std::string> formsSeen;
    std::string statusShown, titleShown;
    bool left = false;
    int settled = 0;
    Expect({{"Remote/Client.htm", [&](Visual::SciterDlg& d) {
                 TypeLogin(d, "alice", *alicePem_, "secret");
                 auto* dlg = &d;
                 watcher = loop.SetTimer(
                     5ms,
                     [&, dlg] {
                         if (left || client->Status.Get() != "Wrong password." || !client->CanConnect.Get())
                             return;
                         if (++settled < 10)  // a second form would have come by then
                             return;
                         left = true;
                         formsSeen = OpenForms();
                         statusShown = dlg->GetView()->GetDocument().Select("#status").Text();
                         titleShown = Title();
                         dlg->GetView()->GetDocument().KeyDown(27);
                     },
                     true);
             }}});
    ShowMainWindow();
    ASSERT_TRUE(WaitFor([&] { return left && !IsOpen("Remote/Client.htm"); }));
    EXPECT_EQ(std::count(formsSeen.begin(), formsSeen.end(), "Remote/Client.htm"), 1);
    EXPECT_EQ(statusShown, "Wrong password.");
    EXPECT_EQ(titleShown, Colvane::GetAppTitle());
    EXPECT_FALSE(client->IsThreadAlive());
}

TEST_F(MainWindowTest, ALostConnectionDoesNotOpenASecondLoginForm)
{
    Expect({{"Remote/Client.htm", [](Visual::SciterDlg& d) { TypeLogin(d, "alice", *alicePem_, "secret"); }}});
    ShowMainWindow();
    ASSERT_TRUE(WaitFor([&] { return client->Connected.Get() && !IsOpen("Remote/Client.htm"); }));

    // The trader opens the login form again (the toolbar's Connect runs the
    // same process); the server goes away
    // while it is open. The session reconnects and closes the form; there was
    // never a second one.
    std::size_t mostForms = 0;
    lastDialog = 0;
    Expect({{"Remote/Client.htm", [&](Visual::SciterDlg&) {
                 server->DropAllConnections();
                 watcher = loop.SetTimer(
                     1ms,
                     [&] {
                         const auto forms = OpenForms();
                         mostForms = std::max<std::size_t>(mostForms,
                                                           std::count(forms.begin(), forms.end(), "Remote/Client.htm"));
                     },
                     true);
             }}});
    loop.Post([&] {
        Core::ProcessCall call("Client", {}, nullptr, static_cast<std::int32_t>(toolbar->GetHwnd()));
        call.Run("Show client");
    });
    ASSERT_TRUE(WaitFor([&] { return steps.empty() && client->Connected.Get() && !IsOpen("Remote/Client.htm"); }));
    EXPECT_EQ(mostForms, 1u);
    EXPECT_EQ(server->LoginCount(), 2u);
}

TEST_F(MainWindowTest, ClosingTheMainWindowEndsTheSessionFirst)
{
    Expect({{"Remote/Client.htm", [](Visual::SciterDlg& d) { TypeLogin(d, "alice", *alicePem_, "secret"); }}});
    ShowMainWindow();
    ASSERT_TRUE(WaitFor([&] { return client->Connected.Get() && !IsOpen("Remote/Client.htm"); }));
    const Ui::WindowId main = toolbar->GetHwnd();
    // Closed as a signal closes it (the question a trader's close asks while
    // connected is the session's browser test).
    toolbar->CloseWithoutAsking();
    ASSERT_TRUE(WaitFor([&] { return !windows.Exists(main); }));
    EXPECT_FALSE(client->IsThreadAlive());
    EXPECT_TRUE(WaitFor([&] { return server->ConnectionCount() == 0; }));
    loop.RunFor(100ms);
    EXPECT_FALSE(IsOpen("Remote/Client.htm"));
    EXPECT_EQ(Visual::GetUI(), nullptr);
}

TEST_F(MainWindowTest, TheShownWindowGivesTheSessionItsUiLoop)
{
    Expect({{"Remote/Client.htm", [](Visual::SciterDlg& d) { d.GetView()->GetDocument().KeyDown(27); }}});
    ShowMainWindow();
    ASSERT_TRUE(WaitFor([&] { return steps.empty() && !IsOpen("Remote/Client.htm"); }));
    // What the connection thread posts reaches the UI thread.
    std::thread connection([&] { client->SetStatus(true, "posted by another thread"); });
    connection.join();
    EXPECT_TRUE(WaitFor([&] { return client->Status.Get() == "posted by another thread"; }));
    EXPECT_TRUE(client->IsErrorStatus.Get());
}

// A server that floods the trader: one packet of 20,000 messages, then
// 20,000 message-box packets. The window keeps turning, the message centre
// keeps the newest, and one box is open at a time, the rest told in one more.
TEST_F(MainWindowTest, FloodsOfServerTextsKeepTheWindowResponsiveAndOpenOneBoxAtATime)
{
    Expect({{"Remote/Client.htm", [](Visual::SciterDlg& d) { TypeLogin(d, "alice", *alicePem_, "secret"); }}});
    ShowMainWindow();
    ASSERT_TRUE(WaitFor([&] { return client->Connected.Get() && !IsOpen("Remote/Client.htm"); }));
    ASSERT_TRUE(WaitFor([&] { return IsOpen("Message/MessageCenter.htm"); }));
    auto center = Remote::MessageCenter::GetInstance();
    ASSERT_TRUE(WaitFor([&] { return center->Messages.GetSize() == 1; }));

    constexpr int kFlood = 20000;
    auto news = std::make_shared<Remote::NewMessageResponse>();
    for (int i = 0; i < kFlood; ++i)
        news->Messages.push_back(
            {.MsgID = 100 + i, .Moment = {}, .Text = "Message " + std::to_string(i), .Source = "SimServer"});
    Remote::PacketList boxes;
    for (int i = 0; i < kFlood; ++i) {
        auto box = std::make_shared<Remote::Msg2UserResponse>();
        box->Text = "Notice " + std::to_string(i);
        boxes.push_back(box);
    }

    // A timer of the loop: the longest it went without turning, the most
    // boxes open at once; once the flood is in, it reads and closes the boxes.
    using Clock = std::chrono::steady_clock;
    Clock::time_point last = Clock::now();
    Clock::duration longest{};
    std::size_t mostBoxes = 0;
    bool closing = false;
    bool drained = false;
    std::vector<std::string> shown;
    watcher = loop.SetTimer(
        5ms,
        [&] {
            const auto now = Clock::now();
            longest = std::max(longest, now - last);
            last = now;
            std::size_t open = 0;
            Visual::SciterWnd* box = nullptr;
            for (Ui::WindowId id : windows.Windows()) {
                auto* wnd = Visual::SciterWnd::FromWindow(id);
                if (wnd && wnd->GetFormFileName() == "Common/MsgBoxOK.htm") {
                    ++open;
                    box = wnd;
                }
            }
            mostBoxes = std::max(mostBoxes, open);
            if (!closing || !box)
                return;
            // Every text sent has reached the window once the queue is empty
            // and the connection has polled twice more: it hands a batch
            // over whole before it polls again.
            if (server->QueuedPacketCount() != 0) {
                drained = false;
                return;
            }
            if (!drained) {
                server->ClearCalls();
                drained = true;
                return;
            }
            if (server->CallsOf(Remote::ISession::Id_PumpNDO).size() < 2)
                return;
            Html::Document& doc = box->GetView()->GetDocument();
            shown.push_back(doc.Select("body").Text());
            // Enter on the box: the browser presses the button that has the
            // focus (the box's OK), anything else is the dialog's.
            if (Html::Element focused = doc.Focus(); focused && focused.Tag() == "button")
                focused.Click();
            else
                doc.KeyDown(13);
            drained = false;
        },
        true);

    server->QueuePacket(news);
    ASSERT_TRUE(WaitFor([&] {
        return center->Messages.GetSize() == Remote::MessageCenter::kMaxMessages && center->SelectedMessage.Get() &&
            center->SelectedMessage.Get()->Text.Get() == "Message " + std::to_string(kFlood - 1);
    }));
    loop.RunFor(50ms);
    std::printf("[ figure ] longest pause of the UI loop over 20,000 messages: %lld ms\n",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(longest).count()));
    EXPECT_LT(longest, 3s);
    auto* centerWnd = FormWindow("Message/MessageCenter.htm");
    ASSERT_NE(centerWnd, nullptr);
    EXPECT_EQ(centerWnd->GetView()->GetDocument().SelectAll("#msgs tr.message").size(),
              Remote::MessageCenter::kMaxMessages);

    closing = true;
    server->QueuePackets(boxes);
    ASSERT_TRUE(WaitFor([&] { return shown.size() >= 2 && !IsOpen("Common/MsgBoxOK.htm"); }, 60s));
    EXPECT_EQ(mostBoxes, 1u);
    EXPECT_NE(shown[0].find("Notice 0"), std::string::npos) << shown[0];
    EXPECT_NE(shown[1].find("Notice 1"), std::string::npos) << shown[1];
    EXPECT_NE(shown[1].find("and " + std::to_string(kFlood - 11) + " more"), std::string::npos) << shown[1];
    loop.RunFor(100ms);
    EXPECT_FALSE(IsOpen("Common/MsgBoxOK.htm"));
}

// The title follows the connection in the same turn of the loop, before
// the work the connection sets going (a restored layout, the feeds' answers).
TEST_F(MainWindowTest, TheTitleFollowsTheConnectionAtOnce)
{
    ShowMainWindow();
    client->Username = "alice";
    client->ApplyConnected(true);
    EXPECT_EQ(Title(), Colvane::GetAppTitle() + " User: alice server: SimServer");
    client->UserDisconnect = true;  // a disconnect asked for: no login form
    client->ApplyConnected(false);
    EXPECT_EQ(Title(), Colvane::GetAppTitle());
    client->UserDisconnect = false;
}

TEST_F(MainWindowTest, TheConnectedTitleNamesTheUserAndTheServer)
{
    ShowMainWindow();
    client->Username = "alice";
    EXPECT_EQ(Remote::ConnectedTitle(), "");
    client->Connected = true;
    EXPECT_EQ(Remote::ConnectedTitle(), Colvane::GetAppTitle() + " User: alice server: SimServer");
    // The server set in the settings wins over the chosen one.
    settings->UseServerOverride = true;
    settings->ServerIP = "10.1.2.3";
    EXPECT_EQ(Remote::ConnectedTitle(), Colvane::GetAppTitle() + " User: alice server: 10.1.2.3");
    settings->UseServerOverride = false;
    client->Connected = false;
}

}  // namespace
