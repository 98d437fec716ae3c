// The demo's accounts, with their positions, orders and past days.
#include "SimServer/Book/Book.h"

#include <spdlog/spdlog.h>
#include <algorithm>

#include "SimServer/Book/BookRecords.h"
#include "SimServer/Market/Market.h"

namespace SimServer::Book {

void Book::seedDemoLocked()
{
    using Market::SimInstrument;
    const Market::Universe& u = market_->GetUniverse();
    const pt::ptime now = nowLocked();
    const pt::ptime dayStart(now.date());
    auto between = [this](int low, int high) {
        return low + static_cast<int>(rng_() % static_cast<std::uint64_t>(high - low + 1));
    };
    auto earlier = [&](int minutes) {
        const pt::ptime t = now - pt::minutes(minutes);
        return t < dayStart ? dayStart : t;
    };
    auto index = [&](const std::string& ticker) {
        auto it = u.ByTicker.find(ticker);
        return it == u.ByTicker.end() ? -1 : it->second;
    };
    // The futures below a parent (-1: stand-alone ones whose ticker starts so).
    auto futures = [&](int parent, const std::string& prefix, std::size_t nth) -> const SimInstrument* {
        std::size_t seen = 0;
        for (const SimInstrument& i : u.Instruments) {
            if (i.Type == Type::Futures && i.Parent == parent && i.Ticker.rfind(prefix, 0) == 0 && seen++ == nth)
                return &i;
        }
        return nullptr;
    };
    // The option of a parent, expiry and side whose strike lies `offset`
    // strikes above the one nearest the parent's starting price.
    auto option = [&](const SimInstrument* parent, std::size_t expiry, bool put, int offset) -> const SimInstrument* {
        if (!parent)
            return nullptr;
        const int p = index(parent->Ticker);
        std::vector<const SimInstrument*> series;
        for (const SimInstrument& i : u.Instruments) {
            if (i.Type == Type::Option && i.Parent == p && i.IsPut == put && i.ExpDate == u.Expiries[expiry])
                series.push_back(&i);
        }
        if (series.empty())
            return nullptr;
        std::sort(series.begin(), series.end(), [](auto* a, auto* b) { return a->Strike < b->Strike; });
        std::size_t atm = 0;
        for (std::size_t k = 1; k < series.size(); ++k) {
            if (std::abs(series[k]->Strike - parent->StartPrice) < std::abs(series[atm]->Strike - parent->StartPrice))
                atm = k;
        }
        const auto at = std::clamp<std::ptrdiff_t>(static_cast<std::ptrdiff_t>(atm) + offset, 0,
                                                   static_cast<std::ptrdiff_t>(series.size()) - 1);
        return series[static_cast<std::size_t>(at)];
    };
    auto settl = [&](const SimInstrument* i) { return market_->State(i->Ticker).PrevSettl; };
    // A price `steps` price steps from the settlement, or `factor` times it.
    auto near = [&](const SimInstrument* i, int steps) {
        return std::max(i->PriceStep, Market::RoundToStep(settl(i) + steps * i->PriceStep, i->PriceStep));
    };
    auto away = [&](const SimInstrument* i, double factor) {
        return std::max(i->PriceStep, Market::RoundToStep(settl(i) * factor, i->PriceStep));
    };

    auto account = [&](const std::string& number, const std::string& name, double money, bool allow) -> Account& {
        auto a = std::make_unique<Account>();
        a->Number = number;
        a->ClientName = name;
        a->Owners = options_.DemoOwners;
        a->Money = a->MoneyOld = money;
        a->AllowTransaction = allow;
        a->LastChangeTime = earlier(5);
        Account& out = *a;
        accounts_[number] = std::move(a);
        return out;
    };
    // A position held since an earlier day.
    auto hold = [&](Account& a, const SimInstrument* i, double shares, double openPrice, int daysAgo,
                    const std::string& group) {
        if (!i)
            return;
        Position p;
        p.Ticker = i->Ticker;
        p.Shares = shares;
        p.OpenPrice = openPrice;
        p.OpenDate = pt::ptime(now.date() - boost::gregorian::days(daysAgo), pt::hours(10));
        p.ChangeDate = p.OpenDate;
        p.Group = group;
        p.PriceStep = i->PriceStep;
        p.StepPrice = i->StepPrice;
        a.Positions.push_back(std::move(p));
        a.Opening[i->Ticker] = shares;
        market_->Watch(i->Ticker);
    };
    // An order of today, accepted (pending) unless a status is given.
    auto order = [&](Account& a, const SimInstrument* i, double price, double shares, const std::string& group,
                     int minutesAgo) -> Order* {
        if (!i)
            return nullptr;
        auto o = std::make_unique<Order>();
        o->Data.OrderId = newUuidLocked();
        o->Data.ID = nextOrderId_++;
        o->Data.Ticker = i->Ticker;
        o->Data.Account = a.Number;
        o->Data.Price = D(price);
        o->Data.Shares = D(shares);
        o->Data.CreationDate = earlier(minutesAgo);
        o->Data.Comment = "from the desk";
        o->Data.Status = Status::Received;
        o->Data.SharesRest = D(shares);
        o->Group = group;
        logStatusLocked(*o, o->Data.CreationDate);
        o->Data.Status = Status::Pending;
        logStatusLocked(*o, o->Data.CreationDate);
        Order* out = o.get();
        a.OrderById[out->Data.ID] = out;
        a.Orders.push_back(std::move(o));
        ++a.TransactionCount;
        market_->Watch(i->Ticker);
        return out;
    };
    auto fill = [&](Account& a, Order* o, double price, double volume, int minutesAgo) {
        if (o)
            fillLocked(a, *o, price, volume, earlier(minutesAgo), nullptr);
    };
    auto rest = [&](Order* o) {
        if (o)
            restLocked(o);
    };
    auto cancel = [&](Account& a, Order* o) {
        if (!o)
            return;
        o->Data.Status = Status::Canceling;
        logStatusLocked(*o, o->Data.CreationDate + pt::minutes(1));
        o->Data.Status = Status::Canceled;
        logStatusLocked(*o, o->Data.CreationDate + pt::minutes(1));
        ++a.TransactionCount;
    };
    auto reject = [&](Account& a, Order* o, const std::string& reason) {
        if (!o)
            return;
        o->Data.Status = Status::Rejected;
        o->Data.ID = 0;
        o->Data.Comment = reason;
        o->Log.resize(1);  // received, then refused: it was never pending
        logStatusLocked(*o, o->Data.CreationDate, 0, 0, reason);
        --a.TransactionCount;
    };

    const int sxi = index("SXI");
    const SimInstrument* fut1 = futures(sxi, "SXI", 0);
    const SimInstrument* fut2 = futures(sxi, "SXI", 1);
    const SimInstrument* brent = futures(-1, "SXBR", 0);
    const SimInstrument* gold = futures(-1, "SXGD", 0);
    const SimInstrument* simco =
        index("SIMCO") < 0 ? nullptr : &u.Instruments[static_cast<std::size_t>(index("SIMCO"))];
    const SimInstrument* simcoFut = futures(index("SIMCO"), "SIMCO", 0);
    const SimInstrument* callLong = option(fut1, 2, false, 0);
    const SimInstrument* callShort = option(fut1, 2, false, 2);
    const SimInstrument* simcoPut = option(simco, 1, true, -1);
    const SimInstrument* brentCall = option(brent, 1, false, 0);
    const SimInstrument* simcoCall = option(simco, 2, false, 1);

    // SIM-01: trades today.
    Account& one = account("SIM-01", "Sim Trader One", 1'000'000, true);
    const int fut1Held = between(3, 5), spread = between(5, 10);
    hold(one, fut1, fut1Held, near(fut1, -between(5, 30)), 3, "");
    hold(one, brent, -between(2, 4), near(brent, between(5, 40)), 2, "Brent");
    hold(one, callLong, spread, near(callLong, -between(5, 40)), 1, "Bull call");
    hold(one, callShort, -spread, near(callShort, -between(5, 40)), 1, "Bull call");
    hold(one, simcoPut, -between(3, 6), near(simcoPut, between(1, 20)), 4, "");
    Order* bought = order(one, fut1, near(fut1, 2), 2, "", 240);
    fill(one, bought, near(fut1, 1), 1, 239);
    fill(one, bought, near(fut1, 2), 1, 239);
    Order* sold = order(one, brent, near(brent, -3), -1, "Brent", 200);
    fill(one, sold, near(brent, -2), 1, 199);
    Order* takeProfit = order(one, fut1, near(fut1, 4), -1, "", 150);
    fill(one, takeProfit, near(fut1, 5), 1, 149);
    Order* partly = order(one, simcoFut, away(simcoFut, 0.98), 3, "", 120);
    fill(one, partly, away(simcoFut, 0.98), 1, 110);
    rest(partly);
    rest(order(one, fut1, away(fut1, 0.96), 1, "", 90));
    rest(order(one, brent, away(brent, 1.05), -2, "Brent", 60));
    rest(order(one, callLong, away(callLong, 1.08), -spread, "Bull call", 45));
    cancel(one, order(one, gold, away(gold, 0.98), 1, "", 30));
    reject(one, order(one, fut1, away(fut1, 1.1) + 10 * fut1->PriceStep, 1, "", 20),
           fmt::format("Price {} is above the upper limit {}", Number(away(fut1, 1.1) + 10 * fut1->PriceStep),
                       Number(away(fut1, 1.1))));

    // SIM-02: transactions not allowed.
    Account& two = account("SIM-02", "Sim Trader Two", 500'000, false);
    hold(two, gold, between(1, 3), near(gold, -between(5, 50)), 5, "");
    hold(two, fut1, 3, near(fut1, -between(5, 20)), 6, "Calendar");
    hold(two, fut2, -3, near(fut2, between(5, 20)), 6, "Calendar");
    hold(two, brentCall, between(2, 6), near(brentCall, -between(1, 10)), 2, "");
    hold(two, simcoCall, -between(1, 3), near(simcoCall, between(1, 10)), 3, "");
    Order* goldBuy = order(two, gold, near(gold, 1), 1, "", 180);
    fill(two, goldBuy, near(gold, 1), 1, 179);
    Order* calendar = order(two, fut2, near(fut2, -1), -1, "Calendar", 100);
    fill(two, calendar, near(fut2, 0), 1, 99);
    rest(order(two, gold, away(gold, 1.05), -1, "", 80));
    rest(order(two, fut2, away(fut2, 0.95), 2, "Calendar", 70));
    cancel(two, order(two, brentCall, away(brentCall, 0.95), 2, "", 50));

    for (auto& [number, a] : accounts_)
        refreshAccountLocked(*a);
    // Ten past days of each account, on the instruments it holds; its state
    // now closes its history (unless today's last fill recorded it).
    std::uint64_t pastSeed = options_.Seed ^ 0x415715ULL;
    for (auto& [number, a] : accounts_) {
        std::vector<std::string> tickers;
        for (const Position& p : a->Positions)
            tickers.push_back(p.Ticker);
        seedPastLocked(*a, tickers, pastSeed++);
        if (a->States.empty() || a->States.back().ChangeDate != a->LastChangeTime)
            recordStateLocked(*a, a->LastChangeTime);
    }
    // SIM-01 makes markets in the options it holds.
    guarantyAccount_ = "SIM-01";
    for (const SimInstrument* i : {callLong, callShort, brentCall, simcoPut}) {
        if (i && std::find(guarantyTickers_.begin(), guarantyTickers_.end(), i->Ticker) == guarantyTickers_.end()) {
            guarantyTickers_.push_back(i->Ticker);
            market_->Watch(i->Ticker);
        }
    }
    // Default volatilities of the options held, linked to SIM-01.
    defVolatilityAccount_ = "SIM-01";
    for (const SimInstrument* i : {callLong, callShort, simcoPut, brentCall, simcoCall}) {
        if (!i)
            continue;
        const double mm = std::round(market_->State(i->Ticker).Volatility * 10) / 10;
        defVolatilities_[i->Ticker] = {mm, mm + 2};
    }
}

}  // namespace SimServer::Book
