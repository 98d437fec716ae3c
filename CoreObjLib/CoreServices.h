#pragma once
// The one process-wide holder of the framework's shared services: the
// persistence contexts, the class factory and the time service. Made on first
// use (the first class registration), destroyed at exit in reverse order of
// its members: time service, factory, contexts.
#include <memory>

namespace Core::Meta {
class BizObjFactory;
}
namespace Core::Persistent {
class ContextRegistry;
}

namespace Core {

class ITimeService;

class CoreServices {
public:
    // Safe against concurrent first calls.
    static CoreServices& Instance();

    CoreServices(const CoreServices&) = delete;
    CoreServices& operator=(const CoreServices&) = delete;
    ~CoreServices();

    Persistent::ContextRegistry& Contexts() const noexcept { return *contexts_; }
    Meta::BizObjFactory& Factory() const noexcept { return *factory_; }
    ITimeService& TimeService() const noexcept { return *timeService_; }
    // Takes the new service and destroys the previous one.
    void ReplaceTimeService(std::unique_ptr<ITimeService> service);

private:
    CoreServices();

    std::unique_ptr<Persistent::ContextRegistry> contexts_;
    std::unique_ptr<Meta::BizObjFactory> factory_;
    std::unique_ptr<ITimeService> timeService_;
};

}  // namespace Core
