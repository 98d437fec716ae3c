// The implied-volatility hunter (HunterIVExecStrategy), on an option: the
// target volatility is the one VolatilityType picks ("Instrument": Price).
// A buyer (SharesRest above 0) buys when the ask's implied volatility is at
// or under the target, a seller sells when the bid's is at or over it; the
// order's price is the model's price at the target (UseAsVolatilityLimit)
// or the touch (the ask to buy, the bid to sell), shifted OrderIndent steps
// against the trader, min(BasketSize, what is left) contracts. An order
// lives OrderTimer seconds (0: until filled). Reports SharesRest at fills;
// the volatilities at bid, ask and last, the expected order price, the
// target and if_Price (the model's price at the target) at each step;
// nothing left: done.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "SimServer/Strategies/Engines.h"
#include "SimServer/Strategies/OrderWork.h"

namespace SimServer::Strategies {

namespace {

class HunterIVEngine final : public OptionVolatilityEngine {
public:
    void Step(Context& c) override
    {
        const std::string& ticker = c.P("Ticker");
        const Market::InstrumentState s = c.State(ticker);
        const double step = StepOf(s);
        const double target = VolatilityOf(c, c.P("VolatilityType"), c.Number("Price"));
        Exchange::OptionGreeks g;
        const bool valued = target > 0 && ValueOption(s, target, 0, Exchange::OptionGreeks::kPrice, g);
        const std::int64_t rest = c.Int("SharesRest");
        const bool buy = rest > 0;
        const double bidVol = ImpliedVolatility(s, s.Bid), askVol = ImpliedVolatility(s, s.Ask);
        const double indent = c.Number("OrderIndent") * step;
        double expected = 0;
        if (valued) {
            const double base = c.Flag("UseAsVolatilityLimit") ? g.Price : (buy ? s.Ask : s.Bid);
            expected = base > 0 ? WithinLimits(buy ? Above(base + indent, step) : Below(base - indent, step), s) : 0;
        }
        c.Update({{"BidVol", WriteDouble(bidVol)},
                  {"AskVol", WriteDouble(askVol)},
                  {"LastVol", WriteDouble(ImpliedVolatility(s, s.Last))},
                  {"ExpectedOrderPrice", WriteDouble(expected)},
                  {"UseVolatility", WriteDouble(target)},
                  {"if_Price", WriteDouble(valued ? g.Price : 0)}});
        if (!c.Orders().empty()) {
            const EngineOrder& o = c.Orders().front();
            const std::int64_t timer = c.Int("OrderTimer");
            if (timer > 0 && (c.Now() - o.Placed).total_milliseconds() >= timer * 1000) {
                c.Row(fmt::format("Order {} cancelled after {} s", o.Id, timer));
                c.Cancel(o.Id);
                c.TakeFills();
            }
            if (!c.Orders().empty())
                return;
        }
        if (rest == 0) {
            c.Finish();
            return;
        }
        const bool hit = buy ? askVol > 0 && askVol <= target : bidVol > 0 && bidVol >= target;
        if (!valued || !hit || expected <= 0)
            return;
        const std::int64_t size = std::min<std::int64_t>(c.Int("BasketSize"), std::llabs(rest));
        const std::int64_t shares = buy ? size : -size;
        const Context::Placed placed = c.Place(ticker, shares, expected);
        if (placed.Id == 0) {
            c.Fail("Order refused: " + placed.Reason);
            return;
        }
        c.Row(fmt::format("Order {} {}@{}: {} volatility {} against {}", placed.Id, shares, WriteDouble(expected),
                          buy ? "ask" : "bid", WriteDouble(buy ? askVol : bidVol), WriteDouble(target)));
        c.TakeFills();
        if (c.Orders().empty() && c.Int("SharesRest") == 0)
            c.Finish();
    }
};

void HunterIVDemo(DemoSeeder& d)
{
    const Market::SimInstrument* option = DemoOption(d);
    if (!option)
        return;
    Context& c = d.Add(6,
                       {{"Ticker", option->Ticker},
                        {"Price", WriteDouble(std::round(d.State(option->Ticker).Volatility * 10) / 10 - 1)},
                        {"Shares", "1"},
                        {"OrderTimer", "30"}});
    d.SetStatus(c, kStopped);
    c.Row("Started");
    c.Row("Stopped");
    d.SpreadRows(c);
}

}  // namespace

EngineKind HunterIVKind()
{
    EngineKind k;
    k.Schema = {"HunterIVExecStrategy", CommonParams(), {}};
    for (ParamRule p : {Param("Price", ParamType::Double, "0.0", 0, kMaxVolatility),
                        Param("Shares", ParamType::Int, "0", -kMaxInt32, kMaxInt32),
                        Param("BasketSize", ParamType::Int, "1", 0, kMaxInt32),
                        Reported("SharesRest", ParamType::Int, "0", -kMaxInt32, kMaxInt32),
                        Reported("BidVol", ParamType::Double, "0.0", 0, kMaxPrice),
                        Reported("AskVol", ParamType::Double, "0.0", 0, kMaxPrice),
                        Reported("LastVol", ParamType::Double, "0.0", 0, kMaxPrice),
                        Reported("ExpectedOrderPrice", ParamType::Double, "0.0", 0, kMaxPrice),
                        Select("VolatilityType", VolatilityTypes()),
                        Param("OrderIndent", ParamType::Double, "0.0", -kMaxPrice, kMaxPrice),
                        Reported("UseVolatility", ParamType::Double, "0.0", 0, kMaxPrice),
                        Param("OrderTimer", ParamType::Int, "0", 0, kMaxInt32),
                        Reported("if_Price", ParamType::Double, "0.0", 0, kMaxPrice),
                        Param("UseAsVolatilityLimit", ParamType::Bool, "false")})
        k.Schema.Params.push_back(std::move(p));
    k.NamePrefix = "HunterIV";
    k.Make = [] { return std::unique_ptr<Engine>(std::make_unique<HunterIVEngine>()); };
    k.Demo = HunterIVDemo;
    return k;
}

}  // namespace SimServer::Strategies
