#include "ClientBizObjLib/MarketDepth/Module.h"

COLVANE_MODULE_METAINFO(MarketDepth)
COLVANE_MODULE_SCHEMA(MarketDepth)

namespace Domain {

namespace {

// The views follow the feed's books and the order processor's own volumes,
// whose own login steps renew them: nothing of their own to install.
void Install(Remote::SessionServices&, const Services&)
{}

}  // namespace

const DomainModule& MarketDepthModule()
{
    static const DomainModule module{"MarketDepth", MarketDepthClasses(), {ModuleSchema()}, ModuleMetainfo(), &Install};
    return module;
}

}  // namespace Domain
