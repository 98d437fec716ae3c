#include "Colvane/Persistent/ColvaneDbContext.h"

#include <climits>
#include <cstdint>

#include <fmt/format.h>
#include <sqlite3.h>

#include "CoreObjLib/Logger.h"
#include "CoreObjLib/QVExcept.h"

namespace Colvane::Persistent {

using Core::Persistent::SQLiteHandle;

namespace {
// The fixed identifier of the settings singleton.
constexpr const char* kSettingsOid = "5162f539ae079810ee65c7b8";

// The scripts run inside the one transaction of the creation or upgrade: a
// statement that ended it (COMMIT, END, ROLLBACK) would leave the file half
// changed whatever failed after it, so none may begin or end a transaction.
class NoTransactionControl {
public:
    explicit NoTransactionControl(SQLiteHandle& db) : db_(db.Get())
    {
        sqlite3_set_authorizer(db_, &Authorize, nullptr);
    }
    ~NoTransactionControl() { sqlite3_set_authorizer(db_, nullptr, nullptr); }
    NoTransactionControl(const NoTransactionControl&) = delete;
    NoTransactionControl& operator=(const NoTransactionControl&) = delete;

private:
    static int Authorize(void*, int action, const char*, const char*, const char*, const char*)
    {
        return action == SQLITE_TRANSACTION ? SQLITE_DENY : SQLITE_OK;
    }

    sqlite3* db_;
};
}  // namespace

ColvaneDbContext::ColvaneDbContext(std::string path, std::span<const Domain::DomainModule* const> modules)
    : DbContext(std::move(path)), modules_(modules)
{}

int ColvaneDbContext::CreateSchema()
{
    NoTransactionControl guard(Connection());
    ExecuteSqlResource("QV");
    for (const Domain::DomainModule* module : modules_) {
        ExecuteScript(module->tables.schema);
        RecordVersion(*module, module->tables.Version());
    }
    return kSchemaVersion;
}

bool ColvaneDbContext::UpgradeFrom(int version)
{
    if (version < 1 || version > kSchemaVersion)
        QV_THROW("Unknown database version: {}", version);

    NoTransactionControl guard(Connection());
    bool upgraded = false;
    if (version < kSchemaVersion) {
        Core::Logging::Info(fmt::format("Database: begin upgrade from ver.{} to ver.{}", version, kSchemaVersion));
        for (int step = version; step < kSchemaVersion; ++step)
            UpgradeStep(step);
        SetUserVersion(kSchemaVersion);
        upgraded = true;
    }
    return UpgradeModules() || upgraded;
}

bool ColvaneDbContext::UpgradeModules()
{
    bool changed = false;
    for (const Domain::DomainModule* module : modules_) {
        const Domain::ModuleTables& tables = module->tables;
        const int recorded = RecordedVersion(*module);
        const int current = tables.Version();
        if (recorded == current)
            continue;
        if (recorded > current)
            QV_THROW("Unknown version {} of the tables of module {} (this program has version {})", recorded,
                     module->name, current);
        if (recorded == 0) {
            Core::Logging::Info(
                fmt::format("Database: creating the tables of module {}, ver.{}", module->name, current));
            ExecuteScript(tables.schema);
        } else {
            Core::Logging::Info(fmt::format("Database: begin upgrade of module {} from ver.{} to ver.{}", module->name,
                                            recorded, current));
            for (int step = recorded; step < current; ++step)
                ExecuteScript(tables.upgrades[static_cast<std::size_t>(step - 1)]);
        }
        RecordVersion(*module, current);
        changed = true;
    }
    return changed;
}

// 0 when the file has no tables of the module yet. A record that is not one
// positive whole number throws: read as one it could pass a newer file, or
// one another tool changed, for this program's.
int ColvaneDbContext::RecordedVersion(const Domain::DomainModule& module)
{
    auto stmt = Prepare("select typeof([Version]), [Version] from [ModuleSchema] where [Module] = ?;");
    stmt->BindText(1, module.name);
    if (!stmt->Step())
        return 0;
    const std::string type = stmt->GetString(0);
    const std::int64_t version = stmt->GetInt64(1);
    const std::string shown = type == "null" ? "NULL"
        : type == "text"                     ? "'" + stmt->GetString(1) + "'"
                                             : stmt->GetString(1);
    if (stmt->Step())
        QV_THROW("The version of the tables of module {} is recorded more than once", module.name);
    if (type != "integer" || version < 1 || version > INT_MAX)
        QV_THROW("Unknown version {} of the tables of module {} (this program has version {})", shown, module.name,
                 module.tables.Version());
    return static_cast<int>(version);
}

void ColvaneDbContext::RecordVersion(const Domain::DomainModule& module, int version)
{
    auto stmt = Prepare("insert or replace into [ModuleSchema] ([Module], [Version]) values (?, ?);");
    stmt->BindText(1, module.name);
    stmt->BindInt(2, version);
    stmt->Step();
}

// Up to version 6 every table was the program's; from 7 on each module keeps
// its tables' version. A file of version 6 holds version 1 of the tables of
// the two modules that had tables then.
void ColvaneDbContext::RecordModuleVersions()
{
    SQLiteHandle& db = Connection();
    db.Exec("CREATE TABLE [ModuleSchema] ([Module] TEXT PRIMARY KEY NOT NULL UNIQUE, [Version] INTEGER NOT NULL);");
    db.Exec("INSERT INTO [ModuleSchema] ([Module], [Version]) VALUES ('Instruments', 1), ('OptionStrategies', 1);");
}

void ColvaneDbContext::UpgradeStep(int from)
{
    SQLiteHandle& db = Connection();
    switch (from) {
    case 1:
        db.Exec("drop table [Instrument];");
        db.Exec("CREATE TABLE [Instrument] ([OID] text PRIMARY KEY NOT NULL UNIQUE ,[ClassName] VARCHAR NOT NULL "
                ",[Ticker] VARCHAR NOT NULL UNIQUE,[FullName] VARCHAR,[PriceStep] DOUBLE,[ExpDate] DATETIME,"
                "[Strike] DOUBLE,[IsPut] BOOL,[ParentInstrument] VARCHAR,[ISIN] VARCHAR,[ParentInstrumentID] "
                "bigint,[AddDate] DATETIME,[SecBoard] VARCHAR, [ParentInstrumentTicker] VARCHAR);");
        break;
    case 2:
        db.Exec("DELETE FROM [Instrument];");
        db.Exec("ALTER TABLE [Instrument] ADD COLUMN LotVolume integer;");
        break;
    case 3: MoveGuiToSettings(); break;
    case 4:
        db.Exec("CREATE TABLE [ExchangeName] ([OID] TEXT PRIMARY KEY NOT NULL UNIQUE, [Name] TEXT, [Enabled] BOOL)");
        break;
    case 5:
        db.Exec("ALTER TABLE [Settings] ADD COLUMN [AutoSaveLayout] BOOL");
        db.Exec("ALTER TABLE [Settings] ADD COLUMN [UseServerOverride] BOOL");
        break;
    case 6: RecordModuleVersions(); break;
    default: QV_THROW("Unknown database version: {}", from);
    }
}

// The window position and the layout leave their old tables for the settings.
void ColvaneDbContext::MoveGuiToSettings()
{
    SQLiteHandle& db = Connection();
    db.Exec("drop table [Instrument];");
    db.Exec("alter table [GUI] rename to [GUI_old];");
    db.Exec("alter table [Layout] rename to [Layout_old];");
    db.Exec("CREATE TABLE [Settings] ([OID] TEXT PRIMARY KEY NOT NULL UNIQUE, [DefaultAccount] TEXT, "
            "[PingBackIntervalMs] INTEGER, [ConnectTimeoutMs] INTEGER, [RemoteCallTimeoutMs] INTEGER, "
            "[ReadPeriod] INTEGER, [ServerIP] TEXT, [ServerPort] INTEGER, [GMType] TEXT, [MainFrameX] INTEGER, "
            "[MainFrameY] INTEGER, [LayoutXML] TEXT);");

    int x = 0;
    int y = 0;
    std::string layout;
    {
        auto gui = Prepare("select MainFrameX, MainFrameY from [GUI_old];");
        if (gui->Step()) {
            x = gui->GetInt(0);
            y = gui->GetInt(1);
        }
    }
    {
        auto old = Prepare("select XML from [Layout_old];");
        if (old->Step())
            layout = old->GetString(0);
    }
    {
        auto insert =
            Prepare("insert into [Settings]([OID],[PingBackIntervalMs],[ConnectTimeoutMs],[RemoteCallTimeoutMs],"
                    "[ReadPeriod],[MainFrameX],[MainFrameY],[LayoutXML]) values(?,?,?,?,?,?,?,?);");
        insert->BindText(1, kSettingsOid);
        insert->BindInt(2, 10000);
        insert->BindInt(3, 10000);
        insert->BindInt(4, 100000);
        insert->BindInt(5, 100);
        insert->BindInt(6, x);
        insert->BindInt(7, y);
        insert->BindText(8, layout);
        insert->Step();
        insert->Reset();
    }
    // The reading statements are gone: their tables can be dropped.
    db.Exec("drop table [GUI_old];");
    db.Exec("drop table [Layout_old];");
}

}  // namespace Colvane::Persistent
