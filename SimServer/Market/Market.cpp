#include "SimServer/Market/Market.h"

#include <boost/date_time/posix_time/posix_time.hpp>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <set>

#include "ClientBizObjLib/Pricing/OptionPriceModel.h"
#include "Protocol/Packets/Packets.h"
#include "SimServer/Market/Bars.h"
#include "SimServer/Market/MarketRecords.h"

namespace SimServer::Market {

namespace {

// Futures carry this rate per year over their underlying.
constexpr double kCarry = 0.05;
// The smile's volatility goes out this often.
constexpr std::chrono::milliseconds kVolatilityEvery{3000};
constexpr double kSecondsPerYear = 365.0 * 24 * 3600;

double YearsTo(const pt::ptime& expiry, const pt::ptime& now)
{
    return static_cast<double>((expiry - now).total_seconds()) / kSecondsPerYear;
}

}  // namespace

double Smile::At(double strike, double underlying) const
{
    if (!(strike > 0) || !(underlying > 0))
        return Level;
    const double k = std::log(strike / underlying);
    return std::max(1.0, Level * (1 + Skew * k + Curve * k * k));
}

Market::Market(MarketOptions options) : options_(std::move(options)), rng_(options_.Seed)
{
    if (options_.Tick.count() <= 0)
        options_.Tick = std::chrono::milliseconds(100);
    const pt::ptime start = options_.Now.is_not_a_date_time() ? pt::microsec_clock::universal_time() : options_.Now;
    universe_ = BuildUniverse({.Options = options_.Instruments}, start);
    const std::size_t n = universe_.Instruments.size();
    live_.resize(n);
    deleted_.assign(n, false);
    smileCentre_ = smile_;
    for (std::size_t i = 0; i < n; ++i) {
        const SimInstrument& s = universe_.Instruments[i];
        Live& l = live_[i];
        if (s.Type != Type::Option)
            l.Price = s.StartPrice;
        if (s.Type == Type::Index || s.Type == Type::Equity || (s.Type == Type::Futures && s.Parent < 0))
            walkers_.push_back(static_cast<int>(i));
    }
    for (std::size_t i = 0; i < n; ++i) {
        const SimInstrument& s = universe_.Instruments[i];
        Live& l = live_[i];
        l.PrevSettl = s.Type == Type::Option ? RoundToStep(theoLocked(i, start), s.PriceStep) : s.StartPrice;
        l.Price = s.Type == Type::Option ? l.PrevSettl : l.Price;
        if (!s.NeverTraded && l.PrevSettl > 0)
            l.Last = l.PrevSettl;
        // The open interest starts somewhere between 100 and 5,000.
        l.OpenInterest =
            s.Type == Type::Index ? 0 : 100 + static_cast<double>(std::hash<std::string>{}(s.Ticker) % 4900);
    }
}

Market::~Market() = default;

pt::ptime Market::nowLocked() const
{
    if (options_.Now.is_not_a_date_time())
        return pt::microsec_clock::universal_time();
    return options_.Now + pt::milliseconds(static_cast<std::int64_t>(steps_) * options_.Tick.count());
}

pt::ptime Market::Now() const
{
    std::lock_guard lock(mutex_);
    return nowLocked();
}

double Market::uniform()
{
    return static_cast<double>(rng_() >> 11) * 0x1.0p-53;
}

int Market::between(int low, int high)
{
    return low + static_cast<int>(rng_() % static_cast<std::uint64_t>(high - low + 1));
}

double Market::underlyingPriceLocked(std::size_t i) const
{
    const int p = universe_.Instruments[i].Parent;
    return p < 0 ? 0 : live_[static_cast<std::size_t>(p)].Price;
}

// LimitUp and LimitDown: 10 % either side of the previous settlement.
std::pair<double, double> Market::limitsLocked(std::size_t i) const
{
    const double step = universe_.Instruments[i].PriceStep;
    const double settl = live_[i].PrevSettl;
    return {RoundToStep(settl * 1.1, step), RoundToStep(settl * 0.9, step)};
}

double Market::theoLocked(std::size_t i, const pt::ptime& now) const
{
    const SimInstrument& s = universe_.Instruments[i];
    const double f = underlyingPriceLocked(i);
    const double years = YearsTo(s.ExpDate, now);
    double price = 0;
    Exchange::BlackScholesPriceModel::CalculateForYears(f, s.Strike, s.IsPut, smile_.At(s.Strike, f), 0, years, &price,
                                                        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                        nullptr, nullptr, nullptr);
    return price;
}

Remote::PacketPtr Market::BoardsPacket() const
{
    auto p = std::make_shared<Remote::SecBoardsResponse>();
    p->Boards = universe_.Boards;
    return p;
}

Remote::PacketPtr Market::InstrumentsPacket() const
{
    std::lock_guard lock(mutex_);
    if (!instrumentsPacket_) {
        auto p = std::make_shared<Remote::InitialInstrumentsResponse>();
        FillInstrumentsPacket(universe_, *p, deleted_);
        instrumentsPacket_ = std::move(p);
    }
    return instrumentsPacket_;
}

Remote::PacketList Market::LoginPackets() const
{
    Remote::PacketList out;
    out.push_back(BoardsPacket());

    auto calendar = std::make_shared<Remote::TradeCalendarResponse>();
    auto fields = std::make_shared<Remote::InstrumentsUpdateResponse>();
    {
        std::lock_guard lock(mutex_);
        const pt::ptime now = nowLocked();
        // Trading round the clock: every minute is a trading minute.
        calendar->Calendar.CalcTime = now;
        calendar->Calendar.YearMinutes = 365 * 24 * 60;
        for (const SimInstrument& s : universe_.Instruments) {
            if (s.ExpDate.is_not_a_date_time() || s.ExpDate <= now)
                continue;
            calendar->Calendar.MinutesToExpiry[s.ExpDate.date()] =
                static_cast<std::uint32_t>((s.ExpDate - now).total_seconds() / 60);
        }
        using Code = Exchange::InstrumentFieldCode;
        for (std::size_t i = 0; i < universe_.Instruments.size(); ++i) {
            if (deleted_[i])
                continue;
            const SimInstrument& s = universe_.Instruments[i];
            const Live& l = live_[i];
            Exchange::InstrumentUpdate u;
            u.Ticker = s.Ticker;
            u.Fields.push_back({Code::PrevSettlPrice, D(l.PrevSettl)});
            if (l.Last > 0)
                u.Fields.push_back({Code::Last, D(l.Last)});
            if (s.Type != Type::Index) {
                const auto [up, down] = limitsLocked(i);
                u.Fields.push_back({Code::LimitUp, D(up)});
                u.Fields.push_back({Code::LimitDown, D(down)});
                u.Fields.push_back({Code::PriceStepPrice, D(s.StepPrice)});
            }
            fields->Updates.push_back(std::move(u));
        }
    }
    out.push_back(std::move(calendar));
    out.push_back(InstrumentsPacket());
    out.push_back(std::move(fields));
    auto lists = std::make_shared<Remote::DefaultInstrumentResponse>();
    lists->Text = "Default instruments";
    lists->Lists = universe_.DefaultLists;
    out.push_back(std::move(lists));
    return out;
}

// Prices one instrument from its underlying and the smile; a random trade
// when trade is set.
void Market::priceLocked(std::size_t i, const pt::ptime& now, bool trade)
{
    const SimInstrument& s = universe_.Instruments[i];
    Live& l = live_[i];
    const double step = s.PriceStep;
    const bool first = !l.Quoted;
    l.Quoted = true;
    l.PricedAt = steps_;
    if (s.Type == Type::Index) {
        if (l.Last != l.Price) {
            l.Last = l.Price;
            l.LastTime = now;
        }
        return;
    }
    const bool expired = !s.ExpDate.is_not_a_date_time() && s.ExpDate <= now;
    double bid = 0, ask = 0;
    if (s.Type == Type::Option) {
        const double theo = expired ? 0 : theoLocked(i, now);
        l.Price = RoundToStep(theo, step);
        l.Volatility = smile_.At(s.Strike, underlyingPriceLocked(i));
        const int spread = between(2, 4);
        if (theo >= 3 * step)
            bid = std::floor((theo - spread * step / 2) / step) * step;
        else if (s.AlwaysBid && !expired)
            bid = step;
        ask = expired || s.NoOffers ? 0 : std::max(bid + step, std::ceil((theo + spread * step / 2) / step) * step);
    } else if (!expired) {
        const int below = between(1, 2), above = between(1, 2);
        bid = RoundToStep(l.Price - below * step, step);
        ask = RoundToStep(l.Price + above * step, step);
    }
    if (first || bid != l.Bid || uniform() < 0.3)
        l.BidVolume = bid > 0 ? between(1, 50) : 0;
    if (first || ask != l.Ask || uniform() < 0.3)
        l.AskVolume = ask > 0 ? between(1, 50) : 0;
    l.Bid = bid;
    l.Ask = ask;
    if (trade && !s.NeverTraded && ask > 0 && uniform() < 0.15) {
        const double volume = between(1, 10);
        l.Last = bid > 0 && uniform() < 0.5 ? bid : ask;
        l.LastVolume = volume;
        l.LastTime = now;
        l.DayVolume += volume;
        l.OpenInterest = std::max(0.0, l.OpenInterest + between(-static_cast<int>(volume), static_cast<int>(volume)));
    }
}

// The book of one instrument: 10 levels a side from its bid and ask, the
// volumes changing now and then.
void Market::bookLocked(std::size_t i)
{
    const SimInstrument& s = universe_.Instruments[i];
    Live& l = live_[i];
    const bool first = !l.BookBuilt;
    l.BookBuilt = true;
    l.BookAt = steps_;
    for (int k = 0; k < 2 * kLevels; ++k) {
        const bool buy = k < kLevels;
        const int rank = buy ? k : k - kLevels;
        const double price = buy ? RoundToStep(l.Bid - rank * s.PriceStep, s.PriceStep)
                                 : RoundToStep(l.Ask + rank * s.PriceStep, s.PriceStep);
        const bool empty = buy ? (l.Bid <= 0 || price <= 0) : l.Ask <= 0;
        double& volume = l.BookVolume[static_cast<std::size_t>(k)];
        if (first || uniform() < 0.2)
            volume = between(1, 100);
        Exchange::MarketDepthRecord& r = l.Book[static_cast<std::size_t>(k)];
        r.IsBuy = buy;
        r.Price = empty ? Remote::Decimal() : D(price);
        r.Volume = empty ? Remote::Decimal() : D(rank == 0 ? (buy ? l.BidVolume : l.AskVolume) : volume);
    }
}

void Market::stepLocked()
{
    ++steps_;
    const pt::ptime now = nowLocked();
    // The smile drifts round its centre.
    smile_.Level =
        std::clamp(smile_.Level + (uniform() - 0.5) * 0.1 + (smileCentre_.Level - smile_.Level) * 0.01, 5.0, 150.0);
    smile_.Skew += (uniform() - 0.5) * 0.004 + (smileCentre_.Skew - smile_.Skew) * 0.01;
    for (const int w : walkers_) {
        const auto i = static_cast<std::size_t>(w);
        if (uniform() < 0.7) {
            const SimInstrument& s = universe_.Instruments[i];
            const int move = between(1, 3) * (uniform() < 0.5 ? -1 : 1);
            const double next = RoundToStep(live_[i].Price + move * s.PriceStep, s.PriceStep);
            if (next > s.PriceStep)
                live_[i].Price = next;
        }
    }
    for (std::size_t i = 0; i < universe_.Instruments.size(); ++i) {
        const SimInstrument& s = universe_.Instruments[i];
        if (s.Type == Type::Futures && s.Parent >= 0) {
            const double years = std::max(0.0, YearsTo(s.ExpDate, now));
            live_[i].Price = RoundToStep(underlyingPriceLocked(i) * (1 + kCarry * years), s.PriceStep);
        }
    }
    // Instruments someone watches, in universe order.
    std::set<int> quoted = watched_, booked = watched_;
    for (auto& [id, feed] : sessions_) {
        for (auto& [request, sub] : feed.Subscriptions) {
            quoted.insert(sub.Instrument);
            if (sub.Depth)
                booked.insert(sub.Instrument);
        }
    }
    for (const int i : quoted) {
        if (!deleted_[static_cast<std::size_t>(i)])
            priceLocked(static_cast<std::size_t>(i), now, true);
    }
    for (const int i : booked) {
        if (!deleted_[static_cast<std::size_t>(i)])
            bookLocked(static_cast<std::size_t>(i));
    }
    barsLocked(now);
    const auto every = static_cast<std::uint64_t>(std::max<std::int64_t>(1, kVolatilityEvery / options_.Tick));
    const bool volatilityDue = steps_ % every == 0;
    for (auto& [id, feed] : sessions_) {
        for (auto& [request, sub] : feed.Subscriptions)
            gatherLocked(request, sub, feed, volatilityDue);
    }
}

void Market::Step(int count)
{
    for (int k = 0; k < count; ++k) {
        {
            std::lock_guard lock(mutex_);
            stepLocked();
        }
        notifyStep();
    }
}

void Market::Tick()
{
    {
        std::lock_guard lock(mutex_);
        if (paused_)
            return;
        stepLocked();
    }
    notifyStep();
}

void Market::notifyStep()
{
    std::function<void()> listener;
    {
        std::lock_guard lock(mutex_);
        listener = stepListener_;
    }
    if (listener)
        listener();
}

void Market::SetStepListener(std::function<void()> listener)
{
    std::lock_guard lock(mutex_);
    stepListener_ = std::move(listener);
}

InstrumentState Market::State(const std::string& ticker)
{
    std::lock_guard lock(mutex_);
    InstrumentState out;
    auto it = universe_.ByTicker.find(ticker);
    if (it == universe_.ByTicker.end() || deleted_[static_cast<std::size_t>(it->second)])
        return out;
    const auto i = static_cast<std::size_t>(it->second);
    const SimInstrument& s = universe_.Instruments[i];
    const pt::ptime now = nowLocked();
    // Priced at this step (a quote nobody watches is made when asked for).
    if (!live_[i].Quoted || live_[i].PricedAt != steps_)
        priceLocked(i, now, false);
    const Live& l = live_[i];
    out.Instrument = &s;
    out.Expired = !s.ExpDate.is_not_a_date_time() && s.ExpDate <= now;
    out.Bid = l.Bid;
    out.Ask = l.Ask;
    out.Price = l.Price;
    out.PrevSettl = l.PrevSettl;
    out.Last = l.Last;
    if (s.Type != Type::Index)
        std::tie(out.LimitUp, out.LimitDown) = limitsLocked(i);
    if (s.Type == Type::Option) {
        out.UnderlyingPrice = underlyingPriceLocked(i);
        out.Volatility = smile_.At(s.Strike, out.UnderlyingPrice);
        out.Years = std::max(0.0, YearsTo(s.ExpDate, now));
    }
    return out;
}

std::vector<BookFill> Market::Match(const std::string& ticker, bool buy, double limit, double shares)
{
    std::lock_guard lock(mutex_);
    std::vector<BookFill> fills;
    auto it = universe_.ByTicker.find(ticker);
    if (it == universe_.ByTicker.end() || deleted_[static_cast<std::size_t>(it->second)] || !(shares > 0))
        return fills;
    const auto i = static_cast<std::size_t>(it->second);
    const pt::ptime now = nowLocked();
    // The quote and the book of this step.
    if (!live_[i].Quoted || live_[i].PricedAt != steps_)
        priceLocked(i, now, false);
    if (!live_[i].BookBuilt || live_[i].BookAt != steps_)
        bookLocked(i);
    Live& l = live_[i];
    const std::int64_t limitCount = D(limit).Count();
    double left = shares;
    for (int rank = 0; rank < kLevels && left > 0; ++rank) {
        const auto k = static_cast<std::size_t>(buy ? kLevels + rank : rank);
        Exchange::MarketDepthRecord& r = l.Book[k];
        const std::int64_t price = r.Price.Count();
        if (price <= 0 || (buy ? price > limitCount : price < limitCount))
            break;
        double volume = std::floor(r.Volume.ToDouble());
        // A level is made of orders of 1 to 3 contracts; each one met is a
        // fill of its own.
        while (left > 0 && volume > 0) {
            const double take = std::min({left, volume, static_cast<double>(between(1, 3))});
            left -= take;
            volume -= take;
            fills.push_back({r.Price.ToDouble(), take});
            l.LastVolume = take;
            l.DayVolume += take;
        }
        r.Volume = D(volume);
        l.BookVolume[k] = volume;
        if (rank == 0)
            (buy ? l.AskVolume : l.BidVolume) = volume;
        l.Last = r.Price.ToDouble();
        l.LastTime = now;
    }
    return fills;
}

void Market::SetResting(const std::string& ticker, const std::vector<Resting>& resting)
{
    std::lock_guard lock(mutex_);
    auto it = universe_.ByTicker.find(ticker);
    if (it == universe_.ByTicker.end())
        return;
    Live& l = live_[static_cast<std::size_t>(it->second)];
    for (auto& side : l.Resting)
        side.clear();
    for (const Resting& r : resting)
        if (r.Volume > 0)
            l.Resting[r.Buy ? 0 : 1][D(r.Price).Count()] += r.Volume;
}

void Market::AddResting(const std::string& ticker, bool buy, double price, double volume)
{
    std::lock_guard lock(mutex_);
    auto it = universe_.ByTicker.find(ticker);
    if (it == universe_.ByTicker.end() || volume == 0)
        return;
    auto& side = live_[static_cast<std::size_t>(it->second)].Resting[buy ? 0 : 1];
    const auto level = side.try_emplace(D(price).Count(), 0.0).first;
    level->second += volume;
    if (level->second <= 1e-9)
        side.erase(level);
}

void Market::Watch(const std::string& ticker)
{
    std::lock_guard lock(mutex_);
    auto it = universe_.ByTicker.find(ticker);
    if (it != universe_.ByTicker.end())
        watched_.insert(it->second);
}

void Market::SetPaused(bool paused)
{
    std::lock_guard lock(mutex_);
    paused_ = paused;
}

bool Market::Paused() const
{
    std::lock_guard lock(mutex_);
    return paused_;
}

std::uint64_t Market::StepCount() const
{
    std::lock_guard lock(mutex_);
    return steps_;
}

bool Market::SetPrice(const std::string& ticker, double price)
{
    std::lock_guard lock(mutex_);
    auto it = universe_.ByTicker.find(ticker);
    if (it == universe_.ByTicker.end() || !std::isfinite(price) || price <= 0)
        return false;
    if (std::find(walkers_.begin(), walkers_.end(), it->second) == walkers_.end())
        return false;
    const auto i = static_cast<std::size_t>(it->second);
    live_[i].Price = RoundToStep(price, universe_.Instruments[i].PriceStep);
    return true;
}

double Market::Price(const std::string& ticker) const
{
    std::lock_guard lock(mutex_);
    auto it = universe_.ByTicker.find(ticker);
    return it == universe_.ByTicker.end() ? 0 : live_[static_cast<std::size_t>(it->second)].Price;
}

void Market::SetSmile(const Smile& smile)
{
    std::lock_guard lock(mutex_);
    smile_ = smile;
    smileCentre_ = smile;
}

Smile Market::GetSmile() const
{
    std::lock_guard lock(mutex_);
    return smile_;
}

bool Market::DeleteInstrument(const std::string& ticker)
{
    std::lock_guard lock(mutex_);
    auto it = universe_.ByTicker.find(ticker);
    if (it == universe_.ByTicker.end() || deleted_[static_cast<std::size_t>(it->second)])
        return false;
    deleted_[static_cast<std::size_t>(it->second)] = true;
    instrumentsPacket_.reset();
    return true;
}

void Market::ResendDepth()
{
    std::lock_guard lock(mutex_);
    for (auto& [id, feed] : sessions_) {
        for (auto& [request, sub] : feed.Subscriptions)
            sub.DepthSentValid.fill(false);
    }
}

}  // namespace SimServer::Market
