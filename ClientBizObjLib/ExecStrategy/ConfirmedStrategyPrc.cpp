// The list's three confirming commands: which strategies each takes and
// what it does to each.
#include "ClientBizObjLib/ExecStrategy/DeleteStrategyPrc.h"
#include "ClientBizObjLib/ExecStrategy/IClientView.h"
#include "ClientBizObjLib/ExecStrategy/StartStrategyPrc.h"
#include "ClientBizObjLib/ExecStrategy/StopStrategyPrc.h"

namespace ExecStrategy {

bool StartStrategyPrc::Takes(IClientView& view)
{
    return view.CanStart.Get();
}

void StartStrategyPrc::Act(IClientView& view)
{
    view.Start(StrategyLine(view));
}

bool StopStrategyPrc::Takes(IClientView& view)
{
    return view.CanStop.Get();
}

void StopStrategyPrc::Act(IClientView& view)
{
    view.Stop(StrategyLine(view));
}

bool DeleteStrategyPrc::Takes(IClientView& view)
{
    return view.CanBeDeleted();
}

void DeleteStrategyPrc::Act(IClientView& view)
{
    view.Delete();
}

}  // namespace ExecStrategy
