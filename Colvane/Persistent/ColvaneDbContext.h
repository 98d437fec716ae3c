#pragma once
// The program's database: the client schema, its predefined option-strategy
// templates and the upgrades from older versions of the program.
#include "CoreObjLib/Persistent/SQLite/DbContext.h"

namespace Colvane::Persistent {

class ColvaneDbContext : public Core::Persistent::DbContext {
public:
    static constexpr int kSchemaVersion = 6;

    using DbContext::DbContext;

    // Runs the embedded scripts "QV" (tables) and "OptionStrategy"
    // (templates); returns the schema version.
    int CreateSchema() override;
    // Versions 1 to 5 are upgraded step by step to the current version;
    // the current version changes nothing; any other version throws.
    bool UpgradeFrom(int version) override;

private:
    void UpgradeStep(int from);
    void MoveGuiToSettings();
};

}  // namespace Colvane::Persistent
