// The server list fetched over HTTP from SimServer's list and merged.
#include "CoreObjLib/Persistent/PersistentCore.h"
#include "CoreObjLib/Persistent/SQLite/DbContext.h"
#include "SessionFixture.h"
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

    int StoredServers()
    {
        auto stmt = dynamic_cast<Core::Persistent::DbContext&>(*db.context).Prepare("SELECT COUNT(*) FROM ServerInfo");
        stmt->Step();
        return stmt->GetInt(0);
    }

    SimServer::ListServer list;
};

TEST_F(ServerListTest, FetchedListIsMergedAndTheDefaultSelected)
{
    list.SetBody(SimServer::ServerListJson({{.Name = "Main", .Port = 21000, .IsDefault = true},
                                            {.Name = "Backup", .IP = "backup.example", .Port = 21001}}));
    client->Username.Set("a&b c");  // the setter refreshes the list
    ASSERT_EQ(list.Targets().size(), 1u);
    EXPECT_EQ(list.Targets()[0], "/requestsrv?clientType=colvane&clientVer=2.7.53&minSrvVer=20445&login=a%26b%20c");
    ASSERT_EQ(client->Infos.GetSize(), 2u);
    EXPECT_EQ(client->SelectedSrv.Get()->Name.Get(), "Main");
    EXPECT_EQ(client->Infos.FindByKey("Backup")->IP.Get(), "backup.example");
    EXPECT_EQ(StoredServers(), 2);
}

TEST_F(ServerListTest, OneBadEntryRefusesTheWholeList)
{
    list.SetBody(SimServer::ServerListJson({{.Name = "Main", .Port = 21000, .IsDefault = true}}));
    client->RefreshServerList();
    ASSERT_EQ(client->Infos.GetSize(), 1u);

    const std::string bad[] = {
        SimServer::ServerListJson({{.Name = "New", .Port = 21000}, {.Name = "Evil", .Port = 70000}}),
        SimServer::ServerListJson({{.Name = "New", .Port = 21000}, {.Name = "Evil", .IP = "a b", .Port = 1}}),
        SimServer::ServerListJson({{.Name = "", .Port = 21000}}),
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
