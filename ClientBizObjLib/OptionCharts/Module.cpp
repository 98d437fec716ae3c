#include "ClientBizObjLib/OptionCharts/Module.h"

COLVANE_MODULE_METAINFO(OptionCharts)
COLVANE_MODULE_SCHEMA(OptionCharts)

namespace Domain {

namespace {

// The charts follow the instruments' quotes and the margin answers, whose
// handlers the instruments and accounting modules install.
void Install(Remote::SessionServices&, const Services&)
{}

}  // namespace

const DomainModule& OptionChartsModule()
{
    static const DomainModule module{
        "OptionCharts", OptionChartsClasses(), {ModuleSchema()}, ModuleMetainfo(), &Install};
    return module;
}

}  // namespace Domain
