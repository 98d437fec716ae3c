#include "ClientBizObjLib/Calculators/Module.h"

COLVANE_MODULE_METAINFO(Calculators)
COLVANE_MODULE_SCHEMA(Calculators)

namespace Domain {

namespace {

// The calculators handle no packet: they follow the catalogue and the data
// feed, and get their margin answers through it.
void Install(Remote::SessionServices&, const Services&)
{}

}  // namespace

const DomainModule& CalculatorsModule()
{
    static const DomainModule module{"Calculators", CalculatorsClasses(), {ModuleSchema()}, ModuleMetainfo(), &Install};
    return module;
}

}  // namespace Domain
