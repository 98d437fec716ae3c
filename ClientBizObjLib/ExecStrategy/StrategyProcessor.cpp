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
    const IClientViewPtr view = Strategies.Find(packet.StrategyId);
    if (!view)
        return;
    view->ApplyStrategyUpdate(packet);
    // Only a status moves CanStart and CanStop (the server sets neither).
    if (packet.UpdateKind <= Remote::StrategyUpdateKind::LastState)
        UpdateSelection();
}

void StrategyProcessor::OnStrategyDeleted(const Remote::StrategyDeletedResponse& packet)
{
    COLVANE_DCHECK_UI_THREAD();
    const IClientViewPtr view = Strategies.Find(packet.StrategyId);
    if (!view)
        return;
    RemoveStrategy(view);
    UpdateSelection();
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
    int count = 0;
    bool anyStart = false;
    bool anyStop = false;
    for (const IClientViewPtr& view : Strategies) {
        if (!view->Selected.Get())
            continue;
        ++count;
        anyStart = anyStart || view->CanStart.Get();
        anyStop = anyStop || view->CanStop.Get();
    }
    CanSelectedStart.Set(anyStart);
    CanSelectedStop.Set(anyStop);
    SelectedCount.Set(count);
}

void StrategyProcessor::AddStrategy(const IClientViewPtr& view)
{
    COLVANE_DCHECK_UI_THREAD();
    PlaceStrategy(view);
    Strategies.AddObject(view);
    view->SetMode(Core::bomWork);
    SelectedStrategy.Set(nullptr);
    SelectedStrategy.Set(view);
}

void StrategyProcessor::PlaceStrategy(const IClientViewPtr& view)
{
    const std::shared_ptr<Exchange::Account> account = view->Account.GetChecked();
    Remote::StrategyData data;
    data.SrvClassName = view->SrvClassName();
    data.StrategyOID = view->GetOID();
    view->Binder().BuildParameters(data.Params);
    // What the kind does not take is not sent.
    if (const std::vector<std::string> refused = view->Refusals(data.Params); !refused.empty())
        throw std::invalid_argument(fmt::format("{}", fmt::join(refused, "\n")));
    if (Strategies.Find(data.StrategyOID))
        QV_THROW("Strategy {} is listed already", data.StrategyOID.ToString());
    Remote::CallServerAndWait(Server(), Remote::Calls::PlaceExecStrategy{account->Number.Get(), data});
    view->Binder().MarkPlaced(data.Params);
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
    if (const IClientViewPtr listed = Strategies.Find(data.StrategyOID)) {
        // Reported again (a login kept it): the server's values and the
        // account's object of this session, not a second view.
        listed->Account.Set(account);
        listed->Binder().ApplyParameters(data.Params, *listed);
        return;
    }
    const IClientViewPtr view = CreateStrategyView(account, data);
    if (!view)
        return;
    ParamMap held;
    view->Binder().BuildParameters(held);
    view->Binder().MarkPlaced(held);
    Strategies.AddObject(view);
    view->SetMode(Core::bomWork);
}

void StrategyProcessor::RemoveStrategy(const IClientViewPtr& view)
{
    view->Binder().MarkUnplaced();
    Strategies.DeleteObject(view);
    if (const IClientViewPtr selected = SelectedStrategy.Get(); selected && selected->GetOID() == view->GetOID())
        SelectedStrategy.Set(nullptr);
}

void StrategyProcessor::RemoveWhere(const std::function<bool(IClientView&)>& remove)
{
    // One pass over the list; the list is emptied and built again from what
    // stays, in its order, without a notification per view.
    std::vector<IClientViewPtr> kept;
    std::vector<IClientViewPtr> gone;
    for (const IClientViewPtr& view : Strategies)
        (remove(*view) ? gone : kept).push_back(view);
    if (gone.empty())
        return;
    for (const IClientViewPtr& view : gone)
        view->Binder().MarkUnplaced();
    Strategies.Clear();
    if (!kept.empty()) {
        for (const IClientViewPtr& view : kept)
            Strategies.AddObject(view, true);
        Strategies.NotifyReset();
    }
    if (const IClientViewPtr selected = SelectedStrategy.Get(); selected && !Strategies.Find(selected->GetOID()))
        SelectedStrategy.Set(nullptr);
}

void StrategyProcessor::RemoveStartedStrategies()
{
    COLVANE_DCHECK_UI_THREAD();
    RemoveWhere([](IClientView& view) { return !view.LastStartDate.Get().is_special(); });
    UpdateSelection();
}

void StrategyProcessor::RemoveAccountStrategies(const std::shared_ptr<Exchange::Account>& account)
{
    COLVANE_DCHECK_UI_THREAD();
    RemoveWhere([&account](IClientView& view) { return view.Account.Get() == account; });
    SelectedStrategy.Set(nullptr);
    UpdateSelection();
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
        if (take(*view))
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
