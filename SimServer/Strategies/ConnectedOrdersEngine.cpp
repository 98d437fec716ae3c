// The connected-orders strategy (ConnectedOrdersExecStrategy): the first leg
// works a limit order for the lots still to execute, at the price that makes
// a lot cost TargetProfit with the other legs at their touch (none while one
// of them has no quote to trade against); it is moved
// when that price is Sensibility price steps or more away. Each fill of it
// sends the other legs at market, in proportion. LotCount lots executed:
// done.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "SimServer/Strategies/LegEngine.h"

namespace SimServer::Strategies {

namespace {

class ConnectedOrdersEngine final : public LegEngine {
public:
    void Step(Context& c) override
    {
        const std::vector<Leg> legs = ReadLegs(c);
        if (legs.empty())
            return;
        const Leg& lead = legs.front();
        leadTicker_ = lead.Ticker;
        if (!SendFollowers(c, legs, lead, false))
            return;
        c.TakeFills();
        ReportValues(c, legs, &EnterPrice);
        const std::int64_t lotCount = c.Int("LotCount");
        const std::int64_t leadDue = lead.Shares * lotCount - leadFilled_;
        const EngineOrder* working = nullptr;
        bool othersWorking = false;
        for (const EngineOrder& o : c.Orders()) {
            if (o.Tag == kLeadTag)
                working = &o;
            else
                othersWorking = true;
        }
        if (leadDue == 0) {
            if (!othersWorking && c.Int("ExecLot") >= lotCount)
                c.Finish();
            return;
        }
        // The lead's price needs every other leg's touch: without one it
        // waits (a working order stays where it is).
        if (!AllQuoted({legs.begin() + 1, legs.end()}))
            return;
        const double price = EnterPrice(lead, c);
        std::int64_t due = leadDue;
        if (working) {
            const double sensibility = static_cast<double>(c.Int("Sensibility")) * lead.Step;
            if (std::fabs(working->Price - price) < std::max(sensibility, lead.Step / 2))
                return;
            const std::int64_t moved = working->Id;
            c.Cancel(moved);
            c.Row(fmt::format("Order {} moved to {}", moved, WriteDouble(price)));
            // The old order's end is reported before the order that replaces
            // it: the leg shows one order, the one working. What it filled
            // before the cancel is no longer due.
            c.TakeFills();
            due = lead.Shares * lotCount - leadFilled_;
            if (due == 0)
                return;
        }
        if (PlaceOrFail(c, lead, due, price, kLeadTag))
            c.TakeFills();
    }

private:
    // The lead's price at which a lot costs TargetProfit, the others at their
    // touch; the other legs' own touch.
    static double EnterPrice(const Leg& l, Context& c)
    {
        const std::vector<Leg> legs = ReadLegs(c);
        if (legs.empty() || legs.front().Key != l.Key || l.Shares == 0 || l.Coeff == 0 || l.Step <= 0)
            return l.Touch();
        double others = 0;
        for (const Leg& o : legs)
            if (o.Key != l.Key)
                others += static_cast<double>(o.Coeff * o.Shares) * o.Touch();
        const double price = (c.Number("TargetProfit") - others) / static_cast<double>(l.Coeff * l.Shares);
        // Never worse than the target: a buy rounds down, a sell up.
        const double steps = price / l.Step;
        double rounded = (l.Buys() ? std::floor(steps + 1e-9) : std::ceil(steps - 1e-9)) * l.Step;
        // Within the day's limits: a price past them is not taken.
        if (l.State.LimitUp > 0)
            rounded = std::min(rounded, l.State.LimitUp);
        if (l.State.LimitDown > 0)
            rounded = std::max(rounded, l.State.LimitDown);
        return Market::RoundToStep(std::max(rounded, l.Step), l.Step);
    }
};

}  // namespace

EngineKind ConnectedOrdersKind()
{
    EngineKind k = DeclaredKind("ConnectedOrdersExecStrategy");
    k.Make = [] { return std::unique_ptr<Engine>(std::make_unique<ConnectedOrdersEngine>()); };
    return k;
}

}  // namespace SimServer::Strategies
