#include "ClientBizObjLib/Desks/Module.h"

COLVANE_MODULE_METAINFO(Desks)
COLVANE_MODULE_SCHEMA(Desks)

namespace Domain {

namespace {

// The desks handle no packet: they follow the catalogue and the data feed.
void Install(Remote::SessionServices&, const Services&)
{}

}  // namespace

const DomainModule& DesksModule()
{
    static const DomainModule module{"Desks", DesksClasses(), {ModuleSchema()}, ModuleMetainfo(), &Install};
    return module;
}

}  // namespace Domain
