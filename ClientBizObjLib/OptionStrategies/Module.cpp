#include "ClientBizObjLib/OptionStrategies/Module.h"

COLVANE_MODULE_METAINFO(OptionStrategies)
COLVANE_MODULE_SCHEMA(OptionStrategies)

namespace Domain {

namespace {

// The monitor follows the instruments' quotes, the time service and the
// margin answers, whose handlers other modules install.
void Install(Remote::SessionServices&, const Services&)
{}

}  // namespace

const DomainModule& OptionStrategiesModule()
{
    static const DomainModule module{
        "OptionStrategies", OptionStrategiesClasses(), {ModuleSchema()}, ModuleMetainfo(), &Install};
    return module;
}

}  // namespace Domain
