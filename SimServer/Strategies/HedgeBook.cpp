#include "SimServer/Strategies/HedgeBook.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "SimServer/Strategies/Engines.h"

namespace SimServer::Strategies {

namespace {

using Exchange::InstrumentType::Equity;
using Exchange::InstrumentType::Futures;
using Exchange::InstrumentType::Index;
using Exchange::InstrumentType::Option;

// An instrument as the book holds it: its state and, for an option, the
// volatility it is valued at.
BookLegs::Leg LegOf(Context& c, const std::string& ticker, double shares, VolatilitySource source)
{
    BookLegs::Leg leg;
    leg.Shares = shares;
    leg.State = c.State(ticker);
    if (!leg.State.Instrument || leg.State.Instrument->Type != Option)
        return leg;
    leg.Volatility = leg.State.Volatility;
    if (source != VolatilitySource::Instrument) {
        const auto kept = c.DefVolatility(ticker);
        const double chosen = source == VolatilitySource::MarketMaker ? kept.first : kept.second;
        if (chosen > 0)
            leg.Volatility = chosen;
    }
    return leg;
}

// The greeks of one contract: an option's by the model at its volatility.
void Greeks(const BookLegs::Leg& leg, double ratio, double move, double& delta, double& vega)
{
    delta = 0;
    vega = 0;
    if (!leg.State.Instrument)
        return;
    if (leg.State.Instrument->Type != Option) {
        delta = 1;
        return;
    }
    Market::InstrumentState s = leg.State;
    s.UnderlyingPrice *= move;
    Exchange::OptionGreeks g;
    if (!ValueOption(s, leg.Volatility, 0, Exchange::OptionGreeks::kDelta | Exchange::OptionGreeks::kVega, g))
        return;
    delta = g.Delta * ratio;
    vega = g.Vega * ratio;
}

}  // namespace

VolatilitySource ReadVolatilitySource(const std::string& text)
{
    if (text == "MarketMaker")
        return VolatilitySource::MarketMaker;
    if (text == "Position")
        return VolatilitySource::Position;
    return VolatilitySource::Instrument;
}

int BaseOf(const Market::Universe& u, int instrument)
{
    if (instrument < 0 || static_cast<std::size_t>(instrument) >= u.Instruments.size())
        return -1;
    const Market::SimInstrument& s = u.Instruments[static_cast<std::size_t>(instrument)];
    switch (s.Type) {
    case Option: return s.Parent < 0 ? -1 : BaseOf(u, s.Parent);
    case Futures: return s.Parent < 0 ? instrument : BaseOf(u, s.Parent);
    default: return instrument;
    }
}

BookLegs ReadBookLegs(Context& c, VolatilitySource source)
{
    BookLegs legs;
    const Market::Universe& u = c.GetMarket().GetUniverse();
    const auto at = u.ByTicker.find(c.P("Ticker"));
    if (at == u.ByTicker.end())
        return legs;
    const int base = BaseOf(u, at->second);
    if (base < 0)
        return legs;
    legs.Base = u.Instruments[static_cast<std::size_t>(base)].Ticker;
    legs.Ticker = LegOf(c, c.P("Ticker"), 1, source);
    const std::string& group = c.P("PosGroup");
    for (const Remote::PositionData& p : c.AccountPositions()) {
        if (!group.empty() && p.Group != group)
            continue;
        const auto held = u.ByTicker.find(p.Ticker);
        if (held == u.ByTicker.end() || BaseOf(u, held->second) != base)
            continue;
        const double shares = p.Shares.ToDouble();
        if (shares != 0)
            legs.Held.push_back(LegOf(c, p.Ticker, shares, source));
    }
    return legs;
}

HedgeBook ValueBook(const BookLegs& legs, double ratio, double move)
{
    HedgeBook book;
    book.Base = legs.Base;
    book.Positions = legs.Held.size();
    Greeks(legs.Ticker, ratio, move, book.TickerDelta, book.TickerVega);
    for (const BookLegs::Leg& leg : legs.Held) {
        double delta = 0, vega = 0;
        Greeks(leg, ratio, move, delta, vega);
        book.Delta += leg.Shares * delta;
        book.Vega += leg.Shares * vega;
    }
    return book;
}

HedgeBook ReadHedgeBook(Context& c, VolatilitySource source, double ratio)
{
    return ValueBook(ReadBookLegs(c, source), ratio);
}

double HedgePrice(const Market::InstrumentState& s, const std::string& orderType, std::int64_t shares, int indent,
                  bool mid)
{
    if (!s.Instrument)
        return 0;
    const bool buy = shares > 0;
    const double step = s.Instrument->PriceStep;
    double price = s.Price;
    if (mid && s.Bid > 0 && s.Ask > 0)
        price = (s.Bid + s.Ask) / 2;
    else if (orderType == "Market")
        price = buy ? s.Ask : s.Bid;
    else if (orderType == "Spread")
        price = buy ? s.Bid : s.Ask;
    if (price <= 0)
        price = s.Price;
    price += (buy ? 1 : -1) * indent * step;
    return std::max(step, Market::RoundToStep(price, step));
}

std::int64_t WholeBaskets(double need, std::int64_t basket)
{
    if (basket <= 0 || std::isnan(need))
        return 0;
    // A need past any count is held to the most baskets an order may carry.
    const double most = std::floor(kMaxInt32 / static_cast<double>(basket));
    const double baskets = std::clamp(std::trunc(need / static_cast<double>(basket)), -most, most);
    return static_cast<std::int64_t>(baskets) * basket;
}

std::vector<std::string> HedgeStartReasons(Context& c, bool optionsTaken)
{
    std::vector<std::string> reasons;
    const Market::InstrumentState state = TickerReasons(c, reasons);
    if (state.Instrument && state.Instrument->Type == Option && !optionsTaken)
        reasons.push_back(
            fmt::format("{} is an option: the strategy trades an equity or a futures", state.Instrument->Ticker));
    const std::string& type = c.P("HedgeType");
    if (!type.empty() && type != "Delta" && type != "Vega")
        reasons.push_back(fmt::format("HedgeType '{}' is neither Delta nor Vega", Printable(type)));
    if (c.Int("BasketSize") <= 0)
        reasons.push_back("BasketSize must be above 0");
    if (reasons.empty()) {
        const HedgeBook book = ReadHedgeBook(c, VolatilitySource::Instrument, 1);
        if (book.Base.empty())
            reasons.push_back(fmt::format("{} has no underlying to hedge", c.P("Ticker")));
        else if (book.Positions == 0)
            reasons.push_back(c.P("PosGroup").empty() ? fmt::format("No positions on {} to hedge", book.Base)
                                                      : fmt::format("No positions on {} in the group '{}' to hedge",
                                                                    book.Base, Printable(c.P("PosGroup"))));
    }
    return reasons;
}

std::vector<std::string> HedgerEngine::StartReasons(Context& c)
{
    std::vector<std::string> reasons = HedgeStartReasons(c, optionsTaken_);
    AddStartReasons(c, reasons);
    return reasons;
}

void HedgerEngine::OnStart(Context& c, Values& values)
{
    if (!countsTraded_)
        return;
    c.Set("TradedShares", "0");
    values["TradedShares"] = "0";
}

void HedgerEngine::OnFill(Context& c, const EngineOrder&, std::int64_t shares, double)
{
    if (!countsTraded_)
        return;
    c.Set("TradedShares", WriteInt(c.Int("TradedShares") + std::llabs(shares)));
    c.Report({"TradedShares"});
}

}  // namespace SimServer::Strategies
