// The volatility limit (VolatilityLimitExecStrategy), on an option: the
// order's price is the model's price of the option at the volatility that
// VolatilityType picks ("Instrument": Price; "MarketMaker", "Position": the
// default volatilities the trader keeps), shifted OrderIndent steps against
// the trader (a buy pays more, a sell takes less) and put on the step. One
// order of min(BasketSize, what is left) works at a time; once the price it
// should have moves Sensibility steps (at least one) away from its own it is
// cancelled and placed again. Each step reports the theoretical price, the
// volatilities at bid, ask and last, the expected order price and the
// volatility used; each fill SharesRest; nothing left: done.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "SimServer/Strategies/Engines.h"
#include "SimServer/Strategies/OrderWork.h"

namespace SimServer::Strategies {

namespace {

class VolatilityLimitEngine final : public OptionVolatilityEngine {
public:
    void Step(Context& c) override
    {
        const std::string& ticker = c.P("Ticker");
        const Market::InstrumentState s = c.State(ticker);
        const double step = StepOf(s);
        const double vol = VolatilityOf(c, c.P("VolatilityType"), c.Number("Price"));
        Exchange::OptionGreeks g;
        const bool valued = vol > 0 && ValueOption(s, vol, 0, Exchange::OptionGreeks::kPrice, g);
        const std::int64_t rest = c.Int("SharesRest");
        const double indent = static_cast<double>(c.Int("OrderIndent")) * step;
        double expected = 0;
        if (valued)
            expected = rest >= 0 ? Above(g.Price + indent, step) : Below(g.Price - indent, step);
        expected = WithinLimits(expected, s);
        c.Update({{"TPrice", WriteDouble(valued ? g.Price : 0)},
                  {"BidVol", WriteDouble(ImpliedVolatility(s, s.Bid))},
                  {"AskVol", WriteDouble(ImpliedVolatility(s, s.Ask))},
                  {"LastVol", WriteDouble(ImpliedVolatility(s, s.Last))},
                  {"ExpectedOrderPrice", WriteDouble(valued ? expected : 0)},
                  {"UseVolatility", WriteDouble(vol)}});
        if (!c.Orders().empty()) {
            const EngineOrder& o = c.Orders().front();
            const double away = std::max<double>(1, static_cast<double>(c.Int("Sensibility")));
            if (!valued || std::abs(o.Price - expected) >= away * step - 1e-9) {
                c.Row(fmt::format("Order {} moved from {} to {}", o.Id, WriteDouble(o.Price), WriteDouble(expected)));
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
        if (!valued)
            return;
        const std::int64_t size = std::min<std::int64_t>(c.Int("BasketSize"), std::llabs(rest));
        const std::int64_t shares = rest > 0 ? size : -size;
        const Context::Placed placed = c.Place(ticker, shares, expected);
        if (placed.Id == 0) {
            c.Fail("Order refused: " + placed.Reason);
            return;
        }
        c.Row(
            fmt::format("Order {} {}@{} at volatility {}", placed.Id, shares, WriteDouble(expected), WriteDouble(vol)));
        c.TakeFills();
        if (c.Orders().empty() && c.Int("SharesRest") == 0)
            c.Finish();
    }
};

void VolatilityLimitDemo(DemoSeeder& d)
{
    const Market::SimInstrument* option = DemoOption(d);
    if (!option)
        return;
    Context& c = d.Add(4,
                       {{"Ticker", option->Ticker},
                        {"Price", WriteDouble(std::round(d.State(option->Ticker).Volatility * 10) / 10)},
                        {"Shares", "3"},
                        {"BasketSize", "1"}});
    d.SetStatus(c, kStopped);
    c.Row("Started");
    c.Row("Stopped");
    d.SpreadRows(c);
}

}  // namespace

EngineKind VolatilityLimitKind()
{
    EngineKind k;
    k.Schema = {"VolatilityLimitExecStrategy", CommonParams(), {}};
    for (ParamRule p :
         {Param("Price", ParamType::Double, "0.0", 0, kMaxVolatility),
          Param("Shares", ParamType::Int, "0", -kMaxInt32, kMaxInt32),
          Param("BasketSize", ParamType::Int, "1", 0, kMaxInt32),
          Reported("SharesRest", ParamType::Int, "0", -kMaxInt32, kMaxInt32),
          Param("Sensibility", ParamType::Int, "2", 0, kMaxInt32),
          Reported("TPrice", ParamType::Double, "0.0", 0, kMaxPrice),
          Reported("BidVol", ParamType::Double, "0.0", 0, kMaxPrice),
          Reported("AskVol", ParamType::Double, "0.0", 0, kMaxPrice),
          Reported("LastVol", ParamType::Double, "0.0", 0, kMaxPrice),
          Reported("ExpectedOrderPrice", ParamType::Double, "0.0", 0, kMaxPrice),
          Select("VolatilityType", VolatilityTypes()), Param("OrderIndent", ParamType::Int, "0", -kMaxInt32, kMaxInt32),
          Reported("UseVolatility", ParamType::Double, "0.0", 0, kMaxPrice)})
        k.Schema.Params.push_back(std::move(p));
    k.NamePrefix = "VolLimit";
    k.Make = [] { return std::unique_ptr<Engine>(std::make_unique<VolatilityLimitEngine>()); };
    k.Demo = VolatilityLimitDemo;
    return k;
}

}  // namespace SimServer::Strategies
