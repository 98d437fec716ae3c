// Opening the database file: creation, damaged files, locks, settings, disk
// space, symbolic links and units of work.
#include <string>

#include <gmock/gmock.h>
#include <sqlite3.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/CoreObjLib/Foundation/LogCapture.h"
#include "CoreObjLib/Persistent/SQLite/DbContext.h"
#include "CoreObjLib/QVExcept.h"
#include "tests/CoreObjLib/Persistent/TestDb.h"

using namespace Core::Persistent;
using PersistTest::RawDb;
using PersistTest::ReadFile;
using PersistTest::WriteFile;
using ::testing::HasSubstr;
using ::testing::Not;
namespace fs = std::filesystem;

namespace {

// A small schema of its own: one table, version 1.
class NotesContext : public DbContext {
public:
    using DbContext::DbContext;
    int CreateSchema() override
    {
        Connection().Exec("CREATE TABLE [Note] ([OID] TEXT PRIMARY KEY NOT NULL, [Text] TEXT);");
        return 1;
    }
    bool UpgradeFrom(int version) override
    {
        if (version != 1)
            QV_THROW("Unknown database version: {}", version);
        return false;
    }
};

// A database of the current version with one note.
void MakeNotesDatabase(const std::string& path)
{
    RawDb db(path);
    db.Exec("CREATE TABLE [Note] ([OID] TEXT PRIMARY KEY NOT NULL, [Text] TEXT);"
            "INSERT INTO Note VALUES('a', '11'); PRAGMA user_version = 1;");
}

unsigned Mode(const std::string& path)
{
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 0777;
}

// The names in the folder, sorted, without the instance lock file.
std::string Listing(const fs::path& dir)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.path().extension() != ".lock")
            names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    std::string out;
    for (const auto& n : names)
        out += n + " ";
    return out;
}

void ExpectNewDatabase(const std::string& path)
{
    RawDb db(path);
    EXPECT_EQ(db.Query("PRAGMA user_version"), "1\n");
    EXPECT_EQ(db.Query("select count(*) from Note"), "0\n");
}

// A database whose second page is overwritten: a valid header, damaged content.
void MakeCorruptDatabase(const std::string& path)
{
    {
        RawDb db(path);
        db.Exec("PRAGMA page_size=4096; CREATE TABLE t(a); WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 "
                "FROM n WHERE i<2000) INSERT INTO t SELECT printf('%0100d', i) FROM n;");
    }
    std::string bytes = ReadFile(path);
    ASSERT_GT(bytes.size(), 3 * 4096u);
    for (std::size_t i = 4096; i < 2 * 4096; ++i)
        bytes[i] = static_cast<char>(0xA5);
    WriteFile(path, bytes);
}

}  // namespace

TEST(DbContext, NewDatabaseIsPrivateToItsOwnerAndUsesTheWriteAheadLog)
{
    PersistTest::TempDir dir;
    const std::string path = dir.File("qv.sqlite");
    NotesContext context(path);
    context.Open();
    EXPECT_EQ(Mode(path), 0600u);
    EXPECT_EQ(Mode(path + "-wal"), 0600u);
    auto pragmas = context.Prepare(
        "select (select journal_mode from pragma_journal_mode), (select synchronous from pragma_synchronous),"
        " (select foreign_keys from pragma_foreign_keys)");
    ASSERT_TRUE(pragmas->Step());
    EXPECT_EQ(pragmas->GetString(0), "wal");
    EXPECT_EQ(pragmas->GetInt(1), 1);  // NORMAL
    EXPECT_EQ(pragmas->GetInt(2), 1);
    pragmas.reset();
    context.Close();
    EXPECT_NO_THROW(context.Close());
}

TEST(DbContext, DamagedFileIsSetAsideWithItsCompanionsUnderTheNextFreeName)
{
    PersistTest::TempDir dir;
    const std::string path = dir.File("qv.sqlite");
    const std::string text = "this is not a database\n";

    WriteFile(path, text);
    {
        LogCapture log;
        NotesContext context(path);
        context.Open();
        EXPECT_THAT(log.Text(),
                    HasSubstr("error|Can't open database '" + path + "'. Old database renamed to '" + path +
                              ".malformed.0' - try to create new one"));
    }
    EXPECT_EQ(ReadFile(path + ".malformed.0"), text);
    ExpectNewDatabase(path);

    // Again, with a shared-memory file beside it (SQLite itself deletes a
    // log it cannot use, so only such leftovers remain to move), while a
    // stray companion holds the next counter.
    WriteFile(path, text + "2");
    WriteFile(path + "-shm", "shm bytes");
    WriteFile(path + ".malformed.1-wal", "stray");
    {
        NotesContext context(path);
        context.Open();
    }
    EXPECT_EQ(ReadFile(path + ".malformed.0"), text);
    EXPECT_FALSE(fs::exists(path + ".malformed.1"));
    EXPECT_EQ(ReadFile(path + ".malformed.2"), text + "2");
    EXPECT_EQ(ReadFile(path + ".malformed.2-shm"), "shm bytes");
    EXPECT_FALSE(fs::exists(path + "-shm"));
    ExpectNewDatabase(path);
}

TEST(DbContext, CorruptDatabaseIsSetAside)
{
    PersistTest::TempDir dir;
    const std::string path = dir.File("qv.sqlite");
    MakeCorruptDatabase(path);
    const std::string damaged = ReadFile(path);
    {
        NotesContext context(path);
        context.Open();
    }
    EXPECT_EQ(ReadFile(path + ".malformed.0"), damaged);
    ExpectNewDatabase(path);
}

TEST(DbContext, LockedDatabaseIsRefusedAndNothingMoves)
{
    PersistTest::TempDir dir;
    const std::string path = dir.File("qv.sqlite");
    MakeNotesDatabase(path);
    RawDb other(path);
    other.Exec("BEGIN EXCLUSIVE; UPDATE Note SET Text = '99'");
    const std::string listing = Listing(dir.Path());

    NotesContext context(path);
    try {
        context.Open();
        FAIL() << "no exception";
    } catch (const Core::QVExcept& e) {
        EXPECT_THAT(e.what(), HasSubstr("Can't open database '" + path + "': database is locked"));
    }
    EXPECT_EQ(Listing(dir.Path()), listing);
    other.Exec("ROLLBACK");
    EXPECT_EQ(other.Query("select Text from Note"), "11\n");
}

TEST(DbContext, SecondInstanceIsRefusedAndTheFirstKeepsWorking)
{
    PersistTest::TempDir dir;
    const std::string path = dir.File("qv.sqlite");
    NotesContext first(path);
    first.Open();
    const std::string listing = Listing(dir.Path());

    NotesContext second(path);
    try {
        second.Open();
        FAIL() << "no exception";
    } catch (const Core::QVExcept& e) {
        EXPECT_THAT(e.what(), HasSubstr("Database '" + path + "' is in use by another running instance"));
    }
    EXPECT_EQ(Listing(dir.Path()), listing);
    EXPECT_NO_THROW(first.Connection().Exec("insert into Note values('x', 'FORTS')"));

    // Once the first has closed, the database can be opened again.
    first.Close();
    EXPECT_NO_THROW(second.Open());
}

TEST(DbContext, ReadOnlyDatabaseIsAnErrorNotADamagedFile)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "file permissions do not bind the super-user";
    PersistTest::TempDir dir;
    const std::string path = dir.File("qv.sqlite");
    MakeNotesDatabase(path);
    ::chmod(path.c_str(), 0400);
    const std::string listing = Listing(dir.Path());
    NotesContext context(path);
    EXPECT_THROW(context.Open(), Core::QVExcept);
    EXPECT_EQ(Listing(dir.Path()), listing);
}

TEST(DbContext, PathMustBeSet)
{
    NotesContext context("");
    try {
        context.Open();
        FAIL() << "no exception";
    } catch (const Core::QVExcept& e) {
        EXPECT_THAT(e.what(), HasSubstr("Database path not set"));
    }
}

namespace {

// A database whose free-page count in the header is wrong: VACUUM never reads
// the free list and passes it; the start-up check does not.
void MakeDatabaseWithDamagedFreeList(const std::string& path)
{
    {
        RawDb db(path);
        db.Exec("PRAGMA page_size=4096; CREATE TABLE t(a); CREATE TABLE u(a); WITH RECURSIVE n(i) AS (SELECT 1 "
                "UNION ALL SELECT i+1 FROM n WHERE i<2000) INSERT INTO t SELECT printf('%0100d', i) FROM n; "
                "INSERT INTO u SELECT a FROM t; DROP TABLE u;");
    }
    std::string bytes = ReadFile(path);
    ASSERT_GT(bytes.size(), 40u);
    bytes[39] = static_cast<char>(bytes[39] + 3);  // big-endian count at offset 36
    WriteFile(path, bytes);
}

// A disk without free space, as SQLite sees it: while full, every write to
// any file reports SQLITE_FULL. Installed as the default file system layer
// for its lifetime.
class FullDisk {
public:
    FullDisk()
    {
        real_ = sqlite3_vfs_find(nullptr);
        vfs_ = *real_;
        vfs_.zName = "colvane-test-full-disk";
        vfs_.szOsFile = static_cast<int>(sizeof(File)) + real_->szOsFile;
        vfs_.pAppData = this;
        vfs_.xOpen = &Open;
        vfs_.pNext = nullptr;
        sqlite3_vfs_register(&vfs_, 1);
    }
    ~FullDisk() { sqlite3_vfs_unregister(&vfs_); }
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

    static inline bool full = false;

private:
    struct File {
        sqlite3_file base;
        sqlite3_file* real;
    };
    static sqlite3_file* Real(sqlite3_file* f) { return reinterpret_cast<File*>(f)->real; }

    static int Open(sqlite3_vfs* vfs, const char* name, sqlite3_file* f, int flags, int* outFlags)
    {
        auto* self = static_cast<FullDisk*>(vfs->pAppData);
        auto* file = reinterpret_cast<File*>(f);
        file->real = reinterpret_cast<sqlite3_file*>(file + 1);
        const int rc = self->real_->xOpen(self->real_, name, file->real, flags, outFlags);
        file->base.pMethods = file->real->pMethods ? &kMethods : nullptr;
        return rc;
    }

    static int Write(sqlite3_file* f, const void* data, int n, sqlite3_int64 offset)
    {
        if (full)
            return SQLITE_FULL;
        return Real(f)->pMethods->xWrite(Real(f), data, n, offset);
    }

    static constexpr sqlite3_io_methods kMethods = {
        3,
        [](sqlite3_file* f) { return Real(f)->pMethods->xClose(Real(f)); },
        [](sqlite3_file* f, void* p, int n, sqlite3_int64 o) { return Real(f)->pMethods->xRead(Real(f), p, n, o); },
        &Write,
        [](sqlite3_file* f, sqlite3_int64 size) { return Real(f)->pMethods->xTruncate(Real(f), size); },
        [](sqlite3_file* f, int flags) { return Real(f)->pMethods->xSync(Real(f), flags); },
        [](sqlite3_file* f, sqlite3_int64* size) { return Real(f)->pMethods->xFileSize(Real(f), size); },
        [](sqlite3_file* f, int lock) { return Real(f)->pMethods->xLock(Real(f), lock); },
        [](sqlite3_file* f, int lock) { return Real(f)->pMethods->xUnlock(Real(f), lock); },
        [](sqlite3_file* f, int* out) { return Real(f)->pMethods->xCheckReservedLock(Real(f), out); },
        [](sqlite3_file* f, int op, void* arg) { return Real(f)->pMethods->xFileControl(Real(f), op, arg); },
        [](sqlite3_file* f) { return Real(f)->pMethods->xSectorSize(Real(f)); },
        [](sqlite3_file* f) { return Real(f)->pMethods->xDeviceCharacteristics(Real(f)); },
        [](sqlite3_file* f, int page, int size, int extend, void volatile** out) {
            return Real(f)->pMethods->xShmMap(Real(f), page, size, extend, out);
        },
        [](sqlite3_file* f, int offset, int n, int flags) {
            return Real(f)->pMethods->xShmLock(Real(f), offset, n, flags);
        },
        [](sqlite3_file* f) { Real(f)->pMethods->xShmBarrier(Real(f)); },
        [](sqlite3_file* f, int remove) { return Real(f)->pMethods->xShmUnmap(Real(f), remove); },
        [](sqlite3_file* f, sqlite3_int64 o, int n, void** p) { return Real(f)->pMethods->xFetch(Real(f), o, n, p); },
        [](sqlite3_file* f, sqlite3_int64 o, void* p) { return Real(f)->pMethods->xUnfetch(Real(f), o, p); },
    };

    sqlite3_vfs* real_ = nullptr;
    sqlite3_vfs vfs_{};
};

}  // namespace

TEST(DbContext, DamageFoundByTheStartupCheckIsSetAside)
{
    PersistTest::TempDir dir;
    const std::string path = dir.File("qv.sqlite");
    MakeDatabaseWithDamagedFreeList(path);
    const std::string damaged = ReadFile(path);
    {
        LogCapture log;
        NotesContext context(path);
        context.Open();
        EXPECT_THAT(log.Text(), HasSubstr("Main freelist: size is"));
        EXPECT_THAT(log.Text(), HasSubstr("Old database renamed to '" + path + ".malformed.0'"));
    }
    EXPECT_EQ(ReadFile(path + ".malformed.0"), damaged);
    ExpectNewDatabase(path);
}

TEST(DbContext, ASoundDatabaseStartsOnAFullDiskWithAWarning)
{
    PersistTest::TempDir dir;
    const std::string path = dir.File("qv.sqlite");
    {
        NotesContext context(path);
        context.Open();
        context.Connection().Exec("insert into Note values('a', 'kept')");
    }
    FullDisk disk;
    FullDisk::full = true;
    LogCapture log;
    NotesContext context(path);
    try {
        context.Open();
    } catch (const std::exception& e) {
        FullDisk::full = false;
        FAIL() << e.what();
    }
    auto note = context.Prepare("select Text from Note");
    EXPECT_TRUE(note->Step());
    EXPECT_EQ(note->GetString(0), "kept");
    note.reset();
    EXPECT_THAT(log.Text(), HasSubstr("warning|Database '" + path + "' not compacted, not enough free disk space"));
    EXPECT_THAT(log.Text(), Not(HasSubstr("malformed")));
    // Writing still fails while the disk is full; nothing is set aside.
    EXPECT_THROW(context.Connection().Exec("insert into Note values('b', 'lost')"), std::exception);
    FullDisk::full = false;
    context.Close();
    EXPECT_FALSE(fs::exists(path + ".malformed.0"));
    EXPECT_EQ(RawDb(path).Query("select Text from Note"), "kept\n");
}

TEST(DbContext, NewDatabaseIsPrivateWhateverTheUmaskAndADanglingLinkIsRefused)
{
    PersistTest::TempDir dir;
    const std::string path = dir.File("qv.sqlite");
    const mode_t old = ::umask(0);
    {
        NotesContext context(path);
        context.Open();
    }
    ::umask(old);
    EXPECT_EQ(Mode(path), 0600u);

    // A link to a missing file: SQLite would create the target world-readable.
    const std::string linked = dir.File("linked.sqlite");
    const std::string target = dir.File("target.sqlite");
    fs::create_symlink(target, linked);
    NotesContext context(linked);
    try {
        context.Open();
        FAIL() << "no exception";
    } catch (const Core::QVExcept& e) {
        EXPECT_THAT(e.what(),
                    HasSubstr("Database path '" + linked + "' is a symbolic link to a missing file '" + target + "'"));
    }
    EXPECT_FALSE(fs::exists(dir.File("target.sqlite")));
    EXPECT_FALSE(fs::exists(linked + ".lock"));

    // A link to an existing database is followed.
    fs::remove(linked);
    fs::create_symlink(path, linked);
    NotesContext followed(linked);
    EXPECT_NO_THROW(followed.Open());
}

TEST(DbContext, AUnitWhoseCommitFailsLeavesNoTransactionOpenForTheNextOne)
{
    PersistTest::TempDir dir;
    const std::string path = dir.File("qv.sqlite");
    NotesContext context(path);
    context.Open();
    context.Connection().Exec("CREATE TABLE Parent(OID TEXT PRIMARY KEY);"
                              "CREATE TABLE Child(OID TEXT PRIMARY KEY, Parent TEXT REFERENCES Parent(OID) "
                              "DEFERRABLE INITIALLY DEFERRED);");
    {
        // The deferred reference is checked only when the outermost unit commits.
        WorkUnit work(&context);
        context.Connection().Exec("insert into Child values('c', 'missing')");
        EXPECT_THROW(work.Commit(), std::exception);
    }
    EXPECT_TRUE(context.Connection().IsAutocommit());
    {
        WorkUnit work(&context);
        context.Connection().Exec("insert into Note values('n', 'stored')");
        work.Commit();
    }
    // Another connection sees what the second unit stored, and nothing of the first.
    RawDb raw(path);
    EXPECT_EQ(raw.Query("select Text from Note"), "stored\n");
    EXPECT_EQ(raw.Query("select count(*) from Child"), "0\n");
}
