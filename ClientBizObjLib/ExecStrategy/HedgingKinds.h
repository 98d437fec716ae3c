#pragma once
// What the three hedging kinds share: their choice lists and the instruments
// a drop may give them.
#include <memory>

#include "CoreObjLib/Meta/ClassInfo.h"
#include "CoreObjLib/SelectAttr.h"

namespace Exchange {
class Instrument;
}

namespace ExecStrategy {

// "Delta" (the default), "Vega".
void AddHedgeTypes(Core::Meta::ISelectAttrInfo& info);
// "Market" (the default), "Theor", "Spread", "Last".
void AddOrderTypes(Core::Meta::ISelectAttrInfo& info);
// "Instrument" (the default), "MarketMaker", "Position".
void AddVolatilityTypes(Core::Meta::ISelectAttrInfo& info);
// An equity or a futures, or an option when options are taken; never an
// index.
bool TakesDrop(const std::shared_ptr<Exchange::Instrument>& instrument, bool options);

// What the hedger and the range hedger declare alike, each run at its place
// in their order: the greek held and where it stands...
template <class Decl>
void DeclareHedgeLevel(Decl& d)
{
    AddHedgeTypes(COLVANE_ATTR(d, HedgeType));
    COLVANE_ATTR(d, Level);
    COLVANE_ATTR(d, CurrentLevel, Core::Meta::NotStored);
}
// ...then the positions covered, the hedge order and what the server reports
// on it.
template <class Decl>
void DeclareHedgeOrder(Decl& d)
{
    COLVANE_ATTR(d, Positions, Core::Meta::NotStored);
    AddOrderTypes(COLVANE_ATTR(d, OrderType));
    COLVANE_ATTR(d, OrderPriceCalc, Core::Meta::NotStored);
    COLVANE_ATTR(d, BaseTicker);
    COLVANE_ATTR(d, Indent);
    COLVANE_ATTR(d, NeedShares, Core::Meta::NotStored);
    COLVANE_ATTR(d, TickerDelta, Core::Meta::NotStored);
    COLVANE_ATTR(d, TickerVega, Core::Meta::NotStored);
}

}  // namespace ExecStrategy
