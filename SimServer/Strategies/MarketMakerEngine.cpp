// The market maker (MarketMakerExecStrategy): quotes both sides of one
// instrument around a reference that Type picks: "LastPrice" the last
// trade (the mark before any), "TPrice" the model's price of the option at
// Volatility, "Spread" the middle of bid and ask, "DefVolatility" the
// model's price at the trader's market-maker volatility. The bid lies
// Spread/2 + Indent steps under the reference, the ask as far above it,
// both shifted Shift steps; each side is an order of Shares (less when it
// would pass MaxShares), and a side stops while the position has reached
// MaxShares its way. A quote whose price should move Sensibility steps (at
// least one) is cancelled and placed again. Reports the two quotes, the
// reference and the volatility used (0 when none is); runs until stopped.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "SimServer/Strategies/Engines.h"
#include "SimServer/Strategies/OrderWork.h"

namespace SimServer::Strategies {

namespace {

constexpr int kBuy = 1, kSell = 2;

class MarketMakerEngine final : public Engine {
public:
    void OnPlaced(Context& c) override { read(c); }
    void OnChanged(Context& c, const std::string&, Values&) override { read(c); }

    std::string Describe(const Context& c) const override
    {
        return fmt::format("Quote {} x{} around {}", c.P("Ticker"), c.P("Shares"), c.P("Type"));
    }

    std::vector<std::string> StartReasons(Context& c) override
    {
        std::vector<std::string> reasons;
        const Market::InstrumentState state = TickerReasons(c, reasons);
        if (c.Int("Shares") <= 0)
            reasons.push_back("Shares must be above 0");
        if (c.Int("Sensibility") == 0)
            reasons.push_back("Sensibility must not be 0");
        const std::string& type = c.P("Type");
        const bool isOption = state.Instrument && state.Instrument->Type == Exchange::InstrumentType::Option;
        if (state.Instrument && (type == "TPrice" || type == "DefVolatility") && !isOption)
            reasons.push_back(
                fmt::format("{} is not an option: its price can't come from a volatility", c.P("Ticker")));
        else if (type == "TPrice" && !(c.Number("Volatility") > 0))
            reasons.push_back("Volatility must be above 0");
        else if (isOption && type == "DefVolatility" && !(c.DefVolatility(c.P("Ticker")).first > 0))
            reasons.push_back(fmt::format("No market-maker volatility for {}", c.P("Ticker")));
        return reasons;
    }

    void Step(Context& c) override
    {
        const std::string& ticker = p_.Ticker;
        const Market::InstrumentState s = c.State(ticker);
        const double step = StepOf(s);
        double vol = 0, reference = 0;
        if (p_.Type == Reference::Model || p_.Type == Reference::DefVolatility) {
            vol = p_.Type == Reference::Model ? p_.Volatility : c.DefVolatility(ticker).first;
            Exchange::OptionGreeks g;
            if (vol > 0 && ValueOption(s, vol, 0, Exchange::OptionGreeks::kPrice, g))
                reference = g.Price;
        } else if (p_.Type == Reference::Spread) {
            reference = s.Bid > 0 && s.Ask > 0 ? (s.Bid + s.Ask) / 2 : 0;
        } else {
            reference = s.Last > 0 ? s.Last : s.Price;
        }
        const double half = static_cast<double>(p_.Spread) / 2 + p_.Indent;
        const double shift = static_cast<double>(p_.Shift) * step;
        const std::int64_t held = c.Position(ticker).Shares;
        const std::int64_t most = p_.MaxShares;
        const std::int64_t shares = p_.Shares;
        struct Side {
            int Tag;
            double Price;
            std::int64_t Shares;
        };
        const Side sides[] = {
            {kBuy, reference > 0 ? WithinLimits(Below(reference - half * step + shift, step), s) : 0,
             std::min(shares, most - held)},
            {kSell, reference > 0 ? WithinLimits(Above(reference + half * step + shift, step), s) : 0,
             std::min(shares, most + held)},
        };
        const double away = std::max<double>(1, static_cast<double>(std::llabs(p_.Sensibility))) * step - 1e-9;
        for (const Side& side : sides) {
            const EngineOrder* working = nullptr;
            for (const EngineOrder& o : c.Orders())
                working = o.Tag == side.Tag ? &o : working;
            const bool wanted = side.Price > 0 && side.Shares > 0;
            if (working && (!wanted || std::abs(working->Price - side.Price) >= away)) {
                c.Cancel(working->Id);
                c.TakeFills();
                working = nullptr;
                for (const EngineOrder& o : c.Orders())
                    working = o.Tag == side.Tag ? &o : working;
            }
            if (working || !wanted)
                continue;
            const std::int64_t signedShares = side.Tag == kBuy ? side.Shares : -side.Shares;
            const Context::Placed placed = c.Place(ticker, signedShares, side.Price, side.Tag);
            if (placed.Id == 0) {
                c.Fail("Order refused: " + placed.Reason);
                return;
            }
            c.Row(fmt::format("Order {} {}@{}", placed.Id, signedShares, WriteDouble(side.Price)));
            c.TakeFills();
        }
        report(c, reference, vol);
    }

    void OnFill(Context& c, const EngineOrder&, std::int64_t, double) override { report(c, reference_, vol_); }

private:
    // The parameters a step reads, as the trader set them.
    // The reference Type picks.
    enum class Reference { LastPrice, Model, Spread, DefVolatility };
    struct Params {
        std::string Ticker;
        Reference Type = Reference::LastPrice;
        double Volatility = 0, Indent = 0;
        std::int64_t Spread = 0, Shift = 0, MaxShares = 0, Shares = 0, Sensibility = 0;
    };

    void read(const Context& c)
    {
        p_.Ticker = c.P("Ticker");
        const std::string& type = c.P("Type");
        p_.Type = type == "TPrice"    ? Reference::Model
            : type == "DefVolatility" ? Reference::DefVolatility
            : type == "Spread"        ? Reference::Spread
                                      : Reference::LastPrice;
        p_.Volatility = c.Number("Volatility");
        p_.Indent = c.Number("Indent");
        p_.Spread = c.Int("Spread");
        p_.Shift = c.Int("Shift");
        p_.MaxShares = c.Int("MaxShares");
        p_.Shares = c.Int("Shares");
        p_.Sensibility = c.Int("Sensibility");
    }

    void report(Context& c, double reference, double vol)
    {
        reference_ = reference;
        vol_ = vol;
        const EngineOrder *buy = nullptr, *sell = nullptr;
        for (const EngineOrder& o : c.Orders())
            (o.Tag == kBuy ? buy : sell) = &o;
        reported_.Update(
            c,
            {Reported::Double("BuyPrice", buy ? buy->Price : 0), Reported::Int("BuyShares", buy ? buy->Left : 0),
             Reported::Double("SellPrice", sell ? sell->Price : 0), Reported::Int("SellShares", sell ? -sell->Left : 0),
             Reported::Double("ReferenceValue", reference), Reported::Double("UseVolatility", vol)});
    }

    Params p_;
    ReportedNumbers<6> reported_;
    double reference_ = 0, vol_ = 0;
};

void MarketMakerDemo(DemoSeeder& d)
{
    const Market::SimInstrument* futures = FirstIndexFutures(d.GetUniverse());
    if (!futures)
        return;
    Context& c = d.Add(5, {{"Ticker", futures->Ticker}, {"Shares", "2"}, {"MaxShares", "10"}});
    d.SetStatus(c, kStopped);
    c.Row("Started");
    c.Row("Stopped");
    d.SpreadRows(c);
}

}  // namespace

EngineKind MarketMakerKind()
{
    EngineKind k = DeclaredKind("MarketMakerExecStrategy");
    k.Make = [] { return std::unique_ptr<Engine>(std::make_unique<MarketMakerEngine>()); };
    k.Demo = MarketMakerDemo;
    return k;
}

}  // namespace SimServer::Strategies
