#include "ClientBizObjLib/Accounting/BuildHistoryViewerPrc.h"

#include "ClientBizObjLib/Accounting/HistoryViewer.h"
#include "CoreObjLib/ProcessCall.h"
#include "Platform/System/ThreadCheck.h"

namespace Exchange {

bool BuildHistoryViewerPrc::Run(Core::ProcessCall&, const Core::IBizObjPtr&, std::vector<std::string>&)
{
    return true;
}

bool BuildHistoryViewerPrc::IsAvailable(const Core::IBizObjPtr&, const std::vector<Core::IBizObjPtr>& selection)
{
    return !selection.empty();
}

std::shared_ptr<Core::VisualAction> BuildHistoryViewerPrc::CreateVisualAction()
{
    return Core::MakeVisualAction("ShowViewAction");
}

Core::IBizObjPtr BuildHistoryViewerPrc::GetTargetObject(Core::ProcessCall& call)
{
    COLVANE_DCHECK_UI_THREAD();
    auto viewer = HistoryViewer::GetInstance();
    if (!call.selection.empty())
        viewer->Account.Set(std::dynamic_pointer_cast<Account>(call.selection.front()));
    viewer->HistoryType.SetValueId(HistoryViewer::kAccount);
    if (viewer->GetMode() != Core::bomWork) {
        // Entering work mode asks for the account's first page.
        viewer->SetMode(Core::bomWork);
    } else if (viewer->Account.Get()) {
        // A viewer already open asks again, so that it never shows one
        // account's rows under another account's number.
        viewer->SendRequest(0);
    }
    return viewer;
}

}  // namespace Exchange
