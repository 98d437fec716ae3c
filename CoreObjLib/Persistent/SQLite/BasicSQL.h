#pragma once
// SQL texts of the database mapper: where clauses from conditions, order-by
// clauses from sort orders and quoted identifiers. A value never becomes part
// of the text: each compared value is a "?" placeholder whose value is
// collected for binding, and identifiers come only from class descriptions.
#include <memory>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "CoreObjLib/Persistent/IMapper.h"
#include "CoreObjLib/Value.h"

namespace Core {
class ICondition;
class AttrCondition;
namespace Meta {
class IAttrInfo;
class IClassInfo;
}  // namespace Meta
}  // namespace Core

namespace Core::Persistent {

class SQLitePreparedStmt;

// Statement texts are built here; ordinary ones need no heap allocation.
using SqlBuffer = fmt::basic_memory_buffer<char, 500>;

// The values of a statement's placeholders, in the order of the placeholders.
using SqlParams = std::vector<std::unique_ptr<IValue>>;

class BasicSQL {
public:
    // Appends the condition (of kind 1 or 2) with a "?" for each compared
    // value and appends the values to params, in the same order.
    // Throws Core::QVExcept for an unknown kind, logic operator, comparison
    // operator or an attribute type that cannot be compared in SQL.
    static void ConditionToSQL(const ICondition& condition, const Meta::IClassInfo& classInfo, SqlBuffer& sql,
                               SqlParams& params);

    // The value of an attribute condition as it is bound, read by the
    // attribute's type (not the value's): long, int64, text, date-time, bool,
    // and the identifier for identifier and one-to-one attributes.
    static std::unique_ptr<IValue> ValueToSQL(const Meta::IAttrInfo& attr, const AttrCondition& condition);

    // "=", "<>", "<", ">" or " LIKE ".
    static const char* OperatorToSQL(const AttrCondition& condition);

    // Appends " order by [A] asc,[B] desc"; nothing for an empty list.
    static void OrderToSQL(const Meta::IClassInfo& classInfo, const OrderList& order, SqlBuffer& sql);

    // "[name]". A name that cannot be quoted this way is refused.
    static void AppendName(SqlBuffer& sql, std::string_view name);

    // Binds the values to parameters first, first+1, ...
    static void BindParams(const SqlParams& params, SQLitePreparedStmt& stmt, int first = 1);
};

}  // namespace Core::Persistent
