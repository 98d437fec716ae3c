// The limit strategy (LimitExecStrategy): once the instrument's price
// reaches StopPrice (0: at once; a buy waits for the price to rise to it, a
// sell for it to fall to it), one order of min(BasketSize, what is left) at
// Price; each fill reports SharesRest; nothing left: done. A refused order
// fails the strategy.
#include <boost/date_time/posix_time/posix_time.hpp>
#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "SimServer/Strategies/Engines.h"

namespace SimServer::Strategies {

namespace {

class LimitEngine final : public Engine {
public:
    void OnPlaced(Context& c) override { c.Set("SharesRest", c.P("Shares")); }

    void OnChanged(Context& c, const std::string& name, Values& echo) override
    {
        if (name == "Shares" && c.P("SharesRest") != c.P("Shares")) {
            c.Set("SharesRest", c.P("Shares"));
            echo["SharesRest"] = c.P("Shares");
        }
    }

    std::string Describe(const Context& c) const override
    {
        const std::int64_t shares = c.Int("Shares");
        return fmt::format("{} {} {} at {}", shares < 0 ? "Sell" : "Buy", std::llabs(shares), c.P("Ticker"),
                           c.P("Price"));
    }

    std::vector<std::string> StartReasons(Context& c) override
    {
        std::vector<std::string> reasons;
        const Market::InstrumentState state = TickerReasons(c, reasons);
        if (c.Int("Shares") == 0)
            reasons.push_back("Shares must not be 0");
        if (c.Int("BasketSize") <= 0)
            reasons.push_back("BasketSize must be above 0");
        if (state.Instrument && !OnStep(c.Number("Price"), state.Instrument->PriceStep))
            reasons.push_back(fmt::format("Price {} is not on the price step {}", c.P("Price"),
                                          WriteDouble(state.Instrument->PriceStep)));
        return reasons;
    }

    void OnStart(Context& c, Values& values) override
    {
        if (c.Status() == kDone || c.Int("SharesRest") == 0) {
            c.Set("SharesRest", c.P("Shares"));
            values["SharesRest"] = c.P("Shares");
        }
    }

    void OnFill(Context& c, const EngineOrder&, std::int64_t shares, double) override
    {
        c.Set("SharesRest", WriteInt(c.Int("SharesRest") - shares));
        c.Report({"SharesRest"});
    }

    void Step(Context& c) override
    {
        if (!c.Orders().empty())
            return;
        const std::int64_t rest = c.Int("SharesRest");
        if (rest == 0) {
            c.Finish();
            return;
        }
        const double stop = c.Number("StopPrice");
        if (stop != 0) {
            const double last = c.State(c.P("Ticker")).Price;
            if (rest > 0 ? last < stop : last > stop)
                return;
        }
        const std::int64_t size = std::min<std::int64_t>(c.Int("BasketSize"), std::llabs(rest));
        const std::int64_t shares = rest > 0 ? size : -size;
        const Context::Placed placed = c.Place(c.P("Ticker"), shares, c.Number("Price"));
        if (placed.Id == 0) {
            c.Fail("Order refused: " + placed.Reason);
            return;
        }
        c.Row(fmt::format("Order {} {}@{}", placed.Id, shares, c.P("Price")));
        // A marketable order fills at once.
        c.TakeFills();
        if (c.Orders().empty() && c.Int("SharesRest") == 0)
            c.Finish();
    }
};

// The demo: a new limit strategy on SIMCO and a running one on the index
// futures.
void LimitDemo(DemoSeeder& d)
{
    const Market::Universe& u = d.GetUniverse();
    const Market::SimInstrument* simco = u.Find("SIMCO");
    const Market::SimInstrument* futures = FirstIndexFutures(u);
    if (!simco || !futures)
        return;
    const auto at = [&](const Market::SimInstrument& i, double factor) {
        return WriteDouble(Market::RoundToStep(d.State(i.Ticker).PrevSettl * factor, i.PriceStep));
    };
    // New: buys SIMCO a little below its settlement once it trades at four
    // fifths of it or more (at once, when started); the trader has tuned
    // its price for a while.
    Context& fresh = d.Add(1,
                           {{"Ticker", simco->Ticker},
                            {"Shares", "1"},
                            {"BasketSize", "1"},
                            {"Price", at(*simco, 0.99)},
                            {"StopPrice", at(*simco, 0.8)}});
    for (int k = 0; k < 58; ++k)
        fresh.Row("Price set to " + at(*simco, 0.97 + 0.0005 * (k % 40)));
    fresh.Row("Price set to " + fresh.P("Price"));
    d.SpreadRows(fresh);
    // Running: buys two of the index futures in ones, waiting for the price
    // to rise a fifth (not in a day of the walk).
    Context& running = d.Add(2,
                             {{"Ticker", futures->Ticker},
                              {"Shares", "2"},
                              {"BasketSize", "1"},
                              {"Price", at(*futures, 0.97)},
                              {"StopPrice", at(*futures, 1.2)}});
    d.SetStatus(running, kRunning);
    running.Set("LastStartDate", WriteTicks(running.Now() - boost::posix_time::minutes(59)));
    running.Row("Started");
    for (int k = 0; k < 58; ++k)
        running.Row(fmt::format("Waiting for the price to reach {}: last {}", running.P("StopPrice"),
                                at(*futures, 1 + 0.0002 * (k % 25))));
    d.SpreadRows(running);
}

}  // namespace

EngineKind LimitKind()
{
    EngineKind k = DeclaredKind("LimitExecStrategy");
    k.Make = [] { return std::unique_ptr<Engine>(std::make_unique<LimitEngine>()); };
    k.Demo = LimitDemo;
    return k;
}

}  // namespace SimServer::Strategies
