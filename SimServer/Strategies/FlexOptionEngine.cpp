// The flexible options (BuyFlexOptionExecStrategy,
// SellFlexOptionExecStrategy): a synthetic option of Shares contracts on
// Ticker (a futures or an equity), delta-hedged in Ticker.
//
// At the start the strike is fixed, Strike as entered ("Fixed") or the
// last price shifted StrikeIndent steps ("Last"; fixed again once the last
// price has moved StrikeSens steps from where it was fixed, never when
// StrikeSens is 0), and the expiry: ExpDateFixed as entered ("Fixed") or
// ExpDateCount days or hours from the start; both are reported
// (StrikeValue, ExpDateValue: the entered texts themselves when fixed).
//
// Each step values the option with the program's model at Volatility and
// Rate (CurOptPrice, CurOptDelta per contract) and reports CurrentDelta:
// Shares x the option's delta plus the strategy's position in Ticker. Once
// CurrentDelta leaves [MinLevel, MaxLevel] an order of min(BasketSize,
// what brings it back to the band's middle, in whole contracts; one when
// that is less than one but more than half) goes out at the touch (the ask
// to buy, the bid to sell; the middle of the two with MiddleSpreadMode)
// shifted OrderIndent steps against the trader; BuyPrice and SellPrice are
// those prices now. The buyer's order is placed again after OrderTimeout
// seconds (0: never), the seller's once its price has moved Sensibility
// steps (at least one); an order whose side is no longer needed is
// cancelled. At the expiry the strategy is done.
#include <boost/date_time/posix_time/posix_time.hpp>
#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "Protocol/Packets/WireForms.h"
#include "SimServer/Strategies/Engines.h"
#include "SimServer/Strategies/OrderWork.h"

namespace SimServer::Strategies {

namespace pt = boost::posix_time;

namespace {

class FlexOptionEngine final : public Engine {
public:
    explicit FlexOptionEngine(bool buyer) : buyer_(buyer) {}

    void OnPlaced(Context& c) override { read(c); }
    void OnChanged(Context& c, const std::string&, Values&) override { read(c); }

    std::string Describe(const Context& c) const override
    {
        return fmt::format("{} {} {} on {} at volatility {:.2f}", buyer_ ? "Buy" : "Sell", c.P("Shares"),
                           c.P("OptionType"), c.P("Ticker"), c.Number("Volatility"));
    }

    std::vector<std::string> StartReasons(Context& c) override
    {
        std::vector<std::string> reasons;
        const Market::InstrumentState state = TickerReasons(c, reasons);
        if (state.Instrument && state.Instrument->Type == Exchange::InstrumentType::Option)
            reasons.push_back(
                fmt::format("{} is an option: a flex option is written on a futures or an equity", c.P("Ticker")));
        if (!(c.Number("Volatility") > 0))
            reasons.push_back("Volatility must be above 0");
        if (c.Int("Shares") == 0)
            reasons.push_back("Shares must not be 0");
        if (c.Int("BasketSize") <= 0)
            reasons.push_back("BasketSize must be above 0");
        if (c.Number("MinLevel") > c.Number("MaxLevel"))
            reasons.push_back("MinLevel must not be above MaxLevel");
        if (c.P("StrikeType") == "Fixed" && !(c.Number("Strike") > 0))
            reasons.push_back("Strike must be above 0");
        if (c.P("StrikeType") == "Last" && state.Instrument && !(lastOf(state) > 0))
            reasons.push_back(fmt::format("{} has no last price", c.P("Ticker")));
        if (c.P("ExpDateType") == "Fixed") {
            if (c.Int("ExpDateFixed") == 0)
                reasons.push_back("No expiry is set");
            else if (expiryOf(c, c.Now()) <= c.Now())
                reasons.push_back(fmt::format("The expiry {} has passed", pt::to_simple_string(expiryOf(c, c.Now()))));
        } else if (c.Int("ExpDateCount") <= 0) {
            reasons.push_back("ExpDateCount must be above 0");
        }
        return reasons;
    }

    void OnStart(Context& c, Values& values) override
    {
        expiry_ = expiryOf(c, c.Now());
        values["ExpDateValue"] = c.P("ExpDateType") == "Fixed" ? c.P("ExpDateFixed") : WriteTicks(expiry_);
        fixStrike(c, c.State(c.P("Ticker")));
        values["StrikeValue"] = c.P("StrikeValue");
        c.Set("ExpDateValue", values["ExpDateValue"]);
    }

    void Step(Context& c) override
    {
        if (expiry_.is_special()) {
            // Running without a start of its own (a status set by script).
            Values values;
            OnStart(c, values);
        }
        if (c.Now() >= expiry_) {
            c.Row("Expired");
            c.Finish();
            return;
        }
        const std::string& ticker = p_.Ticker;
        const Market::InstrumentState s = c.State(ticker);
        const double step = StepOf(s);
        const double last = lastOf(s);
        const std::int64_t sens = p_.StrikeSens;
        if (p_.StrikeLast && sens > 0 && last > 0 &&
            std::abs(last - fixedAt_) >= static_cast<double>(sens) * step - 1e-9) {
            fixStrike(c, s);
            c.Report({"StrikeValue"});
            c.Row(fmt::format("Strike fixed at {}", c.P("StrikeValue")));
        }
        const double years = static_cast<double>((expiry_ - c.Now()).total_milliseconds()) / (365.0 * 86400000.0);
        Exchange::OptionGreeks g;
        Exchange::BlackScholesPriceModel::CalculateForYears(
            last, strike_, p_.Put, p_.Volatility, p_.Rate, years,
            Exchange::OptionGreeks::kPrice | Exchange::OptionGreeks::kDelta, g);
        const double hedge = static_cast<double>(c.Position(ticker).Shares);
        const double delta = static_cast<double>(p_.Shares) * g.Delta + hedge;
        const double indent = static_cast<double>(p_.OrderIndent) * step;
        const bool middle = p_.Middle && s.Bid > 0 && s.Ask > 0;
        const double buyBase = middle ? (s.Bid + s.Ask) / 2 : s.Ask;
        const double sellBase = middle ? (s.Bid + s.Ask) / 2 : s.Bid;
        const double buyPrice = buyBase > 0 ? WithinLimits(Above(buyBase + indent, step), s) : 0;
        const double sellPrice = sellBase > 0 ? WithinLimits(Below(sellBase - indent, step), s) : 0;
        reported_.Update(c,
                         {Reported::Double("CurOptPrice", g.Price), Reported::Double("CurOptDelta", g.Delta),
                          Reported::Double("CurrentDelta", delta), Reported::Double("BuyPrice", buyPrice),
                          Reported::Double("SellPrice", sellPrice)});

        const double low = p_.MinLevel, high = p_.MaxLevel;
        std::int64_t need = 0;
        if (delta < low || delta > high) {
            const double toMiddle = (low + high) / 2 - delta;
            need = static_cast<std::int64_t>(std::trunc(toMiddle));
            // Less than a contract from the middle, one contract only when
            // it brings the delta nearer to it: in a band narrower than a
            // contract the hedge would otherwise buy one and sell it back at
            // every step, for as long as it runs.
            if (need == 0 && std::abs(toMiddle) > 0.5)
                need = toMiddle > 0 ? 1 : -1;
        }
        const bool buy = need > 0;
        const double price = buy ? buyPrice : sellPrice;
        if (!c.Orders().empty()) {
            const EngineOrder& o = c.Orders().front();
            const std::int64_t timeout = p_.OrderTimeout;
            const bool stale = buyer_
                ? timeout > 0 && (c.Now() - o.Placed).total_milliseconds() >= timeout * 1000
                : std::abs(o.Price - price) >= std::max<double>(1, static_cast<double>(p_.Sensibility)) * step - 1e-9;
            if (need == 0 || (o.Left > 0) != buy || stale) {
                c.Cancel(o.Id);
                c.TakeFills();
            }
            return;
        }
        if (need == 0 || price <= 0)
            return;
        const std::int64_t size = std::min<std::int64_t>(p_.BasketSize, std::llabs(need));
        const std::int64_t shares = buy ? size : -size;
        const Context::Placed placed = c.Place(ticker, shares, price);
        if (placed.Id == 0) {
            c.Fail("Order refused: " + placed.Reason);
            return;
        }
        c.Row(fmt::format("Hedge {} {}@{}: delta {}", placed.Id, shares, WriteDouble(price), WriteDouble(delta)));
        c.TakeFills();
    }

private:
    // The parameters a step reads, as the trader set them.
    struct Params {
        std::string Ticker;
        bool StrikeLast = false;  // StrikeType "Last"
        std::int64_t StrikeSens = 0;
        bool Put = false;
        double Volatility = 0, Rate = 0, MinLevel = 0, MaxLevel = 0;
        std::int64_t Shares = 0, OrderIndent = 0, OrderTimeout = 0, Sensibility = 0, BasketSize = 0;
        bool Middle = false;  // MiddleSpreadMode
    };

    void read(const Context& c)
    {
        p_.Ticker = c.P("Ticker");
        p_.StrikeLast = c.P("StrikeType") == "Last";
        p_.StrikeSens = c.Int("StrikeSens");
        p_.Put = c.P("OptionType") == "Put";
        p_.Volatility = c.Number("Volatility");
        p_.Rate = c.Number("Rate");
        p_.MinLevel = c.Number("MinLevel");
        p_.MaxLevel = c.Number("MaxLevel");
        p_.Shares = c.Int("Shares");
        p_.OrderIndent = c.Int("OrderIndent");
        p_.OrderTimeout = c.Int("OrderTimeout");
        p_.Sensibility = c.Int("Sensibility");
        p_.BasketSize = c.Int("BasketSize");
        p_.Middle = c.Flag("MiddleSpreadMode");
        strike_ = c.Number("StrikeValue");
    }

    static double lastOf(const Market::InstrumentState& s) { return s.Last > 0 ? s.Last : s.Price; }

    // The expiry the parameters give, counted from the moment given.
    static pt::ptime expiryOf(const Context& c, const pt::ptime& from)
    {
        const std::string& type = c.P("ExpDateType");
        if (type == "Fixed")
            return Remote::Wire::DateTimeFromWire(static_cast<std::uint64_t>(c.Int("ExpDateFixed")));
        const long count = static_cast<long>(std::min<std::int64_t>(c.Int("ExpDateCount"), 3650L * 24));
        return from + (type == "Hours" ? pt::hours(count) : pt::hours(24 * count));
    }

    void fixStrike(Context& c, const Market::InstrumentState& s)
    {
        fixedAt_ = lastOf(s);
        if (c.P("StrikeType") == "Last") {
            const double step = StepOf(s);
            c.Set("StrikeValue",
                  WriteDouble(Nearest(fixedAt_ + static_cast<double>(c.Int("StrikeIndent")) * step, step)));
        } else {
            c.Set("StrikeValue", c.P("Strike"));
        }
        strike_ = c.Number("StrikeValue");
    }

    bool buyer_;
    Params p_;
    double strike_ = 0;  // StrikeValue
    ReportedNumbers<5> reported_;
    pt::ptime expiry_;
    double fixedAt_ = 0;
};

void FlexDemo(DemoSeeder& d, bool buyer)
{
    const Market::SimInstrument* futures = FirstIndexFutures(d.GetUniverse());
    if (!futures)
        return;
    const double at = d.State(futures->Ticker).Price;
    Context& c = d.Add(buyer ? 7 : 8,
                       {{"Ticker", futures->Ticker},
                        {"Strike", WriteDouble(Nearest(at, 100 * futures->PriceStep))},
                        {"ExpDateCount", "7"},
                        {"Volatility", "25.0"},
                        {"Shares", buyer ? "10" : "-10"},
                        {"BasketSize", "2"},
                        {"MinLevel", "-2.0"},
                        {"MaxLevel", "2.0"}});
    d.SetStatus(c, kStopped);
    c.Row("Started");
    c.Row("Stopped");
    d.SpreadRows(c);
}

}  // namespace

EngineKind BuyFlexOptionKind()
{
    EngineKind k = DeclaredKind("BuyFlexOptionExecStrategy");
    k.Make = [] { return std::unique_ptr<Engine>(std::make_unique<FlexOptionEngine>(true)); };
    k.Demo = [](DemoSeeder& d) { FlexDemo(d, true); };
    return k;
}

EngineKind SellFlexOptionKind()
{
    EngineKind k = DeclaredKind("SellFlexOptionExecStrategy");
    k.Make = [] { return std::unique_ptr<Engine>(std::make_unique<FlexOptionEngine>(false)); };
    k.Demo = [](DemoSeeder& d) { FlexDemo(d, false); };
    return k;
}

}  // namespace SimServer::Strategies
