#include "ClientBizObjLib/ExecStrategy/StrategyProcessor.h"

#include <algorithm>
#include <stdexcept>
#include <unordered_set>
#include <utility>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "ClientBizObjLib/Accounting/Account.h"
#include "ClientBizObjLib/Accounting/MoneyProcessor.h"
#include "ClientBizObjLib/ExecStrategy/StrategyLogViewer.h"
#include "CoreObjLib/Logger.h"
#include "CoreObjLib/Meta/BizObjFactory.h"
#include "CoreObjLib/Meta/IClassInfo.h"
#include "CoreObjLib/Process/InnerProcess.h"
#include "CoreObjLib/QVExcept.h"
#include "CoreObjLib/StringStorage.h"
#include "Platform/System/ThreadCheck.h"
#include "Protocol/Packets/PacketHandlerRegistry.h"
#include "Protocol/Packets/Packets.h"
#include "Protocol/Session/ServerPort.h"

namespace ExecStrategy {

IClientViewPtr CreateStrategyView(const std::shared_ptr<Exchange::Account>& account, const Remote::StrategyData& data)
{
    for (Core::Meta::IClassInfo* info : Core::Meta::ClassInfo<IClientView>::Instance().GetDescendants()) {
        if (info->IsAbstract() || info->GetStrings().GetString("SrvClassName", nullptr, true) != data.SrvClassName)
            continue;
        auto view = std::dynamic_pointer_cast<IClientView>(info->CreateObject(data.StrategyOID));
        view->Account.Set(account);
        view->Binder().ApplyParameters(data.Params, *view);
        return view;
    }
    Core::Logging::Error(fmt::format("Strategy view for class '{}' not found", data.SrvClassName));
    return nullptr;
}

void StrategyProcessor::DeclareAttrs(Decl& d)
{
    d.DefaultStorage(Core::Meta::NotStored);
    COLVANE_ATTR(d, Strategies);
    COLVANE_ATTR(d, SelectedStrategy).SetSetterHook(&StrategyProcessor::OnSelectedStrategySet);
    COLVANE_ATTR(d, SelectedCount);
    COLVANE_ATTR(d, CanSelectedStart);
    COLVANE_ATTR(d, CanSelectedStop);
    COLVANE_ATTR(d, SelectedFields);
    using Run = bool (StrategyProcessor::*)(Core::ProcessCall&, const Core::IBizObjPtr&, std::vector<std::string>&);
    const std::pair<const char*, Run> processes[] = {
        {"StartSelected", &StrategyProcessor::RunStartSelected},
        {"StopAll", &StrategyProcessor::RunStopAll},
        {"ClearSelected", &StrategyProcessor::RunClearSelected},
        {"ClearAll", &StrategyProcessor::RunClearAll},
        {"StopSelected", &StrategyProcessor::RunStopSelected},
        {"RefreshStrategies", &StrategyProcessor::RunRefreshStrategies},
    };
    for (const auto& [name, run] : processes) {
        auto process = Core::InnerProcess::Make<StrategyProcessor>(run);
        process->Name = name;
        process->IsHidden = true;
        d.GetClassInfo().RegisterProcess(process);
    }
}

void StrategyProcessor::OnSelectedStrategySet(std::shared_ptr<IClientView>& view)
{
    SelectedFields.Set(view ? view->PanelFields() : std::string());
}

void StrategyProcessor::SetServer(std::function<std::shared_ptr<Remote::ServerPort>()> lookup)
{
    serverLookup_ = std::move(lookup);
    server_ = {};
    serverResolved_ = false;
}

void StrategyProcessor::SetMoney(std::function<std::shared_ptr<Exchange::MoneyProcessor>()> lookup)
{
    moneyLookup_ = std::move(lookup);
}

std::shared_ptr<Exchange::MoneyProcessor> StrategyProcessor::Money() const
{
    return moneyLookup_ ? moneyLookup_() : Exchange::MoneyProcessor::GetInstance();
}

const Remote::ServerLink& StrategyProcessor::Server()
{
    if (!serverResolved_ && serverLookup_) {
        server_ = Remote::ServerLink(serverLookup_());
        serverResolved_ = true;
    }
    return server_;
}

void StrategyProcessor::RegisterPacketHandlers(Remote::PacketHandlerRegistry& packets)
{
    packets.RegisterHandler(this, &StrategyProcessor::OnStrategyUpdate)
        .RegisterHandler(this, &StrategyProcessor::OnStrategyDeleted)
        .RegisterHandler(this, &StrategyProcessor::OnStrategyLog)
        .RegisterHandler(this, &StrategyProcessor::OnStrategyLogRequest);
}

void StrategyProcessor::OnStrategyUpdate(const Remote::StrategyUpdateResponse& packet)
{
    COLVANE_DCHECK_UI_THREAD();
    // A status moves CanStart and CanStop, which recount the view alone.
    if (const IClientViewPtr view = FindStrategy(packet.StrategyId)) {
        view->ApplyStrategyUpdate(packet);
    } else if (const auto pending = placing_.find(packet.StrategyId); pending != placing_.end()) {
        std::deque<Remote::StrategyUpdateResponse>& early = pending->second.Early;
        early.push_back(packet);
        if (early.size() > kEarlyUpdates)
            early.pop_front();
    }
}

void StrategyProcessor::OnStrategyDeleted(const Remote::StrategyDeletedResponse& packet)
{
    COLVANE_DCHECK_UI_THREAD();
    const IClientViewPtr view = FindStrategy(packet.StrategyId);
    if (!view)
        return;
    // The view leaves with the other deletions of this loop turn: a flood
    // of them costs one pass over the list, not one each.
    Uncount(*view);
    PublishSelection();
    view->leaving = true;
    deleted_.push_back(view);
    deletions_.Mark();
}

IClientViewPtr StrategyProcessor::FindStrategy(const Core::Uuid& oid) const
{
    IClientViewPtr view = Strategies.Find(oid);
    return view && !view->leaving ? view : nullptr;
}

void StrategyProcessor::FlushDeletions()
{
    // Every one now, for a reader of the whole list.
    RemoveDeleted(deleted_.size());
    deletions_.Cancel();
}

void StrategyProcessor::RemoveDeleted(std::size_t most)
{
    COLVANE_DCHECK_UI_THREAD();
    if (deleted_.empty())
        return;
    // A few go one by one (each row leaves the grid alone); many in one pass.
    constexpr std::size_t kOneByOne = 16;
    if (deleted_.size() <= kOneByOne) {
        const std::vector<IClientViewPtr> gone = std::exchange(deleted_, {});
        for (const IClientViewPtr& view : gone)
            if (Strategies.Find(view->GetOID()) == view)
                RemoveStrategy(view);
        return;
    }
    // Many: at most `most` in one pass over the list (a view leaving costs
    // far more than a look at one), the others in the next turn; out of
    // the counts and not found by their id meanwhile.
    std::size_t taken = 0;
    RemoveWhere([&](IClientView& view) { return view.leaving && taken++ < most; });
    // Those gone, or no longer listed (a clear of the list meanwhile), are
    // done with.
    std::erase_if(deleted_, [this](const IClientViewPtr& view) {
        return !view->leaving || Strategies.Find(view->GetOID()) != view;
    });
    if (!deleted_.empty())
        deletions_.Mark();
}

void StrategyProcessor::OnStrategyLog(const Remote::StrategyLogResponse& packet)
{
    COLVANE_DCHECK_UI_THREAD();
    if (const IClientViewPtr view = Strategies.Find(packet.StrategyId))
        view->OnLogRow(packet.Row);
}

void StrategyProcessor::OnStrategyLogRequest(const Remote::StrategyLogRequestResponse& packet)
{
    COLVANE_DCHECK_UI_THREAD();
    try {
        // The server answers in the order asked: this is the answer to the
        // oldest request of its strategy; the requests before it went
        // unanswered. An answer nobody asked for is passed over.
        const auto asked = std::find_if(logRequests_.begin(), logRequests_.end(),
                                        [&](const LogRequest& r) { return r.Strategy == packet.StrategyId; });
        if (asked == logRequests_.end())
            return;
        const std::shared_ptr<StrategyLogViewer> viewer = asked->Viewer.lock();
        const std::size_t lines = asked->Lines;
        logRequests_.erase(logRequests_.begin(), asked + 1);
        if (!viewer || viewer->StrategyOID.Get() != packet.StrategyId)
            return;
        // A viewer that has asked again shows only its latest request's answer.
        for (const LogRequest& later : logRequests_)
            if (later.Viewer.lock() == viewer)
                return;
        if (packet.Rows.size() <= lines) {
            viewer->ShowRows(packet.Rows);
            return;
        }
        const auto latest = packet.Rows.end() - static_cast<std::ptrdiff_t>(lines);
        viewer->ShowRows({latest, packet.Rows.end()});
    }
    QV_CATCH_ALL_LOG
}

void StrategyProcessor::UpdateSelection()
{
    COLVANE_DCHECK_UI_THREAD();
    selected_ = selectedCanStart_ = selectedCanStop_ = 0;
    for (const IClientViewPtr& view : Strategies) {
        view->counted = {};
        if (!view->leaving)
            Count(*view);
    }
    PublishSelection();
}

void StrategyProcessor::RecountView(IClientView& view)
{
    Count(view);
    PublishSelection();
}

void StrategyProcessor::Count(IClientView& view)
{
    const bool selected = view.Selected.Get();
    const IClientView::Counted now{selected, selected && view.CanStart.Get(), selected && view.CanStop.Get()};
    selected_ += int(now.Selected) - int(view.counted.Selected);
    selectedCanStart_ += int(now.CanStart) - int(view.counted.CanStart);
    selectedCanStop_ += int(now.CanStop) - int(view.counted.CanStop);
    view.counted = now;
}

void StrategyProcessor::Uncount(IClientView& view)
{
    selected_ -= int(view.counted.Selected);
    selectedCanStart_ -= int(view.counted.CanStart);
    selectedCanStop_ -= int(view.counted.CanStop);
    view.counted = {};
}

void StrategyProcessor::PublishSelection()
{
    CanSelectedStart.Set(selectedCanStart_ > 0);
    CanSelectedStop.Set(selectedCanStop_ > 0);
    SelectedCount.Set(selected_);
}

void StrategyProcessor::AddStrategy(const IClientViewPtr& view, PlacementDone done)
{
    COLVANE_DCHECK_UI_THREAD();
    const std::shared_ptr<Exchange::Account> account = view->Account.GetChecked();
    Remote::StrategyData data;
    data.SrvClassName = view->SrvClassName();
    data.StrategyOID = view->GetOID();
    view->Binder().BuildParameters(data.Params);
    // What the kind does not take is not sent.
    if (const std::vector<std::string> refused = view->Refusals(data.Params); !refused.empty())
        throw std::invalid_argument(fmt::format("{}", fmt::join(refused, "\n")));
    if (FindStrategy(data.StrategyOID))
        QV_THROW("Strategy {} is listed already", data.StrategyOID.ToString());
    if (IsPlacing(data.StrategyOID))
        QV_THROW("Strategy {} is being placed", data.StrategyOID.ToString());
    const Core::Uuid oid = data.StrategyOID;
    placing_[oid] = Pending{view, std::move(done), false};
    const std::weak_ptr<StrategyProcessor> self = std::static_pointer_cast<StrategyProcessor>(shared_from_this());
    try {
        Remote::CallServerAsync(Server(), Remote::Calls::PlaceExecStrategy{account->Number.Get(), data},
                                [self, oid](const Remote::CallAnswer& answer) {
                                    if (const auto processor = self.lock())
                                        processor->OnPlacementAnswer(oid, answer);
                                });
    } catch (...) {
        placing_.erase(oid);  // not sent
        throw;
    }
}

void StrategyProcessor::OnPlacementAnswer(const Core::Uuid& oid, const Remote::CallAnswer& answer)
{
    COLVANE_DCHECK_UI_THREAD();
    const auto pending = placing_.find(oid);
    if (pending == placing_.end())
        return;
    using Outcome = Remote::CallAnswer::Outcome;
    switch (answer.Result) {
    case Outcome::Answered:
        // The server may have reported it first (a login in between).
        if (!FindStrategy(oid)) {
            ListPlaced(pending->second.View);
            for (const Remote::StrategyUpdateResponse& early : pending->second.Early)
                pending->second.View->ApplyStrategyUpdate(early);
        }
        Settle(oid, {Placement::Outcome::Placed, {}});
        return;
    case Outcome::Refused: Settle(oid, {Placement::Outcome::Refused, answer.Texts}); return;
    case Outcome::NotSent: Settle(oid, {Placement::Outcome::NotPlaced, {answer.Error}}); return;
    case Outcome::Unanswered:
        // Whether the server holds it is for its next report to say.
        if (FindStrategy(oid)) {
            Settle(oid, {Placement::Outcome::Placed, {}});
            return;
        }
        pending->second.Unanswered = true;
        Core::Logging::Info(fmt::format("Placement of {} unanswered ({}): the next login's list settles it",
                                        oid.ToString(), answer.Error));
        return;
    }
}

void StrategyProcessor::Settle(const Core::Uuid& oid, Placement placement)
{
    const auto pending = placing_.find(oid);
    if (pending == placing_.end())
        return;
    const PlacementDone done = std::move(pending->second.Done);
    placing_.erase(pending);
    if (!done)
        return;
    try {
        done(placement);
    }
    QV_CATCH_ALL_LOG
}

void StrategyProcessor::ListPlaced(const IClientViewPtr& view)
{
    // A deletion of the same strategy still due this turn goes first: it
    // takes the old listing, not this one.
    FlushDeletions();
    ParamMap placed;
    view->Binder().BuildParameters(placed);
    view->Binder().MarkPlaced(placed);
    view->counted = {};
    Strategies.AddObject(view);
    view->SetMode(Core::bomWork);
    RecountView(*view);
    SelectedStrategy.Set(nullptr);
    SelectedStrategy.Set(view);
}

void StrategyProcessor::AddServerStrategies(const std::shared_ptr<Exchange::Account>& account,
                                            const std::vector<Remote::StrategyData>& strategies)
{
    for (const Remote::StrategyData& data : strategies) {
        try {
            AddServerStrategy(account, data);
        }
        QV_CATCH_ALL_LOG
    }
}

void StrategyProcessor::AddServerStrategy(const std::shared_ptr<Exchange::Account>& account,
                                          const Remote::StrategyData& data)
{
    COLVANE_DCHECK_UI_THREAD();
    // Without an id nothing on the server could be reached through the view,
    // and each report would list another one.
    if (data.StrategyOID.IsNull()) {
        Core::Logging::Error(fmt::format("A strategy of class '{}' without an id is not listed", data.SrvClassName));
        return;
    }
    FlushDeletions();
    unreported_.erase(data.StrategyOID);
    if (const IClientViewPtr listed = Strategies.Find(data.StrategyOID)) {
        // Reported again (a login kept it): the server's values and the
        // account's object of this session, not a second view.
        listed->Account.Set(account);
        listed->Binder().ApplyParameters(data.Params, *listed);
        listed->SetDisconnected(false);
        Settle(data.StrategyOID, {Placement::Outcome::Placed, {}});
        return;
    }
    const IClientViewPtr view = CreateStrategyView(account, data);
    if (!view)
        return;
    ParamMap held;
    view->Binder().BuildParameters(held);
    view->Binder().MarkPlaced(held);
    view->counted = {};
    Strategies.AddObject(view);
    view->SetMode(Core::bomWork);
    RecountView(*view);
    // A placement whose answer was lost: the server's report says it holds it.
    Settle(data.StrategyOID, {Placement::Outcome::Placed, {}});
}

void StrategyProcessor::RemoveStrategy(const IClientViewPtr& view)
{
    Uncount(*view);
    PublishSelection();
    view->leaving = false;
    view->Binder().MarkUnplaced();
    Strategies.DeleteObject(view);
    if (const IClientViewPtr selected = SelectedStrategy.Get(); selected && selected->GetOID() == view->GetOID())
        SelectedStrategy.Set(nullptr);
}

void StrategyProcessor::RemoveWhere(const std::function<bool(IClientView&)>& remove)
{
    // One pass over the list, in its order, with one notification.
    const std::size_t gone = Strategies.RemoveObjectsIf([&](IClientView& view) {
        if (!remove(view))
            return false;
        Uncount(view);
        view.leaving = false;
        view.Binder().MarkUnplaced();
        return true;
    });
    if (gone == 0)
        return;
    if (const IClientViewPtr selected = SelectedStrategy.Get(); selected && !Strategies.Find(selected->GetOID()))
        SelectedStrategy.Set(nullptr);
    PublishSelection();
}

void StrategyProcessor::MarkDisconnected()
{
    COLVANE_DCHECK_UI_THREAD();
    FlushDeletions();
    for (const IClientViewPtr& view : Strategies)
        view->SetDisconnected(true);
}

void StrategyProcessor::AwaitReports()
{
    COLVANE_DCHECK_UI_THREAD();
    FlushDeletions();
    unreported_.clear();
    for (const IClientViewPtr& view : Strategies) {
        view->SetDisconnected(true);
        unreported_.insert(view->GetOID());
    }
}

void StrategyProcessor::SettleReports()
{
    COLVANE_DCHECK_UI_THREAD();
    FlushDeletions();
    const std::unordered_set<Core::Uuid> gone = std::exchange(unreported_, {});
    if (!gone.empty()) {
        std::vector<std::string> names;
        for (const IClientViewPtr& view : Strategies)
            if (gone.count(view->GetOID()))
                names.push_back(view->StgName.Get());
        RemoveWhere([&gone](IClientView& view) { return gone.count(view.GetOID()) != 0; });
        for (const std::string& name : names)
            Remote::PostMessage(Server(), "Colvane", fmt::format("{} is not on the server any more", name));
    }
    // A placement that lost its answer and that no report named was not made.
    std::vector<Core::Uuid> lost;
    for (const auto& [oid, pending] : placing_)
        if (pending.Unanswered)
            lost.push_back(oid);
    for (const Core::Uuid& oid : lost)
        Settle(oid, {Placement::Outcome::NotPlaced, {"The server does not hold it"}});
}

void StrategyProcessor::RemoveAccountStrategies(const std::shared_ptr<Exchange::Account>& account)
{
    COLVANE_DCHECK_UI_THREAD();
    FlushDeletions();
    RemoveWhere([&account](IClientView& view) { return view.Account.Get() == account; });
    SelectedStrategy.Set(nullptr);
}

void StrategyProcessor::RequestLog(const std::shared_ptr<StrategyLogViewer>& viewer, const Core::Uuid& strategy,
                                   int count)
{
    COLVANE_DCHECK_UI_THREAD();
    const auto lines = static_cast<std::uint16_t>(std::clamp(count, 0, StrategyLogViewer::kMaxLogSize));
    Remote::CallServer(Server(), Remote::Calls::RequestExecStrategyLog{strategy, lines});
    logRequests_.push_back({viewer, strategy, lines});
}

void StrategyProcessor::DropLogRequests()
{
    COLVANE_DCHECK_UI_THREAD();
    std::vector<std::shared_ptr<StrategyLogViewer>> told;
    const std::deque<LogRequest> lost = std::exchange(logRequests_, {});
    for (const LogRequest& request : lost) {
        const std::shared_ptr<StrategyLogViewer> viewer = request.Viewer.lock();
        if (!viewer || std::find(told.begin(), told.end(), viewer) != told.end())
            continue;
        told.push_back(viewer);
        viewer->RequestLost();
    }
}

std::vector<IClientViewPtr> StrategyProcessor::Snapshot(const std::function<bool(IClientView&)>& take) const
{
    std::vector<IClientViewPtr> views;
    for (const IClientViewPtr& view : Strategies)
        if (!view->leaving && take(*view))
            views.push_back(view);
    return views;
}

void StrategyProcessor::ForEachListed(const std::function<bool(IClientView&)>& take, void (IClientView::*operation)())
{
    for (const IClientViewPtr& view : Snapshot(take))
        if (StillListed(view) && take(*view))
            ((*view).*operation)();
}

bool StrategyProcessor::RunStartSelected(Core::ProcessCall&, const Core::IBizObjPtr&, std::vector<std::string>&)
{
    ForEachListed([](IClientView& v) { return v.Selected.Get() && v.CanStart.Get(); }, &IClientView::Start);
    return true;
}

bool StrategyProcessor::RunStopAll(Core::ProcessCall&, const Core::IBizObjPtr&, std::vector<std::string>&)
{
    ForEachListed([](IClientView& v) { return v.CanStop.Get(); }, &IClientView::Stop);
    return true;
}

bool StrategyProcessor::RunClearSelected(Core::ProcessCall&, const Core::IBizObjPtr&, std::vector<std::string>&)
{
    ForEachListed([](IClientView& v) { return v.Selected.Get(); }, &IClientView::Delete);
    return true;
}

bool StrategyProcessor::RunClearAll(Core::ProcessCall&, const Core::IBizObjPtr&, std::vector<std::string>&)
{
    ForEachListed([](IClientView&) { return true; }, &IClientView::Delete);
    return true;
}

bool StrategyProcessor::RunStopSelected(Core::ProcessCall&, const Core::IBizObjPtr&, std::vector<std::string>&)
{
    ForEachListed([](IClientView& v) { return v.Selected.Get() && v.CanStop.Get(); }, &IClientView::Stop);
    return true;
}

bool StrategyProcessor::RunRefreshStrategies(Core::ProcessCall&, const Core::IBizObjPtr&, std::vector<std::string>&)
{
    ForEachListed([](IClientView& v) { return v.CanStart.Get(); }, &IClientView::Refresh);
    return true;
}

}  // namespace ExecStrategy
