#include "Colvane/Persistent/ColvaneDbContext.h"

#include <fmt/format.h>

#include "CoreObjLib/Logger.h"
#include "CoreObjLib/QVExcept.h"

namespace Colvane::Persistent {

using Core::Persistent::SQLiteHandle;

namespace {
// The fixed identifier of the settings singleton.
constexpr const char* kSettingsOid = "5162f539ae079810ee65c7b8";
}  // namespace

int ColvaneDbContext::CreateSchema()
{
    ExecuteSqlResource("QV");
    ExecuteSqlResource("OptionStrategy");
    return kSchemaVersion;
}

bool ColvaneDbContext::UpgradeFrom(int version)
{
    if (version == kSchemaVersion)
        return false;
    if (version < 1 || version > kSchemaVersion)
        QV_THROW("Unknown database version: {}", version);

    Core::Logging::Info(fmt::format("Database: begin upgrade from ver.{} to ver.{}", version, kSchemaVersion));
    for (int step = version; step < kSchemaVersion; ++step)
        UpgradeStep(step);
    SetUserVersion(kSchemaVersion);
    return true;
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
