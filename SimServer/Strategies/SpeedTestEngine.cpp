// The speed test (SpeedTestExecStrategy): OrderCount rounds of one buy
// order BidIndent price steps under the bid, cancelled as soon as the book
// has acknowledged it. Pending is the time from sending an order to seeing
// it acknowledged, cancel the time from sending its cancel to seeing it
// cancelled, both in milliseconds of the market's clock; after each round
// OrdersSend and the smallest, largest and mean of both are reported. The
// last round done, the strategy is done.
#include <fmt/format.h>

#include <algorithm>
#include <limits>

#include "SimServer/Strategies/Engines.h"
#include "SimServer/Strategies/OrderWork.h"

namespace SimServer::Strategies {

namespace {

struct Figures {
    std::int64_t Count = 0, Min = 0, Max = 0, Sum = 0;

    void Add(std::int64_t ms)
    {
        Min = Count == 0 ? ms : std::min(Min, ms);
        Max = Count == 0 ? ms : std::max(Max, ms);
        Sum += ms;
        ++Count;
    }
    double Mean() const { return Count == 0 ? 0 : static_cast<double>(Sum) / static_cast<double>(Count); }
};

class SpeedTestEngine final : public Engine {
public:
    void OnPlaced(Context& c) override { read(c); }
    void OnChanged(Context& c, const std::string&, Values&) override { read(c); }

    std::string Describe(const Context& c) const override
    {
        return fmt::format("Speed test of {} orders on {}", c.P("OrderCount"), c.P("Ticker"));
    }

    std::vector<std::string> StartReasons(Context& c) override
    {
        std::vector<std::string> reasons;
        TickerReasons(c, reasons);
        if (c.Int("BidIndent") == 0)
            reasons.push_back("BidIndent must not be 0");
        if (c.Int("OrderCount") <= 0)
            reasons.push_back("OrderCount must be above 0");
        return reasons;
    }

    void OnStart(Context& c, Values& values) override
    {
        pending_ = cancel_ = {};
        sent_ = 0;
        cancelSent_ = {};
        for (const char* name :
             {"OrdersSend", "MinPending", "MaxPending", "MinCanceled", "MaxCanceled", "AvgPending", "AvgCanceled"}) {
            const std::string zero = std::string(name).rfind("Avg", 0) == 0 ? "0.0" : "0";
            c.Set(name, zero);
            values[name] = zero;
        }
        reported_.Forget();
    }

    void OnOrderDone(Context& c, const EngineOrder& o) override
    {
        if (cancelSent_.is_not_a_date_time()) {
            c.Row(fmt::format("Order {} filled before its cancel", o.Id));
        } else {
            const std::int64_t took = (c.Now() - cancelSent_).total_milliseconds();
            cancel_.Add(took);
            c.Row(fmt::format("Order {}: pending in {} ms, cancelled in {} ms", o.Id, acked_, took));
        }
        cancelSent_ = {};
        report(c);
    }

    void Step(Context& c) override
    {
        if (!c.Orders().empty()) {
            const EngineOrder& o = c.Orders().front();
            if (cancelSent_.is_not_a_date_time() && o.Status == Exchange::OrderStatusType::Pending) {
                acked_ = (c.Now() - o.Placed).total_milliseconds();
                pending_.Add(acked_);
                cancelSent_ = c.Now();
                c.Cancel(o.Id);
            }
            return;
        }
        if (sent_ >= orderCount_) {
            c.Finish();
            return;
        }
        const Market::InstrumentState s = c.State(ticker_);
        const double step = StepOf(s);
        const double base = s.Bid > 0 ? s.Bid : s.Price;
        const double price =
            std::max(Nearest(base - static_cast<double>(bidIndent_) * step, step), std::max(step, s.LimitDown));
        const Context::Placed placed = c.Place(ticker_, 1, price);
        if (placed.Id == 0) {
            c.Fail("Order refused: " + placed.Reason);
            return;
        }
        ++sent_;
        c.Row(fmt::format("Order {} 1@{}", placed.Id, WriteDouble(price)));
    }

private:
    // The parameters a step reads, as the trader set them.
    void read(const Context& c)
    {
        ticker_ = c.P("Ticker");
        orderCount_ = c.Int("OrderCount");
        bidIndent_ = c.Int("BidIndent");
    }

    void report(Context& c)
    {
        reported_.Update(c,
                         {Reported::Int("OrdersSend", sent_), Reported::Int("MinPending", pending_.Min),
                          Reported::Int("MaxPending", pending_.Max), Reported::Double("AvgPending", pending_.Mean()),
                          Reported::Int("MinCanceled", cancel_.Min), Reported::Int("MaxCanceled", cancel_.Max),
                          Reported::Double("AvgCanceled", cancel_.Mean())});
    }

    std::string ticker_;
    std::int64_t orderCount_ = 0, bidIndent_ = 0;
    ReportedNumbers<7> reported_;

    Figures pending_, cancel_;
    std::int64_t sent_ = 0;
    std::int64_t acked_ = 0;
    boost::posix_time::ptime cancelSent_;
};

void SpeedTestDemo(DemoSeeder& d)
{
    const Market::SimInstrument* futures = FirstIndexFutures(d.GetUniverse());
    if (!futures)
        return;
    Context& c = d.Add(3, {{"Ticker", futures->Ticker}, {"BidIndent", "10"}, {"OrderCount", "10"}});
    d.SetStatus(c, kStopped);
    c.Row("Started");
    c.Row("Stopped");
    d.SpreadRows(c);
}

}  // namespace

EngineKind SpeedTestKind()
{
    EngineKind k = DeclaredKind("SpeedTestExecStrategy");
    k.Make = [] { return std::unique_ptr<Engine>(std::make_unique<SpeedTestEngine>()); };
    k.Demo = SpeedTestDemo;
    return k;
}

}  // namespace SimServer::Strategies
