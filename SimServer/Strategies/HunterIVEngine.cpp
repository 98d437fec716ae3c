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
protected:
    void ReadParams(const Context& c) override
    {
        orderIndent_ = c.Number("OrderIndent");
        atModel_ = c.Flag("UseAsVolatilityLimit");
        timer_ = c.Int("OrderTimer");
    }

    const char* ModelPriceName() const override { return "if_Price"; }

    double Expected(Context&, const OptionStep& s) const override
    {
        if (!s.Valued)
            return 0;
        const bool buy = s.Rest > 0;
        const double indent = orderIndent_ * s.Step;
        const double base = atModel_ ? s.Greeks.Price : (buy ? s.State.Ask : s.State.Bid);
        return base > 0 ? WithinLimits(buy ? Above(base + indent, s.Step) : Below(base - indent, s.Step), s.State) : 0;
    }

    bool Renews(Context& c, const OptionStep&, const EngineOrder& o, double) const override
    {
        const std::int64_t timer = timer_;
        if (timer <= 0 || (c.Now() - o.Placed).total_milliseconds() < timer * 1000)
            return false;
        c.Row(fmt::format("Order {} cancelled after {} s", o.Id, timer));
        return true;
    }

    bool Ready(const OptionStep& s, double expected) const override
    {
        const bool hit =
            s.Rest > 0 ? s.AskVol > 0 && s.AskVol <= s.Volatility : s.BidVol > 0 && s.BidVol >= s.Volatility;
        return s.Valued && hit && expected > 0;
    }

    std::string PlacedRow(const OptionStep& s, std::int64_t id, std::int64_t shares, double expected) const override
    {
        const bool buy = s.Rest > 0;
        return fmt::format("Order {} {}@{}: {} volatility {:.2f} against {:.2f}", id, shares, WriteDouble(expected),
                           buy ? "ask" : "bid", buy ? s.AskVol : s.BidVol, s.Volatility);
    }

private:
    double orderIndent_ = 0;
    bool atModel_ = false;  // UseAsVolatilityLimit
    std::int64_t timer_ = 0;  // OrderTimer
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
    EngineKind k = DeclaredKind("HunterIVExecStrategy");
    k.Make = [] { return std::unique_ptr<Engine>(std::make_unique<HunterIVEngine>()); };
    k.Demo = HunterIVDemo;
    return k;
}

}  // namespace SimServer::Strategies
