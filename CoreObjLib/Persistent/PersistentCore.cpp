#include "CoreObjLib/Persistent/PersistentCore.h"

#include <fmt/format.h>

#include "CoreObjLib/BizObj.h"
#include "CoreObjLib/Condition.h"
#include "CoreObjLib/CoreServices.h"
#include "CoreObjLib/Logger.h"
#include "CoreObjLib/Meta/BizObjFactory.h"
#include "CoreObjLib/Meta/IClassInfo.h"
#include "CoreObjLib/QVExcept.h"

namespace Core::Persistent {

ContextRegistry::~ContextRegistry() = default;

IContext& ContextRegistry::RegisterContext(std::unique_ptr<IContext> context)
{
    auto [it, inserted] = contexts_.try_emplace(std::string(kDbContextName));
    if (!inserted)
        QV_THROW("Duplicated context name {}", kDbContextName);
    it->second = std::move(context);
    it->second->Initialize();
    return *it->second;
}

IContext* ContextRegistry::FindContext(std::string_view name) const
{
    auto it = contexts_.find(name);
    return it == contexts_.end() ? nullptr : it->second.get();
}

void ContextRegistry::ShutdownAll() noexcept
{
    for (auto& [name, context] : contexts_)
        context->Shutdown();
}

std::shared_ptr<IBizObj> GetObject(const Meta::IClassInfo& classInfo, const ICondition& condition)
{
    IMapper* mapper = classInfo.GetMapper();
    if (!mapper)
        return nullptr;
    std::vector<std::shared_ptr<IBizObj>> found;
    const int count = mapper->Load(condition, found, -1, nullptr);
    if (count <= 0 || found.empty())
        return nullptr;
    if (count > 1) {
        std::string line = fmt::format("GetObject<{}> failed - wrong object count: {}:", classInfo.GetName(), count);
        for (const auto& object : found)
            fmt::format_to(std::back_inserter(line), "[{}]", object->GetOID().ToString());
        Logging::Error(line);
    }
    return found.front();
}

unsigned LoadObjects(std::string_view className, const ICondition& condition,
                     std::vector<std::shared_ptr<IBizObj>>& result)
{
    return LoadObjects(*Meta::BizObjFactory::Instance().FindClassInfo(className, true), condition, result);
}

unsigned LoadObjects(const Meta::IClassInfo& classInfo, const ICondition& condition,
                     std::vector<std::shared_ptr<IBizObj>>& result)
{
    IMapper* mapper = classInfo.GetMapper();
    if (!mapper) {
        result.clear();
        return 0;
    }
    const int count = mapper->Load(condition, result, -1, nullptr);
    return count > 0 ? static_cast<unsigned>(count) : 0u;
}

bool Save(const std::shared_ptr<IBizObj>& object)
{
    IMapper* mapper = object->GetClassInfo().GetMapper();
    return mapper ? mapper->Save(object) : false;
}

bool DeleteObject(const std::shared_ptr<IBizObj>& object)
{
    IMapper* mapper = object->GetClassInfo().GetMapper();
    if (!mapper)
        return false;
    const AttrCondition byOid(0, UuidValue(object->GetOID()), coEqual);
    return mapper->Delete(byOid) == 1;
}

int Delete(const Meta::IClassInfo& classInfo, const ICondition& condition)
{
    IMapper* mapper = classInfo.GetMapper();
    return mapper ? mapper->Delete(condition) : 0;
}

std::int64_t Count(const Meta::IClassInfo& classInfo, const ICondition& condition)
{
    IMapper* mapper = classInfo.GetMapper();
    return mapper ? mapper->Aggregate(agCount, 0, condition) : 0;
}

ContextRegistry& PersistentCore::Contexts()
{
    return CoreServices::Instance().Contexts();
}

}  // namespace Core::Persistent
