#include "ClientBizObjLib/Execution/Module.h"

COLVANE_MODULE_METAINFO(Execution)

namespace Domain {

namespace {

// No packet handlers or login hooks yet: they come with the classes' code.
void Install(Remote::SessionServices&)
{}

}  // namespace

const DomainModule& ExecutionModule()
{
    static const DomainModule module{"Execution", ExecutionClasses(), ModuleMetainfo(), &Install};
    return module;
}

}  // namespace Domain
