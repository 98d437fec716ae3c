// The re-hedger (ReHedgerExecStrategy), on an equity or a futures: keeps a
// resting buy of BasketSize where the book's delta would fall to MinLevel
// and a resting sell where it would rise to MaxLevel, looking up to
// kReHedgeReach price steps each way from the Ticker's price (options valued with
// their underlying moved alike); a side with no such price, or a buy below
// StopBuyPrice, or a sell above StopSellPrice (0: no limit), has no order.
// Orders are shifted Indent steps toward the market and moved once their
// price is Sensibility steps away from the one found. Reports CurrentLevel,
// BuyPriceCalc, SellPriceCalc, TradedShares, OrderBuyShares, OrderSellShares,
// OrderBuyPrice, OrderSellPrice and OrderRefPrice (the Ticker's price when the
// orders were last placed).
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <tuple>

#include "SimServer/Strategies/Engines.h"
#include "SimServer/Strategies/HedgeBook.h"

namespace SimServer::Strategies {

namespace {

constexpr int kReHedgeBuy = 1;
constexpr int kReHedgeSell = 2;
constexpr int kReHedgeReach = 200;

class ReHedgerEngine final : public HedgerEngine {
public:
    ReHedgerEngine() : HedgerEngine(false, true) {}

    std::string Describe(const Context& c) const override
    {
        return fmt::format("Delta in [{}, {}] by {}", c.P("MinLevel"), c.P("MaxLevel"), c.P("Ticker"));
    }

    void AddStartReasons(Context& c, std::vector<std::string>& reasons) override
    {
        if (c.Number("MaxLevel") < c.Number("MinLevel"))
            reasons.push_back("MaxLevel must not be below MinLevel");
        if (c.Int("Sensibility") < 1)
            reasons.push_back("Sensibility must be at least 1");
    }

    void Step(Context& c) override
    {
        const std::string& ticker = c.P("Ticker");
        const Market::InstrumentState state = c.State(ticker);
        if (!state.Instrument || state.Price <= 0)
            return;
        const double step = state.Instrument->PriceStep;
        const VolatilitySource source = ReadVolatilitySource(c.P("VolatilityType"));
        const double ratio = static_cast<double>(c.Int("OptionEquityRatio"));
        const BookLegs legs = ReadBookLegs(c, source);
        const double level = ValueBook(legs, ratio).Delta;
        const double low = c.Number("MinLevel"), high = c.Number("MaxLevel");
        // The delta at the price k steps away, the underlyings moved alike.
        auto deltaAt = [&](int k) { return ValueBook(legs, ratio, (state.Price + k * step) / state.Price).Delta; };
        double buyAt = 0, sellAt = 0;
        for (int k = 0; k <= kReHedgeReach && buyAt == 0; ++k)
            if (state.Price - k * step > 0 && deltaAt(-k) <= low)
                buyAt = Market::RoundToStep(state.Price - k * step, step);
        for (int k = 0; k <= kReHedgeReach && sellAt == 0; ++k)
            if (deltaAt(k) >= high)
                sellAt = Market::RoundToStep(state.Price + k * step, step);
        const int indent = static_cast<int>(c.Int("Indent"));
        double buy = buyAt > 0 ? buyAt + indent * step : 0;
        double sell = sellAt > 0 ? std::max(step, sellAt - indent * step) : 0;
        if (buy > 0 && buy < c.Number("StopBuyPrice"))
            buy = 0;
        const double stopSell = c.Number("StopSellPrice");
        if (sell > 0 && stopSell > 0 && sell > stopSell)
            sell = 0;
        const std::int64_t basket = c.Int("BasketSize");
        const double moveBy = static_cast<double>(c.Int("Sensibility")) * step;
        bool placed = false;
        for (const auto& [tag, price, shares] :
             {std::tuple{kReHedgeBuy, buy, basket}, std::tuple{kReHedgeSell, sell, -basket}}) {
            const EngineOrder* working = nullptr;
            for (const EngineOrder& o : c.Orders())
                if (o.Tag == tag)
                    working = &o;
            if (working && price > 0 && std::fabs(working->Price - price) < moveBy - step / 2)
                continue;
            if (working) {
                const std::int64_t id = working->Id;
                c.Cancel(id);
                c.Row(fmt::format("Order {} moved", id));
            }
            if (price <= 0)
                continue;
            const Context::Placed order = c.Place(ticker, shares, price, tag);
            if (order.Id == 0) {
                c.Fail("Order refused: " + order.Reason);
                return;
            }
            placed = true;
            c.Row(fmt::format("Order {} {}@{}", order.Id, shares, WriteDouble(price)));
        }
        Values values{{"CurrentLevel", WriteDouble(level)},
                      {"BuyPriceCalc", WriteDouble(buyAt)},
                      {"SellPriceCalc", WriteDouble(sellAt)}};
        if (placed)
            values["OrderRefPrice"] = WriteDouble(state.Price);
        c.Update(values);
        if (placed)
            c.TakeFills();
        reportOrders(c);
    }

    void OnOrderDone(Context& c, const EngineOrder&) override { reportOrders(c); }

private:
    static void reportOrders(Context& c)
    {
        std::int64_t buyShares = 0, sellShares = 0;
        double buyPrice = 0, sellPrice = 0;
        for (const EngineOrder& o : c.Orders()) {
            if (o.Tag == kReHedgeBuy) {
                buyShares = o.Left;
                buyPrice = o.Price;
            } else if (o.Tag == kReHedgeSell) {
                sellShares = o.Left;
                sellPrice = o.Price;
            }
        }
        c.Update({{"OrderBuyShares", WriteInt(buyShares)},
                  {"OrderSellShares", WriteInt(sellShares)},
                  {"OrderBuyPrice", WriteDouble(buyPrice)},
                  {"OrderSellPrice", WriteDouble(sellPrice)}});
    }
};

// The demo: a stopped re-hedger of SIM-01's delta on the index futures.
void ReHedgerDemo(DemoSeeder& d)
{
    const Market::SimInstrument* futures = FirstIndexFutures(d.GetUniverse());
    if (!futures)
        return;
    const double price = d.State(futures->Ticker).PrevSettl;
    Context& c = d.Add(18,
                       {{"Ticker", futures->Ticker},
                        {"BasketSize", "1"},
                        {"MinLevel", "-1.0"},
                        {"MaxLevel", "1.0"},
                        {"StopBuyPrice", WriteDouble(Market::RoundToStep(price * 0.9, futures->PriceStep))},
                        {"StopSellPrice", WriteDouble(Market::RoundToStep(price * 1.1, futures->PriceStep))}});
    d.SetStatus(c, kStopped);
    c.Row("Stopped");
}

}  // namespace

EngineKind ReHedgerKind()
{
    EngineKind k = DeclaredKind("ReHedgerExecStrategy");
    k.Make = [] { return std::unique_ptr<Engine>(std::make_unique<ReHedgerEngine>()); };
    k.Demo = ReHedgerDemo;
    return k;
}

}  // namespace SimServer::Strategies
