// The client database: a new database, and the upgrades from older versions.
#include <sstream>
#include <string>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/CoreObjLib/Foundation/LogCapture.h"
#include "Colvane/Persistent/ColvaneDbContext.h"
#include "CoreObjLib/QVExcept.h"
#include "tests/Colvane/Persistent/Fixtures.h"

using Colvane::Persistent::ColvaneDbContext;
using PersistTest::RawDb;
using ::testing::HasSubstr;

namespace {

// The predefined templates: identifier (last six digits), name, class, and
// the items in identifier order: type (strike shift, shares, series shift).
constexpr const char* kTemplates =
    R"(| eda6be | Short Strangle | Strangle | Option call (1, -1, 0); Option put (-1, -1, 0) |
| eda6c1 | Short Straddle | Straddle | Option call (0, -1, 0); Option put (0, -1, 0) |
| eda6c4 | Short Put Butterfly | Butterfly | Option put (0, 2, 0); Option put (-1, -1, 0); Option put (1, -1, 0) |
| eda6c8 | Short Condor | Condor | Option call (1, -1, 0); Option call (2, 1, 0); Option put (-1, -1, 0); Option put (-2, 1, 0) |
| eda6cd | Short Call Butterfly | Butterfly | Option call (0, 2, 0); Option call (-1, -1, 0); Option call (1, -1, 0) |
| eda6d1 | Ratio Spread Put | Ratio Spread | Option put (0, 1, 0); Option put (-1, -2, 0) |
| eda6d4 | Ratio Spread Call | Ratio Spread | Option call (0, 1, 0); Option call (1, -2, 0) |
| eda6d7 | Put Calendar Spread | Calendar Spread | Option put (0, -1, 0); Option put (0, 1, 1) |
| eda6da | Put Back spread | Back spread | Option put (0, -1, 0); Option put (-1, 2, 0) |
| eda6dd | Long Strangle | Strangle | Option call (1, 1, 0); Option put (-1, 1, 0) |
| eda6e0 | Long Straddle | Straddle | Option call (0, 1, 0); Option put (0, 1, 0) |
| eda6e3 | Long Put Butterfly | Butterfly | Option put (0, -2, 0); Option put (-1, 1, 0); Option put (1, 1, 0) |
| eda6e7 | Long Condor | Condor | Option call (1, 1, 0); Option call (2, -1, 0); Option put (-1, 1, 0); Option put (-2, -1, 0) |
| eda6ec | Long Call Butterfly | Butterfly | Option call (0, -2, 0); Option call (-1, 1, 0); Option call (1, 1, 0) |
| eda6f0 | Double Ratio Spread | Ratio Spread | Option call (1, 1, 0); Option call (2, -2, 0); Option put (-1, 1, 0); Option put (-2, -2, 0) |
| eda6f5 | Call Calendar Spread | Calendar Spread | Option call (0, -1, 0); Option call (0, 1, 1) |
| eda6f8 | Call Back spread | Back spread | Option call (0, -1, 0); Option call (1, 2, 0) |
| eda6fb | Bull Put Spread | Spread | Option put (0, 1, 0); Option put (1, -1, 0) |
| eda6fe | Bull Call Spread | Spread | Option call (0, 1, 0); Option call (1, -1, 0) |
| eda701 | Bear Put Spread | Spread | Option put (0, 1, 0); Option put (-1, -1, 0) |
| eda704 | Bear Call Spread | Spread | Option call (0, 1, 0); Option call (-1, -1, 0) |
| eda707 | Back Put Calendar Spread | Calendar Spread | Option put (0, 1, 0); Option put (0, -1, 1) |
| eda70a | Back Call Calendar Spread | Calendar Spread | Option call (0, 1, 0); Option call (0, -1, 1) |
)";

constexpr const char* kPrefix = "588f0d007a8ff24f07";

// The stored templates in the form of kTemplates; items whose identifiers do
// not follow their template's one by one are marked.
std::string RenderTemplates(RawDb& db)
{
    std::istringstream templates(
        db.Query("select OID, Name, Comments, StrategyClass from OptionStrategy order by OID"));
    std::string out;
    for (std::string line; std::getline(templates, line);) {
        std::istringstream fields(line);
        std::string oid, name, comments, cls;
        std::getline(fields, oid, '|');
        std::getline(fields, name, '|');
        std::getline(fields, comments, '|');
        std::getline(fields, cls, '|');
        const unsigned long base = std::stoul(oid.substr(18), nullptr, 16);
        out += fmt::format("| {} | {} | {} | ", oid.substr(18), name, cls);
        if (oid.substr(0, 18) != kPrefix || !comments.empty())
            out += "(bad identifier or comments) ";
        std::istringstream items(db.Query(
            "select OID, InstrumentType, StrikeShift, Shares, SeriesShift from OptionStrategyItem where Strategy='" +
            oid + "' order by OID"));
        unsigned long expected = base + 1;
        bool first = true;
        for (std::string item; std::getline(items, item); ++expected) {
            std::istringstream f(item);
            std::string id, type, strike, shares, series;
            std::getline(f, id, '|');
            std::getline(f, type, '|');
            std::getline(f, strike, '|');
            std::getline(f, shares, '|');
            std::getline(f, series, '|');
            if (id != fmt::format("{}{:06x}", kPrefix, expected))
                out += "(item " + id + ") ";
            out += fmt::format("{}{} ({}, {}, {})", first ? "" : "; ", type, strike, shares, series);
            first = false;
        }
        out += " |\n";
    }
    return out;
}

// Tables other than SQLite's own, with their columns in order.
std::string RenderSchema(RawDb& db)
{
    std::istringstream tables(
        db.Query("select name from sqlite_master where type='table' and name not like 'sqlite_%' order by name"));
    std::string out;
    for (std::string table; std::getline(tables, table);) {
        std::string columns = db.Query("select group_concat(name, ',') from pragma_table_info('" + table + "')");
        out += table + ": " + columns;
    }
    return out;
}

constexpr const char* kSchema6 =
    "Client: OID,Username,SelectedSrv,PingBackIntervalMs,ConnectTimeoutMs,RemoteCallTimeoutMs,SavePassword,"
    "ReadPeriod,CertFile,CertPassword,LastConnectDate\n"
    "ExchangeName: OID,Name,Enabled\n"
    "OptionStrategy: OID,Name,Comments,StrategyClass\n"
    "OptionStrategyItem: OID,Strategy,InstrumentType,StrikeShift,Shares,SeriesShift\n"
    "Pane: OID,Form,ObjectClass,PaneID,ObjectXML\n"
    "ServerInfo: OID,Name,IP,Port,GMIP,GMPort,DoNotDelete,HistoryIP,HistoryPort\n"
    "Settings: OID,DefaultAccount,PingBackIntervalMs,ConnectTimeoutMs,RemoteCallTimeoutMs,ReadPeriod,ServerIP,"
    "ServerPort,GMType,MainFrameX,MainFrameY,LayoutXML,AutoSaveLayout,UseServerOverride\n"
    "WidgetConfig: OID,Form,ID,Data\n";

// The rows of the tables that no upgrade touches.
std::string KeptRows(RawDb& db)
{
    std::string out;
    for (const char* table : {"Client", "OptionStrategy", "OptionStrategyItem", "Pane", "ServerInfo", "WidgetConfig"})
        out += db.Query(std::string("select * from [") + table + "] order by OID");
    return out;
}

}  // namespace

TEST(ClientSchema, NewDatabaseHasTheSchemaAndThePredefinedStrategies)
{
    PersistTest::TempDir dir;
    const std::string path = dir.File("qv.sqlite");
    LogCapture log;
    {
        ColvaneDbContext context(path);
        context.Open();
        context.Close();
    }
    EXPECT_THAT(log.Text(), HasSubstr("info|Database '" + path + "' not found. Creating..."));
    EXPECT_THAT(log.Text(), HasSubstr("info|Database successfully created, ver=6"));

    RawDb db(path);
    EXPECT_EQ(db.Query("PRAGMA user_version"), "6\n");
    EXPECT_EQ(RenderSchema(db), kSchema6);
    EXPECT_EQ(db.Query("select tbl_name, sql from sqlite_master where type='index' and sql is not null"),
              "WidgetConfig|CREATE UNIQUE INDEX [WidgeConfig_byFormID] ON [WidgetConfig] ([Form] ASC, [ID] ASC)\n");
    EXPECT_EQ(db.Query("select count(*) from OptionStrategy"), "23\n");
    EXPECT_EQ(db.Query("select count(*) from OptionStrategyItem"), "56\n");
    EXPECT_EQ(RenderTemplates(db), kTemplates);
    for (const char* table : {"Client", "Pane", "ServerInfo", "Settings", "WidgetConfig", "ExchangeName"})
        EXPECT_EQ(db.Query(std::string("select count(*) from ") + table), "0\n") << table;
}

TEST(ClientSchema, CurrentDatabaseIsOpenedWithoutRunningTheScriptsAndDeletingATemplateDeletesItsItems)
{
    PersistTest::TempDir dir;
    const std::string path = dir.File("qv.sqlite");
    {
        ColvaneDbContext context(path);
        context.Open();
        context.Connection().Exec("delete from OptionStrategy where Name='Long Condor'");
    }
    LogCapture log;
    ColvaneDbContext context(path);
    context.Open();
    EXPECT_THAT(log.Text(), HasSubstr("info|Opening database '" + path + "'"));
    EXPECT_THAT(log.Text(), HasSubstr("info|Database ok. ver=6"));
    auto count =
        context.Prepare("select (select count(*) from OptionStrategy), (select count(*) from OptionStrategyItem)");
    ASSERT_TRUE(count->Step());
    EXPECT_EQ(count->GetInt(0), 22);
    EXPECT_EQ(count->GetInt(1), 52);
}

TEST(ClientSchema, OlderDatabasesAreUpgradedWithTheirDataKept)
{
    struct Case {
        const char* fixture;
        const char* change;  // applied to the fixture before the upgrade
        const char* settings;
        const char* firstLog;
    };
    const Case cases[] = {
        {"Version1", "",
         "5162f539ae079810ee65c7b8|NULL|10000|10000|100000|100|NULL|NULL|NULL|320|200|<Layout "
         "Panes=\"1\"/>|NULL|NULL\n",
         "Database: begin upgrade from ver.1 to ver.6"},
        {"Version3", "",
         "5162f539ae079810ee65c7b8|NULL|10000|10000|100000|100|NULL|NULL|NULL|-1280|45|<Layout Name=\"it's "
         "100%\"><Pane ID=\"3\"/></Layout>|NULL|NULL\n",
         "Database: begin upgrade from ver.3 to ver.6"},
        {"Version3", "delete from GUI; delete from Layout;",
         "5162f539ae079810ee65c7b8|NULL|10000|10000|100000|100|NULL|NULL|NULL|0|0||NULL|NULL\n",
         "Database: begin upgrade from ver.3 to ver.6"},
        {"Version5", "",
         "5162f539ae079810ee65c7b8|A-1001|7000|8000|90000|40|10.0.0.5|4040|GM1|11|22|<Layout/>|NULL|NULL\n",
         "Database: begin upgrade from ver.5 to ver.6"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fixture) + " " + c.change);
        PersistTest::TempDir dir;
        const std::string path = dir.File("qv.sqlite");
        PersistTest::MakeOldDatabase(path, c.fixture);
        std::string kept;
        {
            RawDb old(path);
            old.Exec(c.change);
            kept = KeptRows(old);
        }
        LogCapture log;
        {
            ColvaneDbContext context(path);
            context.Open();
        }
        EXPECT_THAT(log.Text(), HasSubstr(c.firstLog));
        EXPECT_THAT(log.Text(), HasSubstr("info|Database successfully upgraded to ver.6"));
        RawDb db(path);
        EXPECT_EQ(db.Query("PRAGMA user_version"), "6\n");
        EXPECT_EQ(RenderSchema(db), kSchema6);
        EXPECT_EQ(KeptRows(db), kept);
        EXPECT_EQ(db.Query("select * from Settings"), c.settings);
        EXPECT_EQ(db.Query("select count(*) from OptionStrategy"), "1\n");  // no templates added
    }
}

TEST(ClientSchema, FailedUpgradeOrUnknownVersionLeavesTheDatabaseAsItWas)
{
    struct Case {
        const char* fixture;
        const char* change;
        const char* error;
    };
    const Case cases[] = {
        // The third step fails half-way: the first two steps and its start are undone.
        {"Version1", "drop table Layout;", "no such table: Layout"},
        {"Version3", "drop table Layout;", "no such table: Layout"},
        {"Version5", "PRAGMA user_version = 7;", "Unknown database version: 7"},
        {"Version5", "PRAGMA user_version = -2;", "Unknown database version: -2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fixture) + " " + c.change);
        PersistTest::TempDir dir;
        const std::string path = dir.File("qv.sqlite");
        PersistTest::MakeOldDatabase(path, c.fixture);
        std::string before;
        {
            RawDb old(path);
            old.Exec(c.change);
            before = old.Dump();
        }
        {
            ColvaneDbContext context(path);
            try {
                context.Open();
                ADD_FAILURE() << "no exception";
            } catch (const std::exception& e) {
                EXPECT_THAT(e.what(), HasSubstr(c.error));
            }
        }
        RawDb db(path);
        EXPECT_EQ(db.Dump(), before);
    }
}

TEST(ClientSchema, FailedCreationLeavesNoHalfSchema)
{
    // A file some other tool made, with version 0 and one of our tables.
    PersistTest::TempDir dir;
    const std::string path = dir.File("qv.sqlite");
    std::string before;
    {
        RawDb other(path);
        other.Exec("CREATE TABLE [Pane] (x); INSERT INTO [Pane] VALUES (1)");
        before = other.Dump();
    }
    {
        ColvaneDbContext context(path);
        EXPECT_THROW(context.Open(), std::logic_error);
    }
    RawDb db(path);
    EXPECT_EQ(db.Dump(), before);
}
