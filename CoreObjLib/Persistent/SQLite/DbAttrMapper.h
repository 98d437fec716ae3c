#pragma once
// The column of one stored attribute: binding an attribute to a statement
// parameter and reading a result column back into an object's attribute.
#include <cstdint>

namespace Core {
class IAttr;
class IBizObj;
namespace Meta {
class IAttrInfo;
}
}  // namespace Core

namespace Core::Persistent {

class SQLitePreparedStmt;

// Binds one attribute of an object: a one-to-one association by its key
// (when it links nothing: an empty text for a key by name, else NULL), any
// other attribute by its value.
void BindAttr(IAttr& attr, int index, SQLitePreparedStmt& stmt);

class DbAttrMapper {
public:
    explicit DbAttrMapper(const Meta::IAttrInfo* info = nullptr) noexcept : attrInfo(info) {}

    // Stores the attribute's column of the statement's current row into the
    // object's attribute, silently (no hook, no notification, no modified
    // flag). The column is found by the attribute's name on the first read.
    // A one-to-one association takes the key by the type of its key attribute.
    void Read(SQLitePreparedStmt& stmt, IBizObj& object);

    int column = -1;
    const Meta::IAttrInfo* attrInfo;
};

}  // namespace Core::Persistent
