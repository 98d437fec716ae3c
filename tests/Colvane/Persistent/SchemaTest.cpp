// The client database: a new database, the upgrades from older versions of
// the program and of a module's tables.
#include <filesystem>
#include <map>
#include <set>
#include <span>
#include <sstream>
#include <string>
#include <string_view>

#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ClientBizObjLib/Instruments/Module.h"
#include "ClientBizObjLib/Modules.h"
#include "Colvane/Persistent/ColvaneDbContext.h"
#include "tests/CoreObjLib/Foundation/LogCapture.h"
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

// The program's own tables; each module's tables come from its schema.
constexpr const char* kProgramSchema =
    "Client: OID,Username,SelectedSrv,PingBackIntervalMs,ConnectTimeoutMs,RemoteCallTimeoutMs,SavePassword,"
    "ReadPeriod,CertFile,CertPassword,LastConnectDate\n"
    "ModuleSchema: Module,Version\n"
    "Pane: OID,Form,ObjectClass,PaneID,ObjectXML\n"
    "ServerInfo: OID,Name,IP,Port,GMIP,GMPort,DoNotDelete,HistoryIP,HistoryPort\n"
    "Settings: OID,DefaultAccount,PingBackIntervalMs,ConnectTimeoutMs,RemoteCallTimeoutMs,ReadPeriod,ServerIP,"
    "ServerPort,GMType,MainFrameX,MainFrameY,LayoutXML,AutoSaveLayout,UseServerOverride\n"
    "WidgetConfig: OID,Form,ID,Data\n";

const std::string kVersion = std::to_string(ColvaneDbContext::kSchemaVersion);

std::span<const Domain::DomainModule* const> ProgramModules()
{
    return Domain::Modules();
}

// The rows of [ModuleSchema] a database of these modules at their versions holds.
std::string ModuleVersions(std::span<const Domain::DomainModule* const> modules)
{
    std::map<std::string, int> versions;
    for (const Domain::DomainModule* module : modules)
        versions[module->name] = module->tables.Version();
    std::string out;
    for (const auto& [name, version] : versions)
        out += fmt::format("{}|{}\n", name, version);
    return out;
}

// The schema of a database the program creates with these modules.
std::string NewSchema(std::span<const Domain::DomainModule* const> modules)
{
    PersistTest::TempDir dir;
    const std::string path = dir.File("new.sqlite");
    {
        ColvaneDbContext context(path, modules);
        context.Open();
    }
    RawDb db(path);
    return RenderSchema(db);
}

// The rows of the tables that no upgrade changes (the boards appear at
// version 5, empty).
std::string KeptRows(RawDb& db)
{
    std::string out;
    for (const char* table :
         {"Client", "ExchangeName", "OptionStrategy", "OptionStrategyItem", "Pane", "ServerInfo", "WidgetConfig"}) {
        if (db.Query(std::string("select name from sqlite_master where name='") + table + "'").empty())
            continue;
        out += db.Query(std::string("select * from [") + table + "] order by OID");
    }
    return out;
}

// A module of the tests' own, at its first, second or third version.
constexpr std::string_view kNotesSchema3 =
    "CREATE TABLE [Note] ([OID] TEXT PRIMARY KEY NOT NULL, [Text] TEXT, [Pinned] BOOL);\n"
    "CREATE TABLE [NoteTag] ([OID] TEXT PRIMARY KEY NOT NULL, [Note] TEXT NOT NULL, [Tag] TEXT);";
constexpr std::string_view kNotesUpgrades[] = {
    "ALTER TABLE [Note] ADD COLUMN [Pinned] BOOL;",
    "-- the tags\nCREATE TABLE [NoteTag] ([OID] TEXT PRIMARY KEY NOT NULL, [Note] TEXT NOT NULL, [Tag] TEXT);",
};
Domain::DomainModule Notes(std::string_view schema, std::span<const std::string_view> upgrades = {})
{
    Domain::DomainModule module{};
    module.name = "Notes";
    module.tables = {schema, upgrades};
    return module;
}
const Domain::DomainModule kNotes1 = Notes("CREATE TABLE [Note] ([OID] TEXT PRIMARY KEY NOT NULL, [Text] TEXT);");
const Domain::DomainModule kNotes3 = Notes(kNotesSchema3, kNotesUpgrades);
// The Notes module at its third version, whose second step fails.
constexpr std::string_view kBrokenUpgrades[] = {"ALTER TABLE [Note] ADD COLUMN [Pinned] BOOL;",
                                                "ALTER TABLE [Tags] ADD COLUMN [Tag] TEXT;"};
const Domain::DomainModule kNotesBrokenStep = Notes(kNotesSchema3, kBrokenUpgrades);
// Another module of its own, whose schema fails half-way.
const Domain::DomainModule kBroken = [] {
    Domain::DomainModule module{};
    module.name = "Broken";
    module.tables = {"CREATE TABLE [Half] ([OID] TEXT); CREATE TABLE [Pane] ([OID] TEXT);"};
    return module;
}();

}  // namespace

TEST(ClientSchema, NewDatabaseHasTheProgramsTablesEveryModulesTablesAndThePredefinedStrategies)
{
    PersistTest::TempDir dir;
    const std::string path = dir.File("qv.sqlite");
    LogCapture log;
    {
        ColvaneDbContext context(path, ProgramModules());
        context.Open();
        context.Close();
    }
    EXPECT_THAT(log.Text(), HasSubstr("info|Database '" + path + "' not found. Creating..."));
    EXPECT_THAT(log.Text(), HasSubstr("info|Database successfully created, ver=" + kVersion));

    RawDb db(path);
    EXPECT_EQ(db.Query("PRAGMA user_version"), kVersion + "\n");
    // Each module's tables as its schema alone makes them; the rest are the program's.
    std::set<std::string> moduleTables;
    for (const Domain::DomainModule* module : ProgramModules()) {
        PersistTest::TempDir alone;
        RawDb only(alone.File("module.sqlite"));
        only.Exec(std::string(module->tables.schema));
        std::istringstream tables(RenderSchema(only));
        for (std::string table; std::getline(tables, table);)
            moduleTables.insert(table);
    }
    std::set<std::string> found;
    std::string program;
    std::istringstream tables(RenderSchema(db));
    for (std::string table; std::getline(tables, table);) {
        if (moduleTables.count(table))
            found.insert(table);
        else
            program += table + "\n";
    }
    EXPECT_EQ(program, kProgramSchema);
    EXPECT_EQ(found, moduleTables);
    EXPECT_EQ(db.Query("select Module, Version from ModuleSchema order by Module"), ModuleVersions(ProgramModules()));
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
        ColvaneDbContext context(path, ProgramModules());
        context.Open();
        context.Connection().Exec("delete from OptionStrategy where Name='Long Condor'");
    }
    LogCapture log;
    ColvaneDbContext context(path, ProgramModules());
    context.Open();
    EXPECT_THAT(log.Text(), HasSubstr("info|Opening database '" + path + "'"));
    EXPECT_THAT(log.Text(), HasSubstr("info|Database ok. ver=" + kVersion));
    auto count =
        context.Prepare("select (select count(*) from OptionStrategy), (select count(*) from OptionStrategyItem)");
    ASSERT_TRUE(count->Step());
    EXPECT_EQ(count->GetInt(0), 22);
    EXPECT_EQ(count->GetInt(1), 52);
}

TEST(ClientSchema, OlderDatabasesAreUpgradedWithTheirDataKept)
{
    struct Case {
        int version;
        const char* change;  // applied to the fixture before the upgrade
        const char* settings;
    };
    const Case cases[] = {
        {1, "",
         "5162f539ae079810ee65c7b8|NULL|10000|10000|100000|100|NULL|NULL|NULL|320|200|<Layout "
         "Panes=\"1\"/>|NULL|NULL\n"},
        {2, "",
         "5162f539ae079810ee65c7b8|NULL|10000|10000|100000|100|NULL|NULL|NULL|64|48|<Layout "
         "Panes=\"2\"/>|NULL|NULL\n"},
        {3, "",
         "5162f539ae079810ee65c7b8|NULL|10000|10000|100000|100|NULL|NULL|NULL|-1280|45|<Layout Name=\"it's "
         "100%\"><Pane ID=\"3\"/></Layout>|NULL|NULL\n"},
        {3, "delete from GUI; delete from Layout;",
         "5162f539ae079810ee65c7b8|NULL|10000|10000|100000|100|NULL|NULL|NULL|0|0||NULL|NULL\n"},
        {4, "",
         "5162f539ae079810ee65c7b8|B-7|10000|10000|100000|100|NULL|NULL|NULL|5|6|<Layout Panes=\"4\"/>|NULL|NULL\n"},
        {5, "", "5162f539ae079810ee65c7b8|A-1001|7000|8000|90000|40|10.0.0.5|4040|GM1|11|22|<Layout/>|NULL|NULL\n"},
        {6, "", "5162f539ae079810ee65c7b8|A-2002|7000|8000|90000|40|10.0.0.5|4040|GM1|11|22|<Layout/>|1|0\n"},
    };
    const std::string newSchema = NewSchema(ProgramModules());
    for (const Case& c : cases) {
        SCOPED_TRACE(fmt::format("Version{} {}", c.version, c.change));
        PersistTest::TempDir dir;
        const std::string path = dir.File("qv.sqlite");
        PersistTest::MakeOldDatabase(path, fmt::format("Version{}", c.version));
        std::string kept;
        {
            RawDb old(path);
            old.Exec(c.change);
            kept = KeptRows(old);
        }
        LogCapture log;
        {
            ColvaneDbContext context(path, ProgramModules());
            context.Open();
        }
        EXPECT_THAT(log.Text(),
                    HasSubstr(fmt::format("Database: begin upgrade from ver.{} to ver.{}", c.version,
                                          ColvaneDbContext::kSchemaVersion)));
        EXPECT_THAT(log.Text(), HasSubstr("info|Database successfully upgraded to ver." + kVersion));
        RawDb db(path);
        EXPECT_EQ(db.Query("PRAGMA user_version"), kVersion + "\n");
        EXPECT_EQ(RenderSchema(db), newSchema);
        EXPECT_EQ(db.Query("select Module, Version from ModuleSchema order by Module"),
                  ModuleVersions(ProgramModules()));
        EXPECT_EQ(KeptRows(db), kept);
        EXPECT_EQ(db.Query("select * from Settings"), c.settings);
        EXPECT_EQ(db.Query("select count(*) from OptionStrategy"), "1\n");  // no templates added
    }
}

TEST(ClientSchema, AModuleGetsItsTablesWhenFirstOpenedAndThenItsUpgradesWithItsRowsKept)
{
    PersistTest::TempDir dir;
    const std::string path = dir.File("qv.sqlite");
    const Domain::DomainModule* const none[] = {&Domain::InstrumentsModule()};
    const Domain::DomainModule* const notes1[] = {&Domain::InstrumentsModule(), &kNotes1};
    const Domain::DomainModule* const notes3[] = {&Domain::InstrumentsModule(), &kNotes3};
    {
        ColvaneDbContext context(path, none);
        context.Open();
        context.Connection().Exec("insert into ExchangeName values ('64a1b2c3d4e5f60718293ac0', 'FORTS', 1)");
    }
    struct Step {
        std::span<const Domain::DomainModule* const> modules;
        const char* log;
        const char* change;  // made afterwards
    };
    const Step steps[] = {
        {notes1, "info|Database: creating the tables of module Notes, ver.1",
         "insert into Note values ('64a1b2c3d4e5f60718293ad0', 'roll RTS on Thursday')"},
        {notes3, "info|Database: begin upgrade of module Notes from ver.1 to ver.3", ""},
        {notes3, "info|Database ok. ver=", ""},
        // A module the program no longer has keeps its tables and its rows.
        {none, "info|Database ok. ver=", ""},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.log);
        LogCapture log;
        ColvaneDbContext context(path, step.modules);
        context.Open();
        EXPECT_THAT(log.Text(), HasSubstr(step.log));
        context.Connection().Exec(step.change);
    }
    RawDb db(path);
    EXPECT_EQ(RenderSchema(db), NewSchema(notes3));
    EXPECT_EQ(db.Query("select Module, Version from ModuleSchema order by Module"), ModuleVersions(notes3));
    EXPECT_EQ(db.Query("select * from Note"), "64a1b2c3d4e5f60718293ad0|roll RTS on Thursday|NULL\n");
    EXPECT_EQ(db.Query("select * from ExchangeName"), "64a1b2c3d4e5f60718293ac0|FORTS|1\n");
}

TEST(ClientSchema, FailedUpgradeOrUnknownVersionLeavesTheDatabaseAsItWas)
{
    const Domain::DomainModule* const notes1[] = {&kNotes1};
    const Domain::DomainModule* const brokenStep[] = {&kNotesBrokenStep};
    const Domain::DomainModule* const notes3Broken[] = {&kNotes3, &kBroken};
    const Domain::DomainModule* const broken[] = {&kBroken};
    const std::span<const Domain::DomainModule* const> program = Domain::Modules();
    struct Case {
        std::string fixture;  // "" for a current database of the Notes module at version 1
        std::string change;
        std::span<const Domain::DomainModule* const> modules;
        std::string error;
    };
    const Case cases[] = {
        // The third step fails half-way: the first two steps and its start are undone.
        {"Version1", "drop table Layout;", program, "no such table: Layout"},
        {"Version3", "drop table Layout;", program, "no such table: Layout"},
        {"Version5", fmt::format("PRAGMA user_version = {};", ColvaneDbContext::kSchemaVersion + 1), program,
         fmt::format("Unknown database version: {}", ColvaneDbContext::kSchemaVersion + 1)},
        {"Version5", "PRAGMA user_version = -2;", program, "Unknown database version: -2"},
        // The program's steps are undone when a module's step then fails.
        {"Version5", "", broken, "table [Pane] already exists"},
        // A module's second step fails: its first is undone.
        {"", "", brokenStep, "no such table: Tags"},
        // A module's schema fails half-way; an upgrade of another module before it is undone too.
        {"", "", notes3Broken, "table [Pane] already exists"},
        // A file of a newer program, with a later version of a module's tables.
        {"", "update ModuleSchema set Version = 3 where Module = 'Notes'", notes1,
         "Unknown version 3 of the tables of module Notes (this program has version 1)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture + " " + c.change + " " + c.error);
        PersistTest::TempDir dir;
        const std::string path = dir.File("qv.sqlite");
        if (c.fixture.empty()) {
            ColvaneDbContext context(path, notes1);
            context.Open();
            context.Connection().Exec("insert into Note values ('64a1b2c3d4e5f60718293ad0', 'a note')");
        } else {
            PersistTest::MakeOldDatabase(path, c.fixture);
        }
        std::string before;
        {
            RawDb old(path);
            old.Exec(c.change);
            before = old.Dump();
        }
        {
            ColvaneDbContext context(path, c.modules);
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
        ColvaneDbContext context(path, ProgramModules());
        EXPECT_THROW(context.Open(), std::logic_error);
    }
    RawDb db(path);
    EXPECT_EQ(db.Dump(), before);
}

TEST(ClientSchema, ADamagedRecordOfAModulesVersionIsRefusedAndTheFileKept)
{
    const Domain::DomainModule* const notes3[] = {&kNotes3};
    // The record rebuilt without its constraints, as another tool could leave it.
    const std::string loose = "DROP TABLE ModuleSchema; CREATE TABLE ModuleSchema (Module, Version);";
    struct Case {
        std::string change;
        std::string error;
    };
    const Case cases[] = {
        {"delete from ModuleSchema", "table [Note] already exists"},
        {"update ModuleSchema set Version = -1", "Unknown version -1 of the tables of module Notes"},
        {"update ModuleSchema set Version = 0", "Unknown version 0 of the tables of module Notes"},
        // Read as a 32-bit number it would be this program's 3.
        {"update ModuleSchema set Version = 4294967299", "Unknown version 4294967299 of the tables of module Notes"},
        {loose + "insert into ModuleSchema values ('Notes', NULL)",
         "Unknown version NULL of the tables of module Notes"},
        {loose + "insert into ModuleSchema values ('Notes', 'three')",
         "Unknown version 'three' of the tables of module Notes"},
        {loose + "insert into ModuleSchema values ('Notes', 2.5)", "Unknown version 2.5 of the tables of module Notes"},
        {loose + "insert into ModuleSchema values ('Notes', 3), ('Notes', 1)",
         "The version of the tables of module Notes is recorded more than once"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        PersistTest::TempDir dir;
        const std::string path = dir.File("qv.sqlite");
        {
            ColvaneDbContext context(path, notes3);
            context.Open();
            context.Connection().Exec("insert into Note values ('64a1b2c3d4e5f60718293ad0', 'a note', 1)");
        }
        std::string before;
        {
            RawDb old(path);
            old.Exec(c.change);
            before = old.Dump();
        }
        {
            ColvaneDbContext context(path, notes3);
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

TEST(ClientSchema, AModuleScriptThatEndsOrStartsATransactionCannotCommitHalfAnUpgrade)
{
    struct Case {
        std::string_view schema;
        std::string error;
    };
    const Case cases[] = {
        {"CREATE TABLE [Half] ([OID] TEXT); COMMIT; CREATE TABLE [Pane] ([OID] TEXT);", "not authorized"},
        {"CREATE TABLE [Half] ([OID] TEXT); ROLLBACK; CREATE TABLE [Other] ([OID] TEXT);", "not authorized"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.schema);
        Domain::DomainModule careless{};
        careless.name = "Careless";
        careless.tables = {c.schema};
        const Domain::DomainModule* const modules[] = {&careless};
        PersistTest::TempDir dir;
        const std::string path = dir.File("qv.sqlite");
        PersistTest::MakeOldDatabase(path, "Version5");
        std::string before;
        {
            RawDb old(path);
            before = old.Dump();
        }
        {
            ColvaneDbContext context(path, modules);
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

namespace {
// Ends the process at once, as a kill would, leaving what SQLite wrote so far.
void Die(sqlite3_context*, int, sqlite3_value**)
{
    _exit(3);
}
int RegisterDie(sqlite3* db, char**, const sqlite3_api_routines*)
{
    return sqlite3_create_function(db, "die", 0, SQLITE_UTF8, nullptr, &Die, nullptr, nullptr);
}
}  // namespace

TEST(ClientSchema, AProcessKilledInTheMiddleOfAnUpgradeLeavesTheFileAsItWas)
{
    // The new tables are large enough that SQLite writes part of the upgrade
    // to the file before the process dies.
    Domain::DomainModule big{};
    big.name = "Big";
    big.tables = {"CREATE TABLE [Big] ([Data] BLOB);"
                  "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) "
                  "INSERT INTO [Big] SELECT randomblob(1000) FROM n;"
                  "SELECT die();"};
    const Domain::DomainModule* const modules[] = {&big};
    PersistTest::TempDir dir;
    const std::string path = dir.File("qv.sqlite");
    PersistTest::MakeOldDatabase(path, "Version5");
    std::string before;
    {
        RawDb old(path);
        before = old.Dump();
    }
    std::fflush(nullptr);
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        sqlite3_auto_extension(reinterpret_cast<void (*)()>(&RegisterDie));
        try {
            ColvaneDbContext context(path, modules);
            context.Open();
        } catch (...) {}
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 3);
    EXPECT_GT(std::filesystem::file_size(path + "-wal"), 2'000'000u);  // the upgrade had reached the disk

    {
        RawDb db(path);
        EXPECT_EQ(db.Dump(), before);
    }
    ColvaneDbContext context(path, ProgramModules());
    EXPECT_NO_THROW(context.Open());
}
