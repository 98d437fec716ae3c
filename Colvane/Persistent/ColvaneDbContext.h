#pragma once
// The program's database: the program's own tables (the embedded script
// "QV"), the tables of each domain module (its schema.sql) and the upgrades
// from older versions of both.
#include <span>

#include "ClientBizObjLib/DomainModule.h"
#include "CoreObjLib/Persistent/SQLite/DbContext.h"

namespace Colvane::Persistent {

class ColvaneDbContext : public Core::Persistent::DbContext {
public:
    // The version of the program's own tables (the file's user_version). Each
    // module's tables have a version of their own, kept in [ModuleSchema].
    static constexpr int kSchemaVersion = 7;

    // The modules whose tables the database holds, in the order their tables
    // are created (the program passes Domain::Modules()).
    ColvaneDbContext(std::string path, std::span<const Domain::DomainModule* const> modules);

    // Runs "QV", then each module's schema in module order, recording each
    // module's version; returns the program's version.
    int CreateSchema() override;
    // Brings the program's tables from versions 1 to 6 to the current one
    // step by step, then each module's tables: a module the file does not
    // record gets its schema, an older one its steps. False when nothing
    // changed. A version newer than this program's, the program's own or a
    // module's, throws; so does any failing step (the caller's transaction
    // then leaves the file as it was).
    bool UpgradeFrom(int version) override;

private:
    void UpgradeStep(int from);
    void MoveGuiToSettings();
    void RecordModuleVersions();
    // Creates or upgrades every module's tables; true when any changed.
    bool UpgradeModules();
    int RecordedVersion(const Domain::DomainModule& module);
    void RecordVersion(const Domain::DomainModule& module, int version);

    std::span<const Domain::DomainModule* const> modules_;
};

}  // namespace Colvane::Persistent
