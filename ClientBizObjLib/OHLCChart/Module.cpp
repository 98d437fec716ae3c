#include "ClientBizObjLib/OHLCChart/Module.h"

COLVANE_MODULE_METAINFO(OHLCChart)
COLVANE_MODULE_SCHEMA(OHLCChart)

namespace Domain {

namespace {

// The charts follow the data feed's bar answers, whose handler the
// instruments module installs: nothing of their own to install.
void Install(Remote::SessionServices&, const Services&)
{}

}  // namespace

const DomainModule& OHLCChartModule()
{
    static const DomainModule module{"OHLCChart", OHLCChartClasses(), {ModuleSchema()}, ModuleMetainfo(), &Install};
    return module;
}

}  // namespace Domain
