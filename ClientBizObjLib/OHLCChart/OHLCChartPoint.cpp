#include "ClientBizObjLib/OHLCChart/OHLCChartPoint.h"

namespace Exchange {

void OHLCChartPoint::DeclareAttrs(Decl& d)
{
    d.DefaultStorage(Core::Meta::NotStored);
    COLVANE_ATTR(d, Open);
    COLVANE_ATTR(d, High);
    COLVANE_ATTR(d, Low);
    COLVANE_ATTR(d, Close);
    COLVANE_ATTR(d, Volume);
    COLVANE_ATTR(d, Time);
    COLVANE_ATTR(d, Idx);
}

}  // namespace Exchange
