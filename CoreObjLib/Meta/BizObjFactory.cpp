#include "CoreObjLib/Meta/BizObjFactory.h"

#include <mutex>
#include <sstream>

#include <boost/property_tree/ptree.hpp>
#include <boost/property_tree/xml_parser.hpp>
#include <spdlog/spdlog.h>

#include "CoreObjLib/CoreServices.h"
#include "CoreObjLib/IProcess.h"
#include "CoreObjLib/Meta/ClassInfo.h"
#include "CoreObjLib/QVExcept.h"

namespace Core::Meta {

BizObjFactory& BizObjFactory::Instance()
{
    return CoreServices::Instance().Factory();
}

BizObjFactory::BizObjFactory() = default;
BizObjFactory::~BizObjFactory() = default;

void BizObjFactory::RegisterClass(IClassInfo& info, int priority)
{
    byPriority_.emplace(priority, &info);  // equal keys go after the ones present
    std::unique_lock lock(nameLock_);
    byName_.emplace(info.GetName(), &info);
}

void BizObjFactory::KeepRegistered(const IClassInfo& info)
{
    kept_.insert(&info);
}

IClassInfo* BizObjFactory::FindClassInfo(std::string_view name, bool throwIfMissing) const
{
    {
        std::shared_lock lock(nameLock_);
        auto it = byName_.find(name);
        if (it != byName_.end())
            return it->second;
    }
    if (throwIfMissing)
        QV_THROW("Class name='{}' not found.", name);
    return nullptr;
}

bool BizObjFactory::StaysRegistered(const IClassInfo& info) const
{
    if (kept_.count(&info) || !info.GetParent())
        return true;
    const IClassInfo& process = ClassInfo<IProcess>::Instance();
    const IClassInfo& action = ClassInfo<VisualAction>::Instance();
    for (const IClassInfo* cls = &info; cls; cls = cls->GetParent())
        if (cls == &process || cls == &action)
            return true;
    return false;
}

void BizObjFactory::UnregisterClass(std::string_view name)
{
    IClassInfo* info = nullptr;
    {
        std::unique_lock lock(nameLock_);
        auto it = byName_.find(name);
        if (it == byName_.end() || StaysRegistered(*it->second))
            return;
        info = it->second;
        byName_.erase(it);
    }
    for (IClassInfo* up = info->GetParent(); up; up = up->GetParent())
        up->RemoveDescendant(name);
}

void BizObjFactory::InitializeClasses()
{
    spdlog::debug("Begin class registration ({} total)", byPriority_.size());
    for (const auto& [priority, info] : byPriority_)
        info->Initialize();
    spdlog::debug("End class registration ({} total)", byPriority_.size());
}

void BizObjFactory::LoadMetainfo(const std::string& metainfo)
{
    InitializeClasses();

    boost::property_tree::ptree document;
    std::istringstream in(metainfo);
    boost::property_tree::read_xml(in, document);  // texts as they stand, comments allowed
    for (const auto& [tag, element] : document.get_child("Metainfo")) {
        if (tag != "Object")
            continue;
        FindClassInfo(element.get<std::string>("<xmlattr>.Class"), true)->LoadMetainfo(element);
    }
    spdlog::debug("Metainfo loaded.");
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
