#include "CoreObjLib/Persistent/PersistentCore.h"

#include "CoreObjLib/BizObj.h"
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

bool Save(const std::shared_ptr<IBizObj>& object)
{
    IMapper* mapper = object->GetClassInfo().GetMapper();
    return mapper ? mapper->Save(object) : false;
}

int Delete(const Meta::IClassInfo& classInfo, const ICondition& condition)
{
    IMapper* mapper = classInfo.GetMapper();
    return mapper ? mapper->Delete(condition) : 0;
}

int Load(const Meta::IClassInfo& classInfo, const ICondition& condition,
         std::vector<std::shared_ptr<IBizObj>>& result)
{
    IMapper* mapper = classInfo.GetMapper();
    return mapper ? mapper->Load(condition, result, -1, nullptr) : 0;
}

std::int64_t Count(const Meta::IClassInfo& classInfo, const ICondition& condition)
{
    IMapper* mapper = classInfo.GetMapper();
    return mapper ? mapper->Aggregate(agCount, 0, condition) : 0;
}

ContextRegistry& PersistentCore::Contexts()
{
    static ContextRegistry registry;
    return registry;
}

}  // namespace Core::Persistent
