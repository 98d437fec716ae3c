// History: the orders' statuses, the money states of every day, the pages of
// history asked for, position groups and expiration.
#include "SimServer/Book/Book.h"

#include <spdlog/spdlog.h>
#include <algorithm>

#include "SimServer/Book/BookRecords.h"
#include "SimServer/Book/History.h"
#include "SimServer/Market/Market.h"

namespace SimServer::Book {

void Book::logStatusLocked(Order& order, const pt::ptime& time, double execShares, double execPrice,
                           const std::string& message)
{
    Exchange::OrderStatusData entry;
    entry.Moment = time;
    entry.StatusCode = static_cast<std::int16_t>(order.Data.Status);
    entry.SharesRest = order.Data.SharesRest;
    entry.ExecShares = D(execShares);
    entry.ExecPrice = D(execPrice);
    entry.ID = order.Data.ID;
    entry.Message = message;
    order.Log.push_back(std::move(entry));
}

void Book::recordStateLocked(Account& account, const pt::ptime& time)
{
    Remote::AccountHistoryData state;
    state.ChangeDate = time;
    state.Money = D(account.Money);
    state.GM = D(account.GM);
    state.MoneyOld = D(account.MoneyOld);
    state.MoneyFree = D(account.Money - account.GM);
    state.Fee = D(account.Fee);
    state.TransactionCount = account.TransactionCount;
    account.States.push_back(std::move(state));
}

void Book::seedPastLocked(Account& account, const std::vector<std::string>& tickers, std::uint64_t seed)
{
    if (tickers.empty())
        return;
    std::mt19937_64 rng(seed);
    auto between = [&rng](int low, int high) {
        return low + static_cast<int>(rng() % static_cast<std::uint64_t>(high - low + 1));
    };
    const pt::ptime now = nowLocked();
    constexpr int kDays = 10;
    constexpr int kOrdersPerDay = 15;
    std::vector<Remote::AccountHistoryData> states;
    double money = account.MoneyOld;
    for (int day = kDays; day >= 1; --day) {
        const pt::ptime open(now.date() - boost::gregorian::days(day), pt::hours(10));
        const double dayStart = money;
        double fee = 0;
        std::uint32_t transactions = 0;
        for (int k = 0; k < kOrdersPerDay; ++k) {
            const std::string& ticker = tickers[rng() % tickers.size()];
            const SimServer::Market::SimInstrument* instrument = market_->GetUniverse().Find(ticker);
            const double step = instrument ? instrument->PriceStep : 1;
            const double settl = market_->State(ticker).PrevSettl;
            const double price = std::max(step, Market::RoundToStep(settl * (1 + between(-200, 200) / 10000.0), step));
            const double shares = between(1, 4) * (rng() % 2 ? 1 : -1);
            const pt::ptime placed = open + pt::minutes(k * 35 + between(0, 20));

            auto order = std::make_unique<Order>();
            Exchange::FullOrderData& o = order->Data;
            o.OrderId = newUuidLocked();
            o.ID = nextPastOrderId_++;
            o.Ticker = ticker;
            o.Account = account.Number;
            o.Price = D(price);
            o.Shares = D(shares);
            o.CreationDate = placed;
            o.Comment = "from the desk";
            o.SharesRest = D(shares);
            o.Status = Status::Received;
            logStatusLocked(*order, placed);
            o.Status = Status::Pending;
            logStatusLocked(*order, placed);
            transactions += 1;
            if (between(0, 9) == 0) {
                const pt::ptime at = placed + pt::minutes(between(1, 10));
                o.Status = Status::Canceling;
                logStatusLocked(*order, at);
                o.Status = Status::Canceled;
                logStatusLocked(*order, at);
                transactions += 1;
            } else {
                // One fill, or two for more than one contract.
                const double volume = std::abs(shares);
                const int parts = volume > 1 && rng() % 2 ? 2 : 1;
                double filled = 0;
                for (int part = 1; part <= parts; ++part) {
                    const double take = part == parts ? volume - filled : std::floor(volume / 2);
                    filled += take;
                    const pt::ptime at = placed + pt::minutes(part);
                    Exchange::TradeData trade;
                    trade.ID = nextPastTradeId_++;
                    trade.Ticker = ticker;
                    trade.Price = D(price);
                    trade.Shares = D(shares > 0 ? take : -take);
                    trade.Time = at;
                    trade.OrderID = o.ID;
                    trade.Comment = o.Comment;
                    account.PastTrades.push_back(trade);
                    const double rest = (shares > 0 ? 1 : -1) * (volume - filled);
                    o.SharesRest = D(rest);
                    o.Status = rest == 0 ? Status::Filled : Status::PartFilled;
                    logStatusLocked(*order, at, trade.Shares.ToDouble(), price);
                    fee += take * options_.Fee;
                }
                money += Cents(between(-3000, 3200)) - std::abs(shares) * options_.Fee;
            }
            Remote::AccountHistoryData state;
            state.ChangeDate = placed + pt::minutes(3);
            state.Money = D(Cents(money));
            state.GM = D(Cents(money * between(5, 15) / 100));
            state.MoneyOld = D(Cents(dayStart));
            state.MoneyFree = D(state.Money.ToDouble() - state.GM.ToDouble());
            state.Fee = D(Cents(fee));
            state.TransactionCount = transactions;
            states.push_back(std::move(state));
            account.PastOrders.push_back(std::move(order));
        }
    }
    // The last past day ends where today starts.
    const double shift = account.MoneyOld - states.back().Money.ToDouble();
    for (Remote::AccountHistoryData& state : states) {
        state.Money = D(state.Money.ToDouble() + shift);
        state.MoneyOld = D(state.MoneyOld.ToDouble() + shift);
        state.MoneyFree = D(state.MoneyFree.ToDouble() + shift);
    }
    account.States.insert(account.States.begin(), states.begin(), states.end());
}

std::vector<Book::Account*> Book::historyAccountsLocked(const Caller& caller, const std::string& number)
{
    std::vector<Account*> out;
    if (!number.empty()) {
        if (Account* a = ownedLocked(caller, number))
            out.push_back(a);
        return out;
    }
    for (auto& [n, a] : accounts_) {
        if (a->Owners.count(caller.User))
            out.push_back(a.get());
    }
    return out;
}

void Book::RequestHistory(const Caller& caller, const Remote::Calls::RequestHistory& call)
{
    std::lock_guard lock(mutex_);
    const std::vector<Account*> accounts = historyAccountsLocked(caller, call.Account);
    if (!call.Account.empty() && accounts.empty())
        spdlog::info("SimServer: {} asked for the history of '{}', not an account of theirs", caller.User,
                     Printable(call.Account));
    const std::string& ticker = call.TickerFilter;
    auto wanted = [&ticker](const std::string& t) { return ticker.empty() || t == ticker; };
    // The rows of the kind, by time then number, and the page of them.
    auto page = [&]<class Row>(std::vector<std::pair<HistoryKey, const Row*>>& rows, bool numbered) {
        std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<HistoryKey> keys;
        keys.reserve(rows.size());
        for (const auto& r : rows)
            keys.push_back(r.first);
        return SelectHistoryPage(keys, call.Begin, call.LastNumber, numbered, call.PageSize);
    };

    Remote::PacketPtr answer;
    switch (call.Kind) {
    case 0: {
        std::vector<std::pair<HistoryKey, const Remote::AccountHistoryData*>> rows;
        for (const Account* a : accounts) {
            for (const auto& state : a->States)
                rows.push_back({{state.ChangeDate, 0}, &state});
        }
        const HistoryPage p = page(rows, false);
        auto out = std::make_shared<Remote::AccountHistoryResponse>();
        out->TotalCount = p.Total;
        for (std::size_t k = p.First; k < p.First + p.Count; ++k)
            out->Rows.push_back(*rows[k].second);
        answer = std::move(out);
        break;
    }
    case 1: {
        std::vector<std::pair<HistoryKey, const Exchange::TradeData*>> rows;
        for (const Account* a : accounts) {
            for (const auto* list : {&a->PastTrades, &a->Trades}) {
                for (const auto& t : *list) {
                    if (wanted(t.Ticker))
                        rows.push_back({{t.Time, t.ID}, &t});
                }
            }
        }
        const HistoryPage p = page(rows, true);
        auto out = std::make_shared<Remote::TradeHistoryResponse>();
        out->TotalCount = p.Total;
        for (std::size_t k = p.First; k < p.First + p.Count; ++k)
            out->Rows.push_back(*rows[k].second);
        answer = std::move(out);
        break;
    }
    case 2: {
        std::vector<std::pair<HistoryKey, const Exchange::FullOrderData*>> rows;
        for (const Account* a : accounts) {
            for (const auto* list : {&a->PastOrders, &a->Orders}) {
                for (const auto& o : *list) {
                    if (wanted(o->Data.Ticker))
                        rows.push_back({{o->Data.CreationDate, o->Data.ID}, &o->Data});
                }
            }
        }
        const HistoryPage p = page(rows, true);
        auto out = std::make_shared<Remote::OrderHistoryResponse>();
        out->TotalCount = p.Total;
        for (std::size_t k = p.First; k < p.First + p.Count; ++k)
            out->Rows.push_back(*rows[k].second);
        answer = std::move(out);
        break;
    }
    default: answer = messageLocked(fmt::format("Unknown history kind {}", static_cast<int>(call.Kind))); break;
    }
    if (deliver_)
        deliver_(Only(caller.Session), {answer});
}

void Book::RequestOrderStatusHistory(const Caller& caller, const Remote::Calls::RequestOrderStatusHistory& call)
{
    std::lock_guard lock(mutex_);
    auto out = std::make_shared<Remote::OrderStatusHistoryResponse>();
    out->OrderId = call.OrderId;
    for (const Account* a : historyAccountsLocked(caller, {})) {
        for (const auto* list : {&a->PastOrders, &a->Orders}) {
            for (const auto& o : *list) {
                if (o->Data.OrderId == call.OrderId)
                    out->Rows = o->Log;
            }
        }
    }
    if (deliver_)
        deliver_(Only(caller.Session), {out});
}

// ---------------------------------------------------------------------------
// Position groups and expiration

void Book::ChangePositionGroup(const Caller& caller, const Remote::Calls::ChangePositionGroup& call)
{
    std::lock_guard lock(mutex_);
    Account* account = ownedLocked(caller, call.Account);
    Position* position = account ? account->Find(call.Ticker) : nullptr;
    if (!position) {
        if (deliver_)
            deliver_(Only(caller.Session),
                     {messageLocked(fmt::format("No position in '{}' on account '{}'", Printable(call.Ticker),
                                                Printable(call.Account)))});
        return;
    }
    position->Group = call.Group;
    position->ChangeDate = nowLocked();
    if (deliver_)
        deliver_(Owners(account->Owners), {positionPacketLocked(*account, *position)});
}

void Book::RequestExpiration(const Caller& caller, const Remote::Calls::RequestExpiration& call)
{
    std::lock_guard lock(mutex_);
    Account* account = ownedLocked(caller, call.Account);
    Position* option = account ? account->Find(call.Ticker) : nullptr;
    const Market::Universe& u = market_->GetUniverse();
    const Market::SimInstrument* instrument = u.Find(call.Ticker);
    const Market::SimInstrument* underlying =
        instrument && instrument->Parent >= 0 ? &u.Instruments[static_cast<std::size_t>(instrument->Parent)] : nullptr;
    const double n = call.Shares.ToDouble();
    std::string reason;
    if (!option) {
        reason = fmt::format("No position in '{}' on account '{}'", Printable(call.Ticker), Printable(call.Account));
    } else if (!instrument || instrument->Type != Type::Option || !underlying) {
        reason = fmt::format("{} is not an option", call.Ticker);
    } else if (option->Shares <= 0) {
        reason = fmt::format("Only a long option position can be exercised, not {} of {}", Number(option->Shares),
                             call.Ticker);
    } else if (call.Shares.Count() % kUnit != 0 || n < 1 || n > option->Shares) {
        reason = fmt::format("Wrong shares count {}: a whole number from 1 to {}", call.Shares.ToString(),
                             Number(option->Shares));
    }
    if (!reason.empty()) {
        spdlog::info("SimServer: expiration of {} refused: {}", caller.User, reason);
        if (deliver_)
            deliver_(Only(caller.Session), {messageLocked(reason)});
        return;
    }
    const pt::ptime now = nowLocked();
    Remote::PacketList out;
    option->Shares -= n;
    option->ChangeDate = now;
    out.push_back(positionPacketLocked(*account, *option));
    if (option->Shares == 0)
        account->Positions.erase(account->Positions.begin() + (option - account->Positions.data()));

    // The underlying's position takes the contracts at the strike.
    const double strike = instrument->Strike;
    const double shares = instrument->IsPut ? -n : n;
    Position* pos = account->Find(underlying->Ticker);
    if (!pos) {
        Position fresh;
        fresh.Ticker = underlying->Ticker;
        fresh.OpenDate = now;
        fresh.PriceStep = underlying->PriceStep;
        fresh.StepPrice = underlying->StepPrice;
        account->Positions.push_back(std::move(fresh));
        pos = &account->Positions.back();
        market_->Watch(underlying->Ticker);
    }
    const double held = pos->Shares;
    if (held == 0 || (held > 0) == (shares > 0)) {
        if (held == 0)
            pos->OpenDate = now;
        pos->OpenPrice = (std::abs(held) * pos->OpenPrice + n * strike) / (std::abs(held) + n);
    } else {
        const double closed = std::min(std::abs(held), n);
        account->Money =
            Cents(account->Money +
                  closed * (strike - pos->OpenPrice) / pos->PriceStep * pos->StepPrice * (held > 0 ? 1 : -1));
        if (n > std::abs(held)) {
            pos->OpenPrice = strike;
            pos->OpenDate = now;
        }
    }
    pos->Shares = held + shares;
    pos->ChangeDate = now;
    account->LastChangeTime = now;
    refreshAccountLocked(*account);
    pos->SentVM = pos->VM;
    out.push_back(positionPacketLocked(*account, *pos));
    if (pos->Shares == 0) {
        account->Positions.erase(account->Positions.begin() + (pos - account->Positions.data()));
        refreshAccountLocked(*account);
    }
    out.push_back(updatePacketLocked(*account, kAfterFill));
    recordStateLocked(*account, now);
    if (deliver_)
        deliver_(Owners(account->Owners), out);
}

}  // namespace SimServer::Book
