#include "CoreObjLib/Persistent/SQLite/DbMapper.h"

#include "Platform/System/ThreadCheck.h"

#include <algorithm>
#include <iterator>
#include <string_view>

#include <fmt/format.h>

#include "CoreObjLib/BizObj.h"
#include "CoreObjLib/Condition.h"
#include "CoreObjLib/Logger.h"
#include "CoreObjLib/Meta/IAttrInfo.h"
#include "CoreObjLib/Meta/IClassInfo.h"
#include "CoreObjLib/One2ManyAssocAttr.h"
#include "CoreObjLib/Persistent/IContext.h"
#include "CoreObjLib/Persistent/SQLite/DbContext.h"
#include "CoreObjLib/QVExcept.h"

namespace Core::Persistent {

namespace {

std::string_view View(const SqlBuffer& sql)
{
    return {sql.data(), sql.size()};
}

template <typename... Args>
void Append(SqlBuffer& sql, fmt::format_string<Args...> format, Args&&... args)
{
    fmt::format_to(std::back_inserter(sql), format, std::forward<Args>(args)...);
}

}  // namespace

DbMapper::~DbMapper() = default;

DbContext& DbMapper::Db() const
{
    auto* db = dynamic_cast<DbContext*>(GetContext());
    if (!db)
        QV_THROW("Mapper of class '{}' is not registered in a database context",
                 GetClassInfo() ? GetClassInfo()->GetName() : std::string());
    return *db;
}

void DbMapper::Init()
{
    Meta::IClassInfo* classInfo = GetClassInfo();
    if (!classInfo)
        QV_THROW("Mapper is not registered for a class");
    if (!classInfo->IsInitialized())
        classInfo->Initialize();

    columns_.clear();
    collections_.clear();
    for (const Meta::IAttrInfo* info : classInfo->GetAttrInfos()) {
        if (!info->IsPersistent())
            continue;
        if (info->GetID() == 1 && classInfo->IsFinal())
            continue;
        if (info->GetType() == vtOne2ManyAssoc)
            collections_.push_back(info->GetID());
        else
            columns_.emplace_back(info->GetID(), DbAttrMapper(info));
    }
    // By id; of two descriptions of one id, the later one counts.
    std::stable_sort(columns_.begin(), columns_.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::size_t i = 0; i + 1 < columns_.size();) {
        if (columns_[i].first == columns_[i + 1].first)
            columns_.erase(columns_.begin() + static_cast<std::ptrdiff_t>(i));
        else
            ++i;
    }

    // The topmost class below the root names the table of the hierarchy.
    std::string table = classInfo->GetName();
    for (const Meta::IClassInfo* cur = classInfo->GetParent(); cur && cur->GetParent(); cur = cur->GetParent())
        table = cur->GetName();
    SqlBuffer name;
    BasicSQL::AppendName(name, table);
    tableName_.assign(name.data(), name.size());
    selectSource_ = fmt::format("* from {}", tableName_);

    SqlBuffer sql;
    SqlBuffer values;
    Append(sql, "insert into {}(", tableName_);
    for (const auto& [id, column] : columns_) {
        if (values.size()) {
            sql.push_back(',');
            values.push_back(',');
        }
        BasicSQL::AppendName(sql, column.attrInfo->GetName());
        values.push_back('?');
    }
    Append(sql, ") values({});", View(values));
    insertSql_.clear();
    std::string text(View(sql));
    Db().Statement(text);  // prepared now: a column missing from the table fails the start
    insertSql_ = std::move(text);
    matchedSerial_ = 0;
    matchedReprepared_ = -1;
}

void DbMapper::AppendWhere(const ICondition& condition, SqlBuffer& sql, SqlParams& params) const
{
    if (condition.GetKind() == ICondition::ckAll)
        return;
    Append(sql, " where ");
    BasicSQL::ConditionToSQL(condition, *GetClassInfo(), sql, params);
}

// ---- writing ----------------------------------------------------------------

void DbMapper::InsertRow(IBizObj& object)
{
    if (insertSql_.empty())
        QV_THROW("Mapper of class '{}' is not initialised", object.GetClassName());
    auto insert = Db().Statement(insertSql_);
    int index = 1;
    for (const auto& [id, column] : columns_)
        BindAttr(column.attrInfo->GetAttr(object), index++, *insert);
    insert->Step();
    // Only a written row makes the values unmodified.
    for (const auto& [id, column] : columns_)
        column.attrInfo->GetAttr(object).SetModified(false);
}

bool DbMapper::UpdateRow(IBizObj& object)
{
    SqlBuffer sql;
    Append(sql, "update {} set ", tableName_);
    std::vector<IAttr*> changed;
    for (const auto& [id, column] : columns_) {
        IAttr& attr = column.attrInfo->GetAttr(object);
        if (!attr.IsModified())
            continue;
        if (!changed.empty())
            sql.push_back(',');
        BasicSQL::AppendName(sql, column.attrInfo->GetName());
        Append(sql, "=?");
        changed.push_back(&attr);
    }
    if (changed.empty())
        return true;
    Append(sql, " where [OID]=?");

    DbContext& db = Db();
    auto stmt = db.Statement(View(sql));
    int index = 1;
    for (IAttr* attr : changed)
        BindAttr(*attr, index++, *stmt);
    stmt->BindText(index, object.GetOID().ToString());
    stmt->Step();
    if (db.Connection().Changes() == 0)
        return false;
    for (IAttr* attr : changed)
        attr->SetModified(false);
    return true;
}

bool DbMapper::SaveChildren(IBizObj& object)
{
    bool saved = true;
    for (std::uint8_t id : collections_) {
        try {
            auto& collection = static_cast<IOne2ManyAssocAttr&>(object.GetAttr(id));
            // Only what is in memory can need writing; nothing is loaded here.
            const std::size_t count = collection.GetSize();
            if (count == 0)
                continue;
            const bool collectionModified = collection.IsModified();
            for (std::size_t i = 0; i < count; ++i) {
                std::shared_ptr<IBizObj> child = collection.GetAt(i);
                IMapper* mapper = child->GetClassInfo().GetMapper();
                if (!mapper)
                    continue;
                // A child never stored nor loaded (a copy's members, a new
                // member still at its defaults) is written even without a
                // modified flag; otherwise it would be lost.
                const bool neverStored = !child->IsModified() && !mapper->IsStored(child->GetOID());
                if (!child->IsModified() && !neverStored)
                    continue;
                if (!collectionModified && !neverStored)
                    continue;
                if (!mapper->Save(child))
                    saved = false;
            }
        } catch (...) {
            saved = false;
            LogCurrentException(__FILE__, __LINE__);
        }
    }
    return saved;
}

bool DbMapper::Save(const std::shared_ptr<IBizObj>& object)
{
    COLVANE_DCHECK_UI_THREAD();
    try {
        // A class without collections saves with one statement: its row's
        // insert or update (an update that finds no row writes nothing before
        // the insert). SQLite makes each statement all or nothing, inside the
        // caller's transaction as on its own, so such a save needs no
        // savepoint. Rows of children are written by further statements, and
        // those saves run in a unit of work.
        WorkUnit work(collections_.empty() ? nullptr : &Db());
        // A failure reported by the save keeps what was written, as before:
        // the unit guards against a crash, not against a refused child.
        const bool saved = IInsertUpdateMapper::Save(object);
        work.Commit();
        return saved;
    }
    QV_CATCH_ALL_LOG
    Logging::Error(fmt::format("Save failed: {}:{}", object->GetClassName(), object->GetOID().ToString()));
    return false;
}

bool DbMapper::Insert(const std::shared_ptr<IBizObj>& object)
{
    try {
        InsertRow(*object);
    } catch (...) {
        LogCurrentException(__FILE__, __LINE__);
        return false;
    }
    return SaveChildren(*object);
}

bool DbMapper::Update(const std::shared_ptr<IBizObj>& object)
{
    try {
        if (!UpdateRow(*object))
            return false;
    } catch (...) {
        LogCurrentException(__FILE__, __LINE__);
        return false;
    }
    return SaveChildren(*object);
}

// ---- deleting, loading, aggregates --------------------------------------------

int DbMapper::Delete(const ICondition& condition)
{
    COLVANE_DCHECK_UI_THREAD();
    try {
        SqlBuffer sql;
        SqlParams params;
        Append(sql, "delete from {}", tableName_);
        AppendWhere(condition, sql, params);
        DbContext& db = Db();
        auto stmt = db.Statement(View(sql));
        BasicSQL::BindParams(params, *stmt);
        stmt->Step();
        return static_cast<int>(db.Connection().Changes());
    }
    QV_CATCH_ALL_LOG
    return 0;
}

int DbMapper::Load(const ICondition& condition, std::vector<std::shared_ptr<IBizObj>>& result, int rowLimit,
                   const OrderList* order)
{
    COLVANE_DCHECK_UI_THREAD();
    int count = 0;
    try {
        SqlBuffer sql;
        SqlParams params;
        Append(sql, "select {}", selectSource_);
        AppendWhere(condition, sql, params);
        if (order)
            BasicSQL::OrderToSQL(*GetClassInfo(), *order, sql);
        if (rowLimit >= 0) {
            Append(sql, " limit ?");
            params.push_back(std::make_unique<LongValue>(rowLimit));
        }
        result.clear();
        auto stmt = Db().Statement(View(sql));
        BasicSQL::BindParams(params, *stmt);
        // One pass of the cache's lock for the whole load.
        IdentityCache::Batch batch(GetCache());
        bool matched = false;
        while (stmt->Step()) {
            // The layout of the result is known after the first step and
            // stays for the rest of them; a load nested in this one (while an
            // object is made) matches the columns to its own statement.
            if (!matched || stmt->Serial() != matchedSerial_) {
                MatchColumns(*stmt);
                matched = true;
            }
            if (std::shared_ptr<IBizObj> object = RowToObject(*stmt, batch)) {
                result.push_back(std::move(object));
                ++count;
            }
        }
    }
    QV_CATCH_ALL_LOG
    return count;
}

void DbMapper::MatchColumns(const SQLitePreparedStmt& stmt)
{
    const int reprepared = stmt.Reprepared();
    if (stmt.Serial() == matchedSerial_ && reprepared == matchedReprepared_)
        return;
    for (auto& [id, column] : columns_)
        column.column = stmt.FindColumn(column.attrInfo->GetName());
    oidColumn_ = stmt.FindColumn("OID");
    classNameColumn_ = stmt.FindColumn("ClassName");
    matchedSerial_ = stmt.Serial();
    matchedReprepared_ = reprepared;
}

std::shared_ptr<IBizObj> DbMapper::RowToObject(SQLitePreparedStmt& stmt, const IdentityCache::Batch& batch)
{
    std::string_view oidText;  // valid until the next step
    try {
        oidText = stmt.GetText(oidColumn_ >= 0 ? oidColumn_ : stmt.GetColumnIndex("OID"));
        Uuid oid;
        if (!Uuid::FromString(oid, oidText))
            QV_THROW("Wrong OID '{}'", oidText);
        Meta::IClassInfo* classInfo = GetClassInfo();
        if (!classInfo->IsFinal()) {
            const std::string_view className =
                stmt.GetText(classNameColumn_ >= 0 ? classNameColumn_ : stmt.GetColumnIndex("ClassName"));
            if (className != classInfo->GetName()) {
                auto* mapper = dynamic_cast<DbMapper*>(GetContext()->FindMapper(className));
                if (!mapper)
                    QV_THROW("No mapper for class '{}'", className);
                // A class of another table belongs to no class of this one:
                // its object would reach the caller as one of them.
                if (mapper->tableName_ != tableName_)
                    QV_THROW("Class '{}' is not stored in {}", className, tableName_);
                mapper->MatchColumns(stmt);
                return mapper->BuildObject(stmt, oid, batch);
            }
        }
        return BuildObject(stmt, oid, batch);
    } catch (const std::exception& e) {
        Logging::Error(fmt::format("Row OID='{}' of {} skipped: {}", oidText, tableName_, e.what()));
    }
    return nullptr;
}

std::shared_ptr<IBizObj> DbMapper::BuildObject(SQLitePreparedStmt& stmt, const Uuid& oid,
                                               const IdentityCache::Batch& batch)
{
    // One cache lookup: the live object, or the one built here, now cached.
    return GetCache().FindOrAdd(batch, oid, [&] {
        Meta::IClassInfo* classInfo = GetClassInfo();
        std::shared_ptr<IBizObj> object = classInfo->CreateObject(oid);
        const std::uint8_t firstRead = classInfo->IsFinal() ? 1 : 2;
        for (auto& [id, column] : columns_) {
            if (id < firstRead)
                continue;
            try {
                column.Read(stmt, *object);
            } catch (const std::exception& e) {
                // One unreadable value costs that attribute only.
                Logging::Error(fmt::format("Can't read {}.{} of {}: {}", classInfo->GetName(),
                                           column.attrInfo->GetName(), oid.ToString(), e.what()));
            }
        }
        return object;
    });
}

std::int64_t DbMapper::Aggregate(AggregateKind kind, std::uint8_t attrId, const ICondition& condition)
{
    try {
        auto it = std::find_if(columns_.begin(), columns_.end(), [&](const auto& c) { return c.first == attrId; });
        if (it == columns_.end())
            QV_THROW("Attr {} not found", attrId);
        static constexpr const char* kFunctions[] = {"count", "min", "max"};
        if (kind < agCount || kind > agMax)
            QV_THROW("Function {} not implemented", static_cast<int>(kind));
        SqlBuffer sql;
        SqlParams params;
        Append(sql, "select {}(", kFunctions[kind]);
        BasicSQL::AppendName(sql, it->second.attrInfo->GetName());
        Append(sql, ") as val from {}", tableName_);
        AppendWhere(condition, sql, params);
        auto stmt = Db().Statement(View(sql));
        BasicSQL::BindParams(params, *stmt);
        if (stmt->Step())
            return stmt->GetInt64(0);
    }
    QV_CATCH_ALL_LOG
    return 0;
}

}  // namespace Core::Persistent
