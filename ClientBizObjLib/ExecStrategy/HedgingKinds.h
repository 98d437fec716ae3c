#pragma once
// What the three hedging kinds share: their choice lists and the instruments
// a drop may give them.
#include <memory>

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

}  // namespace ExecStrategy
