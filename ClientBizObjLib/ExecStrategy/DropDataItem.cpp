#include "ClientBizObjLib/ExecStrategy/DropDataItem.h"

#include <cmath>

#include "ClientBizObjLib/Instruments/Instrument.h"
#include "CoreObjLib/QVExcept.h"

namespace ExecStrategy {

bool FitsDroppedShares(double shares)
{
    return std::isfinite(shares) && std::fabs(shares) < 2147483648.0;
}

void DropDataItem::DeclareAttrs(Decl& d)
{
    d.DefaultStorage(Core::Meta::NotStored);
    d.Final();
    COLVANE_ATTR(d, Ticker);
    COLVANE_ATTR(d, Shares).SetSetterHook(&DropDataItem::OnSharesSet);
    COLVANE_ATTR(d, Price).SetSetterHook(&DropDataItem::OnPriceSet);
    COLVANE_ATTR(d, Use);
}

bool DropDataItem::OnSharesSet(double& stored, const double& value)
{
    if (!FitsDroppedShares(value))
        QV_THROW("Bad quantity {}: a whole number of contracts below 2147483648 is needed", value);
    stored = value;
    return true;
}

bool DropDataItem::OnPriceSet(double& stored, const double& value)
{
    if (!std::isfinite(value))
        QV_THROW("Bad price {}", value);
    stored = value;
    return true;
}

}  // namespace ExecStrategy
