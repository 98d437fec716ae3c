#include "ClientBizObjLib/Accounting/AccountHistory.h"

namespace Exchange {

void AccountHistory::DeclareAttrs(Decl& d)
{
    d.DefaultStorage(Core::Meta::Stored);
    COLVANE_ATTR(d, Account);
    COLVANE_ATTR(d, ChangeDate);
    COLVANE_ATTR(d, Money);
    COLVANE_ATTR(d, GM);
    COLVANE_ATTR(d, MoneyOld);
    COLVANE_ATTR(d, MoneyFree);
    COLVANE_ATTR(d, Fee);
    COLVANE_ATTR(d, TransactionCount);
}

}  // namespace Exchange
