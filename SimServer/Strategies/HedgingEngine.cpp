// The hedger (HedgingExecStrategy): keeps the book's delta or vega
// (HedgeType) within Level ± Step. At each step it values the book
// (HedgeBook.h); once the level leaves the band it needs
// -(CurrentLevel - Level) / the Ticker's greek contracts, cut toward zero to
// whole baskets, and sends one hedge order of them in the Ticker priced by
// OrderType, shifted Indent steps; the next order waits for that one to
// finish. Reports CurrentLevel, OrderPriceCalc, NeedShares, TickerDelta,
// TickerVega and BaseTicker.
#include <fmt/format.h>

#include <cmath>

#include "SimServer/Strategies/Engines.h"
#include "SimServer/Strategies/HedgeBook.h"

namespace SimServer::Strategies {

namespace {

class HedgingEngine final : public HedgerEngine {
public:
    HedgingEngine() : HedgerEngine(true, false) {}

    std::string Describe(const Context& c) const override
    {
        return fmt::format("{} {} in {} ± {} by {}", c.P("HedgeType"), c.P("Level"), c.P("Ticker"), c.P("Step"),
                           c.P("OrderType"));
    }

    void AddStartReasons(Context& c, std::vector<std::string>& reasons) override
    {
        if (c.Number("Step") < 1)
            reasons.push_back("Step must be at least 1");
    }

    void Step(Context& c) override
    {
        const HedgeBook book = ReadHedgeBook(c, VolatilitySource::Instrument, 1);
        const bool vega = c.P("HedgeType") == "Vega";
        const double level = vega ? book.Vega : book.Delta;
        const double greek = vega ? book.TickerVega : book.TickerDelta;
        const double wanted = c.Number("Level");
        std::int64_t need = 0;
        if (std::fabs(level - wanted) > c.Number("Step") && greek != 0)
            need = WholeBaskets(-(level - wanted) / greek, c.Int("BasketSize"));
        const Market::InstrumentState state = c.State(c.P("Ticker"));
        const double price =
            need == 0 ? 0 : HedgePrice(state, c.P("OrderType"), need, static_cast<int>(c.Int("Indent")));
        c.Update({{"CurrentLevel", WriteDouble(level)},
                  {"TickerDelta", WriteDouble(book.TickerDelta)},
                  {"TickerVega", WriteDouble(book.TickerVega)},
                  {"NeedShares", WriteInt(need)},
                  {"OrderPriceCalc", WriteDouble(price)},
                  {"BaseTicker", book.Base}});
        if (need == 0 || !c.Orders().empty())
            return;
        const Context::Placed placed = c.Place(c.P("Ticker"), need, price);
        if (placed.Id == 0) {
            c.Fail("Hedge order refused: " + placed.Reason);
            return;
        }
        c.Row(fmt::format("Hedge {} at {}: order {} {}@{}", c.P("CurrentLevel"), c.P("Level"), placed.Id, need,
                          WriteDouble(price)));
        c.TakeFills();
    }
};

// The demo: a stopped hedger of SIM-01's delta on the index futures and the
// options held on it.
void HedgerDemo(DemoSeeder& d)
{
    const Market::SimInstrument* futures = FirstIndexFutures(d.GetUniverse());
    if (!futures)
        return;
    Context& c = d.Add(16,
                       {{"Ticker", futures->Ticker},
                        {"HedgeType", "Delta"},
                        {"Level", "0.0"},
                        {"Step", "2.0"},
                        {"OrderType", "Market"},
                        {"BasketSize", "1"}});
    d.SetStatus(c, kStopped);
    c.Row("Stopped");
}

}  // namespace

EngineKind HedgingKind()
{
    EngineKind k = DeclaredKind("HedgingExecStrategy");
    k.Make = [] { return std::unique_ptr<Engine>(std::make_unique<HedgingEngine>()); };
    k.Demo = HedgerDemo;
    return k;
}

}  // namespace SimServer::Strategies
