// Opening the database file: creation, damaged files, locks and settings.
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "CoreObjLib/Foundation/LogCapture.h"
#include "CoreObjLib/Persistent/SQLite/ColvaneDbContext.h"
#include "CoreObjLib/QVExcept.h"
#include "TestDb.h"

using namespace Core::Persistent;
using PersistTest::RawDb;
using PersistTest::ReadFile;
using PersistTest::WriteFile;
using ::testing::HasSubstr;
namespace fs = std::filesystem;

namespace {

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
    EXPECT_EQ(db.Query("PRAGMA user_version"), "6\n");
    EXPECT_EQ(db.Query("select count(*) from OptionStrategyItem"), "56\n");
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
    ColvaneDbContext context(path);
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
        ColvaneDbContext context(path);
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
        ColvaneDbContext context(path);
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
        ColvaneDbContext context(path);
        context.Open();
    }
    EXPECT_EQ(ReadFile(path + ".malformed.0"), damaged);
    ExpectNewDatabase(path);
}

TEST(DbContext, LockedDatabaseIsRefusedAndNothingMoves)
{
    PersistTest::TempDir dir;
    const std::string path = dir.File("qv.sqlite");
    PersistTest::MakeOldDatabase(path, "Version5");
    RawDb other(path);
    other.Exec("BEGIN EXCLUSIVE; UPDATE Settings SET MainFrameX = 99");
    const std::string listing = Listing(dir.Path());

    ColvaneDbContext context(path);
    try {
        context.Open();
        FAIL() << "no exception";
    } catch (const Core::QVExcept& e) {
        EXPECT_THAT(e.what(), HasSubstr("Can't open database '" + path + "': database is locked"));
    }
    EXPECT_EQ(Listing(dir.Path()), listing);
    other.Exec("ROLLBACK");
    EXPECT_EQ(other.Query("select MainFrameX from Settings"), "11\n");
}

TEST(DbContext, SecondInstanceIsRefusedAndTheFirstKeepsWorking)
{
    PersistTest::TempDir dir;
    const std::string path = dir.File("qv.sqlite");
    ColvaneDbContext first(path);
    first.Open();
    const std::string listing = Listing(dir.Path());

    ColvaneDbContext second(path);
    try {
        second.Open();
        FAIL() << "no exception";
    } catch (const Core::QVExcept& e) {
        EXPECT_THAT(e.what(), HasSubstr("Database '" + path + "' is in use by another running instance"));
    }
    EXPECT_EQ(Listing(dir.Path()), listing);
    EXPECT_NO_THROW(first.Connection().Exec("insert into ExchangeName values('x', 'FORTS', 1)"));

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
    PersistTest::MakeOldDatabase(path, "Version5");
    ::chmod(path.c_str(), 0400);
    const std::string listing = Listing(dir.Path());
    ColvaneDbContext context(path);
    EXPECT_THROW(context.Open(), Core::QVExcept);
    EXPECT_EQ(Listing(dir.Path()), listing);
}

TEST(DbContext, PathMustBeSet)
{
    ColvaneDbContext context("");
    try {
        context.Open();
        FAIL() << "no exception";
    } catch (const Core::QVExcept& e) {
        EXPECT_THAT(e.what(), HasSubstr("Database path not set"));
    }
}
