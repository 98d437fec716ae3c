#pragma once
// The buy flexible-option strategy: buys the synthetic option (one contract
// unless said otherwise) and renews a hedge order after `OrderTimeout`
// seconds.
#include "ClientBizObjLib/ExecStrategy/FlexOptionStrategyView.h"

namespace ExecStrategy {

class BuyFlexOptionStrategyView final : public FlexOptionStrategyView<BuyFlexOptionStrategyView> {
public:
    Core::IntAttr<BuyFlexOptionStrategyView, 22> OrderTimeout{5};
    Core::BoolAttr<BuyFlexOptionStrategyView, 23> MiddleSpreadMode;

    static void DeclareAttrs(Decl& d);

    BuyFlexOptionStrategyView();
};

}  // namespace ExecStrategy
