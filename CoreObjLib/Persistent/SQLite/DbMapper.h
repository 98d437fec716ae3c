#pragma once
// The database mapper: stores the objects of one business class in one table
// of the database context and builds objects back from its rows. Every SQL
// text comes from the class description; values always travel as bound
// parameters. All classes of one hierarchy share the table of the topmost
// class below the root; a class that is not final stores its name in the
// "ClassName" column and each row is built by the mapper of the class it names.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "CoreObjLib/Persistent/IInsertUpdateMapper.h"
#include "CoreObjLib/Persistent/SQLite/BasicSQL.h"
#include "CoreObjLib/Persistent/SQLite/DbAttrMapper.h"
#include "CoreObjLib/Persistent/SQLite/SQLiteStmt.h"

namespace Core::Persistent {

class DbContext;

class DbMapper : public IInsertUpdateMapper {
public:
    DbMapper() = default;
    ~DbMapper() override;

    // The object's row and every row its save writes (its children's, theirs)
    // in one unit of work: a crash leaves all of them or none. A save of a
    // class without collections is one statement, all or nothing by itself.
    bool Save(const std::shared_ptr<IBizObj>& object) override;
    // Failures are logged; the results are then false, 0 or the objects
    // built so far.
    int Delete(const ICondition& condition) override;
    int Load(const ICondition& condition, std::vector<std::shared_ptr<IBizObj>>& result, int rowLimit = -1,
             const OrderList* order = nullptr) override;
    std::int64_t Aggregate(AggregateKind kind, std::uint8_t attrId, const ICondition& condition) override;
    // Builds the column map and prepares the insert statement; failures
    // (such as a stored attribute without its column) propagate. Statements
    // are prepared once per text on the context's connection and reused.
    void Init() override;

    bool Insert(const std::shared_ptr<IBizObj>& object) override;
    bool Update(const std::shared_ptr<IBizObj>& object) override;

    // "[Table]"
    const std::string& GetTableName() const noexcept { return tableName_; }

protected:
    void InsertRow(IBizObj& object) override;
    bool UpdateRow(IBizObj& object) override;
    bool SaveChildren(IBizObj& object) override;

private:
    DbContext& Db() const;
    // Appends " where ..." for a condition that is not the empty one.
    void AppendWhere(const ICondition& condition, SqlBuffer& sql, SqlParams& params) const;
    // The object of the current row: the live one when cached, else a new one
    // filled from the row; null for a row that cannot be an object (logged).
    // The columns are matched to the statement's layout already; a batch of
    // this mapper's cache saves each row a pass of its lock.
    std::shared_ptr<IBizObj> RowToObject(SQLitePreparedStmt& stmt, const IdentityCache::Batch& batch);
    std::shared_ptr<IBizObj> BuildObject(SQLitePreparedStmt& stmt, const Uuid& oid, const IdentityCache::Batch& batch);
    // Finds the columns by name in the statement's result unless they were
    // found for this very layout already (a schema change can move them).
    void MatchColumns(const SQLitePreparedStmt& stmt);

    std::string tableName_;
    std::string selectSource_;
    std::string insertSql_;
    // The stored columns by attribute id, ascending: the order of the insert.
    std::vector<std::pair<std::uint8_t, DbAttrMapper>> columns_;
    std::vector<std::uint8_t> collections_;
    // The result layout the column indexes were found for.
    std::uint64_t matchedSerial_ = 0;
    int matchedReprepared_ = -1;
    int oidColumn_ = -1;
    int classNameColumn_ = -1;
};

}  // namespace Core::Persistent
