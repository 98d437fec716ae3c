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
protected:
    void ReadParams(const Context& c) override
    {
        orderIndent_ = c.Int("OrderIndent");
        sensibility_ = c.Int("Sensibility");
    }

    const char* ModelPriceName() const override { return "TPrice"; }

    double Expected(Context&, const OptionStep& s) const override
    {
        const double indent = static_cast<double>(orderIndent_) * s.Step;
        double expected = 0;
        if (s.Valued)
            expected = s.Rest >= 0 ? Above(s.Greeks.Price + indent, s.Step) : Below(s.Greeks.Price - indent, s.Step);
        return s.Valued ? WithinLimits(expected, s.State) : 0;
    }

    bool Renews(Context& c, const OptionStep& s, const EngineOrder& o, double expected) const override
    {
        const double away = std::max<double>(1, static_cast<double>(sensibility_));
        if (s.Valued && std::abs(o.Price - expected) < away * s.Step - 1e-9)
            return false;
        c.Row(fmt::format("Order {} moved from {} to {}", o.Id, WriteDouble(o.Price), WriteDouble(expected)));
        return true;
    }

    bool Ready(const OptionStep& s, double) const override { return s.Valued; }

    std::string PlacedRow(const OptionStep& s, std::int64_t id, std::int64_t shares, double expected) const override
    {
        return fmt::format("Order {} {}@{} at volatility {:.2f}", id, shares, WriteDouble(expected), s.Volatility);
    }

private:
    std::int64_t orderIndent_ = 0, sensibility_ = 0;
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
    EngineKind k = DeclaredKind("VolatilityLimitExecStrategy");
    k.Make = [] { return std::unique_ptr<Engine>(std::make_unique<VolatilityLimitEngine>()); };
    k.Demo = VolatilityLimitDemo;
    return k;
}

}  // namespace SimServer::Strategies
