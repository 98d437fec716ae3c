#include "CoreObjLib/Persistent/SQLite/SQLiteStmt.h"

#include <algorithm>
#include <atomic>
#include <iterator>
#include <charconv>
#include <cstring>
#include <cctype>

#include <boost/date_time/gregorian/gregorian_types.hpp>
#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <fmt/format.h>
#include <sqlite3.h>

#include "CoreObjLib/Logger.h"
#include "CoreObjLib/QVExcept.h"

namespace Core::Persistent {

namespace {

[[noreturn]] void ThrowNotOpen()
{
    throw SQLiteError(SQLITE_MISUSE, "database is not open");
}

// The stored form of a date-time without its terminator, "YYYY-MM-DD HH:MM:SS".
constexpr std::size_t kDbDateTimeSize = 19;

void PutDigits(char* out, unsigned value, int width) noexcept
{
    for (int i = width - 1; i >= 0; --i) {
        out[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
}

// Writes the stored form of a date-time (years are four digits: 1400-9999);
// its length, 0 for a value that is not a date-time. Saves format a date per
// row, so no formatting library and no string.
std::size_t FormatDbDateTime(const DateTime& value, char (&out)[kDbDateTimeSize]) noexcept
{
    if (value.is_special())
        return 0;
    const auto ymd = value.date().year_month_day();
    const std::int64_t seconds = value.time_of_day().total_seconds();
    PutDigits(out, ymd.year, 4);
    out[4] = '-';
    PutDigits(out + 5, ymd.month, 2);
    out[7] = '-';
    PutDigits(out + 8, ymd.day, 2);
    out[10] = ' ';
    PutDigits(out + 11, static_cast<unsigned>(seconds / 3600), 2);
    out[13] = ':';
    PutDigits(out + 14, static_cast<unsigned>(seconds / 60 % 60), 2);
    out[16] = ':';
    PutDigits(out + 17, static_cast<unsigned>(seconds % 60), 2);
    return kDbDateTimeSize;
}

// The stored form of an identifier, on the stack.
struct UuidText {
    char digits[24];
    std::string_view View() const noexcept { return {digits, sizeof digits}; }
};

UuidText HexOf(const Uuid& id) noexcept
{
    static constexpr char kHex[] = "0123456789abcdef";
    UuidText text;
    for (std::size_t i = 0; i < 12; ++i) {
        text.digits[2 * i] = kHex[id.bytes[i] >> 4];
        text.digits[2 * i + 1] = kHex[id.bytes[i] & 0x0F];
    }
    return text;
}

// The fields of "YYYY-MM-DD HH:MM:SS" exactly, the form saves write; false
// for any other text, which the general reading then takes (f untouched).
bool ParseStoredForm(std::string_view t, long (&f)[6]) noexcept
{
    if (t.size() != kDbDateTimeSize || t[4] != '-' || t[7] != '-' || t[10] != ' ' || t[13] != ':' || t[16] != ':')
        return false;
    static constexpr std::size_t kAt[6] = {0, 5, 8, 11, 14, 17};
    static constexpr std::size_t kWidth[6] = {4, 2, 2, 2, 2, 2};
    long fields[6];
    for (int i = 0; i < 6; ++i) {
        long v = 0;
        for (std::size_t k = kAt[i]; k < kAt[i] + kWidth[i]; ++k) {
            const unsigned d = static_cast<unsigned char>(t[k]) - unsigned{'0'};
            if (d > 9)
                return false;
            v = v * 10 + static_cast<long>(d);
        }
        fields[i] = v;
    }
    std::copy(std::begin(fields), std::end(fields), f);
    return true;
}

// 24 hexadecimal digits; the empty text is no identifier at all.
bool ParseUuid(std::string_view text, Uuid& id)
{
    if (text.empty())
        return false;
    if (!Uuid::FromString(id, text))
        QV_THROW("Wrong identifier '{}'", text);
    return true;
}

[[noreturn]] void ThrowError(sqlite3* db)
{
    throw SQLiteError(db ? sqlite3_extended_errcode(db) : SQLITE_NOMEM,
                      db ? sqlite3_errmsg(db) : sqlite3_errstr(SQLITE_NOMEM));
}

}  // namespace

// ---- connection -----------------------------------------------------------

SQLiteHandle::~SQLiteHandle()
{
    if (db_)
        sqlite3_close_v2(db_);
}

void SQLiteHandle::Open(const std::string& path)
{
    Close();
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        const SQLiteError error(db ? sqlite3_extended_errcode(db) : rc, db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
        sqlite3_close(db);  // a failed open still hands out a handle to free
        throw error;
    }
    sqlite3_extended_result_codes(db, 1);
    db_ = db;
}

void SQLiteHandle::Close()
{
    if (!db_)
        return;
    if (sqlite3_close(db_) != SQLITE_OK)
        ThrowError(db_);
    db_ = nullptr;
}

void SQLiteHandle::Check(int rc) const
{
    if (rc != SQLITE_OK)
        ThrowError(db_);
}

void SQLiteHandle::Exec(const char* sql)
{
    if (!db_)
        ThrowNotOpen();
    char* message = nullptr;
    const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
        const std::string text = message ? message : sqlite3_errstr(rc);
        sqlite3_free(message);
        throw SQLiteError(db_ ? sqlite3_extended_errcode(db_) : rc, text);
    }
}

SQLiteStmtPtr SQLiteHandle::Prepare(std::string_view sql) const
{
    if (!db_)
        ThrowNotOpen();
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr) != SQLITE_OK)
        ThrowError(db_);
    return std::make_shared<SQLitePreparedStmt>(stmt, db_);
}

std::int64_t SQLiteHandle::Changes() const
{
    return sqlite3_changes64(db_);
}

bool SQLiteHandle::IsAutocommit() const
{
    return !db_ || sqlite3_get_autocommit(db_) != 0;
}

// ---- transaction ----------------------------------------------------------

SQLiteTransaction::SQLiteTransaction(SQLiteHandle& db) : db_(db)
{
    db_.Exec("BEGIN");
}

SQLiteTransaction::~SQLiteTransaction()
{
    // SQLite may already have rolled back on its own (a full disk, for one).
    if (committed_ || db_.IsAutocommit())
        return;
    try {
        db_.Exec("ROLLBACK");
    } catch (const std::exception& e) {
        Logging::Error(fmt::format("Database rollback failed: {}", e.what()));
    }
}

void SQLiteTransaction::Commit()
{
    db_.Exec("COMMIT");
    committed_ = true;
}

// ---- statement ------------------------------------------------------------

namespace {
std::atomic<std::uint64_t> g_statementSerial{0};
}  // namespace

SQLitePreparedStmt::SQLitePreparedStmt(sqlite3_stmt* stmt, sqlite3* db) noexcept
    : stmt_(stmt), db_(db), serial_(g_statementSerial.fetch_add(1, std::memory_order_relaxed) + 1)
{}

SQLitePreparedStmt::~SQLitePreparedStmt()
{
    sqlite3_finalize(stmt_);
}

bool SQLitePreparedStmt::Step()
{
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) {
        reset_ = false;  // a run in progress until the end or Reset
        return true;
    }
    if (rc == SQLITE_DONE) {
        reset_ = true;
        sqlite3_reset(stmt_);
        return false;
    }
    reset_ = false;
    ThrowError(db_);
}

void SQLitePreparedStmt::Reset()
{
    if (reset_)
        return;
    // The result repeats the error of the last step, which was reported then.
    sqlite3_reset(stmt_);
    reset_ = true;
}

void SQLitePreparedStmt::ClearBindings() noexcept
{
    sqlite3_clear_bindings(stmt_);
}

int SQLitePreparedStmt::Reprepared() const noexcept
{
    return sqlite3_stmt_status(stmt_, SQLITE_STMTSTATUS_REPREPARE, 0);
}

void SQLitePreparedStmt::CheckBind(int rc) const
{
    if (rc != SQLITE_OK)
        ThrowError(db_);
}

void SQLitePreparedStmt::BindInt(int index, int value)
{
    CheckBind(sqlite3_bind_int(stmt_, index, value));
}

void SQLitePreparedStmt::BindInt64(int index, std::int64_t value)
{
    CheckBind(sqlite3_bind_int64(stmt_, index, value));
}

void SQLitePreparedStmt::BindDouble(int index, double value)
{
    CheckBind(sqlite3_bind_double(stmt_, index, value));
}

void SQLitePreparedStmt::BindText(int index, std::string_view value)
{
    // One text per parameter, made at once: the texts never move, and
    // SQLite keeps pointers to each of them.
    if (texts_.empty())
        texts_.resize(static_cast<std::size_t>(sqlite3_bind_parameter_count(stmt_)));
    if (index < 1 || static_cast<std::size_t>(index) > texts_.size()) {
        // Out of range: SQLite tells so.
        CheckBind(sqlite3_bind_text64(stmt_, index, "", 0, SQLITE_STATIC, SQLITE_UTF8));
        return;
    }
    // Kept until the parameter's next text or the statement's end, so that
    // SQLite need not copy it for every step. Never a null pointer, which
    // would bind NULL: an empty text stays an empty text.
    std::string& held = texts_[static_cast<std::size_t>(index) - 1];
    held.assign(value.data() ? value.data() : "", value.size());
    CheckBind(sqlite3_bind_text64(stmt_, index, held.c_str(), held.size(), SQLITE_STATIC, SQLITE_UTF8));
}

void SQLitePreparedStmt::BindBool(int index, bool value)
{
    BindInt(index, value ? 1 : 0);
}

void SQLitePreparedStmt::BindDateTime(int index, const DateTime& value)
{
    if (value.is_special())
        BindNull(index);
    else {
        char text[kDbDateTimeSize];
        BindText(index, std::string_view(text, FormatDbDateTime(value, text)));
    }
}

void SQLitePreparedStmt::BindUuid(int index, const Uuid& value)
{
    if (value.IsNull())
        BindNull(index);
    else
        BindText(index, HexOf(value).View());
}

void SQLitePreparedStmt::BindNull(int index)
{
    CheckBind(sqlite3_bind_null(stmt_, index));
}

int SQLitePreparedStmt::ColumnCount() const
{
    return sqlite3_column_count(stmt_);
}

bool SQLitePreparedStmt::IsNull(int column) const
{
    return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

int SQLitePreparedStmt::GetInt(int column) const
{
    return sqlite3_column_int(stmt_, column);
}

std::int64_t SQLitePreparedStmt::GetInt64(int column) const
{
    return sqlite3_column_int64(stmt_, column);
}

double SQLitePreparedStmt::GetDouble(int column) const
{
    return sqlite3_column_double(stmt_, column);
}

bool SQLitePreparedStmt::GetBool(int column) const
{
    return sqlite3_column_int64(stmt_, column) != 0;
}

std::string SQLitePreparedStmt::GetString(int column) const
{
    // The whole stored text, also past a zero byte inside it.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    if (!text)
        return {};
    return std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)));
}

std::string_view SQLitePreparedStmt::GetText(int column) const
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    if (!text)
        return {};
    return {text, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column))};
}

std::string SQLitePreparedStmt::GetString(std::string_view columnName) const
{
    return GetString(GetColumnIndex(columnName));
}

DateTime SQLitePreparedStmt::GetDateTime(int column) const
{
    return ParseDbDateTime(GetText(column));
}

Uuid SQLitePreparedStmt::GetUuid(int column) const
{
    Uuid id;
    ParseUuid(GetText(column), id);
    return id;
}

int SQLitePreparedStmt::FindColumn(std::string_view name) const
{
    // A schema change can move the columns of a reused statement.
    if (const int reprepared = Reprepared(); columns_.empty() || reprepared != columnsReprepared_) {
        columns_.clear();
        const int count = sqlite3_column_count(stmt_);
        for (int i = 0; i < count; ++i)
            columns_.try_emplace(sqlite3_column_name(stmt_, i), i);
        columnsReprepared_ = reprepared;
    }
    auto it = columns_.find(name);
    return it == columns_.end() ? -1 : it->second;
}

int SQLitePreparedStmt::GetColumnIndex(std::string_view name) const
{
    const int index = FindColumn(name);
    if (index < 0)
        throw std::logic_error(fmt::format("Column '{}' not found", name));
    return index;
}

// ---- date-time text ---------------------------------------------------------

std::string FormatDbDateTime(const DateTime& value)
{
    char text[kDbDateTimeSize];
    return std::string(text, FormatDbDateTime(value, text));
}

namespace {

// One "%d" of a scanf format: blanks, an optional sign, digits.
bool ScanInt(std::string_view& text, long& out)
{
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    const char* begin = text.data() + i;
    if (i < text.size() && text[i] == '+')
        ++begin;
    const auto [end, ec] = std::from_chars(begin, text.data() + text.size(), out);
    if (ec != std::errc())
        return false;
    text.remove_prefix(static_cast<std::size_t>(end - text.data()));
    return true;
}

// A literal of a scanf format; a blank in the format matches any run of blanks.
bool ScanLiteral(std::string_view& text, char literal)
{
    if (literal == ' ') {
        while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
            text.remove_prefix(1);
        return true;
    }
    if (text.empty() || text.front() != literal)
        return false;
    text.remove_prefix(1);
    return true;
}

unsigned short DateField(long v)
{
    // Out of range for the field type is as invalid as any other bad field.
    return (v < 0 || v > 65535) ? 0 : static_cast<unsigned short>(v);
}

}  // namespace

namespace {

// Validated in the order day, month, year, then the day within its month.
boost::gregorian::date DateOf(const long (&f)[6])
{
    const boost::gregorian::greg_day day(DateField(f[2]));
    const boost::gregorian::greg_month month(DateField(f[1]));
    const boost::gregorian::greg_year year(DateField(f[0]));
    return boost::gregorian::date(year, month, day);
}

// The date of a text in the form saves write. The rows of one load mostly
// share their dates (a day's trades, a session's quotes): each thread keeps
// the last one it read with its text, and a bad date is never kept.
boost::gregorian::date StoredFormDate(std::string_view text, const long (&f)[6])
{
    constexpr std::size_t kDateSize = 10;  // "YYYY-MM-DD"
    struct Last {
        char text[kDateSize] = {};
        bool held = false;
        boost::gregorian::date date{boost::gregorian::not_a_date_time};
    };
    thread_local Last last;
    if (last.held && std::memcmp(last.text, text.data(), kDateSize) == 0)
        return last.date;
    const boost::gregorian::date date = DateOf(f);
    std::memcpy(last.text, text.data(), kDateSize);
    last.date = date;
    last.held = true;
    return date;
}

}  // namespace

DateTime ParseDbDateTime(std::string_view text)
{
    if (text.empty())
        return DateTime(boost::posix_time::not_a_date_time);
    long f[6] = {0, 0, 0, 0, 0, 0};
    // Two digits for each part of the time: within the duration arithmetic.
    if (ParseStoredForm(text, f))
        return DateTime(StoredFormDate(text, f), boost::posix_time::time_duration(f[3], f[4], f[5]));
    const std::string_view original = text;
    static constexpr char kSeparators[6] = {0, '-', '-', ' ', ':', ':'};
    for (int i = 0; i < 6; ++i) {
        if (i > 0 && !ScanLiteral(text, kSeparators[i]))
            break;
        if (!ScanInt(text, f[i]))
            break;
    }
    // A time beyond ten thousand years is as impossible as a bad date, and
    // must not overflow the duration arithmetic.
    constexpr long kMaxHours = 10000L * 366 * 24;
    const auto beyond = [](long v, long limit) { return v < -limit || v > limit; };
    if (beyond(f[3], kMaxHours) || beyond(f[4], kMaxHours * 60) || beyond(f[5], kMaxHours * 3600))
        throw std::out_of_range(fmt::format("Wrong time in '{}'", original));
    return DateTime(DateOf(f),
                    boost::posix_time::hours(f[3]) + boost::posix_time::minutes(f[4]) +
                        boost::posix_time::seconds(f[5]));
}

// ---- values -----------------------------------------------------------------

void BindValue(const IValue& value, int index, SQLitePreparedStmt& stmt)
{
    switch (value.GetType()) {
    case vtInt: stmt.BindInt(index, value.GetInt()); break;
    case vtLong: stmt.BindInt(index, value.GetLong()); break;
    case vtDouble: stmt.BindDouble(index, value.GetDouble()); break;
    case vtString:
    case vtSelectAttr: stmt.BindText(index, value.GetString()); break;
    case vtDateTime: stmt.BindDateTime(index, value.GetDateTime()); break;
    case vtBool: stmt.BindBool(index, value.GetBool()); break;
    case vtUuid: stmt.BindUuid(index, value.GetUuid()); break;
    case vtInt64: stmt.BindInt64(index, value.GetInt64()); break;
    default:
        // No stored form: NULL, also on a reused statement.
        stmt.BindNull(index);
        break;
    }
}

void ReadValue(SQLitePreparedStmt& stmt, int column, IValue& value)
{
    ReadValue(stmt, column, value, value.GetType());
}

void ReadValue(SQLitePreparedStmt& stmt, int column, IValue& value, ValueType type)
{
    constexpr bool silent = true;
    switch (type) {
    case vtInt: value.SetInt(stmt.GetInt(column), silent); break;
    case vtLong: value.SetLong(static_cast<int>(static_cast<std::uint32_t>(stmt.GetInt64(column))), silent); break;
    case vtDouble: value.SetDouble(stmt.GetDouble(column), silent); break;
    case vtString:
    case vtSelectAttr: value.LoadString(stmt.GetText(column)); break;
    case vtDateTime: {
        const std::string_view text = stmt.GetText(column);
        if (!text.empty())
            value.SetDateTime(ParseDbDateTime(text), silent);
        break;
    }
    case vtBool: value.SetBool(stmt.GetBool(column), silent); break;
    case vtUuid: {
        Uuid id;
        if (ParseUuid(stmt.GetText(column), id))
            value.SetUuid(id, silent);
        break;
    }
    case vtInt64: value.SetInt64(stmt.GetInt64(column), silent); break;
    default: QV_THROW("AttrType {} not implemented", value.GetTypeName());
    }
}

}  // namespace Core::Persistent
