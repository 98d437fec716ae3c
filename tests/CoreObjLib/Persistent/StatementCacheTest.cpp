// The statement cache: one prepared statement per text, reused clean after
// every use, whatever state the use left it in.
#include <cstdint>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "CoreObjLib/Persistent/SQLite/SQLiteStmt.h"
#include "CoreObjLib/Persistent/SQLite/StatementCache.h"
#include "tests/CoreObjLib/Persistent/TestDb.h"

using namespace Core::Persistent;

namespace {

class Cache : public ::testing::Test {
protected:
    void SetUp() override
    {
        db.Open(dir.File("cache.sqlite"));
        db.Exec("CREATE TABLE t (k integer, v integer);"
                "INSERT INTO t VALUES (1, 10), (2, -9223372036854775807 - 1), (3, 30);");
    }
    void TearDown() override
    {
        cache.Clear();
        db.Close();
    }

    // The keys of the rows the statement gives from its start.
    static std::string Keys(SQLitePreparedStmt& stmt)
    {
        std::string keys;
        while (stmt.Step())
            keys += std::to_string(stmt.GetInt(0));
        return keys;
    }

    PersistTest::TempDir dir;
    SQLiteHandle db;
    StatementCache cache{db};
};

TEST_F(Cache, ATextIsPreparedOnceAndEveryUseStartsAtItsFirstRowWithoutOldBindings)
{
    const std::string sql = "select k from t where k >= ifnull(?, 0) order by k";
    SQLitePreparedStmt* first = nullptr;
    {
        auto stmt = cache.Acquire(sql);
        first = &*stmt;
        stmt->BindInt(1, 2);
        ASSERT_TRUE(stmt->Step());  // left in the middle of its rows
        EXPECT_EQ(stmt->GetInt(0), 2);
    }
    auto again = cache.Acquire(sql);
    EXPECT_EQ(&*again, first);
    EXPECT_EQ(cache.Size(), 1u);
    EXPECT_EQ(Keys(*again), "123");  // from the start, the parameter NULL again
}

TEST_F(Cache, AUseEndedByAnErrorMidwayLeavesTheStatementReady)
{
    // The second row overflows abs(): the step throws there.
    const std::string sql = "select k, abs(v) from t";  // rows in the order inserted
    try {
        auto stmt = cache.Acquire(sql);
        ASSERT_TRUE(stmt->Step());
        stmt->Step();
        ADD_FAILURE() << "no error";
    } catch (const SQLiteError& e) {
        EXPECT_NE(std::string(e.what()).find("overflow"), std::string::npos) << e.what();
    }
    auto stmt = cache.Acquire(sql);
    ASSERT_TRUE(stmt->Step());
    EXPECT_EQ(stmt->GetInt(0), 1);
    // The connection is not left with a read open: writes go through.
    EXPECT_NO_THROW(db.Exec("BEGIN; UPDATE t SET v = 0 WHERE k = 2; COMMIT;"));
}

TEST_F(Cache, ATextInUseGetsAStatementOfItsOwnForANestedUse)
{
    const std::string sql = "select k from t order by k";
    auto outer = cache.Acquire(sql);
    ASSERT_TRUE(outer->Step());
    {
        auto inner = cache.Acquire(sql);
        EXPECT_NE(&*inner, &*outer);
        EXPECT_EQ(Keys(*inner), "123");
    }
    // The outer use goes on where it was.
    ASSERT_TRUE(outer->Step());
    EXPECT_EQ(outer->GetInt(0), 2);
    EXPECT_EQ(cache.Size(), 1u);
}

TEST_F(Cache, ATextThatDoesNotPrepareThrowsAndIsNotKept)
{
    EXPECT_THROW(cache.Acquire("select nothing from nowhere"), SQLiteError);
    EXPECT_EQ(cache.Size(), 0u);
}

TEST_F(Cache, TheStatementUnusedForLongestMakesRoom)
{
    for (std::size_t i = 0; i < StatementCache::kCapacity + 5; ++i)
        cache.Acquire("select " + std::to_string(i));
    EXPECT_EQ(cache.Size(), StatementCache::kCapacity);
    // Cleared, the connection closes: no statement is left prepared on it.
    cache.Clear();
    EXPECT_NO_THROW(db.Close());
}

TEST_F(Cache, AReusedStatementFindsColumnsMovedByASchemaChange)
{
    const std::string sql = "select * from t";
    {
        auto stmt = cache.Acquire(sql);
        ASSERT_TRUE(stmt->Step());
        EXPECT_EQ(stmt->GetColumnIndex("v"), 1);
    }
    db.Exec("DROP TABLE t; CREATE TABLE t (v integer, extra text, k integer); INSERT INTO t VALUES (5, 'x', 7);");
    auto stmt = cache.Acquire(sql);
    ASSERT_TRUE(stmt->Step());
    EXPECT_EQ(stmt->GetInt(stmt->GetColumnIndex("k")), 7);
    EXPECT_EQ(stmt->GetInt(stmt->GetColumnIndex("v")), 5);
    EXPECT_EQ(stmt->FindColumn("extra"), 1);
}

}  // namespace
