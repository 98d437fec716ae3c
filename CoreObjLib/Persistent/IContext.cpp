#include "CoreObjLib/Persistent/IContext.h"

#include "CoreObjLib/Meta/IClassInfo.h"
#include "CoreObjLib/QVExcept.h"

namespace Core::Persistent {

IContext::~IContext() = default;

IContext& IContext::RegisterMapper(std::string_view className, Meta::IClassInfo* classInfo,
                                   std::unique_ptr<IMapper> mapper)
{
    auto [it, inserted] = mappers_.try_emplace(std::string(className));
    if (!inserted)
        QV_THROW("Mapper for class {} already exist in context", className);
    mapper->context_ = this;
    mapper->classInfo_ = classInfo;
    it->second = std::move(mapper);
    return *this;
}

IContext& IContext::RegisterMapper(Meta::IClassInfo& classInfo, std::unique_ptr<IMapper> mapper)
{
    IMapper* raw = mapper.get();
    RegisterMapper(classInfo.GetName(), &classInfo, std::move(mapper));
    classInfo.SetMapper(raw);
    return *this;
}

IMapper* IContext::FindMapper(std::string_view className) const
{
    auto it = mappers_.find(className);
    return it == mappers_.end() ? nullptr : it->second.get();
}

void IContext::Initialize()
{
    Open();
    for (auto& [name, mapper] : mappers_)
        mapper->Init();
}

void IContext::Shutdown() noexcept
{
    try {
        mappers_.clear();
        Close();
    }
    QV_CATCH_ALL_LOG
}

}  // namespace Core::Persistent
