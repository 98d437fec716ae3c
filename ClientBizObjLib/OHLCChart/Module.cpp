#include "ClientBizObjLib/OHLCChart/Module.h"

#include "ClientBizObjLib/OHLCChart/OHLCChart.h"

COLVANE_MODULE_METAINFO(OHLCChart)
COLVANE_MODULE_SCHEMA(OHLCChart)

namespace Domain {

namespace {

// The charts follow the data feed's bar answers, whose handler the
// instruments module installs: nothing to hook into the session. The charts
// the program makes from its panes use the services given.
void Install(Remote::SessionServices&, const Services& services)
{
    Exchange::OHLCChart::SetPaneServices(services);
}

}  // namespace

const DomainModule& OHLCChartModule()
{
    static const DomainModule module{"OHLCChart", OHLCChartClasses(), {ModuleSchema()}, ModuleMetainfo(), &Install};
    return module;
}

}  // namespace Domain
