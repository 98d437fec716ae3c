#include "ClientBizObjLib/ExecStrategy/Module.h"

#include "ClientBizObjLib/Accounting/MoneyProcessor.h"
#include "ClientBizObjLib/ExecStrategy/StrategyProcessor.h"
#include "Protocol/Session/SessionServices.h"

COLVANE_MODULE_METAINFO(ExecStrategy)
COLVANE_MODULE_SCHEMA(ExecStrategy)

namespace Domain {

namespace {

// The strategy packets, the hand-over of an account's strategies by the
// accounts, and the list's state across a disconnection and a new login.
void Install(Remote::SessionServices& session, const Services& services)
{
    using ExecStrategy::StrategyProcessor;
    StrategyProcessor::GetInstance()->SetServer(services.Server);
    StrategyProcessor::GetInstance()->SetMoney(services.Money);
    session.RegisterPacketHandlers.push_back([](Remote::PacketHandlerRegistry& packets) {
        StrategyProcessor::GetInstance()->RegisterPacketHandlers(packets);
    });
    session.ResetForLogin.push_back([] {
        StrategyProcessor::GetInstance()->DropLogRequests();
        StrategyProcessor::GetInstance()->AwaitReports();
    });
    session.LoginCompleted.push_back([] { StrategyProcessor::GetInstance()->SettleReports(); });
    session.Disconnected.push_back([] {
        StrategyProcessor::GetInstance()->DropLogRequests();
        StrategyProcessor::GetInstance()->MarkDisconnected();
    });
    auto& handOver = Exchange::StrategyHandOver::Instance();
    handOver.AddStrategies = [](const std::shared_ptr<Exchange::Account>& account,
                                const std::vector<Remote::StrategyData>& strategies) {
        StrategyProcessor::GetInstance()->AddServerStrategies(account, strategies);
    };
    handOver.RemoveAccountStrategies = [](const std::shared_ptr<Exchange::Account>& account) {
        StrategyProcessor::GetInstance()->RemoveAccountStrategies(account);
    };
}

}  // namespace

const DomainModule& ExecStrategyModule()
{
    static const DomainModule module{
        "ExecStrategy", ExecStrategyClasses(), {ModuleSchema()}, ModuleMetainfo(), &Install};
    return module;
}

}  // namespace Domain
