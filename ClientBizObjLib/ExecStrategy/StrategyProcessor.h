#pragma once
// The one list of the trader's execution strategies: a view per server
// strategy, found by the strategy's id. It routes the server's strategy
// packets (13 update, 14 deletion, 15 log line, 34 requested log) to their
// view or to the log viewer that asked, keeps the selection summary, places
// the strategies the trader builds, runs the list's bulk commands and drops
// the views that no longer belong to the session. UI thread only.
//
// A view is listed once per id: a strategy the server reports again (a new
// login kept it) updates the listed view. A strategy the trader builds is
// listed and selected only once the server has accepted it.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ClientBizObjLib/ExecStrategy/IClientView.h"
#include "CoreObjLib/BizObjImpl.h"
#include "CoreObjLib/One2ManyAssocAttr.h"
#include "CoreObjLib/One2OneAssocAttr.h"
#include "CoreObjLib/PlainAttr.h"
#include "Protocol/Session/ServerLink.h"

namespace Core {
class ProcessCall;
}

namespace Exchange {
class Account;
class MoneyProcessor;
}  // namespace Exchange

namespace Remote {
class PacketHandlerRegistry;
struct ServerPort;
struct StrategyData;
struct StrategyDeletedResponse;
struct StrategyLogRequestResponse;
struct StrategyLogResponse;
struct StrategyUpdateResponse;
}  // namespace Remote

namespace ExecStrategy {

class StrategyLogViewer;

// The view of a strategy the server reports for the account: the concrete
// view class whose "SrvClassName" is the data's, with the data's id, the
// account and the data's parameters applied; null (logged) when no class
// matches.
IClientViewPtr CreateStrategyView(const std::shared_ptr<Exchange::Account>& account, const Remote::StrategyData& data);

class StrategyProcessor final
    : public Core::BizObjImpl<StrategyProcessor, Core::BizObj, Core::Meta::ClassKind::Singleton> {
public:
    static constexpr const char* kOid = "5162f539ae079810ee64c7b3";

    Core::One2ManyAssocAttr<StrategyProcessor, IClientView, 0> Strategies;
    Core::One2OneAssocAttr<StrategyProcessor, IClientView, Core::HoldWeak, 1> SelectedStrategy;
    Core::IntAttr<StrategyProcessor, 2> SelectedCount;
    Core::BoolAttr<StrategyProcessor, 3> CanSelectedStart;
    Core::BoolAttr<StrategyProcessor, 4> CanSelectedStop;
    // The panel of the selected view for the list's form (see
    // IClientView::PanelFields); empty without a selection.
    Core::StringAttr<StrategyProcessor, 5> SelectedFields;

    static void DeclareAttrs(Decl& d);

    // The port the views' calls go through, looked up on first use.
    void SetServer(std::function<std::shared_ptr<Remote::ServerPort>()> lookup);
    const Remote::ServerLink& Server();
    // The money processor whose execution accounts new strategies run on.
    void SetMoney(std::function<std::shared_ptr<Exchange::MoneyProcessor>()> lookup);
    std::shared_ptr<Exchange::MoneyProcessor> Money() const;

    // Packets 13, 14, 15 and 34.
    void RegisterPacketHandlers(Remote::PacketHandlerRegistry& packets);
    void OnStrategyUpdate(const Remote::StrategyUpdateResponse& packet);
    void OnStrategyDeleted(const Remote::StrategyDeletedResponse& packet);
    void OnStrategyLog(const Remote::StrategyLogResponse& packet);
    void OnStrategyLogRequest(const Remote::StrategyLogRequestResponse& packet);

    // Recounts SelectedCount, CanSelectedStart and CanSelectedStop.
    void UpdateSelection();
    // Places a strategy the trader has built; once the server has taken it,
    // lists it in work and selects it. A refusal or a failure throws and
    // lists nothing.
    void AddStrategy(const IClientViewPtr& view);
    // Sends the view's strategy to the server and waits for its answer. A
    // parameter its kind does not take throws the refusals in words, and
    // nothing is sent.
    void PlaceStrategy(const IClientViewPtr& view);
    // The strategies the server reports for an account (packet 22); one
    // without an id is not listed.
    void AddServerStrategies(const std::shared_ptr<Exchange::Account>& account,
                             const std::vector<Remote::StrategyData>& strategies);
    void AddServerStrategy(const std::shared_ptr<Exchange::Account>& account, const Remote::StrategyData& data);
    void RemoveStrategy(const IClientViewPtr& view);
    // At a new login and at a disconnection: the views of strategies that
    // have been started go (the server reports them again).
    void RemoveStartedStrategies();
    // The account was withdrawn: its views go.
    void RemoveAccountStrategies(const std::shared_ptr<Exchange::Account>& account);
    // Asks the server for the strategy's last rows for the viewer. The server
    // answers the requests in the order asked: each answer goes to the viewer
    // that made its request, and a viewer shows only its latest request's
    // answer; several viewers, of one strategy or of several, each get
    // theirs. An answer longer than asked for shows its latest rows only.
    void RequestLog(const std::shared_ptr<StrategyLogViewer>& viewer, const Core::Uuid& strategy, int count);
    // At a new login and at a disconnection: the requests still unanswered
    // never will be; each viewer that asked is told so, and its next
    // request's answer is shown.
    void DropLogRequests();

    IClientViewPtr FindStrategy(const Core::Uuid& oid) const { return Strategies.Find(oid); }

private:
    // The listed views the walk acts on, taken before it: a call to the
    // server may bring packets that change the list.
    std::vector<IClientViewPtr> Snapshot(const std::function<bool(IClientView&)>& take) const;
    bool StillListed(const IClientViewPtr& view) const { return Strategies.Find(view->GetOID()) == view; }
    void ForEachListed(const std::function<bool(IClientView&)>& take, void (IClientView::*operation)());
    void RemoveWhere(const std::function<bool(IClientView&)>& remove);

    bool RunStartSelected(Core::ProcessCall&, const Core::IBizObjPtr&, std::vector<std::string>&);
    bool RunStopAll(Core::ProcessCall&, const Core::IBizObjPtr&, std::vector<std::string>&);
    bool RunClearSelected(Core::ProcessCall&, const Core::IBizObjPtr&, std::vector<std::string>&);
    bool RunClearAll(Core::ProcessCall&, const Core::IBizObjPtr&, std::vector<std::string>&);
    bool RunStopSelected(Core::ProcessCall&, const Core::IBizObjPtr&, std::vector<std::string>&);
    bool RunRefreshStrategies(Core::ProcessCall&, const Core::IBizObjPtr&, std::vector<std::string>&);

    void OnSelectedStrategySet(std::shared_ptr<IClientView>& view);

    std::function<std::shared_ptr<Remote::ServerPort>()> serverLookup_;
    std::function<std::shared_ptr<Exchange::MoneyProcessor>()> moneyLookup_;
    Remote::ServerLink server_;
    bool serverResolved_ = false;
    // The log requests not answered yet, oldest first.
    struct LogRequest {
        std::weak_ptr<StrategyLogViewer> Viewer;
        Core::Uuid Strategy;
        std::uint16_t Lines = 0;
    };
    std::deque<LogRequest> logRequests_;
};

}  // namespace ExecStrategy
