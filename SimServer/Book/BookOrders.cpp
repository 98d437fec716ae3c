// The orders: placing, cancelling and filling them against the market's books.
#include "SimServer/Book/Book.h"

#include <spdlog/spdlog.h>
#include <algorithm>

#include "SimServer/Book/BookRecords.h"
#include "SimServer/Book/Recycled.h"
#include "SimServer/Market/Market.h"

namespace SimServer::Book {

void Book::fillLocked(Account& account, Order& order, double price, double volume, const pt::ptime& time,
                      Remote::PacketList* out)
{
    Exchange::FullOrderData& o = order.Data;
    const double sign = o.Shares.Count() > 0 ? 1 : -1;
    const double shares = sign * volume;
    const SimServer::Market::SimInstrument* instrument = market_->GetUniverse().Find(o.Ticker);

    Exchange::TradeData trade;
    trade.ID = nextTradeId_++;
    trade.Ticker = o.Ticker;
    trade.Price = D(price);
    trade.Shares = D(shares);
    trade.Time = time;
    trade.OrderID = o.ID;
    trade.Comment = o.Comment;
    account.Trades.push_back(trade);
    order.Fills.emplace_back(trade.Shares.ToDouble(), trade.Price.ToDouble());

    Position* pos = account.Find(o.Ticker);
    if (!pos) {
        Position fresh;
        fresh.Ticker = o.Ticker;
        fresh.OpenDate = time;
        fresh.Group = order.Group;
        fresh.PriceStep = instrument ? instrument->PriceStep : 1;
        fresh.StepPrice = instrument ? instrument->StepPrice : 1;
        account.Positions.push_back(std::move(fresh));
        pos = &account.Positions.back();
    }
    const double held = pos->Shares;
    double realised = 0;
    if (held == 0 || (held > 0) == (shares > 0)) {
        if (held == 0) {
            pos->OpenDate = time;
            if (!order.Group.empty())
                pos->Group = order.Group;
        }
        pos->OpenPrice = (std::abs(held) * pos->OpenPrice + volume * price) / (std::abs(held) + volume);
    } else {
        const double closed = std::min(std::abs(held), volume);
        realised = Cents(closed * (price - pos->OpenPrice) / pos->PriceStep * pos->StepPrice * (held > 0 ? 1 : -1));
        if (volume > std::abs(held)) {
            pos->OpenPrice = price;
            pos->OpenDate = time;
        }
    }
    pos->Shares = held + shares;
    pos->ChangeDate = time;
    const double fee = Cents(volume * options_.Fee);
    account.Money = Cents(account.Money + realised - fee);
    account.Fee = Cents(account.Fee + fee);
    account.LastChangeTime = time;

    order.Filled += volume;
    const double rest = sign * (std::abs(o.Shares.ToDouble()) - order.Filled);
    o.SharesRest = D(rest);
    o.Status = rest == 0 ? Status::Filled : Status::PartFilled;
    logStatusLocked(order, time, shares, price);

    refreshAccountLocked(account);
    recordStateLocked(account, time);
    if (out) {
        auto tradePacket = MakeRecycled<Remote::AddTradeResponse>();
        tradePacket->Account = account.Number;
        tradePacket->Trade = trade;
        out->push_back(std::move(tradePacket));
        auto status = MakeRecycled<Remote::UpdateOrderResponse>();
        status->OrderId = o.OrderId;
        status->Status = static_cast<std::uint8_t>(o.Status);
        if (o.Status == Status::PartFilled)
            status->SharesRest = o.SharesRest;
        out->push_back(std::move(status));
    }
    Position* now = account.Find(o.Ticker);
    now->SentVM = now->VM;
    if (out)
        out->push_back(positionPacketLocked(account, *now));
    if (now->Shares == 0) {
        account.Positions.erase(account.Positions.begin() + (now - account.Positions.data()));
        refreshAccountLocked(account);
    }
    if (out)
        out->push_back(updatePacketLocked(account, kAfterFill));
}

void Book::syncRestingLocked(const std::string& ticker)
{
    // Kept for its room: this runs at every order's change.
    thread_local std::vector<Market::Market::Resting> resting;
    resting.clear();
    if (auto it = workingOf_.find(ticker); it != workingOf_.end()) {
        for (const Order* order : it->second) {
            const Exchange::FullOrderData& o = order->Data;
            const double rest = std::abs(o.Shares.ToDouble()) - order->Filled;
            if (rest > 0)
                resting.push_back({o.Shares.Count() > 0, o.Price.ToDouble(), rest});
        }
    }
    market_->SetResting(ticker, resting);
}

void Book::restLocked(Order* order)
{
    working_.push_back(order);
    workingOf_[order->Data.Ticker].push_back(order);
}

void Book::restingChangedLocked(const Order& order, double volume)
{
    const Exchange::FullOrderData& o = order.Data;
    market_->AddResting(o.Ticker, o.Shares.Count() > 0, o.Price.ToDouble(), volume);
}

void Book::unrestLocked(Order* order)
{
    working_.erase(std::remove(working_.begin(), working_.end(), order), working_.end());
    if (auto it = workingOf_.find(order->Data.Ticker); it != workingOf_.end()) {
        std::erase(it->second, order);
        if (it->second.empty())
            workingOf_.erase(it);
    }
}

// Fills the order against the market's book as far as its limit allows, at
// most `most` contracts.
void Book::matchLocked(Account& account, Order& order, double most, Remote::PacketList& out)
{
    const Exchange::FullOrderData& o = order.Data;
    const double left = std::abs(o.Shares.ToDouble()) - order.Filled;
    const double take = std::min(left, most);
    if (take <= 0)
        return;
    const auto fills = market_->Match(o.Ticker, o.Shares.Count() > 0, o.Price.ToDouble(), take);
    const pt::ptime now = nowLocked();
    for (const Market::BookFill& f : fills)
        fillLocked(account, order, f.Price, f.Volume, now, &out);
}

PlacedOrder Book::PlaceOrder(const Caller& caller, const Remote::Calls::PlaceOrder& call)
{
    std::lock_guard lock(mutex_);
    const pt::ptime now = nowLocked();
    auto order = std::make_unique<Order>();
    Exchange::FullOrderData& o = order->Data;
    o.OrderId = newUuidLocked();
    o.Ticker = call.Ticker;
    o.Account = call.Account;
    o.Price = call.Price;
    o.Shares = call.Shares;
    o.CreationDate = now;
    o.Comment = call.Comment;
    o.Status = Status::Received;
    o.SharesRest = call.Shares;
    order->Group = call.Group;

    Account* account = ownedLocked(caller, call.Account);
    const Market::InstrumentState s = market_->State(call.Ticker);
    const std::int64_t price = call.Price.Count();
    const std::int64_t shares = call.Shares.Count();
    const std::int64_t step = s.Instrument ? D(s.Instrument->PriceStep).Count() : 0;
    std::string reason;
    if (!account) {
        reason = fmt::format("Account '{}' is not available", Printable(call.Account));
    } else if (!account->AllowTransaction) {
        reason = fmt::format("Transactions are not allowed on account '{}'", account->Number);
    } else if (!s.Instrument) {
        reason = fmt::format("Unknown instrument '{}'", Printable(call.Ticker));
    } else if (s.Instrument->Type == Type::Index) {
        reason = fmt::format("{} is an index and is not traded", call.Ticker);
    } else if (s.Expired) {
        reason = fmt::format("{} has expired", call.Ticker);
    } else if (shares == 0 || shares % kUnit != 0 || std::abs(call.Shares.ToDouble()) > options_.MaxOrderShares) {
        reason = fmt::format("Shares must be a whole number from 1 to {} either way, not {}",
                             Number(options_.MaxOrderShares), call.Shares.ToString());
    } else if (price <= 0) {
        reason = fmt::format("Price must be above 0, not {}", call.Price.ToString());
    } else if (step <= 0 || price % step != 0) {
        reason = fmt::format("Price {} is not on the price step {}", Number(call.Price.ToDouble()),
                             Number(s.Instrument->PriceStep));
    } else if (price > D(s.LimitUp).Count()) {
        reason = fmt::format("Price {} is above the upper limit {}", Number(call.Price.ToDouble()), Number(s.LimitUp));
    } else if (price < D(s.LimitDown).Count()) {
        reason =
            fmt::format("Price {} is below the lower limit {}", Number(call.Price.ToDouble()), Number(s.LimitDown));
    } else if (!refusals_.empty()) {
        reason = refusals_.front();
        refusals_.erase(refusals_.begin());
    }

    Remote::PacketList out;
    auto added = MakeRecycled<Remote::AddOrderResponse>();
    added->Order = o;
    out.push_back(std::move(added));
    // Room for its usual log: received, pending, then canceling and
    // canceled or its fills.
    order->Log.reserve(4);
    logStatusLocked(*order, now);
    if (!reason.empty()) {
        o.Status = Status::Rejected;
        o.Comment = reason;
        logStatusLocked(*order, now, 0, 0, reason);
        auto status = MakeRecycled<Remote::UpdateOrderResponse>();
        status->OrderId = o.OrderId;
        status->Status = Status::Rejected;
        status->Comment = reason;
        out.push_back(std::move(status));
        spdlog::info("SimServer: order of {} on '{}' refused: {}", caller.User, Printable(call.Account), reason);
        if (!account) {
            if (deliver_)
                deliver_(Only(caller.Session), out);
            return {0, reason};
        }
        account->Orders.push_back(std::move(order));
        if (deliver_)
            deliver_(Owners(account->Owners), out);
        return {0, reason};
    }

    ++account->TransactionCount;
    o.ID = nextOrderId_++;
    o.Status = Status::Pending;
    logStatusLocked(*order, now);
    auto pending = MakeRecycled<Remote::UpdateOrderResponse>();
    pending->OrderId = o.OrderId;
    pending->Status = Status::Pending;
    pending->ID = o.ID;
    out.push_back(std::move(pending));
    Order& placed = *order;
    account->OrderById[o.ID] = &placed;
    account->Orders.push_back(std::move(order));
    const double most = fillLimit_.value_or(options_.MaxOrderShares);
    fillLimit_.reset();
    matchLocked(*account, placed, most, out);
    if (placed.Data.Status != Status::Filled) {
        restLocked(&placed);
        market_->Watch(placed.Data.Ticker);
        restingChangedLocked(placed, std::abs(placed.Data.Shares.ToDouble()) - placed.Filled);
    }
    if (placed.Filled == 0)
        out.push_back(updatePacketLocked(*account, Update::TransactionCountBit));
    if (deliver_)
        deliver_(Owners(account->Owners), out);
    return {placed.Data.ID, {}};
}

void Book::CancelOrder(const Caller& caller, const Remote::Calls::CancelOrder& call)
{
    std::lock_guard lock(mutex_);
    Account* account = ownedLocked(caller, call.Account);
    Order* order = nullptr;
    if (account && call.OrderId != 0) {
        auto it = account->OrderById.find(call.OrderId);
        order = it == account->OrderById.end() ? nullptr : it->second;
    }
    Remote::PacketList out;
    if (!order || IsFinal(order->Data.Status)) {
        auto failed = MakeRecycled<Remote::UpdateOrderResponse>();
        failed->Status = Status::CancelFailed;
        if (order) {
            failed->OrderId = order->Data.OrderId;
            failed->Comment = fmt::format("Order {} is already {}", call.OrderId, FinalName(order->Data.Status));
        } else {
            failed->Comment =
                fmt::format("Order {} is not known on account '{}'", call.OrderId, Printable(call.Account));
        }
        out.push_back(std::move(failed));
        if (deliver_)
            deliver_(Only(caller.Session), out);
        return;
    }
    for (const auto status : {Status::Canceling, Status::Canceled}) {
        auto p = MakeRecycled<Remote::UpdateOrderResponse>();
        p->OrderId = order->Data.OrderId;
        p->Status = static_cast<std::uint8_t>(status);
        out.push_back(std::move(p));
    }
    const pt::ptime now = nowLocked();
    order->Data.Status = Status::Canceling;
    logStatusLocked(*order, now);
    order->Data.Status = Status::Canceled;
    logStatusLocked(*order, now);
    unrestLocked(order);
    restingChangedLocked(*order, -(std::abs(order->Data.Shares.ToDouble()) - order->Filled));
    ++account->TransactionCount;
    account->LastChangeTime = now;
    recordStateLocked(*account, now);
    out.push_back(updatePacketLocked(*account, Update::TransactionCountBit));
    if (deliver_)
        deliver_(Owners(account->Owners), out);
}

void Book::OnMarketStep()
{
    std::lock_guard lock(mutex_);
    ++steps_;
    // By account number, so that the accounts' packets go out in one order.
    std::map<std::string, std::pair<Account*, Remote::PacketList>> out;
    // Resting orders the market now crosses, oldest first.
    resting_.assign(working_.begin(), working_.end());
    for (Order* order : resting_) {
        Account* account = findLocked(order->Data.Account);
        if (!account)
            continue;
        auto& [at, packets] = out[account->Number];
        at = account;
        const double filledBefore = order->Filled;
        matchLocked(*account, *order, options_.MaxOrderShares, packets);
        if (order->Data.Status == Status::Filled)
            unrestLocked(order);
        if (order->Filled != filledBefore)
            restingChangedLocked(*order, filledBefore - order->Filled);
    }
    const auto tick = market_->Options().Tick.count();
    const auto every = static_cast<std::uint64_t>(
        std::max<std::int64_t>(1, options_.VMEvery.count() / std::max<std::int64_t>(1, tick)));
    if (steps_ % every == 0) {
        for (auto& [number, account] : accounts_) {
            refreshAccountLocked(*account);
            for (Position& p : account->Positions) {
                if (std::abs(p.VM - p.SentVM) < 0.005)
                    continue;
                p.SentVM = p.VM;
                auto vm = std::make_shared<Remote::VMChangedResponse>();
                vm->Account = account->Number;
                vm->AccountVM = D(account->VM);
                vm->Ticker = p.Ticker;
                vm->PositionVM = D(p.VM);
                auto& [at, packets] = out[number];
                at = account.get();
                packets.push_back(std::move(vm));
            }
        }
    }
    if (Account* mm = findLocked(guarantyAccount_); mm && !guarantyTickers_.empty()) {
        const auto guarantyEvery = static_cast<std::uint64_t>(
            std::max<std::int64_t>(1, options_.GuarantyEvery.count() / std::max<std::int64_t>(1, tick)));
        if (steps_ % guarantyEvery == 0) {
            auto& [at, packets] = out[mm->Number];
            at = mm;
            guarantyPacketsLocked(packets);
        }
    }
    if (!deliver_)
        return;
    for (auto& [number, sending] : out) {
        if (!sending.second.empty())
            deliver_(Owners(sending.first->Owners), sending.second);
    }
}

}  // namespace SimServer::Book
