#include "SimServer/Strategies/OrderWork.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "SimServer/Strategies/Engines.h"

namespace SimServer::Strategies {

double StepOf(const Market::InstrumentState& s)
{
    return s.Instrument && s.Instrument->PriceStep > 0 ? s.Instrument->PriceStep : 1;
}

double Nearest(double price, double step)
{
    return Market::RoundToStep(price, step);
}

double Below(double price, double step)
{
    // A hair of tolerance: a price already on the step stays.
    return Market::RoundToStep(std::floor(price / step + 1e-9) * step, step);
}

double Above(double price, double step)
{
    return Market::RoundToStep(std::ceil(price / step - 1e-9) * step, step);
}

double WithinLimits(double price, const Market::InstrumentState& s)
{
    const double step = StepOf(s);
    if (s.LimitUp > 0)
        price = std::min(price, Below(s.LimitUp, step));
    return std::max(price, Above(std::max(step, s.LimitDown), step));
}

const Market::SimInstrument* DemoOption(DemoSeeder& d)
{
    const Market::Universe& u = d.GetUniverse();
    const Market::SimInstrument* futures = FirstIndexFutures(u);
    if (!futures || u.Expiries.size() < 2)
        return nullptr;
    const double at = d.State(futures->Ticker).Price;
    const Market::SimInstrument* best = nullptr;
    for (const Market::SimInstrument& i : u.Instruments) {
        if (i.Type != Exchange::InstrumentType::Option || i.IsPut || i.NoOffers || i.ExpDate != u.Expiries[1] ||
            i.Parent < 0 || u.Instruments[static_cast<std::size_t>(i.Parent)].Ticker != futures->Ticker)
            continue;
        if (!best || std::abs(i.Strike - at) < std::abs(best->Strike - at))
            best = &i;
    }
    return best;
}

double VolatilityOf(Context& c, const std::string& type, double instrument)
{
    if (type == "MarketMaker")
        return c.DefVolatility(c.P("Ticker")).first;
    if (type == "Position")
        return c.DefVolatility(c.P("Ticker")).second;
    return instrument;
}

void OptionReasons(const Market::InstrumentState& state, std::vector<std::string>& reasons)
{
    if (state.Instrument && state.Instrument->Type != Exchange::InstrumentType::Option &&
        state.Instrument->Type != Exchange::InstrumentType::Index)
        reasons.push_back(fmt::format("{} is not an option", state.Instrument->Ticker));
}

void RestOnPlaced(Context& c)
{
    c.Set("SharesRest", c.P("Shares"));
}

void RestOnChanged(Context& c, const std::string& name, Values& echo)
{
    if (name == "Shares" && c.P("SharesRest") != c.P("Shares")) {
        c.Set("SharesRest", c.P("Shares"));
        echo["SharesRest"] = c.P("Shares");
    }
}

void RestOnStart(Context& c, Values& values)
{
    if (c.Status() == kDone || c.Int("SharesRest") == 0) {
        c.Set("SharesRest", c.P("Shares"));
        values["SharesRest"] = c.P("Shares");
    }
}

void RestOnFill(Context& c, std::int64_t shares)
{
    c.Set("SharesRest", WriteInt(c.Int("SharesRest") - shares));
    c.Report({"SharesRest"});
}

std::string SideText(const Context& c, const std::string& at)
{
    const std::int64_t shares = c.Int("Shares");
    return fmt::format("{} {} {} at {}", shares < 0 ? "Sell" : "Buy", std::llabs(shares), c.P("Ticker"), at);
}

void OptionVolatilityEngine::OnPlaced(Context& c)
{
    RestOnPlaced(c);
    read(c);
}

void OptionVolatilityEngine::OnChanged(Context& c, const std::string& name, Values& echo)
{
    RestOnChanged(c, name, echo);
    read(c);
}

void OptionVolatilityEngine::read(const Context& c)
{
    p_.Ticker = c.P("Ticker");
    p_.VolatilityType = c.P("VolatilityType");
    p_.Price = c.Number("Price");
    p_.BasketSize = c.Int("BasketSize");
    ReadParams(c);
}

std::string OptionVolatilityEngine::Describe(const Context& c) const
{
    return SideText(c, fmt::format("volatility {:.2f} ({})", c.Number("Price"), c.P("VolatilityType")));
}

std::vector<std::string> OptionVolatilityEngine::StartReasons(Context& c)
{
    std::vector<std::string> reasons;
    const Market::InstrumentState state = TickerReasons(c, reasons);
    OptionReasons(state, reasons);
    if (c.Int("Shares") == 0)
        reasons.push_back("Shares must not be 0");
    if (c.Int("BasketSize") <= 0)
        reasons.push_back("BasketSize must be above 0");
    if (reasons.empty() && !(VolatilityOf(c, c.P("VolatilityType"), c.Number("Price")) > 0))
        reasons.push_back(fmt::format("No volatility of type {} for {}", c.P("VolatilityType"), c.P("Ticker")));
    return reasons;
}

void OptionVolatilityEngine::OnStart(Context& c, Values& values)
{
    RestOnStart(c, values);
}

void OptionVolatilityEngine::OnFill(Context& c, const EngineOrder&, std::int64_t shares, double)
{
    RestOnFill(c, shares);
}

void OptionVolatilityEngine::Step(Context& c)
{
    OptionStep s;
    s.Ticker = p_.Ticker;
    s.State = c.State(s.Ticker);
    s.Step = StepOf(s.State);
    s.Volatility = VolatilityOf(c, p_.VolatilityType, p_.Price);
    s.Valued = s.Volatility > 0 && ValueOption(s.State, s.Volatility, 0, Exchange::OptionGreeks::kPrice, s.Greeks);
    s.BidVol = ImpliedVolatility(s.State, s.State.Bid);
    s.AskVol = ImpliedVolatility(s.State, s.State.Ask);
    s.LastVol = ImpliedVolatility(s.State, s.State.Last);
    s.Rest = c.Int("SharesRest");
    const double expected = Expected(c, s);
    reported_.Update(c,
                     {Reported::Double(ModelPriceName(), s.Valued ? s.Greeks.Price : 0),
                      Reported::Double("BidVol", s.BidVol), Reported::Double("AskVol", s.AskVol),
                      Reported::Double("LastVol", s.LastVol), Reported::Double("ExpectedOrderPrice", expected),
                      Reported::Double("UseVolatility", s.Volatility)});
    if (!c.Orders().empty()) {
        const EngineOrder& o = c.Orders().front();
        if (Renews(c, s, o, expected)) {
            c.Cancel(o.Id);
            c.TakeFills();
        }
        if (!c.Orders().empty())
            return;
    }
    if (s.Rest == 0) {
        c.Finish();
        return;
    }
    if (!Ready(s, expected))
        return;
    const std::int64_t size = std::min<std::int64_t>(p_.BasketSize, std::llabs(s.Rest));
    const std::int64_t shares = s.Rest > 0 ? size : -size;
    const Context::Placed placed = c.Place(s.Ticker, shares, expected);
    if (placed.Id == 0) {
        c.Fail("Order refused: " + placed.Reason);
        return;
    }
    c.Row(PlacedRow(s, placed.Id, shares, expected));
    c.TakeFills();
    if (c.Orders().empty() && c.Int("SharesRest") == 0)
        c.Finish();
}

}  // namespace SimServer::Strategies
