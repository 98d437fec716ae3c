// Writing and reading rows of bound values through the statement layer, in
// one transaction, on a database file in a temporary folder.
#include <cstdlib>
#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>
#include <boost/date_time/posix_time/posix_time.hpp>

#include "CoreObjLib/Persistent/SQLite/SQLiteStmt.h"
#include "tests/Support/TempDir.h"

namespace {

using namespace Core;
using namespace Core::Persistent;
namespace fs = std::filesystem;

class TempDb {
public:
    TempDb()
    {
        db.Open(dir_.File("bench.sqlite"));
        db.Exec("PRAGMA synchronous=NORMAL; PRAGMA journal_mode=WAL;"
                "CREATE TABLE t ([OID] text PRIMARY KEY NOT NULL, [I] integer, [I64] integer, [D] DOUBLE,"
                " [S] text, [DT] DATETIME, [B] BOOL, [U] text)");
    }
    ~TempDb()
    {
        db.Close();
    }
    SQLiteHandle db;

private:
    TestSupport::TempDir dir_{"colvane-bench"};
};

void Insert(SQLiteHandle& db, int rows)
{
    const DateTimeValue when(boost::posix_time::time_from_string("2024-03-05 09:07:00"));
    const StringValue name("Short Strangle 'wide' 10%");
    SQLiteTransaction transaction(db);
    auto insert = db.Prepare("insert into t([OID],[I],[I64],[D],[S],[DT],[B],[U]) values(?,?,?,?,?,?,?,?)");
    for (int i = 0; i < rows; ++i) {
        insert->Reset();
        insert->BindUuid(1, Uuid::New());
        BindValue(IntValue(i), 2, *insert);
        BindValue(Int64Value(std::int64_t{i} << 33), 3, *insert);
        BindValue(DoubleValue(i * 0.25), 4, *insert);
        BindValue(name, 5, *insert);
        BindValue(when, 6, *insert);
        BindValue(BoolValue(i % 2 == 0), 7, *insert);
        BindValue(UuidValue(Uuid::New()), 8, *insert);
        insert->Step();
    }
    transaction.Commit();
}

void BM_InsertRows(benchmark::State& state)
{
    const int rows = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        TempDb temp;
        state.ResumeTiming();
        Insert(temp.db, rows);
    }
    state.SetItemsProcessed(state.iterations() * rows);
}
BENCHMARK(BM_InsertRows)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_ReadRows(benchmark::State& state)
{
    const int rows = static_cast<int>(state.range(0));
    TempDb temp;
    Insert(temp.db, rows);
    IntValue i;
    Int64Value i64;
    DoubleValue d;
    StringValue s;
    DateTimeValue dt;
    BoolValue b;
    UuidValue u;
    for (auto _ : state) {
        auto select = temp.db.Prepare("select * from t");
        const int columns[] = {select->GetColumnIndex("I"), select->GetColumnIndex("I64"), select->GetColumnIndex("D"),
                               select->GetColumnIndex("S"), select->GetColumnIndex("DT"),  select->GetColumnIndex("B"),
                               select->GetColumnIndex("U")};
        while (select->Step()) {
            benchmark::DoNotOptimize(select->GetUuid(select->GetColumnIndex("OID")));
            ReadValue(*select, columns[0], i);
            ReadValue(*select, columns[1], i64);
            ReadValue(*select, columns[2], d);
            ReadValue(*select, columns[3], s);
            ReadValue(*select, columns[4], dt);
            ReadValue(*select, columns[5], b);
            ReadValue(*select, columns[6], u);
        }
    }
    state.SetItemsProcessed(state.iterations() * rows);
}
BENCHMARK(BM_ReadRows)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
