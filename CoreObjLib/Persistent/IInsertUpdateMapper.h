#pragma once
// A mapper that stores an object by inserting its row or updating it, and
// keeps the identity cache that tells the two apart.
#include <memory>

#include "CoreObjLib/Persistent/IMapper.h"
#include "CoreObjLib/Persistent/IdentityCache.h"

namespace Core::Persistent {

class IInsertUpdateMapper : public IMapper {
public:
    // Updates the object's row when a live object is cached under its
    // identifier, otherwise inserts it and caches it; then saves its modified
    // children. A row that has gone from the table is inserted again. False,
    // with "Insert failed: {}:{}" or "Update failed: {}:{}" logged, when the
    // row was not written; false also when a child could not be saved.
    bool Save(const std::shared_ptr<IBizObj>& object) override;

    // Writes every column as a new row, then the modified children.
    virtual bool Insert(const std::shared_ptr<IBizObj>& object) = 0;
    // Writes the modified columns into the existing row, then the modified
    // children. False when the table has no row of the object.
    virtual bool Update(const std::shared_ptr<IBizObj>& object) = 0;

    IdentityCache& GetCache() noexcept { return cache_; }
    // Whether a live object of the identifier is cached: saved or loaded.
    bool IsStored(const Uuid& oid) const override { return cache_.Find(oid) != nullptr; }

protected:
    // The row operations behind Save; failures throw.
    virtual void InsertRow(IBizObj& object) = 0;
    // False when there is no row to update; true also when nothing was modified.
    virtual bool UpdateRow(IBizObj& object) = 0;
    // Saves the modified children through their own mappers; false when one
    // of them failed. Never throws.
    virtual bool SaveChildren(IBizObj& object) = 0;

private:
    IdentityCache cache_;
};

}  // namespace Core::Persistent
