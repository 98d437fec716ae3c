#pragma once
// The hedger: keeps the book's delta or vega (`HedgeType`) on the base of
// `Ticker` within `Level` ± `Step` by trading `Ticker` in orders of
// `BasketSize`, priced by `OrderType` and shifted `Indent` price steps. The
// server reports what it found (`CurrentLevel`, `NeedShares`, the greeks of
// `Ticker`, the order price, the base); `Positions` lists the positions the
// hedge covers.
#include "ClientBizObjLib/ExecStrategy/HedgingView.h"

namespace ExecStrategy {

class HedgingStrategyView final : public GreekHedgingView<HedgingStrategyView> {
public:
    static constexpr bool kTakesOptions = true;

    Core::DoubleAttr<HedgingStrategyView, 12> Step;

    static void DeclareAttrs(Decl& d);

    HedgingStrategyView();
};

}  // namespace ExecStrategy
