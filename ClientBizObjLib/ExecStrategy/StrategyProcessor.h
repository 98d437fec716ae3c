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
// listed and selected only once the server has accepted it; nothing waits
// for the server's answer, which comes back as an event.
//
// The list follows the server: from a disconnection to the next login the
// views stay, marked "disconnected"; each login's reports bring them up to
// date, and at the login's completion a view the server no longer reports
// goes, with a line in the message centre. A placement whose answer never
// came (a time-out, a lost connection) is settled by that same report.
//
// The selection summary is kept by counts that each view's change moves (a
// status packet costs the same however long the list), and the deletions of
// one hand-off of packets leave the list together.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "ClientBizObjLib/ExecStrategy/IClientView.h"
#include "CoreObjLib/BizObjImpl.h"
#include "CoreObjLib/One2ManyAssocAttr.h"
#include "CoreObjLib/One2OneAssocAttr.h"
#include "CoreObjLib/PlainAttr.h"
#include "Platform/Ui/UiPoster.h"
#include "Protocol/Packets/Packets.h"
#include "Protocol/Session/ServerLink.h"

namespace Core {
class ProcessCall;
}

namespace Exchange {
class Account;
class MoneyProcessor;
}  // namespace Exchange

namespace Remote {
struct CallAnswer;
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

// What became of a placement the trader asked for.
struct Placement {
    enum class Outcome {
        Placed,  // the server holds it: the view is listed
        Refused,  // the server said no: Reasons are its reasons
        NotPlaced,  // the server does not hold it: Reasons say why
    };
    Outcome Result = Outcome::Placed;
    std::vector<std::string> Reasons;
};
using PlacementDone = std::function<void(const Placement&)>;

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

    // Recounts SelectedCount, CanSelectedStart and CanSelectedStop over the
    // whole list.
    void UpdateSelection();
    // The view's selection, CanStart or CanStop changed: the summary moves by
    // what the view counted before and counts now.
    void RecountView(IClientView& view);
    // Places a strategy the trader has built and returns once it is sent (a
    // view without an account, one listed already, or one whose values its
    // kind refuses throws, and nothing is sent). Once the server has taken
    // it, it is listed in work and selected; `done` learns
    // the outcome on the UI thread. An answer that never came (time-out,
    // lost connection) is settled by the next login's report: the strategy
    // the server reports is listed as placed, never placed again.
    void AddStrategy(const IClientViewPtr& view, PlacementDone done = {});
    // Whether a placement of the id awaits its answer or the next report.
    bool IsPlacing(const Core::Uuid& oid) const { return placing_.count(oid) != 0; }
    // The strategies the server reports for an account (packet 22); one
    // without an id is not listed.
    void AddServerStrategies(const std::shared_ptr<Exchange::Account>& account,
                             const std::vector<Remote::StrategyData>& strategies);
    void AddServerStrategy(const std::shared_ptr<Exchange::Account>& account, const Remote::StrategyData& data);
    void RemoveStrategy(const IClientViewPtr& view);
    // At a disconnection: every view is marked "disconnected" until the
    // server reports it again.
    void MarkDisconnected();
    // At a new login: every view awaits the server's report.
    void AwaitReports();
    // At the login's completion: the views the server did not report go,
    // each with a message-centre line, and the placements still unanswered
    // that it did not report are not placed.
    void SettleReports();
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

    IClientViewPtr FindStrategy(const Core::Uuid& oid) const;
    // Runs the deletions that this loop turn's packets brought now.
    void FlushDeletions();
    // How many deleted views leave the list in one turn of the loop at most
    // (a flood of deletions goes over several turns; about 20 ms a turn).
    // They are out of the counts and not found by their id meanwhile.
    std::size_t LeavingPerTurn = 10000;

private:
    struct Pending {
        IClientViewPtr View;
        PlacementDone Done;
        bool Unanswered = false;  // sent, answer lost: the report settles it
        // The server's updates of it that came before its answer (the polls
        // do not wait for a held answer), applied once it is listed; the
        // latest kEarlyUpdates.
        std::deque<Remote::StrategyUpdateResponse> Early;
    };
    static constexpr std::size_t kEarlyUpdates = 64;
    void OnPlacementAnswer(const Core::Uuid& oid, const Remote::CallAnswer& answer);
    void Settle(const Core::Uuid& oid, Placement placement);
    void ListPlaced(const IClientViewPtr& view);
    // Takes at most `most` of the deleted views out of the list, the rest
    // in the next turn.
    void RemoveDeleted(std::size_t most);
    // Moves the counts by the view's change; PublishSelection shows them.
    void Count(IClientView& view);
    void PublishSelection();
    void Uncount(IClientView& view);
    // The listed views the walk acts on, taken before it: a call to the
    // server may bring packets that change the list.
    std::vector<IClientViewPtr> Snapshot(const std::function<bool(IClientView&)>& take) const;
    bool StillListed(const IClientViewPtr& view) const { return FindStrategy(view->GetOID()) == view; }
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
    // The placements sent and not yet settled, by id.
    std::unordered_map<Core::Uuid, Pending> placing_;
    // The ids listed at the last login not yet reported since.
    std::unordered_set<Core::Uuid> unreported_;
    // The views the server deleted in this loop turn, still listed.
    std::vector<IClientViewPtr> deleted_;
    Platform::Ui::DeferredRecalc deletions_{[this] { RemoveDeleted(LeavingPerTurn); }};
    // The selection summary's counts.
    int selected_ = 0;
    int selectedCanStart_ = 0;
    int selectedCanStop_ = 0;
};

}  // namespace ExecStrategy
