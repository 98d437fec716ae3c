// The range hedger (RangeHedgerExecStrategy): keeps the book's delta or vega
// (HedgeType) within [MinLevel, MaxLevel]. Outside it, the strategy brings
// the level to Level when HoldOnLevel is set, else to the nearer bound, in
// one order of at least BasketSize contracts (a smaller need waits) and at
// most MaxBasketSize (a larger one is cut to it, or stops the strategy with
// StopOnMaxBasketSize); TradedShares never passes MaxShares (0: no cap): at
// the cap the strategy is done. An order older than OrderTimeout seconds (0:
// none) is cancelled. With StartPriceType ">" or "<", hedging waits for the
// Ticker's price to be above or below StartPrice (StartPriceCrossed); with
// OneStartPrice a crossing stays, else it is looked at every step. Options
// are valued at VolatilityType's volatility, OptionEquityRatio times; with
// MiddleSpreadMode orders go at the middle of the spread.
#include <boost/date_time/posix_time/posix_time.hpp>
#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "SimServer/Strategies/Engines.h"
#include "SimServer/Strategies/HedgeBook.h"

namespace SimServer::Strategies {

namespace {

class RangeHedgerEngine final : public HedgerEngine {
public:
    RangeHedgerEngine() : HedgerEngine(true, true) {}

    std::string Describe(const Context& c) const override
    {
        return fmt::format("{} in [{}, {}] by {}", c.P("HedgeType"), c.P("MinLevel"), c.P("MaxLevel"), c.P("Ticker"));
    }

    void AddStartReasons(Context& c, std::vector<std::string>& reasons) override
    {
        if (c.Int("MaxBasketSize") < c.Int("BasketSize"))
            reasons.push_back("MaxBasketSize must not be below BasketSize");
        if (c.Number("MaxLevel") < c.Number("MinLevel"))
            reasons.push_back("MaxLevel must not be below MinLevel");
        const std::string& type = c.P("StartPriceType");
        if (type != "Not used" && type != ">" && type != "<")
            reasons.push_back(fmt::format("StartPriceType '{}' is none of 'Not used', '>', '<'", Printable(type)));
    }

    void OnStart(Context& c, Values& values) override
    {
        HedgerEngine::OnStart(c, values);
        c.Set("StartPriceCrossed", "false");
        values["StartPriceCrossed"] = "false";
    }

    void Step(Context& c) override
    {
        const std::string& ticker = c.P("Ticker");
        const Market::InstrumentState state = c.State(ticker);
        dropStaleOrders(c);
        if (!Crossed(c, state.Price))
            return;
        const HedgeBook book = ReadHedgeBook(c, ReadVolatilitySource(c.P("VolatilityType")),
                                             static_cast<double>(c.Int("OptionEquityRatio")));
        const bool vega = c.P("HedgeType") == "Vega";
        const double level = vega ? book.Vega : book.Delta;
        const double greek = vega ? book.TickerVega : book.TickerDelta;
        const double low = c.Number("MinLevel"), high = c.Number("MaxLevel");
        double target = level;
        if (level < low || level > high)
            target = c.Flag("HoldOnLevel") ? c.Number("Level") : (level < low ? low : high);
        // A greek next to nothing makes the count past any order: it is held
        // to the largest count on its side (MaxBasketSize cuts it or stops).
        std::int64_t need = 0;
        const double wanted = greek != 0 ? -(level - target) / greek : 0;
        if (target != level && !std::isnan(wanted))
            need = static_cast<std::int64_t>(std::trunc(std::clamp(wanted, -kMaxInt32, kMaxInt32)));
        std::int64_t size = std::llabs(need) < c.Int("BasketSize") ? 0 : need;
        const std::int64_t most = c.Int("MaxBasketSize");
        if (std::llabs(size) > most) {
            if (c.Flag("StopOnMaxBasketSize")) {
                report(c, book, level, need, 0, 0);
                c.Fail(fmt::format("{} contracts needed, more than MaxBasketSize {}", std::llabs(need), most));
                return;
            }
            size = size > 0 ? most : -most;
        }
        const std::int64_t cap = c.Int("MaxShares");
        if (cap > 0 && size != 0) {
            const std::int64_t left = std::max<std::int64_t>(0, cap - c.Int("TradedShares"));
            if (left == 0) {
                report(c, book, level, need, 0, 0);
                c.Row(fmt::format("MaxShares {} traded", cap));
                c.Finish();
                return;
            }
            size = size > 0 ? std::min(size, left) : -std::min(-size, left);
        }
        const double price = size == 0
            ? 0
            : HedgePrice(state, c.P("OrderType"), size, static_cast<int>(c.Int("Indent")), c.Flag("MiddleSpreadMode"));
        report(c, book, level, need, size, price);
        if (size == 0 || !c.Orders().empty())
            return;
        const Context::Placed placed = c.Place(ticker, size, price);
        if (placed.Id == 0) {
            c.Fail("Hedge order refused: " + placed.Reason);
            return;
        }
        c.Row(fmt::format("Hedge {} toward {}: order {} {}@{}", WriteDouble(level), WriteDouble(target), placed.Id,
                          size, WriteDouble(price)));
        c.TakeFills();
    }

private:
    // Whether hedging may go on: the start price was crossed (or is not used).
    static bool Crossed(Context& c, double price)
    {
        const std::string& type = c.P("StartPriceType");
        if (type != ">" && type != "<")
            return true;
        if (c.Flag("OneStartPrice") && c.Flag("StartPriceCrossed"))
            return true;
        const double start = c.Number("StartPrice");
        const bool crossed = type == ">" ? price > start : price < start;
        if (crossed && !c.Flag("StartPriceCrossed"))
            c.Row(fmt::format("Start price {} crossed at {}", c.P("StartPrice"), WriteDouble(price)));
        c.Update({{"StartPriceCrossed", crossed ? "true" : "false"}});
        return crossed;
    }

    static void dropStaleOrders(Context& c)
    {
        const std::int64_t timeout = c.Int("OrderTimeout");
        if (timeout <= 0)
            return;
        const boost::posix_time::ptime now = c.Now();
        std::vector<std::int64_t> stale;
        for (const EngineOrder& o : c.Orders())
            if (now - o.Placed >= boost::posix_time::seconds(timeout))
                stale.push_back(o.Id);
        for (const std::int64_t id : stale) {
            c.Cancel(id);
            c.Row(fmt::format("Order {} cancelled after {} s", id, timeout));
        }
    }

    static void report(Context& c, const HedgeBook& book, double level, std::int64_t need, std::int64_t size,
                       double price)
    {
        c.Update({{"CurrentLevel", WriteDouble(level)},
                  {"TickerDelta", WriteDouble(book.TickerDelta)},
                  {"TickerVega", WriteDouble(book.TickerVega)},
                  {"NeedShares", WriteInt(need)},
                  {"OrderSharesCalc", WriteInt(size)},
                  {"OrderPriceCalc", WriteDouble(price)},
                  {"BaseTicker", book.Base}});
    }
};

// The demo: a stopped range hedger of the "Bull call" options' delta on the
// index futures.
void RangeHedgerDemo(DemoSeeder& d)
{
    const Market::SimInstrument* futures = FirstIndexFutures(d.GetUniverse());
    if (!futures)
        return;
    Context& c = d.Add(17,
                       {{"Ticker", futures->Ticker},
                        {"PosGroup", "Bull call"},
                        {"BasketSize", "1"},
                        {"MaxBasketSize", "5"},
                        {"MinLevel", "-2.0"},
                        {"MaxLevel", "2.0"},
                        {"OrderTimeout", "30"},
                        {"MaxShares", "20"}});
    d.SetStatus(c, kStopped);
    c.Row("Stopped");
}

}  // namespace

EngineKind RangeHedgerKind()
{
    EngineKind k = DeclaredKind("RangeHedgerExecStrategy");
    k.Make = [] { return std::unique_ptr<Engine>(std::make_unique<RangeHedgerEngine>()); };
    k.Demo = RangeHedgerDemo;
    return k;
}

}  // namespace SimServer::Strategies
