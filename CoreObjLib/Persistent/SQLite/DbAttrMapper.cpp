#include "CoreObjLib/Persistent/SQLite/DbAttrMapper.h"

#include "CoreObjLib/BizObj.h"
#include "CoreObjLib/Meta/IAttrInfo.h"
#include "CoreObjLib/One2OneAssocAttr.h"
#include "CoreObjLib/Persistent/SQLite/SQLiteStmt.h"
#include "CoreObjLib/QVExcept.h"

namespace Core::Persistent {

void BindAttr(IAttr& attr, int index, SQLitePreparedStmt& stmt)
{
    if (attr.GetType() != vtOne2OneAssoc) {
        BindValue(attr, index, stmt);
        return;
    }
    auto& assoc = static_cast<IOne2OneAssocAttr&>(attr);
    if (assoc.IsEmpty()) {
        // A link by name stores "no object" as an empty name, which its
        // NOT NULL column accepts and Read takes back as no link; a link by
        // identifier stays NULL, as a foreign key needs.
        if (assoc.GetKeyType() == vtString)
            stmt.BindText(index, std::string());
        else
            stmt.BindNull(index);
        return;
    }
    const IValue* key = assoc.GetKey();
    if (!key)
        stmt.BindNull(index);
    else
        BindValue(*key, index, stmt);
}

IAttr& DbAttrMapper::AttrOf(IBizObj& object)
{
    if (offset_ != kUnknown)
        return *reinterpret_cast<IAttr*>(reinterpret_cast<char*>(&object) + offset_);
    IAttr& attr = attrInfo->GetAttr(object);
    type_ = attr.GetType();
    offset_ = reinterpret_cast<char*>(&attr) - reinterpret_cast<char*>(&object);
    return attr;
}

void DbAttrMapper::Read(SQLitePreparedStmt& stmt, IBizObj& object)
{
    if (column < 0)
        column = stmt.GetColumnIndex(attrInfo->GetName());
    IAttr& attr = AttrOf(object);
    if (type_ != vtOne2OneAssoc) {
        ReadValue(stmt, column, attr, type_);
        return;
    }
    auto& assoc = static_cast<IOne2OneAssocAttr&>(attr);
    const ValueType keyType = assoc.GetKeyType();
    if (keyType != vtString && keyType != vtUuid)
        QV_THROW("One2OneAssoc with KeyType {} not implemented", ValueTypeToString(keyType));
    const std::string_view text = stmt.GetText(column);  // valid until the next step
    if (text.empty())
        return;
    if (keyType == vtString) {
        assoc.SetKey(StringValue(std::string(text)));
    } else {
        Uuid oid;
        if (!Uuid::FromString(oid, text))
            QV_THROW("Wrong identifier '{}'", text);
        assoc.SetKey(UuidValue(oid));
    }
}

}  // namespace Core::Persistent
