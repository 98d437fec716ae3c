#pragma once
// The thin layer over the SQLite library: the owning connection handle, the
// shared prepared statement with typed binding, stepping and column reading,
// and the rules that turn a value into a statement parameter and a result
// column back into a value. Values always travel as bound parameters.
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>
#include <string_view>
#include <unordered_map>

#include "CoreObjLib/Persistent/TextHash.h"
#include "CoreObjLib/Value.h"

struct sqlite3;
struct sqlite3_stmt;

namespace Core::Persistent {

// A failing SQLite call: SQLite's error text, with the (extended) result code
// for callers that must tell a damaged file from a busy or locked one.
class SQLiteError : public std::logic_error {
public:
    SQLiteError(int code, const std::string& message) : std::logic_error(message), code_(code) {}
    int Code() const noexcept { return code_; }
    int PrimaryCode() const noexcept { return code_ & 0xff; }

private:
    int code_;
};

class SQLitePreparedStmt;
using SQLiteStmtPtr = std::shared_ptr<SQLitePreparedStmt>;

// Owns one SQLite connection; null while closed.
class SQLiteHandle {
public:
    SQLiteHandle() = default;
    SQLiteHandle(const SQLiteHandle&) = delete;
    SQLiteHandle& operator=(const SQLiteHandle&) = delete;
    // Closes the connection; when statements still hold it, SQLite frees it
    // with the last of them.
    ~SQLiteHandle();

    // Closes an open connection first, then opens the UTF-8 path read-write,
    // creating the file when missing. Throws SQLiteError.
    void Open(const std::string& path);
    // Closes the connection; a failure throws and keeps it. Closed: nothing.
    void Close();
    // A non-zero result code throws SQLiteError with the connection's message.
    void Check(int rc) const;
    // Runs one or more statements without parameters or results.
    void Exec(const char* sql);
    void Exec(const std::string& sql) { Exec(sql.c_str()); }
    // Prepares one statement on this connection.
    SQLiteStmtPtr Prepare(std::string_view sql) const;
    // Rows changed by the last INSERT, UPDATE or DELETE.
    std::int64_t Changes() const;
    // True outside any explicit transaction.
    bool IsAutocommit() const;

    bool IsOpen() const noexcept { return db_ != nullptr; }
    sqlite3* Get() const noexcept { return db_; }

private:
    sqlite3* db_ = nullptr;
};

// One transaction on a connection: what runs between construction and
// Commit is written at once or not at all; leaving without Commit rolls back.
class SQLiteTransaction {
public:
    explicit SQLiteTransaction(SQLiteHandle& db);
    SQLiteTransaction(const SQLiteTransaction&) = delete;
    SQLiteTransaction& operator=(const SQLiteTransaction&) = delete;
    ~SQLiteTransaction();
    void Commit();

private:
    SQLiteHandle& db_;
    bool committed_ = false;
};

// A prepared statement, always held through SQLiteStmtPtr; finalised with the
// last reference. The connection must outlive it. Parameter indexes count
// from 1, column indexes from 0.
class SQLitePreparedStmt {
public:
    // Takes ownership of a statement prepared on db; use SQLiteHandle::Prepare.
    SQLitePreparedStmt(sqlite3_stmt* stmt, sqlite3* db) noexcept;
    SQLitePreparedStmt(const SQLitePreparedStmt&) = delete;
    SQLitePreparedStmt& operator=(const SQLitePreparedStmt&) = delete;
    ~SQLitePreparedStmt();

    // True for a row. At the end it resets the statement and returns false,
    // so it can be bound and stepped again at once. An error throws.
    bool Step();
    // Resets the statement unless it is already reset; bindings are kept.
    void Reset();
    // Sets every parameter back to NULL.
    void ClearBindings() noexcept;

    void BindInt(int index, int value);
    void BindInt64(int index, std::int64_t value);
    void BindDouble(int index, double value);
    // The text is copied into the statement's own memory, kept for the
    // parameter and reused by its next text.
    void BindText(int index, std::string_view value);
    void BindBool(int index, bool value);  // 1 or 0
    void BindDateTime(int index, const DateTime& value);  // NULL when not a date-time
    void BindUuid(int index, const Uuid& value);  // NULL for the empty identifier
    void BindNull(int index);

    int ColumnCount() const;
    bool IsNull(int column) const;
    int GetInt(int column) const;
    std::int64_t GetInt64(int column) const;
    double GetDouble(int column) const;
    bool GetBool(int column) const;  // not 0
    std::string GetString(int column) const;  // empty for NULL
    std::string GetString(std::string_view columnName) const;
    // The text of the column without a copy; valid until the next step or
    // reset. Empty for NULL.
    std::string_view GetText(int column) const;
    // Not-a-date-time for NULL or empty text; an impossible date throws the
    // date library's range error (a std::out_of_range).
    DateTime GetDateTime(int column) const;
    // The empty identifier for NULL or empty text.
    Uuid GetUuid(int column) const;

    // Index of the result column of that name (exact case; of two columns of
    // one name the first). Throws std::logic_error "Column '{}' not found".
    int GetColumnIndex(std::string_view name) const;
    // The same, -1 when there is no such column.
    int FindColumn(std::string_view name) const;

    // What identifies the layout of the result columns: the statement's own
    // serial number (unique in the process) and how often SQLite has prepared
    // it again after a schema change. Read after a step.
    std::uint64_t Serial() const noexcept { return serial_; }
    int Reprepared() const noexcept;

    sqlite3_stmt* Get() const noexcept { return stmt_; }

private:
    void CheckBind(int rc) const;

    // Filled on the first lookup by name, again after a schema change.
    mutable std::unordered_map<std::string, int, TextHash, std::equal_to<>> columns_;
    mutable int columnsReprepared_ = -1;
    sqlite3_stmt* stmt_;
    sqlite3* db_;
    std::uint64_t serial_;
    bool reset_ = true;
    // The texts bound, one per parameter (index 1 first), made with the
    // first text and never moved: SQLite reads them in place.
    std::vector<std::string> texts_;
};

// The stored form of a date-time, "2024-03-05 09:07:00": whole seconds, the
// empty text for a value that is not a date-time.
std::string FormatDbDateTime(const DateTime& value);
// Reads "%d-%d-%d %d:%d:%d"; fields missing at the end count as 0. The empty
// text gives not-a-date-time; an impossible date (or a time beyond any
// date) throws std::out_of_range.
DateTime ParseDbDateTime(std::string_view text);

// Binds a value by its type code: int, long and bool as integers, int64,
// double, text and select text, date-time text (NULL when not a date-time),
// identifier text (NULL when empty). Associations, collections, blobs and
// double vectors bind NULL: associations are bound by their key.
void BindValue(const IValue& value, int index, SQLitePreparedStmt& stmt);

// Stores the column of the current row into the value by the value's type,
// silently (no hook, no notification, no modified flag). A NULL or empty
// date-time or identifier leaves the value unchanged; a long takes the low
// 32 bits. Associations, collections, blobs and double vectors throw
// Core::QVExcept "AttrType {} not implemented".
void ReadValue(SQLitePreparedStmt& stmt, int column, IValue& value);
// The same for a value whose type code the caller knows already (it must be
// value.GetType()): a load reads many rows into values of known types.
void ReadValue(SQLitePreparedStmt& stmt, int column, IValue& value, ValueType type);

}  // namespace Core::Persistent
