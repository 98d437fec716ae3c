#include "CoreObjLib/Meta/BizObjFactory.h"

#include "CoreObjLib/QVExcept.h"

namespace Core::Meta {

BizObjFactory& BizObjFactory::Instance()
{
    static BizObjFactory factory;
    return factory;
}

void BizObjFactory::RegisterClass(IClassInfo& info, int priority)
{
    byPriority_.emplace(priority, &info);  // equal keys go after the ones present
    byName_.emplace(info.GetName(), &info);
}

IClassInfo* BizObjFactory::FindClassInfo(std::string_view name, bool throwIfMissing) const
{
    auto it = byName_.find(name);
    if (it != byName_.end())
        return it->second;
    if (throwIfMissing)
        QV_THROW("Class name='{}' not found.", name);
    return nullptr;
}

IBizObjPtr BizObjFactory::CreateObject(std::string_view className, const Uuid& oid) const
{
    return FindClassInfo(className, true)->CreateObject(oid);
}

void BizObjFactory::ForEachClass(const std::function<void(IClassInfo&)>& visit) const
{
    for (const auto& [priority, info] : byPriority_)
        visit(*info);
}

}  // namespace Core::Meta
