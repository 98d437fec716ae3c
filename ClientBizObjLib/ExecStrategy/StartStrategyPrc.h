#pragma once
// "StartStrategies" of the strategy list: after the trader confirms the
// question, starts the selected strategies that can start, in list order. A
// start the server refuses shows its reasons in a box titled with the
// strategy's line, and the others start all the same; a failure (the
// connection) stops the walk and is the result text.
#include "ClientBizObjLib/ExecStrategy/ConfirmedStrategyPrc.h"

namespace ExecStrategy {

class StartStrategyPrc final : public ConfirmedStrategyPrc<StartStrategyPrc> {
public:
    static constexpr const char* kQuestion = "Start this strategies?";
    static bool Takes(IClientView& view);
    static void Act(IClientView& view);
};

}  // namespace ExecStrategy
