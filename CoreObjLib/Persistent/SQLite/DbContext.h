#pragma once
// The persistence context over one SQLite database file: opens or creates the
// file, sets a damaged one aside, applies the connection settings, and
// creates or upgrades the schema through the concrete context.
#include <string>
#include <string_view>

#include "CoreObjLib/Persistent/IContext.h"
#include "CoreObjLib/Persistent/SQLite/SQLiteStmt.h"
#include "CoreObjLib/Persistent/SQLite/StatementCache.h"

namespace Core::Persistent {

class DbContext : public IContext {
public:
    // The UTF-8 path of the database file; nothing is opened yet.
    explicit DbContext(std::string path);
    ~DbContext() override;

    // Refuses a path that is a symbolic link to a missing file, takes the
    // instance lock ("<path>.lock"), opens the database (creating the file
    // with mode 0600), checks it ("PRAGMA quick_check") and compacts it; sets a
    // file SQLite calls not a database or corrupt, or that the check finds
    // damaged, aside as "<path>.malformed.<n>" with its companions and starts
    // a new one; applies the connection settings, then creates the schema or
    // upgrades it, each in one transaction with the new version. Throws.
    void Open() override;
    // Closes the connection and releases the instance lock. Closed: nothing.
    void Close() override;

    // Units of work are savepoints: the outermost one is a transaction of its
    // own unless one is already open.
    void BeginWork() override;
    void CommitWork() override;
    void RollbackWork() noexcept override;

    // Builds the schema of a new database; returns its version.
    virtual int CreateSchema() = 0;
    // Brings a database of that version to the current one and stores the
    // new version; false when it already is current.
    virtual bool UpgradeFrom(int version) = 0;

    // Runs the embedded script of that name (type "SQL") statement by
    // statement; the first failing statement throws.
    void ExecuteSqlResource(std::string_view name);
    // Runs a script of several statements (comments allowed); the first
    // failing statement throws.
    void ExecuteScript(std::string_view script);
    void SetUserVersion(int version);
    int GetUserVersion();
    SQLiteStmtPtr Prepare(std::string_view sql) { return db_.Prepare(sql); }
    // The connection's statement of that text, prepared once and reused; the
    // statements go when the connection closes.
    StatementCache::Lease Statement(std::string_view sql) { return statements_.Acquire(sql); }

    SQLiteHandle& Connection() noexcept { return db_; }
    const std::string& GetPath() const noexcept { return path_; }

private:
    struct OpenResult {
        int code = 0;  // SQLite's result code; 0 on success
        std::string message;
    };

    void LockInstance();
    void UnlockInstance() noexcept;
    OpenResult TryOpen();
    // What "PRAGMA quick_check" reports; empty for a sound database.
    std::string QuickCheck();
    // Compacts the file; a lack of free disk space is only a warning.
    void Vacuum();
    // Refuses a symbolic link to a missing file: SQLite would create the
    // target with the default mode.
    void CheckPath() const;
    std::string SetAside();
    void CreateOrUpgrade();

    std::string path_;
    SQLiteHandle db_;
    StatementCache statements_{db_};
    int lockFd_ = -1;
    int workDepth_ = 0;
};

}  // namespace Core::Persistent
