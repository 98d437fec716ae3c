#include "ClientBizObjLib/Accounting/HistoryViewer.h"

#include <algorithm>
#include <limits>

#include <fmt/format.h>

#include "CoreObjLib/Logger.h"
#include "CoreObjLib/Process/InnerProcess.h"
#include "CoreObjLib/QVExcept.h"
#include "CoreObjLib/TimeService.h"
#include "Platform/System/ThreadCheck.h"
#include "Protocol/Packets/PacketHandlerRegistry.h"
#include "Protocol/Packets/Packets.h"
#include "Protocol/Session/ServerPort.h"

namespace Exchange {

namespace pt = boost::posix_time;

namespace {

std::string DayText(const pt::ptime& t)
{
    if (t.is_special())
        return {};
    const auto d = t.date();
    return fmt::format("{:02}.{:02}.{:04}", static_cast<int>(d.day()), static_cast<int>(d.month()),
                       static_cast<int>(d.year()));
}

}  // namespace

void HistoryViewer::DeclareAttrs(Decl& d)
{
    d.DefaultStorage(Core::Meta::NotStored);
    COLVANE_ATTR(d, Orders);
    COLVANE_ATTR(d, Trades);
    COLVANE_ATTR(d, AccountChanges);
    COLVANE_ATTR(d, HistoryType)
        .AddValue(kAccount, "account", true)
        .AddValue(kTrade, "trade")
        .AddValue(kOrder, "order");
    COLVANE_ATTR(d, ItemID);
    COLVANE_ATTR(d, Status);
    COLVANE_ATTR(d, RequestAvailable);
    COLVANE_ATTR(d, NextAvailable);
    COLVANE_ATTR(d, BeginDate);
    COLVANE_ATTR(d, Account);
    COLVANE_ATTR(d, RequestSize).SetSetterHook(&HistoryViewer::SetRequestSize);
    COLVANE_ATTR(d, RequestTicker);
    for (auto [name, action] :
         {std::pair{"RequestHistory", &HistoryViewer::RequestHistory},
          std::pair{"RequestNext", &HistoryViewer::RequestNext}, std::pair{"Clear", &HistoryViewer::Clear}}) {
        auto process = Core::InnerProcess::Make<HistoryViewer>(action);
        process->Name = name;
        d.GetClassInfo().RegisterProcess(process);
    }
}

void HistoryViewer::RegisterPacketHandlers(Remote::PacketHandlerRegistry& packets, std::weak_ptr<OrderProcessor> orders,
                                           Remote::ServerLink server)
{
    orders_ = std::move(orders);
    server_ = std::move(server);
    packets.RegisterHandler(this, &HistoryViewer::OnOrderHistory)
        .RegisterHandler(this, &HistoryViewer::OnTradeHistory)
        .RegisterHandler(this, &HistoryViewer::OnAccountHistory);
}

std::string HistoryViewer::GetTypeName(std::int64_t kind)
{
    switch (kind) {
    case kAccount: return "account";
    case kTrade: return "trade";
    case kOrder: return "order";
    default: QV_THROW("Type {} not found", kind);
    }
}

bool HistoryViewer::SetRequestSize(int& stored, const int& value)
{
    // Sent as an unsigned count: a size below 1 would ask for nothing, or
    // for four billion rows.
    if (value < 1)
        QV_THROW("Wrong page size {}: a page holds at least 1 row", value);
    stored = value;
    return true;
}

void HistoryViewer::SendRequest(std::uint64_t afterId, const pt::ptime& start)
{
    COLVANE_DCHECK_UI_THREAD();
    if (!RequestAvailable.Get())
        return;
    try {
        const std::int64_t kind = HistoryType.GetValueId();
        std::string account;
        if (auto chosen = Account.Get()) {
            account = chosen->Number.Get();
        } else if (Remote::HasRight(server_, "accountMgr")) {
            Status = std::string("Please choose an account!");
            return;
        }
        const pt::ptime begin = BeginDate.Get();
        const pt::ptime from = !start.is_special() ? start : begin.is_special() ? begin : pt::ptime(begin.date());
        Remote::CallServer(server_,
                           Remote::Calls::RequestHistory{account, static_cast<std::uint8_t>(kind), from,
                                                         static_cast<std::uint32_t>(RequestSize.Get()),
                                                         RequestTicker.Get(), afterId});
        // Sent: the answer comes later, on this thread.
        requestAccount_ = account;
        pageStart_ = from;
        pageSkip_ = afterId;
        RequestAvailable = false;
        Status =
            fmt::format("Requesting {} {} history from {} ...", RequestSize.Get(), GetTypeName(kind), DayText(begin));
        ClearResults();
    } catch (const std::exception& e) {
        // Nothing was sent: the viewer stays ready for the next request.
        Core::Logging::Error(fmt::format("Accounting\\HistoryViewer: {}", e.what()));
    }
}

void HistoryViewer::ClearResults()
{
    Orders.Clear();
    Trades.Clear();
    AccountChanges.Clear();
    NextAvailable = false;
}

bool HistoryViewer::RequestHistory(Core::ProcessCall&, const Core::IBizObjPtr&, std::vector<std::string>&)
{
    SendRequest(0);
    return true;
}

bool HistoryViewer::RequestNext(Core::ProcessCall&, const Core::IBizObjPtr&, std::vector<std::string>&)
{
    switch (HistoryType.GetValueId()) {
    case kAccount: {
        // Account states carry no number: the next page starts at the last
        // row's very moment, after the rows of that moment already shown, on
        // this page and, when the page started at that same moment, on the
        // pages before it (one fill pass can leave more states at one moment
        // than a page holds).
        if (AccountChanges.GetSize() == 0) {
            SendRequest(0);
            break;
        }
        const pt::ptime last = AccountChanges.At(AccountChanges.GetSize() - 1)->ChangeDate.Get();
        std::uint64_t atLast = last == pageStart_ ? pageSkip_ : 0;
        for (const auto& row : AccountChanges)
            atLast += row->ChangeDate.Get() == last ? 1 : 0;
        BeginDate = last;
        SendRequest(atLast, last);
        break;
    }
    case kTrade:
        SendRequest(Trades.GetSize() ? static_cast<std::uint64_t>(Trades.At(Trades.GetSize() - 1)->ID.Get()) : 0);
        break;
    case kOrder:
        SendRequest(Orders.GetSize() ? static_cast<std::uint64_t>(Orders.At(Orders.GetSize() - 1)->ID.Get()) : 0);
        break;
    default: SendRequest(0); break;
    }
    return true;
}

bool HistoryViewer::Clear(Core::ProcessCall&, const Core::IBizObjPtr&, std::vector<std::string>&)
{
    try {
        Account.Set(nullptr);
        RequestTicker = std::string();
        if (RequestSize.Get() != kDefaultRequestSize)
            RequestSize = kDefaultRequestSize;
        BeginDate = Core::Now();
        Status = std::string();
        RequestAvailable = true;
        ClearResults();
    } catch (const std::exception& e) {
        Core::Logging::Error(fmt::format("Accounting\\HistoryViewer: {}", e.what()));
    }
    return true;
}

void HistoryViewer::ResetForLogin()
{
    if (!RequestAvailable.Get())
        Status = std::string("The request was lost with the connection: request again");
    RequestAvailable = true;
}

void HistoryViewer::OnModeChanged(Core::BizObjMode mode)
{
    if (mode != Core::bomWork)
        return;
    if (BeginDate.Get().is_not_a_date_time())
        BeginDate = Core::Now();
    if (Account.Get())
        SendRequest(0);
}

void HistoryViewer::OnHistoryReceived(std::uint32_t total, std::size_t count)
{
    RequestAvailable = true;
    Status = fmt::format("Received {} {} history from {}", count, GetTypeName(HistoryType.GetValueId()), total);
    if (total > count)
        NextAvailable = true;
}

void HistoryViewer::OnOrderHistory(const Remote::OrderHistoryResponse& packet)
{
    COLVANE_DCHECK_UI_THREAD();
    OnHistoryReceived(packet.TotalCount, packet.Rows.size());
    for (const FullOrderData& record : packet.Rows) {
        try {
            Orders.AddObject(ClientOrder::Create(record, orders_));
        } catch (const std::exception& e) {
            Core::Logging::Warn(fmt::format("History: order {} skipped: {}", record.ID, e.what()));
        }
    }
}

void HistoryViewer::OnTradeHistory(const Remote::TradeHistoryResponse& packet)
{
    COLVANE_DCHECK_UI_THREAD();
    OnHistoryReceived(packet.TotalCount, packet.Rows.size());
    // The rows belong to the account the request named (none: all of the
    // user's accounts).
    for (const TradeData& record : packet.Rows)
        Trades.AddObject(Trade::Create(requestAccount_, record));
}

void HistoryViewer::OnAccountHistory(const Remote::AccountHistoryResponse& packet)
{
    COLVANE_DCHECK_UI_THREAD();
    OnHistoryReceived(packet.TotalCount, packet.Rows.size());
    // A state names no account on the wire: it is the requested account's
    // (empty over all of the user's accounts, as the trades are).
    for (const Remote::AccountHistoryData& record : packet.Rows) {
        auto row = AccountHistory::Create();
        row->Account = requestAccount_;
        row->ChangeDate = record.ChangeDate;
        row->Money = record.Money;
        row->GM = record.GM;
        row->MoneyOld = record.MoneyOld;
        row->MoneyFree = record.MoneyFree;
        row->Fee = record.Fee;
        row->TransactionCount =
            static_cast<int>(std::min<std::uint32_t>(record.TransactionCount, std::numeric_limits<int>::max()));
        AccountChanges.AddObject(row);
    }
}

}  // namespace Exchange
