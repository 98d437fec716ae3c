#include "ClientBizObjLib/MarketDepth/MarketDepthOrder.h"

#include "ClientBizObjLib/Accounting/Account.h"

namespace Exchange {

void MarketDepthOrder::DeclareAttrs(Decl& d)
{
    d.DefaultStorage(Core::Meta::NotStored);
    COLVANE_ATTR(d, Account).AddNotEmptyRestriction();
    COLVANE_ATTR(d, Ticker);
    // Price and shares are judged by the order check, which says why.
    COLVANE_ATTR(d, Price);
    COLVANE_ATTR(d, Shares);
    COLVANE_ATTR(d, Group);
    COLVANE_ATTR(d, Refusal);
    COLVANE_ATTR(d, RefusedField);
}

}  // namespace Exchange
