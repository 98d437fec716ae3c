#pragma once
// The implied-volatility hunter (OptionVolatilityView): buys when the ask's
// volatility falls to `Price` and sells when the bid's rises to it, at the
// model price of that volatility or at the touch (`UseAsVolatilityLimit`),
// shifted `OrderIndent` steps; an order lives `OrderTimer` seconds (0: until
// filled). The basket is the trader's alone. The server also reports the
// model's price at `Price` (`if_Price`).
#include "ClientBizObjLib/ExecStrategy/OptionVolatilityView.h"

namespace ExecStrategy {

class HunterIVStrategyView final : public OptionVolatilityView<HunterIVStrategyView> {
public:
    static constexpr bool kBasketFollowsShares = false;

    Core::DoubleAttr<HunterIVStrategyView, 10> OrderIndent;
    Core::IntAttr<HunterIVStrategyView, 11> OrderTimer;
    Core::DoubleAttr<HunterIVStrategyView, 12> if_Price;
    Core::BoolAttr<HunterIVStrategyView, 13> UseAsVolatilityLimit;

    static void DeclareAttrs(Decl& d);

    HunterIVStrategyView();

    // The limit switch, into a reverse strategy; its order lifetime starts
    // at 0.
    void CopyOwnInto(HunterIVStrategyView& reverse) const;
};

}  // namespace ExecStrategy
