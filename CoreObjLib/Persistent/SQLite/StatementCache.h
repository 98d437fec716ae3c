#pragma once
// The prepared statements of one connection, prepared once per SQL text and
// reused. A statement is lent out for one use at a time; when the lease ends,
// the statement is reset and its bindings cleared, also when the use ended in
// an exception in the middle of its rows, so the next use starts clean. A
// text whose statement is lent out already (a load that runs inside another
// of the same text) gets a statement of its own for that use. SQLite
// prepares a reused statement again by itself after a schema change.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "CoreObjLib/Persistent/SQLite/SQLiteStmt.h"
#include "CoreObjLib/Persistent/TextHash.h"

namespace Core::Persistent {

class StatementCache {
    struct Slot;

public:
    // Statements kept at most; the one unused for longest makes room.
    static constexpr std::size_t kCapacity = 128;

    explicit StatementCache(SQLiteHandle& db) noexcept : db_(db) {}
    StatementCache(const StatementCache&) = delete;
    StatementCache& operator=(const StatementCache&) = delete;
    ~StatementCache();

    // One use of a statement; the statement goes back to the cache, reset and
    // without bindings, when the lease ends.
    class Lease {
    public:
        Lease(Lease&& other) noexcept = default;
        Lease& operator=(Lease&&) = delete;
        Lease(const Lease&) = delete;
        ~Lease();

        SQLitePreparedStmt& operator*() const noexcept { return *stmt_; }
        SQLitePreparedStmt* operator->() const noexcept { return stmt_; }

    private:
        friend class StatementCache;
        explicit Lease(std::shared_ptr<Slot> slot) noexcept;

        std::shared_ptr<Slot> slot_;
        SQLitePreparedStmt* stmt_;
    };

    // The statement of that text, prepared on first use. A text that does not
    // prepare throws SQLiteError (and is not cached).
    Lease Acquire(std::string_view sql);
    // Drops every statement; those lent out are finalised when their lease
    // ends. Needed before the connection closes.
    void Clear() noexcept;
    std::size_t Size() const noexcept { return slots_.size(); }

private:
    struct Slot {
        SQLiteStmtPtr stmt;
        bool leased = false;
        std::uint64_t lastUse = 0;
    };

    void MakeRoom();

    SQLiteHandle& db_;
    std::unordered_map<std::string, std::shared_ptr<Slot>, TextHash, std::equal_to<>> slots_;
    std::uint64_t clock_ = 0;
};

}  // namespace Core::Persistent
