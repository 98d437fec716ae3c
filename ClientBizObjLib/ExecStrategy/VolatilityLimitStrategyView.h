#pragma once
// The volatility-limit strategy (OptionVolatilityView): works its option at
// the price the option model gives for the volatility `Price`, shifted
// `OrderIndent` steps and re-placed on a move of `Sensibility` steps; its
// basket follows the shares. The server also reports the option's
// theoretical price.
#include "ClientBizObjLib/ExecStrategy/OptionVolatilityView.h"

namespace ExecStrategy {

class VolatilityLimitStrategyView final : public OptionVolatilityView<VolatilityLimitStrategyView> {
public:
    static constexpr bool kBasketFollowsShares = true;

    Core::IntAttr<VolatilityLimitStrategyView, 10> Sensibility{2};
    Core::DoubleAttr<VolatilityLimitStrategyView, 11> TPrice;
    Core::IntAttr<VolatilityLimitStrategyView, 12> OrderIndent;

    static void DeclareAttrs(Decl& d);

    VolatilityLimitStrategyView();

    // The sensitivity, into a reverse strategy.
    void CopyOwnInto(VolatilityLimitStrategyView& reverse) const;
};

}  // namespace ExecStrategy
