#pragma once
// "StopStrategies" of the strategy list: after the trader confirms the
// question, stops the selected running strategies, in list order. A stop the
// server refuses shows its reasons in a box titled with the strategy's line;
// a failure stops the walk and is the result text.
#include "ClientBizObjLib/ExecStrategy/ConfirmedStrategyPrc.h"

namespace ExecStrategy {

class StopStrategyPrc final : public ConfirmedStrategyPrc<StopStrategyPrc> {
public:
    static constexpr const char* kQuestion = "Stop this strategies?";
    static bool Takes(IClientView& view);
    static void Act(IClientView& view);
};

}  // namespace ExecStrategy
