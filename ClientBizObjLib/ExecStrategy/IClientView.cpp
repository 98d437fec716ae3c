#include "ClientBizObjLib/ExecStrategy/IClientView.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <stdexcept>

#include <fmt/format.h>

#include "ClientBizObjLib/ExecStrategy/ParamText.h"
#include "ClientBizObjLib/ExecStrategy/StrategyProcessor.h"
#include "CoreObjLib/Logger.h"
#include "CoreObjLib/Meta/IAttrInfo.h"
#include "CoreObjLib/Meta/IClassInfo.h"
#include "CoreObjLib/Process/InnerProcess.h"
#include "CoreObjLib/Process/MessageList.h"
#include "CoreObjLib/Process/UiHost.h"
#include "CoreObjLib/Process/VisualActions.h"
#include "CoreObjLib/QVExcept.h"
#include "CoreObjLib/StringStorage.h"
#include "Platform/System/ThreadCheck.h"
#include "Protocol/Packets/Packets.h"
#include "Protocol/Session/ServerPort.h"
#include "Protocol/Strategies/StrategyParams.h"

namespace ExecStrategy {

namespace {

bool IsIdle(int status)
{
    return status == 0 || (status >= 4 && status <= 6);
}

std::string Joined(const std::vector<std::string>& texts)
{
    std::string text;
    for (const std::string& line : texts)
        text.append(line).append("\n");
    return text;
}

}  // namespace

std::string StatusWord(int status)
{
    static const char* const kWords[] = {"New", "Starting", "Start sent", "Running", "Stopped", "Done", "Failed"};
    return status >= 0 && status <= 6 ? kWords[status] : std::to_string(status);
}

void ShowErrors(const std::string& title, const std::vector<std::string>& texts)
{
    Visual::GetUiHost().ShowMessageBox(Visual::kMsgBoxError, Core::MessageList::Make(title, {Joined(texts)}), 0);
}

void IClientView::DeclareAttrs(Decl& d)
{
    COLVANE_ATTR(d, StgName, Core::Meta::NotStored).SetGetterHook(&IClientView::GetStgName);
    COLVANE_ATTR(d, LastStartDate, Core::Meta::NotStored);
    COLVANE_ATTR(d, Account).SetSetterHook(&IClientView::OnAccountSet);
    COLVANE_ATTR(d, Description, Core::Meta::NotStored);
    COLVANE_ATTR(d, CurrentStatus, Core::Meta::NotStored).SetSetterHook(&IClientView::OnStatusSet);
    COLVANE_ATTR(d, CurrentStatusText, Core::Meta::NotStored);
    COLVANE_ATTR(d, CanStart, Core::Meta::NotStored).SetSetterHook(&IClientView::OnCanSet);
    COLVANE_ATTR(d, CanStop, Core::Meta::NotStored).SetSetterHook(&IClientView::OnCanSet);
    COLVANE_ATTR(d, Comment);
    COLVANE_ATTR(d, AutoReStart, Core::Meta::NotStored);
    COLVANE_ATTR(d, MaxOrdersCount);
    COLVANE_ATTR(d, EnablePriceCorridor);
    COLVANE_ATTR(d, Selected, Core::Meta::NotStored).SetSetterHook(&IClientView::OnSelectedSet);
    COLVANE_ATTR(d, PosGroup).SetSetterHook(&IClientView::OnPosGroupSet);
    COLVANE_ATTR(d, StatusText, Core::Meta::NotStored);

    auto& info = d.GetClassInfo();
    auto start = Core::InnerProcess::Make<IClientView>(&IClientView::RunStart, &IClientView::IsStartAvailable);
    start->Name = "Start";
    info.RegisterProcess(start);
    auto stop = Core::InnerProcess::Make<IClientView>(&IClientView::RunStop, &IClientView::IsStopAvailable);
    stop->Name = "Stop";
    info.RegisterProcess(stop);
    auto remove = Core::InnerProcess::Make<IClientView>(&IClientView::RunDelete, &IClientView::IsDeleteAvailable);
    remove->Name = "Delete";
    info.RegisterProcess(remove);
    auto refresh = Core::InnerProcess::Make<IClientView>(&IClientView::RunRefresh);
    refresh->Name = "Refresh";
    refresh->IsHidden = true;
    info.RegisterProcess(refresh);
}

IClientView::IClientView() : binder_(*this)
{
    try {
        binder_.BindAttribute(*this, Comment);
        binder_.BindAttribute(*this, AutoReStart);
        binder_.BindAttribute(*this, MaxOrdersCount);
        binder_.BindAttribute(*this, EnablePriceCorridor);
        binder_.BindAttribute(*this, PosGroup);
    }
    QV_CATCH_ALL_LOG
}

IClientView::~IClientView() = default;

void IClientView::BindDeclared()
{
    try {
        if (const Remote::Strategies::KindDecl* kind = Remote::Strategies::FindKind(SrvClassName()))
            binder_.BindDeclared(*this, *kind);
    }
    QV_CATCH_ALL_LOG
}

std::string IClientView::SrvClassName() const
{
    return GetClassInfo().GetStrings().GetString("SrvClassName", nullptr, true);
}

std::string IClientView::PanelFields() const
{
    const Core::Meta::IClassInfo& info = GetClassInfo();
    const std::size_t firstOwn = Core::Meta::ClassInfo<IClientView>::Instance().GetAttrCount();
    const Remote::Strategies::KindDecl* kind = Remote::Strategies::FindKind(SrvClassName());
    std::string fields;
    // "<mark> <name>", and how the value is shown: picked among its choices,
    // or as its kind declares.
    const auto line = [&](const char* mark, const Core::Meta::IAttrInfo& attr) {
        fields.append(mark).append(" ").append(attr.GetName());
        const Remote::Strategies::ParamDecl* declared = kind ? kind->Find(attr.GetName()) : nullptr;
        if (attr.GetType() == Core::vtSelectAttr)
            fields.append(" choice");
        else if (const std::string_view digits = declared ? Remote::Strategies::Digits(*declared) : ""; !digits.empty())
            fields.append(" ").append(digits);
        fields.append("\n");
    };
    for (const Core::Meta::IAttrInfo* attr : info.GetAttrInfos()) {
        const Core::IAttr& member = attr->GetAttr(*this);
        if (binder_.IsBound(member))
            line("P", *attr);
        else if (attr->GetID() >= firstOwn && member.GetType() == Core::vtOne2ManyAssoc && attr->GetName() == "Tickers")
            fields.append("L ").append(attr->GetName()).append("\n").append(LegFields());
        else if (attr->GetID() >= firstOwn && member.GetType() == Core::vtOne2ManyAssoc)
            fields.append("G ").append(attr->GetName()).append("\n");
        else if (attr->GetID() >= firstOwn)
            line("R", *attr);
    }
    return fields;
}

std::string IClientView::LegFields() const
{
    const Remote::Strategies::KindDecl* kind = Remote::Strategies::FindKind(SrvClassName());
    std::string fields;
    for (const Remote::Strategies::ParamDecl& p : kind ? kind->Legs : std::span<const Remote::Strategies::ParamDecl>())
        if (!p.Is(Remote::Strategies::kReported) && p.Type != Remote::Strategies::ParamType::Instrument)
            fields.append("E ").append(p.Name).append("\n");
    return fields;
}

void IClientView::GetStgName(std::string& value)
{
    if (value.empty())
        value = GetClassInfo().GetScreenName();
}

bool IClientView::StatusLocksParams() const
{
    const int status = CurrentStatus.Get();
    return status >= 1 && status <= 3;
}

void IClientView::UpdateReadOnly()
{
    const int status = CurrentStatus.Get();
    if (status >= 0 && status <= 6)
        SetParamsReadOnly(StatusLocksParams());
}

bool IClientView::OnStatusSet(int& stored, const int& value)
{
    stored = value;
    ShowStatusText();
    if (IsIdle(value)) {
        CanStart.Set(true);
        CanStop.Set(false);
    } else if (value == 1 || value == 2) {
        CanStop.Set(false);
        CanStart.Set(false);
    } else if (value == 3) {
        CanStop.Set(true);
        CanStart.Set(false);
    }
    UpdateReadOnly();
    return true;
}

bool IClientView::OnSelectedSet(bool& stored, const bool& value)
{
    stored = value;
    RecountSelection();
    return true;
}

bool IClientView::OnCanSet(bool& stored, const bool& value)
{
    stored = value;
    RecountSelection();
    return true;
}

void IClientView::RecountSelection()
{
    if (GetMode() == Core::bomWork)
        if (auto processor = StrategyProcessor::GetInstance(); processor->Strategies.Find(GetOID()).get() == this)
            processor->RecountView(*this);
}

void IClientView::OnAccountSet(std::shared_ptr<Exchange::Account>&)
{
    OnCoverChanged();
}

bool IClientView::OnPosGroupSet(std::string& stored, const std::string& value)
{
    stored = value;
    OnCoverChanged();
    return true;
}

void IClientView::OnModeChanged(Core::BizObjMode mode)
{
    if (mode == Core::bomWork)
        UpdateReadOnly();
}

void IClientView::SetParamsReadOnly(bool readOnly)
{
    BlockUpdates block(binder_);
    for (Core::IAttr* attr : binder_.Bound())
        if (attr != &AutoReStart)
            attr->SetReadOnly(readOnly);
}

void IClientView::OnLogRow(const StrategyLogRow& row)
{
    COLVANE_DCHECK_UI_THREAD();
    CurrentStatusText.Set(row.Message);
    if (row.IsError)
        Remote::PostMessage(StrategyProcessor::GetInstance()->Server(), "Server", row.Message);
}

std::shared_ptr<IClientView> IClientView::BuildReverse()
{
    QV_THROW("BuildReverse not implemented");
}

void IClientView::Start()
{
    Start("Start");
}

void IClientView::Stop()
{
    Stop("Stop");
}

bool IClientView::CanBeDeleted() const
{
    return IsIdle(CurrentStatus.Get());
}

void IClientView::Start(const std::string& refusalTitle)
{
    COLVANE_DCHECK_UI_THREAD();
    if (!CanStart.Get() || IsAwaitingAnswer())
        return;
    const Core::IBizObjPtr self = shared_from_this();
    if (!Visual::CheckRestrictions(self, 0))
        return;
    SendCommand(Remote::Calls::StartExecStrategy{GetOID()}, "Starting\u2026", refusalTitle, &IClientView::Started);
}

void IClientView::Stop(const std::string& refusalTitle)
{
    COLVANE_DCHECK_UI_THREAD();
    if (!CanStop.Get() || IsAwaitingAnswer())
        return;
    SendCommand(Remote::Calls::StopExecStrategy{GetOID()}, "Stopping\u2026", refusalTitle, &IClientView::Stopped);
}

void IClientView::SendCommand(const Remote::SessionCall& call, const std::string& waiting,
                              const std::string& refusalTitle, void (IClientView::*answered)())
{
    const std::weak_ptr<IClientView> weak = std::static_pointer_cast<IClientView>(shared_from_this());
    const std::string name = StgName.Get();
    awaiting_ = waiting;
    ShowStatusText();
    // A call that cannot be sent throws to the caller, nothing awaited.
    struct Unsent {
        IClientView& view;
        bool sent = false;
        ~Unsent()
        {
            if (!sent) {
                view.awaiting_.clear();
                view.ShowStatusText();
            }
        }
    } unsent{*this};
    Remote::CallServerAsync(StrategyProcessor::GetInstance()->Server(), call,
                            [weak, refusalTitle, name, answered](const Remote::CallAnswer& answer) {
                                COLVANE_DCHECK_UI_THREAD();
                                const std::shared_ptr<IClientView> view = weak.lock();
                                if (view) {
                                    view->awaiting_.clear();
                                    view->ShowStatusText();
                                }
                                const bool done =
                                    answer.Result == Remote::CallAnswer::Outcome::Answered && answer.Texts.empty();
                                if (done && view)
                                    ((*view).*answered)();
                                if (done)
                                    return;
                                std::vector<std::string> lines = Remote::AnswerLines(answer);
                                if (!view)
                                    lines.insert(lines.begin(), fmt::format("Strategy '{}'", name));
                                ShowErrors(refusalTitle, lines);
                            });
    unsent.sent = true;
}

void IClientView::Started()
{
    // A status the server sent after its answer stands.
    if (IsIdle(CurrentStatus.Get()))
        CurrentStatus.Set(2);
}

void IClientView::Stopped()
{
    CanStop.Set(false);
}

void IClientView::SetDisconnected(bool disconnected)
{
    if (disconnected_ == disconnected)
        return;
    disconnected_ = disconnected;
    ShowStatusText();
}

void IClientView::ShowStatusText()
{
    std::string text = awaiting_.empty() ? StatusWord(CurrentStatus.Get()) : awaiting_;
    if (disconnected_)
        text += " (disconnected)";
    StatusText.Set(text);
}

void IClientView::Delete()
{
    COLVANE_DCHECK_UI_THREAD();
    if (!IsIdle(CurrentStatus.Get()))
        return;
    Remote::CallServer(StrategyProcessor::GetInstance()->Server(), Remote::Calls::DeleteExecStrategy{GetOID()});
}

void IClientView::Refresh()
{
    COLVANE_DCHECK_UI_THREAD();
    if (CurrentStatus.Get() == 3)
        return;
    Remote::CallServer(StrategyProcessor::GetInstance()->Server(),
                       Remote::Calls::ChangeExecStrategy{GetOID(), std::string(), std::string()});
}

void IClientView::SendUpdate(const std::string& name, const std::string& value)
{
    COLVANE_DCHECK_UI_THREAD();
    Remote::CallServer(StrategyProcessor::GetInstance()->Server(),
                       Remote::Calls::ChangeExecStrategy{GetOID(), name, value});
}

void IClientView::ReportUnsent(const std::string& name, const std::string& why)
{
    Remote::PostMessage(StrategyProcessor::GetInstance()->Server(), "Colvane",
                        fmt::format("Strategy '{}': '{}' was not changed on the server ({}); its value there is shown",
                                    StgName.Get(), name, why));
}

std::optional<std::string> IClientView::Refusal(const std::string& name, const std::string& text)
{
    const Remote::Strategies::KindDecl* kind = Remote::Strategies::FindKind(SrvClassName());
    const Remote::Strategies::ParamDecl* param = kind ? kind->Find(name) : nullptr;
    if (!param)
        return std::nullopt;
    return Remote::Strategies::Refusal(StgName.Get(), *param, text, PriceStepFor(name));
}

void IClientView::RefuseBeforeSet(const std::string& name, double value)
{
    if (!binder_.IsPlaced() || binder_.IsBlocked())
        return;
    const Remote::Strategies::KindDecl* kind = Remote::Strategies::FindKind(SrvClassName());
    const Remote::Strategies::ParamDecl* param = kind ? kind->Find(name) : nullptr;
    if (!param)
        return;
    if (std::optional<std::string> why = Remote::Strategies::Refusal(StgName.Get(), *param, value, PriceStepFor(name)))
        throw std::invalid_argument(*why);
}

std::vector<std::string> IClientView::Refusals(const ParamMap& params)
{
    const std::map<std::string, std::string> byName(params.begin(), params.end());
    std::vector<std::string> refused;
    for (const auto& [name, text] : byName)
        if (std::optional<std::string> why = Refusal(name, text))
            refused.push_back(std::move(*why));
    return refused;
}

void IClientView::ApplyStrategyUpdate(const Remote::StrategyUpdateResponse& update)
{
    COLVANE_DCHECK_UI_THREAD();
    const unsigned kind = update.UpdateKind;
    if (kind <= Remote::StrategyUpdateKind::LastState) {
        CurrentStatus.Set(static_cast<int>(kind));
        return;
    }
    auto readInt = [&](const char* name) {
        const long long v = ParamText::ReadInteger(StrategyUpdateBuider::GetParam(update.Values, name));
        return static_cast<int>(std::clamp<long long>(v, INT32_MIN, INT32_MAX));
    };
    auto readDouble = [&](const char* name) {
        return ParamText::ReadDouble(StrategyUpdateBuider::GetParam(update.Values, name)).value_or(0.0);
    };
    switch (kind) {
    case Remote::StrategyUpdateKind::Position: {
        const std::string& ticker = StrategyUpdateBuider::GetParam(update.Values, "Ticker");
        const double openPrice = readDouble("OpenPrice");
        const int openShares = readInt("OpenShares");
        OnPositionUpdate(ticker, openPrice, openShares);
        return;
    }
    case Remote::StrategyUpdateKind::Order: {
        const std::string& ticker = StrategyUpdateBuider::GetParam(update.Values, "Ticker");
        const int id = readInt("ID");
        const double price = readDouble("Price");
        const int shares = readInt("Shares");
        OnOrderUpdate(ticker, id, price, shares);
        return;
    }
    case Remote::StrategyUpdateKind::Settings: binder_.ApplyParameters(update.Values, *this); return;
    default: QV_THROW("Unknown StrategyUpdateType {}", kind);
    }
}

bool IClientView::IsStartAvailable()
{
    return CanStart.Get();
}

bool IClientView::IsStopAvailable()
{
    return CanStop.Get();
}

bool IClientView::IsDeleteAvailable()
{
    return IsIdle(CurrentStatus.Get());
}

void IClientView::RunShown(const char* command, void (IClientView::*operation)())
{
    try {
        (this->*operation)();
    } catch (const std::exception& e) {
        Core::LogCurrentException(__FILE__, __LINE__);
        ShowErrors(command, {e.what()});
    } catch (...) {
        Core::LogCurrentException(__FILE__, __LINE__);
        ShowErrors(command, {"Unknown error"});
    }
}

bool IClientView::RunStart(Core::ProcessCall&, const Core::IBizObjPtr&, std::vector<std::string>&)
{
    RunShown("Start", &IClientView::Start);
    return true;
}

bool IClientView::RunStop(Core::ProcessCall&, const Core::IBizObjPtr&, std::vector<std::string>&)
{
    RunShown("Stop", &IClientView::Stop);
    return true;
}

bool IClientView::RunDelete(Core::ProcessCall&, const Core::IBizObjPtr&, std::vector<std::string>&)
{
    RunShown("Delete", &IClientView::Delete);
    return true;
}

bool IClientView::RunRefresh(Core::ProcessCall&, const Core::IBizObjPtr&, std::vector<std::string>&)
{
    RunShown("Refresh", &IClientView::Refresh);
    return true;
}

}  // namespace ExecStrategy
