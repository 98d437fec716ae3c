#pragma once
// The mapper of one business class to one store: what a persistence context
// and the rest of the program ask of it. A context owns its mappers.
#include <cstdint>
#include <memory>
#include <vector>

namespace Core {
class IBizObj;
class ICondition;
class Uuid;
namespace Meta {
class IClassInfo;
}
}  // namespace Core

namespace Core::Persistent {

class IContext;

// Aggregate functions of IMapper::Aggregate.
enum AggregateKind : int {
    agCount = 0,
    agMin = 1,
    agMax = 2,
};

// One sort key of a load: the attribute and its direction.
struct OrderItem {
    std::uint8_t attrId = 0;
    bool ascending = true;
};
using OrderList = std::vector<OrderItem>;

class IMapper {
public:
    IMapper() = default;
    IMapper(const IMapper&) = delete;
    IMapper& operator=(const IMapper&) = delete;
    virtual ~IMapper() = default;

    // Inserts the object or updates its row; true when written.
    virtual bool Save(const std::shared_ptr<IBizObj>& object) = 0;
    // Deletes the rows matching the condition; the number deleted.
    virtual int Delete(const ICondition& condition) = 0;
    // Replaces the content of result with the objects matching the condition;
    // rowLimit -1 means all rows; order may be null. The number of objects.
    virtual int Load(const ICondition& condition, std::vector<std::shared_ptr<IBizObj>>& result, int rowLimit = -1,
                     const OrderList* order = nullptr) = 0;
    virtual std::int64_t Aggregate(AggregateKind kind, std::uint8_t attrId, const ICondition& condition) = 0;
    // Prepares the mapper for its class once the context is open.
    virtual void Init() = 0;
    // False only when the mapper knows that the object has no stored row
    // (never saved nor loaded); a mapper that cannot tell answers true, so
    // that the store is asked.
    virtual bool IsStored(const Uuid& oid) const { return true; }

    // Set by IContext::RegisterMapper; null before.
    IContext* GetContext() const noexcept { return context_; }
    Meta::IClassInfo* GetClassInfo() const noexcept { return classInfo_; }

private:
    friend class IContext;
    IContext* context_ = nullptr;
    Meta::IClassInfo* classInfo_ = nullptr;
};

}  // namespace Core::Persistent
