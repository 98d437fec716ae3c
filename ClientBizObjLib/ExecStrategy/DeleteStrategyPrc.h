#pragma once
// "DeleteStrategies" of the strategy list: after the trader confirms the
// question, deletes the selected strategies that may be deleted (new,
// stopped, done or failed), the same set the question lists. A strategy
// leaves the list when the server's deletion arrives; a failure stops the
// walk and is the result text.
#include "ClientBizObjLib/ExecStrategy/ConfirmedStrategyPrc.h"

namespace ExecStrategy {

class DeleteStrategyPrc final : public ConfirmedStrategyPrc<DeleteStrategyPrc> {
public:
    static constexpr const char* kQuestion = "Delete this strategies?";
    // What the server deletes.
    static bool Takes(IClientView& view);
    static void Act(IClientView& view);
};

}  // namespace ExecStrategy
