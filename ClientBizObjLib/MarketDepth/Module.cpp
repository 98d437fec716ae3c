#include "ClientBizObjLib/MarketDepth/Module.h"

#include "ClientBizObjLib/MarketDepth/MarketDepthView.h"

COLVANE_MODULE_METAINFO(MarketDepth)
COLVANE_MODULE_SCHEMA(MarketDepth)

namespace Domain {

namespace {

// The views follow the feed's books and the order processor's own volumes,
// whose own login steps renew them: nothing to hook into the session. The
// views the program makes from its panes use the services given.
void Install(Remote::SessionServices&, const Services& services)
{
    Exchange::MarketDepthView::SetPaneServices(services);
}

}  // namespace

const DomainModule& MarketDepthModule()
{
    static const DomainModule module{"MarketDepth", MarketDepthClasses(), {ModuleSchema()}, ModuleMetainfo(), &Install};
    return module;
}

}  // namespace Domain
