#include "CoreObjLib/Persistent/SQLite/DbContext.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "CoreObjLib/Logger.h"
#include "CoreObjLib/QVExcept.h"
#include "CoreObjLib/ResourceData.h"
#include "CoreObjLib/TextUtils.h"

namespace fs = std::filesystem;

namespace Core::Persistent {

namespace {

constexpr const char* kConnectionSettings =
    "PRAGMA synchronous=NORMAL;PRAGMA temp_store=DEFAULT;PRAGMA FOREIGN_KEYS=ON;"
    "PRAGMA journal_mode = WAL;PRAGMA page_size = 4096;";

// The files SQLite keeps beside a database; they belong to it.
constexpr const char* kCompanions[] = {"-wal", "-shm", "-journal"};

bool Exists(const std::string& path)
{
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

std::string SystemMessage(int error)
{
    return std::system_category().message(error);
}

}  // namespace

DbContext::DbContext(std::string path) : path_(std::move(path))
{}

DbContext::~DbContext()
{
    // The handle's own destructor frees a connection that fails to close.
    statements_.Clear();
    try {
        db_.Close();
    } catch (...) {}
    UnlockInstance();
}

void DbContext::LockInstance()
{
    if (lockFd_ >= 0)
        return;
    const std::string lockPath = path_ + ".lock";
    const int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        QV_THROW("Can't create lock file '{}': {}", lockPath, SystemMessage(errno));
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK)
            QV_THROW("Database '{}' is in use by another running instance of the program", path_);
        QV_THROW("Can't lock file '{}': {}", lockPath, SystemMessage(error));
    }
    lockFd_ = fd;
}

void DbContext::UnlockInstance() noexcept
{
    if (lockFd_ >= 0) {
        ::close(lockFd_);  // releases the lock
        lockFd_ = -1;
    }
}

DbContext::OpenResult DbContext::TryOpen()
{
    try {
        statements_.Clear();
        db_.Close();
        struct stat link {};
        if (::lstat(path_.c_str(), &link) != 0) {
            // Created here, owner-only whatever the umask, so that the file
            // (and the log files SQLite makes beside it with the same mode)
            // is readable by its owner only.
            const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
            if (fd < 0)
                return {SQLITE_CANTOPEN, SystemMessage(errno)};
            ::fchmod(fd, 0600);
            ::close(fd);
        }
        db_.Open(path_);
        // Opening reads nothing: a file that is not a database fails here,
        // and the check reads every page of every table and index.
        if (std::string damage = QuickCheck(); !damage.empty()) {
            db_.Close();
            return {SQLITE_CORRUPT, "database disk image is malformed: " + damage};
        }
        Vacuum();
        return {};
    } catch (const SQLiteError& e) {
        try {
            db_.Close();
        } catch (...) {}
        return {e.Code() ? e.Code() : SQLITE_ERROR, e.what()};
    }
}

std::string DbContext::QuickCheck()
{
    auto stmt = db_.Prepare("PRAGMA quick_check(20);");
    std::string report;
    while (stmt->Step()) {
        std::string line = stmt->GetString(0);
        if (line == "ok")
            continue;
        if (!report.empty())
            report += "; ";
        report += line;
    }
    return report;
}

void DbContext::Vacuum()
{
    try {
        db_.Exec("VACUUM;");
    } catch (const SQLiteError& e) {
        // VACUUM needs free space of about the database's size; without it
        // the database is still sound and the program starts.
        if ((e.Code() & 0xff) != SQLITE_FULL)
            throw;
        Logging::Warn(fmt::format("Database '{}' not compacted, not enough free disk space: {}", path_, e.what()));
    }
}

void DbContext::CheckPath() const
{
    struct stat link {};
    if (::lstat(path_.c_str(), &link) != 0 || !S_ISLNK(link.st_mode))
        return;
    struct stat target {};
    if (::stat(path_.c_str(), &target) == 0)
        return;
    std::error_code ec;
    const fs::path to = fs::read_symlink(path_, ec);
    QV_THROW("Database path '{}' is a symbolic link to a missing file '{}'", path_, to.string());
}

std::string DbContext::SetAside()
{
    std::string backup;
    for (unsigned n = 0;; ++n) {
        backup = fmt::format("{}.malformed.{}", path_, n);
        bool taken = Exists(backup);
        for (const char* suffix : kCompanions)
            taken = taken || Exists(backup + suffix);
        if (!taken)
            break;
    }
    // The companions first: a stale log must never meet the new database.
    for (const char* suffix : kCompanions)
        if (Exists(path_ + suffix))
            fs::rename(path_ + suffix, backup + suffix);
    fs::rename(path_, backup);
    return backup;
}

void DbContext::Open()
{
    if (path_.empty())
        QV_THROW("Database path not set");
    CheckPath();
    LockInstance();

    if (Exists(path_))
        Logging::Info(fmt::format("Opening database '{}'", path_));
    else
        Logging::Info(fmt::format("Database '{}' not found. Creating...", path_));

    OpenResult result = TryOpen();
    if (result.code != SQLITE_OK) {
        const int primary = result.code & 0xff;
        if (primary != SQLITE_NOTADB && primary != SQLITE_CORRUPT)
            QV_THROW("Can't open database '{}': {}", path_, result.message);
        Logging::Error(fmt::format("Can't open database '{}': {}", path_, result.message));
        const std::string backup = SetAside();
        Logging::Error(fmt::format("Can't open database '{}'. Old database renamed to '{}' - try to create new one",
                                   path_, backup));
        result = TryOpen();
        if (result.code != SQLITE_OK) {
            Logging::Error(fmt::format("Can't open database '{}': {}", path_, result.message));
            QV_THROW("Can't create database at '{}'", path_);
        }
    }

    db_.Exec(kConnectionSettings);
    CreateOrUpgrade();
}

void DbContext::CreateOrUpgrade()
{
    const int version = GetUserVersion();
    if (version != 0) {
        bool upgraded = false;
        {
            SQLiteTransaction transaction(db_);
            upgraded = UpgradeFrom(version);
            transaction.Commit();
        }
        if (upgraded)
            Logging::Info(fmt::format("Database successfully upgraded to ver.{}", GetUserVersion()));
        else
            Logging::Info(fmt::format("Database ok. ver={}", version));
        return;
    }
    int created = 0;
    {
        SQLiteTransaction transaction(db_);
        created = CreateSchema();
        SetUserVersion(created);
        transaction.Commit();
    }
    Logging::Info(fmt::format("Database successfully created, ver={}", created));
}

void DbContext::Close()
{
    // A statement still prepared keeps SQLite from closing the connection.
    statements_.Clear();
    db_.Close();
    workDepth_ = 0;
    UnlockInstance();
}

// One savepoint name for every level: savepoints nest, and ROLLBACK TO and
// RELEASE act on the innermost one of that name. Every save opens and
// releases one, so both statements are prepared once and reused.
void DbContext::BeginWork()
{
    statements_.Acquire("SAVEPOINT work;")->Step();
    ++workDepth_;
}

void DbContext::CommitWork()
{
    if (workDepth_ == 0)
        QV_THROW("Database '{}': no unit of work to commit", path_);
    try {
        statements_.Acquire("RELEASE work;")->Step();
    } catch (...) {
        // A refused commit (a deferred constraint, a busy or full disk) keeps
        // the savepoint open: drop what it wrote, or every later unit would
        // run inside it and never reach the file.
        RollbackWork();
        throw;
    }
    --workDepth_;
}

void DbContext::RollbackWork() noexcept
{
    if (workDepth_ == 0)
        return;
    --workDepth_;
    // SQLite may already have rolled the whole transaction back (a full disk).
    if (!db_.IsOpen() || db_.IsAutocommit())
        return;
    try {
        db_.Exec("ROLLBACK TO work; RELEASE work;");
    } catch (const std::exception& e) {
        Logging::Error(fmt::format("Database rollback failed: {}", e.what()));
    }
}

void DbContext::ExecuteSqlResource(std::string_view name)
{
    const std::string script = ResourceData::Load(name, "SQL");
    for (const std::string& statement : SplitStatements(script))
        db_.Exec(statement);
}

void DbContext::ExecuteScript(std::string_view script)
{
    db_.Exec(std::string(script));
}

void DbContext::SetUserVersion(int version)
{
    db_.Exec(fmt::format("PRAGMA user_version = {}", version));
}

int DbContext::GetUserVersion()
{
    auto stmt = db_.Prepare("PRAGMA user_version;");
    return stmt->Step() ? stmt->GetInt(0) : 0;
}

}  // namespace Core::Persistent
