// SimServer's book at the size of the client's order benches: a step of the
// market with 1,000 resting orders over 50 instruments (each checked against
// its book), and an order that fills at once (checks, matching, the trade,
// the position, the account's margin and the packets).
#include <benchmark/benchmark.h>
#include <boost/date_time/posix_time/posix_time.hpp>

#include "Protocol/Packets/Packets.h"
#include "SimServer/Book/Book.h"
#include "SimServer/Market/Market.h"
#include "bench/Common/Interleaved.h"

namespace {

using SimServer::Book::Book;
using SimServer::Market::Market;
using Type = Exchange::InstrumentType;

const boost::posix_time::ptime kStart(boost::gregorian::date(2026, 3, 10), boost::posix_time::hours(10));

Remote::Decimal D(double v)
{
    return Remote::Decimal::FromDouble(v, Remote::Decimal::OutOfRange::Throw);
}

struct Setup {
    std::shared_ptr<Market> market =
        std::make_shared<Market>(SimServer::Market::MarketOptions{.Seed = 3, .Now = kStart});
    std::shared_ptr<Book> book =
        std::make_shared<Book>(SimServer::Book::BookOptions{.Seed = 3, .DemoOwners = {}}, market);
    SimServer::Book::Caller caller{.Session = 1, .User = "bench", .Rights = {}};
    std::size_t packets = 0;

    Setup()
    {
        book->AddAccount({"B-1", "Bench", {"bench"}, 1e9, true});
        book->SetDeliver(
            [this](const SimServer::Book::Recipients&, const Remote::PacketList& p) { packets += p.size(); });
        std::weak_ptr<Book> weak = book;
        market->SetStepListener([weak] {
            if (auto b = weak.lock())
                b->OnMarketStep();
        });
    }

    void Place(const std::string& ticker, double price, double shares)
    {
        Remote::Calls::PlaceOrder call;
        call.Account = "B-1";
        call.Ticker = ticker;
        call.Price = D(price);
        call.Shares = D(shares);
        book->PlaceOrder(caller, call);
    }
};

void BM_StepWith1000RestingOrders(benchmark::State& state)
{
    Setup s;
    // 50 instruments: futures and options of the index's first futures.
    std::vector<std::string> tickers;
    for (const auto& i : s.market->GetUniverse().Instruments) {
        if ((i.Type == Type::Futures || i.Type == Type::Option) && i.ExpDate > kStart && tickers.size() < 50 &&
            s.market->State(i.Ticker).PrevSettl > 10 * i.PriceStep)
            tickers.push_back(i.Ticker);
    }
    for (int k = 0; k < 1000; ++k) {
        const std::string& t = tickers[static_cast<std::size_t>(k) % tickers.size()];
        s.Place(t, s.market->State(t).LimitDown, 1);
    }
    for (auto _ : state)
        s.market->Step();
    state.counters["tickers"] = static_cast<double>(tickers.size());
}
BENCHMARK(BM_StepWith1000RestingOrders)->Unit(benchmark::kMicrosecond);

void BM_OrderFilledAtOnce(benchmark::State& state)
{
    Setup s;
    std::string gold;
    for (const auto& i : s.market->GetUniverse().Instruments) {
        if (i.Type == Type::Futures && i.Ticker.rfind("SXGD", 0) == 0)
            gold = i.Ticker;
    }
    const double step = s.market->GetUniverse().Find(gold)->PriceStep;
    double side = 1;
    for (auto _ : state) {
        // Buys and sells by turns, so that the position stays small.
        const auto q = s.market->State(gold);
        s.Place(gold, side > 0 ? q.Ask + 5 * step : q.Bid - 5 * step, side);
        side = -side;
        state.PauseTiming();
        s.market->Step();  // the book fills up again
        state.ResumeTiming();
    }
    state.counters["packets/order"] =
        benchmark::Counter(static_cast<double>(s.packets), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_OrderFilledAtOnce)->Unit(benchmark::kMicrosecond);

}  // namespace
