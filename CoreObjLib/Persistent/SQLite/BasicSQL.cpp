#include "CoreObjLib/Persistent/SQLite/BasicSQL.h"

#include <iterator>

#include "CoreObjLib/Condition.h"
#include "CoreObjLib/Meta/IAttrInfo.h"
#include "CoreObjLib/Meta/IClassInfo.h"
#include "CoreObjLib/Persistent/SQLite/SQLiteStmt.h"
#include "CoreObjLib/QVExcept.h"

namespace Core::Persistent {

namespace {

void AppendText(SqlBuffer& sql, std::string_view text)
{
    sql.append(text.data(), text.data() + text.size());
}

}  // namespace

void BasicSQL::AppendName(SqlBuffer& sql, std::string_view name)
{
    // Inside brackets only "]" would end the name early.
    if (name.empty() || name.find(']') != std::string_view::npos)
        QV_THROW("Wrong name for SQL '{}'", name);
    sql.push_back('[');
    AppendText(sql, name);
    sql.push_back(']');
}

const char* BasicSQL::OperatorToSQL(const AttrCondition& condition)
{
    switch (condition.GetOperator()) {
    case coEqual: return "=";
    case coNotEqual: return "<>";
    case coLess: return "<";
    case coGreater: return ">";
    case coLike: return " LIKE ";
    default: QV_THROW("Unknown operator id={}", condition.GetOperator());
    }
}

std::unique_ptr<IValue> BasicSQL::ValueToSQL(const Meta::IAttrInfo& attr, const AttrCondition& condition)
{
    const IValue* value = condition.GetValue();
    const ValueType type = attr.GetType();
    switch (type) {
    case vtLong:
    case vtString:
    case vtDateTime:
    case vtBool:
    case vtUuid:
    case vtOne2OneAssoc:
    case vtInt64: break;
    default: QV_THROW("AttrType={} not implemented", ValueTypeToString(type));
    }
    if (!value)
        QV_THROW("No value to compare with attribute {}", attr.GetName());
    switch (type) {
    case vtLong: return std::make_unique<LongValue>(value->GetLong());
    case vtString: return std::make_unique<StringValue>(value->GetString());
    case vtDateTime: return std::make_unique<DateTimeValue>(value->GetDateTime());
    case vtBool: return std::make_unique<BoolValue>(value->GetBool());
    case vtUuid:
    case vtOne2OneAssoc: return std::make_unique<UuidValue>(value->GetUuid());
    default:  // vtInt64
        return std::make_unique<Int64Value>(value->GetInt64());
    }
}

void BasicSQL::ConditionToSQL(const ICondition& condition, const Meta::IClassInfo& classInfo, SqlBuffer& sql,
                              SqlParams& params)
{
    switch (condition.GetKind()) {
    case ICondition::ckAttr: {
        const auto& attrCondition = static_cast<const AttrCondition&>(condition);
        const Meta::IAttrInfo& attr = classInfo.GetAttrInfoById(attrCondition.GetAttrId());
        const char* op = OperatorToSQL(attrCondition);
        params.push_back(ValueToSQL(attr, attrCondition));
        AppendText(sql, "( ");
        AppendName(sql, attr.GetName());
        AppendText(sql, op);
        AppendText(sql, "?)");
        break;
    }
    case ICondition::ckComplex: {
        const auto& complex = static_cast<const ComplexCondition&>(condition);
        if (!complex.GetLeft() || !complex.GetRight())
            QV_THROW("Unknown condition type");
        AppendText(sql, "( ");
        ConditionToSQL(*complex.GetLeft(), classInfo, sql, params);
        switch (complex.GetOperator()) {
        case loAnd: AppendText(sql, " and "); break;
        case loOr: AppendText(sql, " or "); break;
        default: QV_THROW("Unknown logic operator");
        }
        ConditionToSQL(*complex.GetRight(), classInfo, sql, params);
        AppendText(sql, " )");
        break;
    }
    default: QV_THROW("Unknown condition type");
    }
}

void BasicSQL::OrderToSQL(const Meta::IClassInfo& classInfo, const OrderList& order, SqlBuffer& sql)
{
    bool first = true;
    for (const OrderItem& item : order) {
        const Meta::IAttrInfo& attr = classInfo.GetAttrInfoById(item.attrId);
        AppendText(sql, first ? " order by " : ",");
        AppendName(sql, attr.GetName());
        AppendText(sql, item.ascending ? " asc" : " desc");
        first = false;
    }
}

void BasicSQL::BindParams(const SqlParams& params, SQLitePreparedStmt& stmt, int first)
{
    for (const auto& value : params)
        BindValue(*value, first++, stmt);
}

}  // namespace Core::Persistent
