#include "CoreObjLib/CoreServices.h"

#include "CoreObjLib/Meta/BizObjFactory.h"
#include "CoreObjLib/Persistent/PersistentCore.h"
#include "CoreObjLib/TimeService.h"

namespace Core {

CoreServices::CoreServices()
    : contexts_(std::make_unique<Persistent::ContextRegistry>()),
      factory_(std::make_unique<Meta::BizObjFactory>()),
      timeService_(std::make_unique<LocalTimeService>())
{}

CoreServices::~CoreServices() = default;

CoreServices& CoreServices::Instance()
{
    static CoreServices instance;
    return instance;
}

void CoreServices::ReplaceTimeService(std::unique_ptr<ITimeService> service)
{
    timeService_ = std::move(service);
}

DateTime Now()
{
    return CoreServices::Instance().TimeService().Now();
}
ITimeService& GetTimeService()
{
    return CoreServices::Instance().TimeService();
}

}  // namespace Core
