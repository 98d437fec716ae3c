#include "ClientBizObjLib/MarketDepth/MarketDepthOrder.h"

#include "ClientBizObjLib/Accounting/Account.h"

namespace Exchange {

void MarketDepthOrder::DeclareAttrs(Decl& d)
{
    d.DefaultStorage(Core::Meta::NotStored);
    COLVANE_ATTR(d, Account).AddNotEmptyRestriction();
    COLVANE_ATTR(d, Ticker);
    COLVANE_ATTR(d, Price).AddNotEmptyRestriction();
    COLVANE_ATTR(d, Shares).AddNotEmptyRestriction();
    COLVANE_ATTR(d, Group);
}

}  // namespace Exchange
