// The login form typed into as a trader would, against SimServer on loopback:
// the fields reach the client, Connect logs in and the status line says so.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "Colvane/Settings/Settings.h"
#include "Platform/Html/Engine.h"
#include "Platform/Html/View.h"
#include "tests/Colvane/Remote/Client/SessionFixture.h"
#include "SimServer/ListServer.h"
#include "tests/Colvane/Support/ScriptFormWindow.h"

namespace RemoteTest {
namespace {

namespace Html = Platform::Html;

using LoginWindow = ColvaneTest::ScriptFormWindow;

TEST_F(SessionTest, TheLoginFormConnectsWithWhatIsTyped)
{
    LoginAs("bob", *bobPem_, "");
    Html::Engine engine(loop);
    engine.SetFormsFolder(COLVANE_FORMS_DIR);
    {
        LoginWindow window(engine, 5, client);
        ASSERT_TRUE(window.view.LoadFile("Remote/Client.htm"));
        loop.RunPending();
        Html::Document& doc = window.view.GetDocument();
        doc.UserInput(doc.Select("#user"), Html::Value("alice"));
        doc.UserInput(doc.Select("#cert"), Html::Value(*alicePem_));
        doc.UserInput(doc.Select("#pass"), Html::Value("secret"));
        doc.Click(doc.Select("#connect"));
        ASSERT_TRUE(WaitFor([&] { return client->Connected.Get(); }));
        EXPECT_EQ(client->Username.Get(), "alice");
        loop.RunFor(50ms);
        EXPECT_EQ(doc.Select("#status").Text(), client->Status.Get());
        EXPECT_TRUE(doc.Select("#connect").HasState(Html::State::Disabled));
        EXPECT_FALSE(doc.Select("#disconnect").HasState(Html::State::Disabled));

        doc.Click(doc.Select("#disconnect"));
        EXPECT_TRUE(WaitForThreadEnd());
        loop.RunFor(50ms);
        EXPECT_FALSE(doc.Select("#connect").HasState(Html::State::Disabled));
    }
    loop.RunPending();
}

// A list host that takes the request and never answers.
class SilentListHost {
public:
    SilentListHost()
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(fd_, 16);
        socklen_t len = sizeof addr;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
    }
    ~SilentListHost() { ::close(fd_); }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/requestsrv"; }

private:
    int fd_ = -1;
    int port_ = 0;
};

class LoginFormTest : public SessionTest {
protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        engine.SetFormsFolder(COLVANE_FORMS_DIR);
        client->Infos.Clear();
        client->SelectedSrv.SetObject(nullptr);
    }
    void TearDown() override
    {
        window.reset();
        loop.RunPending();
        client->ListSource().Url.clear();
        client->ListSource().Timeout = 10s;
        list.Stop();
        Core::Settings::GetInstance()->UseServerOverride.Set(false);
        SessionTest::TearDown();
    }
    Html::Document& Open()
    {
        window = std::make_unique<LoginWindow>(engine, 5, client);
        EXPECT_TRUE(window->view.LoadFile("Remote/Client.htm"));
        return window->view.GetDocument();
    }
    std::string Text(const char* selector) { return window->view.GetDocument().Select(selector).Text(); }

    Html::Engine engine{loop};
    std::unique_ptr<LoginWindow> window;
    SimServer::ListServer list;
};

TEST_F(LoginFormTest, TheListIsFetchedAsTheFormOpensAndSaysWhatItIsDoing)
{
    list.SetBody(SimServer::ServerListJson({{.Name = "SimServer", .Port = server->Port(), .IsDefault = true}}));
    list.Start();
    client->ListSource().Url = list.Url();
    Open();
    // Asked for as the form opened, merged later on the UI thread.
    EXPECT_EQ(Text("#liststate"), "Fetching servers...");
    ASSERT_TRUE(WaitFor([&] { return client->Infos.GetSize() == 1 && Text("#liststate").empty(); }));
    EXPECT_EQ(window->view.GetDocument().Select("#server").GetValue().ToString(), "SimServer");

    // A list host that fails: the form says why no server is listed.
    list.SetBody("oops", 500);
    window->view.GetDocument().Click(window->view.GetDocument().Select("#refresh"));
    ASSERT_TRUE(WaitFor([&] { return Text("#liststate").starts_with("No server listed: "); }));
    EXPECT_EQ(Text("#liststate"), "No server listed: Server list request failed: HTTP status 500");
    EXPECT_NE(window->view.GetDocument().Select("#liststate").Attribute("class").find("error"), std::string::npos);
}

TEST_F(LoginFormTest, AListHostThatNeverAnswersHoldsUpNothing)
{
    SilentListHost silent;
    client->ListSource().Url = silent.Url();
    client->ListSource().Timeout = 3s;
    client->TypingPause = 300ms;
    const auto start = std::chrono::steady_clock::now();
    Html::Document& doc = Open();
    loop.RunPending();
    // Typing a name, a key at a time.
    std::string typed;
    doc.SetFocus(doc.Select("#user"));
    for (char c : std::string("alice")) {
        typed += c;
        doc.UserInput(doc.Select("#user"), Html::Value(typed));
        loop.RunPending();
    }
    doc.KeyDown(9);  // Tab: the name applies
    loop.RunPending();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    EXPECT_EQ(client->Username.Get(), "alice");
    EXPECT_EQ(Text("#liststate"), "Fetching servers...");
    // The time-out ends it, and the fetch the typing asked for runs after it.
    ASSERT_TRUE(WaitFor([&] { return Text("#liststate").starts_with("No server listed: "); }, 10s));
}

TEST_F(LoginFormTest, ALongListIsShownInOneGoAndBounded)
{
    std::vector<SimServer::ListedServer> servers;
    for (int i = 0; i < 2000; ++i)
        servers.push_back({.Name = "Server " + std::to_string(i), .Port = 20000 + i, .IsDefault = i == 0});
    list.SetBody(SimServer::ServerListJson(servers));
    list.Start();
    client->ListSource().Url = list.Url();
    // The longest the loop went without turning while the list came in.
    using Clock = std::chrono::steady_clock;
    Clock::time_point last = Clock::now();
    Clock::duration longest{};
    const auto timer = loop.SetTimer(
        5ms,
        [&] {
            longest = std::max(longest, Clock::now() - last);
            last = Clock::now();
        },
        true);
    Html::Document& doc = Open();
    last = Clock::now();
    ASSERT_TRUE(WaitFor([&] { return client->Infos.GetSize() > 0 && Text("#liststate").empty(); }));
    loop.KillTimer(timer);
    std::printf("[ figure ] longest pause of the UI loop over a list of 2,000 servers: %lld ms\n",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(longest).count()));
    EXPECT_LT(longest, 3s);
    EXPECT_EQ(client->Infos.GetSize(), Remote::Client::kMaxListedServers);
    EXPECT_EQ(doc.Select("#server").ChildCount(), Remote::Client::kMaxListedServers);
}

TEST_F(LoginFormTest, AServerOverrideIsShownInsteadOfTheList)
{
    auto settings = Core::Settings::GetInstance();
    settings->UseServerOverride.Set(true);
    settings->ServerIP.Set("10.0.0.7");
    settings->ServerPort.Set(21500);
    Html::Document& doc = Open();
    loop.RunPending();
    EXPECT_EQ(Text("#override"), "Server override on: 10.0.0.7:21500 (set in the settings; the list is not used)");
    EXPECT_EQ(doc.Select("#override").Attribute("class"), "");
    EXPECT_EQ(doc.Select("#liststate").Attribute("class"), "off");  // its line is the override's
    EXPECT_TRUE(doc.Select("#server").HasState(Html::State::Disabled));
}

TEST_F(LoginFormTest, CertificateProblemsAreNamedBeforeConnecting)
{
    const auto folder = std::filesystem::temp_directory_path() / ("colvane-certs-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    {
        std::ofstream(folder / "notes.pem") << "not a certificate\n";
    }
    struct Case {
        std::string path, pass, status;
    };
    const Case cases[] = {
        {"", "", "No certificate file given: choose the PEM file of your certificate."},
        {(folder / "missing.pem").string(), "",
         "The certificate file '" + (folder / "missing.pem").string() + "' does not exist."},
        {folder.string(), "", "'" + folder.string() + "' is a folder, not a certificate file."},
        {(folder / "notes.pem").string(), "",
         "'" + (folder / "notes.pem").string() + "' is not a certificate file with its private key."},
        {*alicePem_, "wrong", "Wrong pass phrase for the certificate '" + *alicePem_ + "'."},
    };
    Html::Document& doc = Open();
    loop.RunPending();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        doc.UserInput(doc.Select("#user"), Html::Value("alice"));
        doc.UserInput(doc.Select("#cert"), Html::Value(c.path));
        doc.UserInput(doc.Select("#pass"), Html::Value(c.pass));
        doc.Click(doc.Select("#connect"));
        loop.RunPending();
        EXPECT_FALSE(client->IsThreadAlive());
        EXPECT_EQ(Text("#status"), c.status);
        EXPECT_TRUE(client->IsErrorStatus.Get());
    }
    std::filesystem::remove_all(folder);
}

TEST_F(LoginFormTest, AServerThatMovedIsFoundThroughTheListAgain)
{
    list.SetBody(SimServer::ServerListJson({{.Name = "SimServer", .Port = server->Port(), .IsDefault = true}}));
    list.Start();
    client->ListSource().Url = list.Url();
    client->FetchServerList();
    ASSERT_TRUE(WaitFor([&] { return client->Infos.GetSize() == 1 && !client->SelectedSrv.IsEmpty(); }));
    ASSERT_TRUE(ConnectAndWait());

    // The server restarts on another port; the list says so.
    const int oldPort = server->Port();
    server->Stop();
    SimServer::Options movedOptions;
    movedOptions.CertificateFile = *serverPem_;
    movedOptions.CaFile = pki_->CaFile().string();
    auto moved = std::make_unique<SimServer::Server>(movedOptions);
    moved->AddUser("alice", {.Rights = {"admin"}});
    moved->Start();
    ASSERT_NE(moved->Port(), oldPort);
    list.SetBody(SimServer::ServerListJson({{.Name = "SimServer", .Port = moved->Port(), .IsDefault = true}}));
    // The retries fail, the list is fetched again and the session goes on there.
    ASSERT_TRUE(WaitFor([&] { return client->Connected.Get() && moved->LoginCount() == 1; }, 30s));
    EXPECT_EQ(client->SelectedSrv.Get()->Port.Get(), moved->Port());
    client->Disconnect();
    ASSERT_TRUE(WaitForThreadEnd());
}

}  // namespace
}  // namespace RemoteTest
