#include "ClientBizObjLib/Instruments/ExpDate.h"

namespace Exchange {

void ExpDate::DeclareAttrs(Decl& d)
{
    d.Final();
    d.DefaultStorage(Core::Meta::NotStored);
    COLVANE_ATTR(d, Date);
}

}  // namespace Exchange
