#include "ClientBizObjLib/Desks/Module.h"

#include "ClientBizObjLib/Desks/InstrumentDesk.h"

COLVANE_MODULE_METAINFO(Desks)
COLVANE_MODULE_SCHEMA(Desks)

namespace Domain {

namespace {

// The desks handle no packet: they follow the catalogue and the data feed,
// those given here for the instrument desks the program makes from its
// panes.
void Install(Remote::SessionServices&, const Services& services)
{
    Desks::InstrumentDesk::SetPaneServices(services);
}

}  // namespace

const DomainModule& DesksModule()
{
    static const DomainModule module{"Desks", DesksClasses(), {ModuleSchema()}, ModuleMetainfo(), &Install};
    return module;
}

}  // namespace Domain
