#include "ClientBizObjLib/ExecStrategy/Module.h"

#include "ClientBizObjLib/Accounting/MoneyProcessor.h"
#include "ClientBizObjLib/ExecStrategy/StrategyLogViewer.h"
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
    const std::shared_ptr<ExecStrategy::StrategyProcessor> processor = ExecStrategy::StrategyProcessor::GetInstance();
    processor->SetServer(services.Server);
    processor->SetMoney(services.Money);
    ExecStrategy::StrategyLogViewer::UseProcessor(processor);
    session.RegisterPacketHandlers.push_back(
        [processor](Remote::PacketHandlerRegistry& packets) { processor->RegisterPacketHandlers(packets); });
    session.ResetForLogin.push_back([processor] {
        processor->DropLogRequests();
        processor->AwaitReports();
    });
    session.LoginCompleted.push_back([processor] { processor->SettleReports(); });
    session.Disconnected.push_back([processor] {
        processor->DropLogRequests();
        processor->MarkDisconnected();
    });
    auto& handOver = Exchange::StrategyHandOver::Instance();
    handOver.AddStrategies = [processor](const std::shared_ptr<Exchange::Account>& account,
                                         const std::vector<Remote::StrategyData>& strategies) {
        processor->AddServerStrategies(account, strategies);
    };
    handOver.RemoveAccountStrategies = [processor](const std::shared_ptr<Exchange::Account>& account) {
        processor->RemoveAccountStrategies(account);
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
