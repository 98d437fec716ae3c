// The connection handle, prepared statements and the binding of values.
#include <climits>
#include <cstdint>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include <boost/date_time/posix_time/posix_time.hpp>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "CoreObjLib/Persistent/SQLite/SQLiteStmt.h"
#include "CoreObjLib/QVExcept.h"
#include "tests/CoreObjLib/Persistent/TestDb.h"

using namespace Core;
using namespace Core::Persistent;
using boost::posix_time::time_from_string;
using ::testing::HasSubstr;

namespace {

class Statements : public ::testing::Test {
protected:
    void SetUp() override
    {
        db.Open(dir.File("stmt.sqlite"));
        db.Exec("CREATE TABLE t ([OID] text PRIMARY KEY NOT NULL, [I] integer, [L] integer, [I64] integer,"
                " [D] DOUBLE, [S] text, [DT] DATETIME, [B] BOOL, [U] text, [Sel] text)");
    }

    // Writes one value into column col of a new row, then reads it back into
    // a value of the same type that starts from `start`.
    std::unique_ptr<IValue> RoundTrip(const IValue& value, const IValue& start, const char* col)
    {
        const std::string oid = Uuid::New().ToString();
        auto insert = db.Prepare(fmt::format("insert into t([OID],[{}]) values(?,?)", col));
        insert->BindText(1, oid);
        BindValue(value, 2, *insert);
        EXPECT_FALSE(insert->Step());
        auto select = db.Prepare(fmt::format("select [{}] from t where [OID]=?", col));
        select->BindText(1, oid);
        EXPECT_TRUE(select->Step());
        auto out = start.Clone();
        ReadValue(*select, 0, *out);
        return out;
    }

    PersistTest::TempDir dir;
    SQLiteHandle db;
};

}  // namespace

TEST_F(Statements, EveryValueTypeIsWrittenAndReadBack)
{
    for (int v : {0, -1, INT_MIN, INT_MAX}) {
        EXPECT_EQ(RoundTrip(IntValue(v), IntValue(7), "I")->GetInt(), v);
        EXPECT_EQ(RoundTrip(LongValue(v), LongValue(7), "L")->GetLong(), v);
    }
    for (std::int64_t v : {std::int64_t{0}, std::numeric_limits<std::int64_t>::min(),
                           std::numeric_limits<std::int64_t>::max(), std::int64_t{1} << 40})
        EXPECT_EQ(RoundTrip(Int64Value(v), Int64Value(7), "I64")->GetInt64(), v);
    for (double v : {0.1, -1e300, 5e-324, 123456.789})
        EXPECT_EQ(RoundTrip(DoubleValue(v), DoubleValue(7), "D")->GetDouble(), v);
    for (bool v : {true, false})
        EXPECT_EQ(RoundTrip(BoolValue(v), BoolValue(!v), "B")->GetBool(), v);
    const std::string texts[] = {"",
                                 "O'Brien",
                                 "it''s",
                                 "100% \"sure\"; DROP TABLE t;--",
                                 "a_b%",
                                 "tab\tline\nend",
                                 "\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0",
                                 std::string("zero\0byte", 9)};
    for (const std::string& v : texts)
        EXPECT_EQ(RoundTrip(StringValue(v), StringValue("x"), "S")->GetString(), v);
    const Uuid id = Uuid::New();
    EXPECT_EQ(RoundTrip(UuidValue(id), UuidValue(), "U")->GetUuid(), id);
    const DateTime dt = time_from_string("2024-02-29 23:59:58");
    EXPECT_EQ(RoundTrip(DateTimeValue(dt), DateTimeValue(), "DT")->GetDateTime(), dt);
}

TEST_F(Statements, StoredFormsOfDatesIdentifiersAndBooleans)
{
    auto insert = db.Prepare("insert into t([OID],[DT],[U],[B],[Sel]) values(?,?,?,?,?)");
    const Uuid id = Uuid::New();
    const std::pair<DateTime, const char*> dates[] = {
        {time_from_string("2024-03-05 09:07:00.75"), "2024-03-05 09:07:00"},  // fraction dropped
        {time_from_string("1999-12-31 00:00:00"), "1999-12-31 00:00:00"},  // midnight keeps its time
        {DateTime(boost::posix_time::not_a_date_time), "NULL"},
    };
    int n = 0;
    for (const auto& [date, text] : dates) {
        insert->BindText(1, std::to_string(++n));
        insert->BindDateTime(2, date);
        BindValue(UuidValue(n == 3 ? Uuid() : id), 3, *insert);
        insert->BindBool(4, n != 2);
        BindValue(DoubleVectorValue({1.0}), 5, *insert);  // no stored form
        EXPECT_FALSE(insert->Step());
    }
    PersistTest::RawDb raw(dir.File("stmt.sqlite"));
    EXPECT_EQ(raw.Query("select DT, U, B, Sel from t order by OID"),
              fmt::format("2024-03-05 09:07:00|{0}|1|NULL\n1999-12-31 00:00:00|{0}|0|NULL\nNULL|NULL|1|NULL\n",
                          id.ToString()));
}

TEST_F(Statements, TextWithQuotesAndPercentSignsIsFoundExactly)
{
    const std::string texts[] = {"it's", "it''s", "50%", "50%x", "5_0", "550", "%", "_", "O'Brien; --"};
    auto insert = db.Prepare("insert into t([OID],[S]) values(?,?)");
    for (const std::string& text : texts) {
        insert->BindText(1, "oid-" + text);
        insert->BindText(2, text);
        insert->Step();
    }
    for (const std::string& text : texts) {
        auto select = db.Prepare("select [OID] from t where [S]=?");
        select->BindText(1, text);
        ASSERT_TRUE(select->Step()) << text;
        EXPECT_EQ(select->GetString(0), "oid-" + text);
        EXPECT_FALSE(select->Step()) << text;
    }
}

TEST_F(Statements, NullColumnsLeaveDatesAndIdentifiersUnchanged)
{
    db.Exec("insert into t([OID]) values('n')");
    auto select = db.Prepare("select * from t");
    ASSERT_TRUE(select->Step());
    const DateTime dt = time_from_string("2020-01-02 03:04:05");
    DateTimeValue date(dt);
    const Uuid id = Uuid::New();
    UuidValue uuid(id);
    StringValue text("old");
    ReadValue(*select, select->GetColumnIndex("DT"), date);
    ReadValue(*select, select->GetColumnIndex("U"), uuid);
    ReadValue(*select, select->GetColumnIndex("S"), text);
    EXPECT_EQ(date.GetDateTime(), dt);
    EXPECT_EQ(uuid.GetUuid(), id);
    EXPECT_EQ(text.GetString(), "");
    EXPECT_TRUE(select->IsNull(select->GetColumnIndex("I")));
    EXPECT_EQ(select->GetDateTime(select->GetColumnIndex("DT")).is_not_a_date_time(), true);
}

TEST_F(Statements, ValuesWithoutStoredFormFailWhenRead)
{
    db.Exec("insert into t([OID]) values('n')");
    auto select = db.Prepare("select [Sel] from t");
    ASSERT_TRUE(select->Step());
    DoubleVectorValue vector;
    try {
        ReadValue(*select, 0, vector);
        FAIL() << "no exception";
    } catch (const QVExcept& e) {
        EXPECT_THAT(e.what(), HasSubstr("AttrType vtDoubleVector not implemented"));
    }
}

TEST(StatementDateTime, StoredTextIsParsedLikeTheProgramWritesIt)
{
    struct Case {
        const char* text;
        const char* expected;  // nullptr: a range error
    };
    const Case cases[] = {
        {"2020-2-3 4:5:6", "2020-02-03 04:05:06"},
        {"2020-02-03", "2020-02-03 00:00:00"},
        {"2020-02-03 10", "2020-02-03 10:00:00"},
        {"2024-02-29 23:59:59", "2024-02-29 23:59:59"},
        // Rows one after another: the same date at another time, the next
        // date, a bad date after a good one, twice.
        {"2024-02-29 00:00:01", "2024-02-29 00:00:01"},
        {"2024-03-01 00:00:01", "2024-03-01 00:00:01"},
        {"2020-02-30 00:00:00", nullptr},
        {"2020-02-30 00:00:00", nullptr},
        {"2020-02-03 25:61:61", "2020-02-04 02:02:01"},  // the time's parts add up as they come
        {"2021-02-29 00:00:00", nullptr},
        {"2020-13-01 00:00:00", nullptr},
        {"1399-12-31 00:00:00", nullptr},
        {"garbage", nullptr},
        {"2020-02-03 9223372036854775807:00:00", nullptr},  // a damaged file: no overflow
        {"2020-02-03 00:00:-9223372036854775807", nullptr},
    };
    for (const Case& c : cases) {
        if (c.expected)
            EXPECT_EQ(ParseDbDateTime(c.text), time_from_string(c.expected)) << c.text;
        else
            EXPECT_THROW(ParseDbDateTime(c.text), std::out_of_range) << c.text;
    }
    EXPECT_TRUE(ParseDbDateTime("").is_not_a_date_time());
    EXPECT_EQ(FormatDbDateTime(time_from_string("2020-02-03 04:05:06.999")), "2020-02-03 04:05:06");
    EXPECT_EQ(FormatDbDateTime(DateTime()), "");
}

TEST_F(Statements, ColumnsAreFoundByExactNameAndTheFirstOfTwoCounts)
{
    db.Exec("insert into t([OID],[I],[S]) values('a', 5, 'x')");
    auto select = db.Prepare("select [S] as v, [I] as v, [OID] from t");
    ASSERT_TRUE(select->Step());
    EXPECT_EQ(select->GetString("v"), "x");
    EXPECT_EQ(select->GetString("OID"), "a");
    try {
        select->GetColumnIndex("oid");
        FAIL() << "no exception";
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "Column 'oid' not found");
    }
}

TEST_F(Statements, CompletedStepResetsAndAFailedStepIsResetBeforeReuse)
{
    auto insert = db.Prepare("insert into t([OID],[I]) values(?,?)");
    insert->BindText(1, "a");
    insert->BindInt(2, 1);
    EXPECT_FALSE(insert->Step());
    // The same key again: the constraint fails with SQLite's text.
    try {
        insert->Step();
        FAIL() << "no exception";
    } catch (const SQLiteError& e) {
        EXPECT_THAT(e.what(), HasSubstr("UNIQUE constraint failed: t.OID"));
        EXPECT_EQ(e.PrimaryCode(), 19);  // SQLITE_CONSTRAINT
    }
    insert->Reset();
    insert->BindText(1, "b");  // the other binding survives the reset
    EXPECT_FALSE(insert->Step());
    auto select = db.Prepare("select [OID],[I] from t order by OID");
    std::string rows;
    while (select->Step())
        rows += select->GetString(0) + std::to_string(select->GetInt(1));
    EXPECT_EQ(rows, "a1b1");
}

TEST_F(Statements, ResetAfterARowEndsTheRunSoTheStatementCanBeBoundAgain)
{
    auto select = db.Prepare("select ?");
    select->BindInt(1, 1);
    ASSERT_TRUE(select->Step());
    select->Reset();  // the run stops at its first row
    select->BindInt(1, 2);
    ASSERT_TRUE(select->Step());
    EXPECT_EQ(select->GetInt(0), 2);
}

TEST_F(Statements, SQLiteErrorsCarrySQLiteText)
{
    try {
        db.Exec("insert into missing values(1)");
        FAIL() << "no exception";
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "no such table: missing");
    }
    EXPECT_THROW(db.Prepare("select nope from t"), SQLiteError);
    db.Close();
    EXPECT_NO_THROW(db.Close());
    EXPECT_THROW(db.Exec("select 1"), SQLiteError);
}

TEST_F(Statements, TransactionWritesAllOrNothing)
{
    {
        SQLiteTransaction transaction(db);
        db.Exec("insert into t([OID]) values('kept')");
        transaction.Commit();
    }
    try {
        SQLiteTransaction transaction(db);
        db.Exec("insert into t([OID]) values('undone')");
        db.Exec("insert into t([OID]) values('kept')");  // fails: the first insert goes too
        transaction.Commit();
    } catch (const SQLiteError&) {}
    EXPECT_TRUE(db.IsAutocommit());
    auto select = db.Prepare("select group_concat(OID) from t");
    ASSERT_TRUE(select->Step());
    EXPECT_EQ(select->GetString(0), "kept");
}

// Each thread reads the days of its own years, the stored and the general
// form and bad dates mixed: every date is the one its text names.
TEST(StatementDateTime, ThreadsReadingTheirOwnDaysEachGetTheDateOfTheText)
{
    constexpr int kThreads = 4;
    std::vector<std::string> failures(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            const boost::gregorian::date first(2000 + 4 * t, 1, 1);
            for (int n = 0; n < 2 * 366; ++n) {
                const auto day = first + boost::gregorian::days(n);
                const auto ymd = day.year_month_day();
                const DateTime expected(day, boost::posix_time::hours(n % 24));
                const std::string stored =
                    fmt::format("{:04}-{:02}-{:02} {:02}:00:00", int(ymd.year), int(ymd.month), int(ymd.day), n % 24);
                const std::string general =
                    fmt::format("{}-{}-{} {}:0:0", int(ymd.year), int(ymd.month), int(ymd.day), n % 24);
                if (ParseDbDateTime(stored) != expected || ParseDbDateTime(general) != expected)
                    failures[t] += stored + "; ";
                const std::string bad = fmt::format("{:04}-02-30 00:00:00", int(ymd.year));
                bool refused = false;
                try {
                    ParseDbDateTime(bad);
                } catch (const std::out_of_range&) {
                    refused = true;
                }
                if (!refused)
                    failures[t] += bad + " read; ";
                if (ParseDbDateTime(stored) != expected)
                    failures[t] += stored + " after a bad date; ";
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    for (const auto& failure : failures)
        EXPECT_EQ(failure, "");
}
