#include "ClientBizObjLib/Accounting/ShowOrderStatusHistoryPrc.h"

#include "ClientBizObjLib/Accounting/OrderStatusHistory.h"
#include "CoreObjLib/ProcessCall.h"
#include "CoreObjLib/QVExcept.h"
#include "Platform/System/ThreadCheck.h"

namespace Exchange {

bool ShowOrderStatusHistoryPrc::Run(Core::ProcessCall&, const Core::IBizObjPtr&, std::vector<std::string>&)
{
    return true;
}

bool ShowOrderStatusHistoryPrc::IsAvailable(const Core::IBizObjPtr&, const std::vector<Core::IBizObjPtr>& selection)
{
    return !selection.empty();
}

std::shared_ptr<Core::VisualAction> ShowOrderStatusHistoryPrc::CreateVisualAction()
{
    return Core::MakeVisualAction("ShowFormAction");
}

Core::IBizObjPtr ShowOrderStatusHistoryPrc::GetTargetObject(Core::ProcessCall& call)
{
    COLVANE_DCHECK_UI_THREAD();
    auto history = OrderStatusHistory::GetInstance();
    auto order = call.selection.empty() ? nullptr : std::dynamic_pointer_cast<ClientOrder>(call.selection.front());
    history->CurOrder.Set(order);
    if (!order)
        QV_THROW("ShowOrderStatusHistoryPrc required Order");
    history->Request();
    return history;
}

}  // namespace Exchange
