#include "ClientBizObjLib/Accounting/EnableTransactionsPrc.h"

#include "ClientBizObjLib/Accounting/Account.h"
#include "CoreObjLib/ProcessCall.h"
#include "CoreObjLib/QVExcept.h"
#include "Platform/System/ThreadCheck.h"
#include "Protocol/Session/ServerPort.h"

namespace Exchange {

bool EnableTransactionsPrc::IsAvailable(const Core::IBizObjPtr&, const std::vector<Core::IBizObjPtr>& selection)
{
    return selection.size() == 1 && Remote::HasRight("accountMgr");
}

std::shared_ptr<Core::VisualAction> EnableTransactionsPrc::CreateVisualAction()
{
    return Core::MakeVisualAction("NoAction");
}

bool EnableTransactionsPrc::Run(Core::ProcessCall& call, const Core::IBizObjPtr&, std::vector<std::string>&)
{
    COLVANE_DCHECK_UI_THREAD();
    auto account = call.selection.empty() ? nullptr : std::dynamic_pointer_cast<Account>(call.selection.front());
    if (!account)
        QV_THROW("Enable transactions needs one account");
    Remote::CallServer(Remote::Calls::EnableTransactions{account->Number.Get(), !account->AllowTransaction.Get()});
    return true;
}

}  // namespace Exchange
