#include "ClientBizObjLib/ExecStrategy/StrategyLogViewer.h"

#include <fmt/format.h>

#include "ClientBizObjLib/ExecStrategy/StrategyProcessor.h"
#include "CoreObjLib/Logger.h"
#include "CoreObjLib/Process/InnerProcess.h"
#include "CoreObjLib/QVExcept.h"
#include "Platform/System/ThreadCheck.h"
#include "Protocol/Packets/Records.h"

namespace ExecStrategy {

void StrategyLogItem::DeclareAttrs(Decl& d)
{
    d.Final();
    d.DefaultStorage(Core::Meta::NotStored);
    COLVANE_ATTR(d, Ticker);
    COLVANE_ATTR(d, Moment);
    COLVANE_ATTR(d, Message);
    COLVANE_ATTR(d, IsError);
    COLVANE_ATTR(d, MomentMsec);
    COLVANE_ATTR(d, Num);
}

std::shared_ptr<StrategyLogItem> StrategyLogItem::Create(const StrategyLogRow& row)
{
    auto item = Core::BizObjImpl<StrategyLogItem, Core::BizObj>::Create();
    item->Ticker.Set(row.Ticker);
    item->Moment.Set(row.Moment);
    item->Message.Set(row.Message);
    item->IsError.Set(row.IsError);
    item->MomentMsec.Set(static_cast<std::int64_t>(row.MomentMsec));
    item->Num.Set(row.Num);
    return item;
}

void StrategyLogViewer::DeclareAttrs(Decl& d)
{
    d.DefaultStorage(Core::Meta::NotStored);
    COLVANE_ATTR(d, StatusLog);
    COLVANE_ATTR(d, LogSize).SetSetterHook(&StrategyLogViewer::SetLogSize);
    COLVANE_ATTR(d, StrategyOID);
    COLVANE_ATTR(d, RequestState);
    auto request = Core::InnerProcess::Make<StrategyLogViewer>(&StrategyLogViewer::RunRequestLog);
    request->Name = "RequestLog";
    d.GetClassInfo().RegisterProcess(request);
}

bool StrategyLogViewer::SetLogSize(int& stored, const int& value)
{
    if (value < 0) {
        Core::Logging::Warn(fmt::format("Strategy log: {} rows can't be asked for; {} kept", value, stored));
        return false;
    }
    const int size = value > kMaxLogSize ? kMaxLogSize : value;
    if (size == stored)
        return false;
    stored = size;
    RequestLog();
    return true;
}

void StrategyLogViewer::OnModeChanged(Core::BizObjMode mode)
{
    if (mode == Core::bomWork)
        RequestLog();
}

bool StrategyLogViewer::RunRequestLog(Core::ProcessCall&, const Core::IBizObjPtr&, std::vector<std::string>&)
{
    RequestLog();
    return true;
}

namespace {

std::weak_ptr<StrategyProcessor>& Asked()
{
    static std::weak_ptr<StrategyProcessor> processor;
    return processor;
}

}  // namespace

void StrategyLogViewer::UseProcessor(const std::shared_ptr<StrategyProcessor>& processor)
{
    Asked() = processor;
}

void StrategyLogViewer::RequestLog()
{
    COLVANE_DCHECK_UI_THREAD();
    try {
        if (StrategyOID.Get().IsNull() || LogSize.Get() == 0)
            return;
        StatusLog.Clear();
        RequestState.Set(std::string());
        const std::shared_ptr<StrategyProcessor> processor = Asked().lock();
        if (!processor)
            QV_THROW("No strategy processor to ask for the log of {}", StrategyOID.Get().ToString());
        processor->RequestLog(std::static_pointer_cast<StrategyLogViewer>(shared_from_this()), StrategyOID.Get(),
                              LogSize.Get());
    }
    QV_CATCH_ALL_LOG
}

void StrategyLogViewer::ShowRows(const std::vector<StrategyLogRow>& rows)
{
    std::vector<Core::IBizObjPtr> items;
    items.reserve(rows.size());
    for (const StrategyLogRow& row : rows)
        items.push_back(StrategyLogItem::Create(row));
    // One change for the whole answer: a list of thousands of rows is taken
    // by the form in one go.
    StatusLog.ChangeObjects({}, items);
}

void StrategyLogViewer::RequestLost()
{
    RequestState.Set("The connection was lost before the server answered; Refresh asks again.");
}

}  // namespace ExecStrategy
