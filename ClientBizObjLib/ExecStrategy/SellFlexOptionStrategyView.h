#pragma once
// The sell flexible-option strategy: sells the synthetic option (one
// contract short unless said otherwise) and moves its hedge orders on a move
// of `Sensibility` steps.
#include "ClientBizObjLib/ExecStrategy/FlexOptionStrategyView.h"

namespace ExecStrategy {

class SellFlexOptionStrategyView final : public FlexOptionStrategyView<SellFlexOptionStrategyView> {
public:
    Core::IntAttr<SellFlexOptionStrategyView, 22> Sensibility{1};
    Core::BoolAttr<SellFlexOptionStrategyView, 23> MiddleSpreadMode;

    static void DeclareAttrs(Decl& d);

    SellFlexOptionStrategyView();
};

}  // namespace ExecStrategy
