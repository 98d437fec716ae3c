#include "ClientBizObjLib/Accounting/EnableTransactionsPrc.h"

#include "ClientBizObjLib/Accounting/Account.h"
#include "ClientBizObjLib/Accounting/MoneyProcessor.h"
#include "CoreObjLib/ProcessCall.h"
#include "CoreObjLib/QVExcept.h"
#include "Platform/System/ThreadCheck.h"
#include "Protocol/Session/ServerPort.h"

namespace Exchange {

namespace {

// The link to the server of the account's money processor; an account of no
// processor has a link to no port.
Remote::ServerLink ServerOf(const Account& account)
{
    const std::shared_ptr<MoneyProcessor> processor = account.GetProcessor();
    return processor ? processor->Server() : Remote::ServerLink();
}

}  // namespace

bool EnableTransactionsPrc::IsAvailable(const Core::IBizObjPtr&, const std::vector<Core::IBizObjPtr>& selection)
{
    if (selection.size() != 1)
        return false;
    const auto account = std::dynamic_pointer_cast<Account>(selection.front());
    return account && Remote::HasRight(ServerOf(*account), "accountMgr");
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
    Remote::CallServer(ServerOf(*account),
                       Remote::Calls::EnableTransactions{account->Number.Get(), !account->AllowTransaction.Get()});
    return true;
}

}  // namespace Exchange
