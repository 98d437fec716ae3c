#include "ClientBizObjLib/Execution/OrderProcessor.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <vector>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "ClientBizObjLib/Instruments/Instrument.h"
#include "CoreObjLib/QVExcept.h"
#include "Platform/Signals/Signal.h"
#include "Platform/System/ThreadCheck.h"
#include "CoreObjLib/Decimal6.h"
#include "Protocol/Packets/Decimal.h"
#include "Protocol/Packets/PacketHandlerRegistry.h"
#include "Protocol/Packets/Packets.h"
#include "Protocol/Session/ServerPort.h"

namespace Exchange {

namespace {

bool IsFinished(std::int32_t status) noexcept
{
    return status == OrderStatusType::Canceled || status == OrderStatusType::Filled ||
        status == OrderStatusType::Rejected || status == OrderStatusType::CancelFailed;
}

}  // namespace

struct OrderProcessor::OwnVolume {
    sigslot::signal<double, double> signal;
    // The prices whose volume may have changed since the last sending, by
    // their point of the grid: the price sent and the sum being made.
    struct Level {
        double price = 0;
        double volume = 0;
    };
    std::map<Core::Decimal6, Level> changed;
};

struct OrderProcessor::Placed {
    std::string account, ticker, comment;
    std::int64_t price = 0, shares = 0;
    RefusalListener listener;
};

OrderProcessor::OrderProcessor()
{
    // The lists are filled by the server, never from storage.
    Trades.MarkLoaded();
    ActiveOrders.MarkLoaded();
    OldOrders.MarkLoaded();
}

OrderProcessor::~OrderProcessor() = default;

void OrderProcessor::DeclareAttrs(Decl& d)
{
    d.DefaultStorage(Core::Meta::NotStored);
    COLVANE_ATTR(d, Trades);
    COLVANE_ATTR(d, ActiveOrders);
    COLVANE_ATTR(d, OldOrders);
}

void OrderProcessor::RegisterPacketHandlers(Remote::PacketHandlerRegistry& packets, Remote::ServerLink server)
{
    COLVANE_DCHECK_UI_THREAD();
    server_ = std::move(server);
    using Self = OrderProcessor;
    packets.RegisterHandler(this, static_cast<void (Self::*)(const Remote::AddOrderResponse&)>(&Self::AddOrder))
        .RegisterHandler(this, static_cast<void (Self::*)(const Remote::UpdateOrderResponse&)>(&Self::UpdateOrder))
        .RegisterHandler(this, static_cast<void (Self::*)(const Remote::AddTradeResponse&)>(&Self::AddTrade))
        .RegisterHandler(this, &Self::OnAddAccount);
}

void OrderProcessor::OnAddAccount(const Remote::AddAccountResponse& packet)
{
    COLVANE_DCHECK_UI_THREAD();
    const std::string& number = packet.Account.Number;
    if (!packet.Account.AllowTransaction) {
        RemoveAccount(number);
        return;
    }
    // A record the client cannot take (a status it does not know) is
    // logged and skipped: the account's other items still arrive.
    for (const auto* list : {&packet.Orders, &packet.ExtraOrders})
        for (const FullOrderData& order : *list) {
            try {
                AddOrder(order);
            }
            QV_CATCH_ALL_LOG
        }
    for (const TradeData& trade : packet.Trades)
        if (handedTrades_.emplace(number, trade.ID).second) {
            try {
                AddTrade(number, trade);
            }
            QV_CATCH_ALL_LOG
        }
}

void OrderProcessor::AddOrder(const Remote::AddOrderResponse& packet)
{
    AddOrder(packet.Order);
}

void OrderProcessor::AddOrder(const FullOrderData& record)
{
    COLVANE_DCHECK_UI_THREAD();
    // An order sent again (a repeated or late record) is the order held: a
    // finished one never changes again, an active one only finishes.
    if (OldOrders.Find(record.OrderId))
        return;
    if (ClientOrderPtr held = ActiveOrders.Find(record.OrderId)) {
        EndListening(record.OrderId, record.Status, record.Comment);
        if (IsFinished(record.Status))
            UpdateOrder(record.OrderId, record.Comment, record.ID, record.Status, Remote::FromWire(record.SharesRest));
        else
            NotifyOwnVolume(*held);
        return;
    }
    ClientOrderPtr order = ClientOrder::Create(record, std::static_pointer_cast<OrderProcessor>(shared_from_this()));
    FollowPlaced(record);
    if (IsFinished(record.Status))
        AddOldOrder(order);
    else
        ActiveOrders.AddObject(order);
    NotifyOwnVolume(*order);
}

void OrderProcessor::UpdateOrder(const Remote::UpdateOrderResponse& packet)
{
    UpdateOrder(packet.OrderId, packet.Comment, packet.ID, packet.Status, Remote::FromWire(packet.SharesRest));
}

void OrderProcessor::UpdateOrder(const Core::Uuid& oid, const std::string& message, std::int64_t id,
                                 std::int32_t status, double sharesRest)
{
    COLVANE_DCHECK_UI_THREAD();
    // An order that is not active (unknown, or finished already) never
    // changes again.
    ClientOrderPtr order = ActiveOrders.Find(oid);
    if (!order)
        return;
    EndListening(oid, status, message);
    order->SetStatus(status);
    switch (status) {
    case OrderStatusType::Pending: order->ID = id; break;
    case OrderStatusType::PartFilled:
        order->SharesRest = sharesRest;
        NotifyOwnVolume(*order);
        break;
    case OrderStatusType::Filled:
        order->SharesRest = sharesRest;
        Retire(order);
        break;
    case OrderStatusType::Rejected:
    case OrderStatusType::CancelFailed:
        order->Comment = message;
        Retire(order);
        break;
    case OrderStatusType::Canceled: Retire(order); break;
    default: break;
    }
}

void OrderProcessor::Retire(const ClientOrderPtr& order)
{
    ActiveOrders.DeleteObject(order);
    AddOldOrder(order);
    NotifyOwnVolume(*order);
}

void OrderProcessor::AddOldOrder(const ClientOrderPtr& order)
{
    OldOrders.AddObject(order);
    if (OldOrders.GetSize() > kListBound)
        OldOrders.DeleteObject(OldOrders.At(0));
}

void OrderProcessor::AddTrade(const Remote::AddTradeResponse& packet)
{
    AddTrade(packet.Account, packet.Trade);
}

void OrderProcessor::AddTrade(const std::string& account, const TradeData& record)
{
    COLVANE_DCHECK_UI_THREAD();
    if (record.ID != 0) {
        const auto ids = tradeIds_.find(account);
        if (ids != tradeIds_.end() && ids->second.count(record.ID))
            return;
    }
    Trades.AddObject(Trade::Create(account, record));
    if (record.ID != 0)
        tradeIds_[account].insert(record.ID);
    if (Trades.GetSize() > kListBound) {
        const TradePtr oldest = Trades.At(0);
        Trades.DeleteObject(oldest);
        if (auto ids = tradeIds_.find(oldest->Account.Get()); ids != tradeIds_.end())
            ids->second.erase(oldest->ID.Get());
    }
}

void OrderProcessor::RemoveAccount(const std::string& accountNumber)
{
    COLVANE_DCHECK_UI_THREAD();
    std::vector<ClientOrderPtr> orders;
    for (const ClientOrderPtr& order : ActiveOrders)
        if (order->Account.Get() == accountNumber)
            orders.push_back(order);
    for (const ClientOrderPtr& order : orders) {
        ActiveOrders.DeleteObject(order);
        NotifyOwnVolume(*order);
    }
    orders.clear();
    for (const ClientOrderPtr& order : OldOrders)
        if (order->Account.Get() == accountNumber)
            orders.push_back(order);
    for (const ClientOrderPtr& order : orders)
        OldOrders.DeleteObject(order);
    std::vector<TradePtr> trades;
    for (const TradePtr& trade : Trades)
        if (trade->Account.Get() == accountNumber)
            trades.push_back(trade);
    for (const TradePtr& trade : trades)
        Trades.DeleteObject(trade);
    tradeIds_.erase(accountNumber);
    for (auto it = handedTrades_.lower_bound({accountNumber, std::numeric_limits<std::int64_t>::min()});
         it != handedTrades_.end() && it->first == accountNumber;)
        it = handedTrades_.erase(it);
}

void OrderProcessor::Clear()
{
    COLVANE_DCHECK_UI_THREAD();
    Trades.Clear();
    tradeIds_.clear();
    placed_.clear();
    listening_.clear();
    handedTrades_.clear();
    const std::vector<ClientOrderPtr> active(ActiveOrders.begin(), ActiveOrders.end());
    ActiveOrders.Clear();
    OldOrders.Clear();
    for (const ClientOrderPtr& order : active)
        NotifyOwnVolume(*order);
}

void OrderProcessor::PlaceOrder(const std::string& account, const std::string& ticker, const std::string& group,
                                const std::string& comment, double price, double shares)
{
    COLVANE_DCHECK_UI_THREAD();
    Remote::CallServer(server_,
                       Remote::Calls::PlaceOrder{account, ticker, Remote::ToWire(price), Remote::SharesToWire(shares),
                                                 comment, group});
}

void OrderProcessor::PlaceOrder(const std::string& account, const Instrument& instrument, const std::string& group,
                                const std::string& comment, double price, double shares, RefusalListener onRefused)
{
    COLVANE_DCHECK_UI_THREAD();
    if (const OrderRefusal refusal = CheckOrder(price, shares, instrument.PriceStep.Get()))
        throw OrderRefused(refusal);
    const std::string& ticker = instrument.Ticker.Get();
    PlaceOrder(account, ticker, group, comment, price, shares);
    if (onRefused)
        placed_.push_back({account, ticker, comment, Remote::ToWire(price).Count(),
                           Remote::SharesToWire(shares).Count(), std::move(onRefused)});
}

void OrderProcessor::FollowPlaced(const FullOrderData& record)
{
    for (auto it = placed_.begin(); it != placed_.end(); ++it) {
        if (it->account != record.Account || it->ticker != record.Ticker || it->comment != record.Comment ||
            it->price != record.Price.Count() || it->shares != record.Shares.Count())
            continue;
        RefusalListener listener = std::move(it->listener);
        placed_.erase(it);
        if (record.Status == OrderStatusType::Rejected)
            listener(record.Comment);
        else if (!IsFinished(record.Status))
            listening_[record.OrderId.ToString()] = std::move(listener);
        return;
    }
}

void OrderProcessor::EndListening(const Core::Uuid& oid, std::int32_t status, const std::string& message)
{
    if (!IsFinished(status) || listening_.empty())
        return;
    const auto it = listening_.find(oid.ToString());
    if (it == listening_.end())
        return;
    RefusalListener listener = std::move(it->second);
    listening_.erase(it);
    if (status == OrderStatusType::Rejected)
        listener(message);
}

void OrderProcessor::CancelOrder(const std::string& account, std::int64_t orderId)
{
    COLVANE_DCHECK_UI_THREAD();
    Remote::CallServer(server_, Remote::Calls::CancelOrder{account, orderId});
}

void OrderProcessor::CancelTickerOrders(const std::string& ticker, const std::string& source)
{
    COLVANE_DCHECK_UI_THREAD();
    // A cancel may change the list (an answer handled meanwhile): the
    // orders of the ticker as they are now.
    std::vector<ClientOrderPtr> orders;
    for (const ClientOrderPtr& order : ActiveOrders)
        if (order->GetTicker() == ticker)
            orders.push_back(order);
    for (const ClientOrderPtr& order : orders) {
        const std::int32_t status = order->Status.Get();
        if (order->ID.Get() == 0 || (status != OrderStatusType::Pending && status != OrderStatusType::PartFilled)) {
            spdlog::info("Not canceling order '{}' from {}: the server cannot cancel it now", order->ToString(),
                         source);
            continue;
        }
        spdlog::info("Canceling order '{}' from {}", order->ToString(), source);
        CancelOrder(order->Account.Get(), order->ID.Get());
    }
}

sigslot::scoped_connection OrderProcessor::ConnectOwnVolume(const std::string& ticker, OwnVolumeListener listener)
{
    COLVANE_DCHECK_UI_THREAD();
    std::unique_ptr<OwnVolume>& entry = ownVolumes_[ticker];
    if (!entry)
        entry = std::make_unique<OwnVolume>();
    std::map<Core::Decimal6, OwnVolume::Level> levels;
    for (const ClientOrderPtr& order : ActiveOrders)
        if (order->GetTicker() == ticker) {
            const double price = order->Price.Get();
            OwnVolume::Level& level =
                levels.try_emplace(Core::Decimal6::OnGrid(price), OwnVolume::Level{price}).first->second;
            level.volume += order->SharesRest.Get();
        }
    for (const auto& [at, level] : levels)
        listener(level.price, level.volume);
    return entry->signal.connect(std::move(listener));
}

void OrderProcessor::NotifyOwnVolume(const ClientOrder& order)
{
    COLVANE_DCHECK_UI_THREAD();
    const auto entry = ownVolumes_.find(order.GetTicker());
    if (entry == ownVolumes_.end())
        return;
    const double price = order.Price.Get();
    entry->second->changed.try_emplace(Core::Decimal6::OnGrid(price), OwnVolume::Level{price});
    ownVolumesDue_.Mark();
}

void OrderProcessor::FlushOwnVolumes()
{
    ownVolumesDue_.Flush();
}

void OrderProcessor::SendOwnVolumes()
{
    COLVANE_DCHECK_UI_THREAD();
    std::vector<std::pair<OwnVolume*, std::map<Core::Decimal6, OwnVolume::Level>>> due;
    for (auto& [ticker, entry] : ownVolumes_)
        if (!entry->changed.empty())
            due.emplace_back(entry.get(), std::exchange(entry->changed, {}));
    if (due.empty())
        return;
    for (const ClientOrderPtr& active : ActiveOrders) {
        const auto entry = ownVolumes_.find(active->GetTicker());
        if (entry == ownVolumes_.end())
            continue;
        const auto sending =
            std::find_if(due.begin(), due.end(), [&](const auto& d) { return d.first == entry->second.get(); });
        if (sending == due.end())
            continue;
        if (const auto level = sending->second.find(Core::Decimal6::OnGrid(active->Price.Get()));
            level != sending->second.end())
            level->second.volume += active->SharesRest.Get();
    }
    // A listener may connect or send orders: the signals go out once the
    // sums are made.
    for (auto& [entry, levels] : due)
        for (const auto& [at, level] : levels)
            entry->signal(level.price, level.volume);
}

}  // namespace Exchange
