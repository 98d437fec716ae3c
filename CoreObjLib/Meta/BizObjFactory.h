#pragma once
// The process-wide registry of business classes: every class description is
// filed here by its registration, under its priority and its name; objects can
// then be created by class name.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "CoreObjLib/Meta/IClassInfo.h"
#include "CoreObjLib/Uuid.h"

namespace Core::Meta {

class BizObjFactory {
public:
    // The one factory, made on first use by the first class registration.
    static BizObjFactory& Instance();

    BizObjFactory(const BizObjFactory&) = delete;
    BizObjFactory& operator=(const BizObjFactory&) = delete;

    // Files a class under its priority (after the classes of equal priority
    // already there) and under its name (a name already taken keeps its class).
    void RegisterClass(IClassInfo& info, int priority);

    // The class registered under the name; null, or with the flag
    // "Class name='{}' not found.", when there is none.
    IClassInfo* FindClassInfo(std::string_view name, bool throwIfMissing = true) const;

    // A new object of the named class (see IClassInfo::CreateObject).
    IBizObjPtr CreateObject(std::string_view className, const Uuid& oid = Uuid{}) const;
    IBizObjPtr CreateObjectWithOID(std::string_view className, const Uuid& oid) const
    {
        return CreateObject(className, oid);
    }
    template <class T>
    std::shared_ptr<T> CreateObjectWithOID(std::string_view className, const Uuid& oid) const
    {
        return std::dynamic_pointer_cast<T>(CreateObject(className, oid));
    }

    // Every registered class, by ascending priority, equal priorities in
    // registration order.
    void ForEachClass(const std::function<void(IClassInfo&)>& visit) const;
    std::size_t GetClassCount() const noexcept { return byPriority_.size(); }

private:
    BizObjFactory() = default;

    std::unordered_map<std::string, IClassInfo*, NameHash, std::equal_to<>> byName_;
    std::multimap<int, IClassInfo*> byPriority_;
};

}  // namespace Core::Meta
