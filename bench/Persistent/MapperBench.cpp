// Saving and loading 10,000 objects of one class through the database mapper,
// on a database file in a temporary folder; loading and inserting side by side
// with hand-written loops of raw SQLite calls.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <boost/date_time/posix_time/posix_time.hpp>
#include <malloc.h>
#include <sqlite3.h>

#include "CoreObjLib/BizObjImpl.h"
#include "CoreObjLib/Condition.h"
#include "CoreObjLib/Meta/ClassInfo.h"
#include "CoreObjLib/Meta/Registration.h"
#include "CoreObjLib/Persistent/SQLite/DbContext.h"
#include "CoreObjLib/Persistent/SQLite/DbMapper.h"
#include "CoreObjLib/PlainAttr.h"
#include "bench/Common/Interleaved.h"
#include "tests/Support/TempDir.h"

namespace BenchMapper {

class Quote : public Core::BizObjImpl<Quote, Core::BizObj> {
public:
    Core::StringAttr<Quote, 0> Ticker;
    Core::DoubleAttr<Quote, 1> Bid;
    Core::DoubleAttr<Quote, 2> Ask;
    Core::Int64Attr<Quote, 3> Volume;
    Core::DateTimeAttr<Quote, 4> Time;
    Core::BoolAttr<Quote, 5> Active;
    Core::UuidAttr<Quote, 6> Account;

    static void DeclareAttrs(Decl& d)
    {
        d.Final();
        COLVANE_ATTR(d, Ticker);
        COLVANE_ATTR(d, Bid);
        COLVANE_ATTR(d, Ask);
        COLVANE_ATTR(d, Volume);
        COLVANE_ATTR(d, Time);
        COLVANE_ATTR(d, Active);
        COLVANE_ATTR(d, Account);
    }
};

}  // namespace BenchMapper

namespace {

using namespace Core;
using namespace Core::Persistent;
using BenchMapper::Quote;
namespace fs = std::filesystem;

// The heap as the program sets it once its remote client starts, for every
// bench of this binary (Platform/Rpc/Init.cpp): freed memory is kept at the
// top of the heap up to 256 MiB, and only blocks from 32 MiB are mapped on
// their own. With the C library's defaults, dropping the objects of a load
// hands the top of the heap back to the system, and the next load faults
// every page in again, zero-filled.
[[maybe_unused]] const bool kHeapAsTheProgram = [] {
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
#endif
    return true;
}();

// A smoke run saves and loads 200.
const int kObjects = Bench::Smoke() ? 200 : 10000;

const Meta::ClassRow kClasses[] = {COLVANE_CLASS_ROW(BenchMapper, Quote, Meta::kReal, 666)};

class BenchContext : public DbContext {
public:
    using DbContext::DbContext;
    int CreateSchema() override
    {
        Connection().Exec("CREATE TABLE [Quote] ([OID] text PRIMARY KEY NOT NULL, [Ticker] text, [Bid] DOUBLE,"
                          " [Ask] DOUBLE, [Volume] integer, [Time] DATETIME, [Active] BOOL, [Account] text)");
        return 1;
    }
    bool UpgradeFrom(int) override { return false; }
};

// A fresh database with a mapper for Quote.
class Db {
public:
    Db()
    {
        Meta::RegisterProgramClasses();
        Meta::RegisterClasses(kClasses);
        context = std::make_unique<BenchContext>(dir_.File("bench.sqlite"));
        context->RegisterMapper(Meta::ClassInfo<Quote>::Instance(), std::make_unique<DbMapper>());
        context->Initialize();
    }
    ~Db()
    {
        context->Shutdown();
        Meta::ClassInfo<Quote>::Instance().SetMapper(nullptr);
        context.reset();
    }
    IMapper& Mapper() { return *Meta::ClassInfo<Quote>::Instance().GetMapper(); }

    std::unique_ptr<BenchContext> context;

private:
    TestSupport::TempDir dir_{"colvane-bench"};
};

std::vector<std::shared_ptr<Quote>> MakeQuotes(int count = kObjects)
{
    const auto when = boost::posix_time::time_from_string("2024-03-05 09:07:00");
    const Uuid account = Uuid::New();
    std::vector<std::shared_ptr<Quote>> quotes;
    quotes.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        auto q = Quote::Create();
        q->Ticker = "SBER-" + std::to_string(i);
        q->Bid = 250.0 + i * 0.01;
        q->Ask = 250.5 + i * 0.01;
        q->Volume = std::int64_t{i} * 1000;
        q->Time = when;
        q->Active = (i % 2) == 0;
        q->Account = account;
        quotes.push_back(std::move(q));
    }
    return quotes;
}

void SaveAll(IMapper& mapper, const std::vector<std::shared_ptr<Quote>>& quotes)
{
    for (const auto& q : quotes)
        if (!mapper.Save(q))
            std::abort();
}

// New objects, one insert each, as the program saves them.
void BM_MapperInsert10k(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        Db db;
        auto quotes = MakeQuotes();
        state.ResumeTiming();
        SaveAll(db.Mapper(), quotes);
    }
    state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_MapperInsert10k)->Unit(benchmark::kMillisecond);

// The same inside one transaction.
void BM_MapperInsert10kInTransaction(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        Db db;
        auto quotes = MakeQuotes();
        state.ResumeTiming();
        SQLiteTransaction transaction(db.context->Connection());
        SaveAll(db.Mapper(), quotes);
        transaction.Commit();
    }
    state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_MapperInsert10kInTransaction)->Unit(benchmark::kMillisecond);

// Cached objects with one modified attribute each: an update apiece.
void BM_MapperUpdate10k(benchmark::State& state)
{
    Db db;
    auto quotes = MakeQuotes();
    SaveAll(db.Mapper(), quotes);
    double bid = 0;
    for (auto _ : state) {
        bid += 1;
        for (const auto& q : quotes)
            q->Bid = bid;
        SaveAll(db.Mapper(), quotes);
    }
    state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_MapperUpdate10k)->Unit(benchmark::kMillisecond);

// Rows whose objects are gone: every object is built from its row.
void BM_MapperLoad10k(benchmark::State& state)
{
    Db db;
    SaveAll(db.Mapper(), MakeQuotes());
    std::vector<IBizObjPtr> loaded;
    for (auto _ : state) {
        loaded.clear();
        if (db.Mapper().Load(ICondition(), loaded) != kObjects)
            std::abort();
    }
    state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_MapperLoad10k)->Unit(benchmark::kMillisecond);

// Rows whose objects are live: the identity cache hands them out.
void BM_MapperLoad10kLive(benchmark::State& state)
{
    Db db;
    auto quotes = MakeQuotes();
    SaveAll(db.Mapper(), quotes);
    std::vector<IBizObjPtr> loaded;
    for (auto _ : state) {
        if (db.Mapper().Load(ICondition(), loaded) != kObjects)
            std::abort();
    }
    state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_MapperLoad10kLive)->Unit(benchmark::kMillisecond);

// The baseline: the same rows read with raw SQLite calls into plain
// structures that the next load reuses, the identifiers and the dates parsed
// by hand.
struct QuoteRow {
    Uuid Oid;
    std::string Ticker;
    double Bid = 0;
    double Ask = 0;
    std::int64_t Volume = 0;
    DateTime Time;
    bool Active = false;
    Uuid Account;
};

std::string_view Text(sqlite3_stmt* stmt, int column)
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
    return text ? std::string_view(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt, column)))
                : std::string_view();
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// 24 hexadecimal digits.
void HandUuid(Uuid& id, std::string_view text)
{
    if (text.size() != 24)
        std::abort();
    for (std::size_t i = 0; i < 12; ++i) {
        const int hi = HexDigit(text[2 * i]), lo = HexDigit(text[2 * i + 1]);
        if (hi < 0 || lo < 0)
            std::abort();
        id.bytes[i] = static_cast<std::uint8_t>(hi << 4 | lo);
    }
}

// "YYYY-MM-DD HH:MM:SS".
DateTime HandDateTime(std::string_view t)
{
    if (t.size() != 19)
        std::abort();
    auto n = [&](std::size_t at, std::size_t len) {
        int v = 0;
        for (std::size_t i = at; i < at + len; ++i) {
            if (t[i] < '0' || t[i] > '9')
                std::abort();
            v = v * 10 + (t[i] - '0');
        }
        return v;
    };
    const boost::gregorian::date date(static_cast<unsigned short>(n(0, 4)), static_cast<unsigned short>(n(5, 2)),
                                      static_cast<unsigned short>(n(8, 2)));
    return DateTime(date,
                    boost::posix_time::hours(n(11, 2)) + boost::posix_time::minutes(n(14, 2)) +
                        boost::posix_time::seconds(n(17, 2)));
}

void RawLoad(sqlite3_stmt* stmt, std::vector<QuoteRow>& rows)
{
    rows.clear();
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        QuoteRow& row = rows.emplace_back();
        HandUuid(row.Oid, Text(stmt, 0));
        row.Ticker = Text(stmt, 1);
        row.Bid = sqlite3_column_double(stmt, 2);
        row.Ask = sqlite3_column_double(stmt, 3);
        row.Volume = sqlite3_column_int64(stmt, 4);
        row.Time = HandDateTime(Text(stmt, 5));
        row.Active = sqlite3_column_int64(stmt, 6) != 0;
        HandUuid(row.Account, Text(stmt, 7));
    }
    sqlite3_reset(stmt);
}

// The mapper's load of objects that are not alive against the raw loop, in
// paired rounds. The mapper's time counts dropping the objects of the load
// before, as the raw loop's counts clearing its rows: a program reloading a
// list drops the old one. Each side's timed run follows an untimed run of
// its own, so that both start from the caches their own last run left (the
// mapper's objects of the load before, the raw loop's rows), whichever side
// went before in the round. Counters: raw_ms, mapper_ms (drop included),
// ratio (the median of the rounds' own ratios), drop_ms (its share alone).
void BM_MapperLoadRatio(benchmark::State& state)
{
    Db db;
    SaveAll(db.Mapper(), MakeQuotes());
    sqlite3_stmt* raw = nullptr;
    const char* sql = "select OID, Ticker, Bid, Ask, Volume, Time, Active, Account from [Quote]";
    if (sqlite3_prepare_v2(db.context->Connection().Get(), sql, -1, &raw, nullptr) != SQLITE_OK)
        std::abort();
    std::vector<QuoteRow> rows;
    std::vector<IBizObjPtr> loaded;
    const auto reload = [&] {
        loaded.clear();
        if (db.Mapper().Load(ICondition(), loaded) != kObjects)
            std::abort();
    };
    Bench::PairedFigures f;
    std::vector<double> drops;
    for (auto _ : state) {
        f = Bench::PairedMedians(
            101,
            [&] {
                reload();
                const double drop = Bench::NanosOf([&] { loaded.clear(); });
                drops.push_back(drop);
                return drop + Bench::NanosOf(reload);
            },
            [&] {
                RawLoad(raw, rows);
                return Bench::NanosOf([&] { RawLoad(raw, rows); });
            });
    }
    sqlite3_finalize(raw);
    state.counters["raw_ms"] = f.b / 1e6;
    state.counters["mapper_ms"] = f.a / 1e6;
    state.counters["ratio"] = f.ratio;
    state.counters["drop_ms"] = Bench::Median(drops) / 1e6;
}
BENCHMARK(BM_MapperLoadRatio)->Iterations(1)->Unit(benchmark::kMillisecond);

void Exec(sqlite3* db, const char* sql)
{
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        std::abort();
}

// The raw side of inserts: the same values written with one prepared
// statement, the identifiers and dates formatted by hand.
void RawInsert(sqlite3_stmt* stmt, const std::vector<std::shared_ptr<Quote>>& quotes)
{
    static constexpr char digits[] = "0123456789abcdef";
    auto hex = [](const Uuid& id, char* out) {
        for (std::size_t i = 0; i < 12; ++i) {
            out[2 * i] = digits[id.bytes[i] >> 4];
            out[2 * i + 1] = digits[id.bytes[i] & 0x0F];
        }
    };
    for (const auto& q : quotes) {
        char oid[24], account[24];
        char time[64];  // 19 characters are used; the room is for any int the format could print
        hex(q->GetOID(), oid);
        hex(q->Account.Get(), account);
        const DateTime t = q->Time.Get();
        const auto d = t.date().year_month_day();
        const auto h = t.time_of_day();
        std::snprintf(time, sizeof time, "%04d-%02d-%02d %02d:%02d:%02d", int(d.year), int(d.month), int(d.day),
                      int(h.hours()), int(h.minutes()), int(h.seconds()));
        const std::string& ticker = q->Ticker.Get();
        sqlite3_bind_text(stmt, 1, oid, 24, SQLITE_STATIC);
        sqlite3_bind_text(stmt, 2, ticker.data(), static_cast<int>(ticker.size()), SQLITE_STATIC);
        sqlite3_bind_double(stmt, 3, q->Bid.Get());
        sqlite3_bind_double(stmt, 4, q->Ask.Get());
        sqlite3_bind_int64(stmt, 5, q->Volume.Get());
        sqlite3_bind_text(stmt, 6, time, 19, SQLITE_STATIC);
        sqlite3_bind_int64(stmt, 7, q->Active.Get() ? 1 : 0);
        sqlite3_bind_text(stmt, 8, account, 24, SQLITE_STATIC);
        if (sqlite3_step(stmt) != SQLITE_DONE)
            std::abort();
        sqlite3_reset(stmt);
    }
}

// The statement the mapper prepares for Quote: the stored columns by
// attribute id.
constexpr const char* kInsertSql = "insert into [Quote]([OID],[Ticker],[Bid],[Ask],[Volume],[Time],[Active],[Account])"
                                   " values(?,?,?,?,?,?,?,?);";

// New objects saved by the mapper inside one transaction against the raw
// inserts of the same values with the same statement. Every round starts on
// a fresh database, and the mapper's rounds on a fresh mapper whose identity
// cache grows from empty as the objects are saved (making the database and
// the objects is not timed). Each round times one of each, in turns which
// goes first; the ratio is the median of the rounds' own ratios, so that a
// spell of load on the machine weighs on both sides of each ratio alike.
// The argument is the number of objects. Counters: raw_ms, mapper_ms (the
// medians), ratio (the median of mapper / raw per round).
void BM_MapperInsertRatio(benchmark::State& state)
{
    const int count = Bench::Smoke() ? 200 : static_cast<int>(state.range(0));
    const int rounds = count >= 100000 ? 15 : count >= 10000 ? 31 : 61;
    auto rawRound = [&] {
        Db db;
        sqlite3* handle = db.context->Connection().Get();
        sqlite3_stmt* raw = nullptr;
        if (sqlite3_prepare_v2(handle, kInsertSql, -1, &raw, nullptr) != SQLITE_OK)
            std::abort();
        const auto quotes = MakeQuotes(count);
        const double nanos = Bench::NanosOf([&] {
            Exec(handle, "begin");
            RawInsert(raw, quotes);
            Exec(handle, "commit");
        });
        sqlite3_finalize(raw);
        return nanos;
    };
    auto mapperRound = [&] {
        Db db;
        const auto quotes = MakeQuotes(count);
        return Bench::NanosOf([&] {
            SQLiteTransaction transaction(db.context->Connection());
            SaveAll(db.Mapper(), quotes);
            transaction.Commit();
        });
    };
    Bench::PairedFigures m;
    for (auto _ : state)
        m = Bench::PairedMedians(rounds, mapperRound, rawRound);
    state.counters["raw_ms"] = m.b / 1e6;
    state.counters["mapper_ms"] = m.a / 1e6;
    state.counters["ratio"] = m.ratio;
}
BENCHMARK(BM_MapperInsertRatio)->Arg(1000)->Arg(10000)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);

// The longest single save among 100,000 new objects saved in one transaction
// on a fresh mapper: a store that has to grow the identity cache all at once
// stands out. Counters: longest_save_us, mean_save_us.
void BM_MapperInsertLongestSave(benchmark::State& state)
{
    const int count = Bench::Smoke() ? 200 : 100000;
    double longest = 0, total = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Db db;
        const auto quotes = MakeQuotes(count);
        state.ResumeTiming();
        SQLiteTransaction transaction(db.context->Connection());
        IMapper& mapper = db.Mapper();
        for (const auto& q : quotes) {
            const double nanos = Bench::NanosOf([&] {
                if (!mapper.Save(q))
                    std::abort();
            });
            longest = std::max(longest, nanos);
            total += nanos;
        }
        transaction.Commit();
    }
    state.counters["longest_save_us"] = longest / 1e3;
    state.counters["mean_save_us"] = total / 1e3 / static_cast<double>(state.iterations() * count);
}
BENCHMARK(BM_MapperInsertLongestSave)->Iterations(3)->Unit(benchmark::kMillisecond);

// The identity cache alone: new objects cached one by one on a fresh cache,
// as an insert of each does. The argument is the number of objects.
// Counters: longest_add_us.
void BM_IdentityCacheAdd(benchmark::State& state)
{
    const int count = Bench::Smoke() ? 200 : static_cast<int>(state.range(0));
    Meta::RegisterProgramClasses();
    Meta::RegisterClasses(kClasses);
    const auto quotes = MakeQuotes(count);
    double longest = 0;
    for (auto _ : state) {
        auto cache = std::make_unique<IdentityCache>();
        double last = Bench::ThreadNanos();
        for (const auto& q : quotes) {
            cache->Add(q);
            if ((&q - quotes.data()) % 64 == 63) {
                const double now = Bench::ThreadNanos();
                longest = std::max(longest, now - last);
                last = now;
            }
        }
        state.PauseTiming();  // the table's memory goes untimed
        cache.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * count);
    state.counters["longest_64_adds_us"] = longest / 1e3;
}
// The identity cache as a load of rows whose objects have died finds it:
// each identifier's dead entry looked up and given the new object, in the
// order the objects were made. Counters: ns_per_row.
void BM_IdentityCacheReload(benchmark::State& state)
{
    const int count = Bench::Smoke() ? 200 : 10000;
    Meta::RegisterProgramClasses();
    Meta::RegisterClasses(kClasses);
    IdentityCache cache;
    std::vector<Uuid> ids;
    for (const auto& q : MakeQuotes(count)) {
        cache.Add(q);
        ids.push_back(q->GetOID());
    }
    std::vector<std::shared_ptr<IBizObj>> objects(ids.size());
    double nanos = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<std::shared_ptr<IBizObj>> fresh;
        for (const Uuid& id : ids)
            fresh.push_back(Quote::Create(id));
        objects.assign(objects.size(), nullptr);  // the last round's die
        state.ResumeTiming();
        nanos += Bench::NanosOf([&] {
            IdentityCache::Batch batch(cache);
            for (std::size_t i = 0; i < ids.size(); ++i)
                objects[i] = cache.FindOrAdd(batch, ids[i], [&] { return fresh[i]; });
        });
    }
    state.counters["ns_per_row"] = nanos / static_cast<double>(state.iterations() * count);
}
BENCHMARK(BM_IdentityCacheReload)->Unit(benchmark::kMillisecond);

BENCHMARK(BM_IdentityCacheAdd)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
