#pragma once
// Helpers of the persistence tests: a temporary folder, direct SQLite access
// that bypasses the code under test, file contents.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>

#include <sqlite3.h>

#include "tests/Support/TempDir.h"

namespace PersistTest {

namespace fs = std::filesystem;

// A fresh folder, removed afterwards.
using TestSupport::TempDir;

// A connection of its own to a database file.
class RawDb {
public:
    explicit RawDb(const std::string& path)
    {
        if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(db_));
    }
    ~RawDb() { sqlite3_close_v2(db_); }
    RawDb(const RawDb&) = delete;
    RawDb& operator=(const RawDb&) = delete;

    void Exec(const std::string& sql)
    {
        char* error = nullptr;
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
            std::string text = error ? error : "?";
            sqlite3_free(error);
            throw std::runtime_error(text + " in: " + sql);
        }
    }

    // Every row as "a|b|c" lines; NULL as "NULL".
    std::string Query(const std::string& sql)
    {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
            throw std::runtime_error(std::string(sqlite3_errmsg(db_)) + " in: " + sql);
        std::string out;
        int rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
                if (i)
                    out += '|';
                const auto* text = sqlite3_column_text(stmt, i);
                out += text ? reinterpret_cast<const char*>(text) : "NULL";
            }
            out += '\n';
        }
        sqlite3_finalize(stmt);
        if (rc != SQLITE_DONE)
            throw std::runtime_error(sqlite3_errmsg(db_));
        return out;
    }

    // The whole logical content: version, schema, and every row of every table.
    std::string Dump()
    {
        std::string out = "user_version=" + Query("PRAGMA user_version") +
            Query("select type, name, sql from sqlite_master order by name");
        std::istringstream tables(Query("select name from sqlite_master where type='table' order by name"));
        for (std::string table; std::getline(tables, table);)
            out += "[" + table + "]\n" + Query("select * from [" + table + "] order by 1");
        return out;
    }

    sqlite3* Get() const { return db_; }

private:
    sqlite3* db_ = nullptr;
};

inline void WriteFile(const std::string& path, const std::string& content)
{
    std::ofstream(path, std::ios::binary) << content;
}

inline std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace PersistTest
