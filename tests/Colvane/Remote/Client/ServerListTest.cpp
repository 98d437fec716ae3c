// The server list fetched over HTTP from SimServer's list and merged.
#include <arpa/inet.h>
#include <fmt/format.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "CoreObjLib/Persistent/PersistentCore.h"
#include "CoreObjLib/Persistent/SQLite/DbContext.h"
#include "tests/Colvane/Remote/Client/SessionFixture.h"
#include "Platform/Http/HttpRequest.h"
#include "SimServer/ListServer.h"

namespace RemoteTest {
namespace {

class ServerListTest : public SessionTest {
protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        list.Start();
        client->ListSource().Url = list.Url();
        client->Infos.Clear();
        client->SelectedSrv.SetObject(nullptr);
    }
    void TearDown() override
    {
        client->ListSource().Url.clear();
        list.Stop();
        SessionTest::TearDown();
    }

    int Stored(const char* sql)
    {
        auto stmt = dynamic_cast<Core::Persistent::DbContext&>(*db.context).Prepare(sql);
        stmt->Step();
        return stmt->GetInt(0);
    }
    int StoredServers() { return Stored("SELECT COUNT(*) FROM ServerInfo"); }

    SimServer::ListServer list;
};

TEST_F(ServerListTest, FetchedListIsMergedAndTheDefaultSelected)
{
    list.SetBody(SimServer::ServerListJson({{.Name = "Main", .Port = 21000, .IsDefault = true},
                                            {.Name = "Backup", .IP = "backup.example", .Port = 21001}}));
    client->TypingPause = 50ms;
    client->Username.Set("a&b c");  // the setter asks for the list once the typing pauses
    ASSERT_TRUE(WaitFor([&] { return client->Infos.GetSize() == 2; }));
    client->TypingPause = 700ms;
    ASSERT_EQ(list.Targets().size(), 1u);
    EXPECT_EQ(list.Targets()[0], "/requestsrv?clientType=colvane&clientVer=2.7.53&minSrvVer=20445&login=a%26b%20c");
    ASSERT_EQ(client->Infos.GetSize(), 2u);
    EXPECT_EQ(client->SelectedSrv.Get()->Name.Get(), "Main");
    EXPECT_EQ(client->Infos.FindByKey("Backup")->IP.Get(), "backup.example");
    EXPECT_EQ(StoredServers(), 2);
}

TEST_F(ServerListTest, ASilentConnectionToTheListHoldsUpNoOtherRequest)
{
    list.SetBody(SimServer::ServerListJson({{.Name = "Main", .Port = 21000, .IsDefault = true}}));
    const int silent = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<std::uint16_t>(list.Port()));
    ASSERT_EQ(::connect(silent, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    client->ListSource().Timeout = 3s;
    const auto start = std::chrono::steady_clock::now();
    client->RefreshServerList();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    EXPECT_EQ(client->Infos.GetSize(), 1u);
    ::close(silent);
}

TEST_F(ServerListTest, NamesAreShownPlain)
{
    list.SetBody(SimServer::ServerListJson(
        {{.Name = "Main\u202Eevil", .Port = 21000, .IsDefault = true}, {.Name = "Line\u2028Two", .Port = 21001}}));
    client->RefreshServerList();
    ASSERT_EQ(client->Infos.GetSize(), 2u);
    EXPECT_TRUE(client->Infos.FindByKey("Mainevil"));
    EXPECT_TRUE(client->Infos.FindByKey("LineTwo"));
}

// One listed server "New" on host h with its three ports.
std::string Entry(const char* port, const char* gmPort, const char* historyPort)
{
    return fmt::format(R"([{{"name":"New","ip":"h","port":"{}","gm_ip":"h","gm_port":"{}","history_ip":"h",)"
                       R"("history_port":"{}","default":0}}])",
                       port, gmPort, historyPort);
}

TEST_F(ServerListTest, OneBadEntryRefusesTheWholeList)
{
    list.SetBody(SimServer::ServerListJson({{.Name = "Main", .Port = 21000, .IsDefault = true}}));
    client->RefreshServerList();
    ASSERT_EQ(client->Infos.GetSize(), 1u);

    const std::string bad[] = {
        // Each port's range on its own: the others are good.
        Entry("70000", "21000", "21000"),
        Entry("0", "21000", "21000"),
        Entry("-1", "21000", "21000"),
        Entry("21000", "65536", "21000"),
        Entry("21000", "-1", "21000"),
        Entry("21000", "21000", "65536"),
        Entry("21000", "21000", "-1"),
        SimServer::ServerListJson({{.Name = "New", .Port = 21000}, {.Name = "Evil", .IP = "a b", .Port = 1}}),
        SimServer::ServerListJson({{.Name = "", .Port = 21000}}),
        SimServer::ServerListJson({{.Name = "Evil", .IP = "evil.example:8080", .Port = 21000}}),
        SimServer::ServerListJson({{.Name = "Evil", .IP = "http://evil.example", .Port = 21000}}),
        SimServer::ServerListJson(
            {{.Name = "Twice", .Port = 21000}, {.Name = "Twice", .IP = "10.0.0.1", .Port = 21000}}),
        R"([{"name":"New","ip":"h","port":21000,"gm_ip":"","gm_port":"0","history_ip":"","history_port":"0","default":0}])",
        R"([{"name":"New","ip":"h","port":"21000"}])",
        R"({"name":"New"})",
        "<html>404</html>",
    };
    for (const std::string& body : bad) {
        SCOPED_TRACE(body);
        list.SetBody(body);
        client->RefreshServerList();
        ASSERT_EQ(client->Infos.GetSize(), 1u);
        EXPECT_NE(client->Infos.FindByKey("Main"), nullptr);
        EXPECT_EQ(StoredServers(), 1);
    }
    list.SetBody("[]", 404);
    client->RefreshServerList();
    EXPECT_EQ(client->Infos.GetSize(), 1u);
}

TEST_F(ServerListTest, AnIpv6AddressIsAHost)
{
    list.SetBody(SimServer::ServerListJson({{.Name = "Six", .IP = "::1", .Port = 21000, .IsDefault = true}}));
    client->RefreshServerList();
    ASSERT_NE(client->Infos.FindByKey("Six"), nullptr);
    EXPECT_EQ(client->Infos.FindByKey("Six")->IP.Get(), "::1");
}

TEST_F(ServerListTest, DoNotDeleteIsKeptAndAVanishedSelectionIsDropped)
{
    list.SetBody(SimServer::ServerListJson({{.Name = "Main", .Port = 21000},
                                            {.Name = "Kept", .Port = 21001},
                                            {.Name = "Old", .Port = 21002, .IsDefault = true}}));
    client->RefreshServerList();
    ASSERT_EQ(client->SelectedSrv.Get()->Name.Get(), "Old");
    client->Infos.FindByKey("Kept")->DoNotDelete.Set(true);
    Core::Persistent::Save(client->Infos.FindByKey("Kept"));

    list.SetBody(SimServer::ServerListJson({{.Name = "Main", .Port = 21005, .IsDefault = true}}));
    client->RefreshServerList();
    ASSERT_EQ(client->Infos.GetSize(), 2u);
    EXPECT_NE(client->Infos.FindByKey("Kept"), nullptr);
    EXPECT_EQ(client->Infos.FindByKey("Main")->Port.Get(), 21005);
    EXPECT_EQ(StoredServers(), 2);
    // "Old" is gone: the selection moves to the list's default.
    EXPECT_EQ(client->SelectedSrv.Get()->Name.Get(), "Main");
}

TEST_F(ServerListTest, PlainHttpOnlyFromLoopbackOrAConfiguredHost)
{
    client->Username.Set("alice");
    list.SetBody(SimServer::ServerListJson({{.Name = "Main", .Port = 21000}}));
    client->ListSource().Url = "http://servers.invalid/requestsrv";
    client->ListSource().Timeout = 2s;
    try {
        client->RequestServerList();
        FAIL();
    } catch (const Core::QVExcept& e) {
        EXPECT_NE(std::string(e.what()).find("plain HTTP"), std::string::npos);
    }
    client->ListSource().PlainHttpHosts = {"servers.invalid"};
    EXPECT_THROW(client->RequestServerList(), Platform::Http::HttpError);  // allowed, but no such host
    client->ListSource().PlainHttpHosts.clear();
}

// The stored client row needs a value for the server even when none is
// chosen: an empty text, read back as no server.
TEST_F(ServerListTest, AClientWithNoServerChosenIsSaved)
{
    ASSERT_TRUE(client->SelectedSrv.IsEmpty());
    bool saved = false;
    EXPECT_NO_THROW(saved = Core::Persistent::Save(client));
    EXPECT_TRUE(saved);
    EXPECT_EQ(Stored("SELECT COUNT(*) FROM Client WHERE SelectedSrv = ''"), 1);
}

// A merge whose store fails at its last write leaves the servers, their
// fields and the selection in memory and on disk as they were.
TEST_F(ServerListTest, AFailedMergeLeavesTheListAsItWas)
{
    list.SetBody(SimServer::ServerListJson({{.Name = "Main", .Port = 21000, .IsDefault = true},
                                            {.Name = "Backup", .IP = "backup.example", .Port = 21001}}));
    client->RefreshServerList();
    ASSERT_EQ(client->Infos.GetSize(), 2u);
    const Remote::ServerInfoPtr main = client->Infos.FindByKey("Main");
    const Remote::ServerInfoPtr backup = client->Infos.FindByKey("Backup");
    client->SelectedSrv.SetObject(backup);
    ASSERT_TRUE(Core::Persistent::Save(client));
    auto& context = dynamic_cast<Core::Persistent::DbContext&>(*db.context);
    context.Connection().Exec("CREATE TRIGGER RefuseClient BEFORE UPDATE ON Client "
                              "BEGIN SELECT RAISE(ABORT, 'refused'); END");

    // Main changes, Backup vanishes (so the selection moves), New arrives.
    EXPECT_ANY_THROW(client->MergeServerList(SimServer::ServerListJson(
        {{.Name = "Main", .Port = 21005, .IsDefault = true}, {.Name = "New", .Port = 21002}})));

    ASSERT_EQ(client->Infos.GetSize(), 2u);
    EXPECT_EQ(client->Infos.FindByKey("Main"), main);
    EXPECT_EQ(client->Infos.FindByKey("Backup"), backup);
    EXPECT_EQ(client->Infos.FindByKey("New"), nullptr);
    EXPECT_EQ(main->Port.Get(), 21000);
    EXPECT_EQ(backup->IP.Get(), "backup.example");
    EXPECT_EQ(client->SelectedSrv.Get(), backup);
    EXPECT_EQ(StoredServers(), 2);
    EXPECT_EQ(Stored("SELECT Port FROM ServerInfo WHERE Name = 'Main'"), 21000);

    // With the store working again the same reply goes through.
    context.Connection().Exec("DROP TRIGGER RefuseClient");
    client->MergeServerList(SimServer::ServerListJson(
        {{.Name = "Main", .Port = 21005, .IsDefault = true}, {.Name = "New", .Port = 21002}}));
    EXPECT_EQ(client->Infos.GetSize(), 2u);
    EXPECT_EQ(client->SelectedSrv.Get()->Name.Get(), "Main");
    EXPECT_EQ(Stored("SELECT Port FROM ServerInfo WHERE Name = 'Main'"), 21005);
}

TEST_F(ServerListTest, ASyntaxErrorNamesLineAndColumn)
{
    try {
        client->MergeServerList("[\n  {\"name\": }\n]");
        FAIL();
    } catch (const Core::QVExcept& e) {
        EXPECT_NE(std::string(e.what()).find("Wrong json syntax: c=12,l=2,"), std::string::npos) << e.what();
    }
}

}  // namespace
}  // namespace RemoteTest
