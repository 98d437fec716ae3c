#include "ClientBizObjLib/Accounting/Module.h"

COLVANE_MODULE_METAINFO(Accounting)

namespace Domain {

namespace {

// No packet handlers or login hooks yet: they come with the classes' code.
void Install(Remote::SessionServices&)
{}

}  // namespace

const DomainModule& AccountingModule()
{
    static const DomainModule module{"Accounting", AccountingClasses(), ModuleMetainfo(), &Install};
    return module;
}

}  // namespace Domain
