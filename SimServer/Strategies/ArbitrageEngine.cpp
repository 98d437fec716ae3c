// The arbitrage strategy (ArbitrageExecStrategy): while the cost of a lot at
// market is at TargetProfit or below (every leg quoted on the side it
// trades) and fewer than LotCount lots are executed, BasketSize lots (at most what is left) are executed at once.
// The legs with EnableLimitEnter enter by a limit Indent price steps beyond
// their touch (the first of them leads); the others follow the lead's fills
// at market, in proportion; without a leg that enters by a limit every leg
// goes at market at once. MinimalOrders sends one order per lot and leg,
// InvisibleOrders makes the entering orders immediate-or-cancel. Each step
// reports the targets, ExecLot and every leg's values; LotCount lots
// executed: done.
#include <fmt/format.h>

#include <algorithm>

#include "SimServer/Strategies/LegEngine.h"

namespace SimServer::Strategies {

namespace {

class ArbitrageEngine final : public LegEngine {
public:
    void Step(Context& c) override
    {
        const std::vector<Leg> legs = ReadLegs(c);
        if (legs.empty())
            return;
        const Leg* lead = Lead(legs);
        if (lead && !SendFollowers(c, legs, *lead, true))
            return;
        c.TakeFills();
        ReportValues(c, legs, &EnterPrice);
        const std::int64_t done = c.Int("ExecLot");
        const std::int64_t lotCount = c.Int("LotCount");
        if (!c.Orders().empty())
            return;
        if (done >= lotCount) {
            c.Finish();
            return;
        }
        // A leg with nothing to trade against leaves the lot unpriced, not cheap.
        if (!AllQuoted(legs) || MarketCost(legs) > c.Number("TargetProfit"))
            return;
        const std::int64_t lots = std::min(c.Int("BasketSize"), lotCount - done);
        c.Row(fmt::format("Executing {} lot(s) at {}", lots, WriteDouble(MarketCost(legs))));
        const bool minimal = c.Flag("MinimalOrders");
        const std::int64_t orders = minimal ? lots : 1;
        const std::int64_t perOrder = minimal ? 1 : lots;
        for (std::int64_t k = 0; k < orders; ++k) {
            for (const Leg& l : legs) {
                const bool enters = lead && l.LimitEnter;
                if (lead && !enters)
                    continue;  // follows the lead's fills
                const double price = enters ? EnterPrice(l, c) : l.Beyond(l.Depth);
                if (!PlaceOrFail(c, l, l.Shares * perOrder, price, l.Key == (lead ? lead->Key : "") ? kLeadTag : 0))
                    return;
            }
        }
        c.TakeFills();
        if (c.Flag("InvisibleOrders")) {
            // Immediate or cancel: what did not fill at once goes.
            std::vector<std::int64_t> left;
            for (const EngineOrder& o : c.Orders())
                if (o.Tag == kLeadTag || (lead && o.Tag == 0))
                    left.push_back(o.Id);
            for (std::int64_t id : left)
                c.Cancel(id);
        }
        if (lead && SendFollowers(c, legs, *lead, true))
            c.TakeFills();
        ReportValues(c, legs, &EnterPrice);
    }

private:
    // The first leg that enters by a limit; null when none does.
    const Leg* Lead(const std::vector<Leg>& legs)
    {
        for (const Leg& l : legs)
            if (l.LimitEnter && l.Shares != 0) {
                leadTicker_ = l.Ticker;
                return &l;
            }
        leadTicker_.clear();
        return nullptr;
    }
    static double EnterPrice(const Leg& l, Context& c)
    {
        return l.LimitEnter ? l.Beyond(c.Int("Indent")) : l.Beyond(l.Depth);
    }
};

// The demo: a stopped calendar spread on the two index futures, buying the
// near one and selling the far one.
void SpreadDemo(DemoSeeder& d)
{
    const Market::Universe& u = d.GetUniverse();
    std::vector<const Market::SimInstrument*> futures;
    for (const Market::SimInstrument& i : u.Instruments)
        if (i.Type == Exchange::InstrumentType::Futures && i.Ticker.rfind("SXI", 0) == 0)
            futures.push_back(&i);
    if (futures.size() < 2)
        return;
    const Market::SimInstrument& nearFut = *futures[0];
    const Market::SimInstrument& farFut = *futures[1];
    const double spread = d.State(nearFut.Ticker).PrevSettl - d.State(farFut.Ticker).PrevSettl;
    Values params{{"TargetProfit", WriteDouble(Market::RoundToStep(spread, nearFut.PriceStep))},
                  {"LotCount", "2"},
                  {"Comment", "Calendar spread"}};
    for (const auto& [fut, shares] : {std::pair{&nearFut, "1"}, std::pair{&farFut, "-1"}}) {
        const std::string& t = fut->Ticker;
        params[t + "|Ticker"] = t;
        params[t + "|Shares"] = shares;
        params[t + "|EnableLimitEnter"] = "true";
        params[t + "|MaxOrderDepth"] = "0";
        params[t + "|Coeff"] = "1";
    }
    Context& spreadStg = d.Add(24, params);
    d.SetStatus(spreadStg, kStopped);
    spreadStg.Row("Started");
    spreadStg.Row("Stopped");
    d.SpreadRows(spreadStg);
}

}  // namespace

EngineKind ArbitrageKind()
{
    EngineKind k = DeclaredKind("ArbitrageExecStrategy");
    k.Make = [] { return std::unique_ptr<Engine>(std::make_unique<ArbitrageEngine>()); };
    k.Demo = SpreadDemo;
    return k;
}

}  // namespace SimServer::Strategies
