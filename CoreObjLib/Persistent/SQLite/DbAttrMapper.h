#pragma once
// The column of one stored attribute: binding an attribute to a statement
// parameter and reading a result column back into an object's attribute.
#include <cstddef>
#include <cstdint>

#include "CoreObjLib/Value.h"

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
    //
    // All objects given to one column must be of one class (a mapper builds
    // only objects of its own): where the attribute lies in the object and its
    // type code are then the same for all of them, learned from the first
    // object read and reused.
    void Read(SQLitePreparedStmt& stmt, IBizObj& object);

    int column = -1;
    const Meta::IAttrInfo* attrInfo;

private:
    static constexpr std::ptrdiff_t kUnknown = PTRDIFF_MIN;
    IAttr& AttrOf(IBizObj& object);

    // The attribute member's distance from the object's IBizObj part.
    std::ptrdiff_t offset_ = kUnknown;
    ValueType type_ = 0;
};

}  // namespace Core::Persistent
