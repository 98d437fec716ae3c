// Option pricing hot paths: one price, a price with every greek (through the
// eleven pointers and through OptionGreeks), implied volatility over a grid
// of strikes, maturities and volatilities, and a board of 1,000 options
// (implied volatility and every greek of each; and the greeks a board shows
// on a tick, asked for by mask).
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include <boost/date_time/posix_time/posix_time.hpp>

#include "ClientBizObjLib/Pricing/OptionPriceModel.h"
#include "ClientBizObjLib/Pricing/PriceModel.h"

using namespace Exchange;
using boost::posix_time::ptime;
using boost::posix_time::time_from_string;

namespace {

const ptime kNow = time_from_string("2026-03-02 10:00:00");
// Without a trade calendar: the models measure calendar seconds.
const PriceModel kHolder;
const ptime kExpiry = time_from_string("2026-06-19 18:45:00");

struct Quote {
    double S, K, r, T;
    bool isPut;
    double price;
    ptime expiry;
};

// Log-moneyness from -3 to +3 standard deviations, one day to five years,
// 1 % to 300 %, calls and puts, r 0 and 5 %.
std::vector<Quote> Grid()
{
    std::vector<Quote> quotes;
    const BlackScholesPriceModel model(kHolder);
    for (int days : {1, 7, 30, 91, 365, 1826})
        for (double vol : {1.0, 5.0, 15.0, 30.0, 60.0, 120.0, 300.0})
            for (double r : {0.0, 0.05})
                for (int k = -12; k <= 12; ++k)
                    for (bool isPut : {false, true}) {
                        const ptime expiry = kNow + boost::posix_time::hours(24 * days);
                        const double T = YearFraction(kNow, expiry);
                        const double S = 100;
                        const double K = S * std::exp(r * T + k * 0.25 * vol * 0.01 * std::sqrt(T));
                        double price = 0;
                        model.Calculate(S, K, isPut, vol, r, kNow, expiry, &price, nullptr, nullptr, nullptr, nullptr,
                                        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
                        const ImpVolResult res =
                            BlackScholesPriceModel::SolveImpVolatilityForYears(S, K, isPut, price, T, r);
                        if (res.Status == ImpVolStatus::Solved)
                            quotes.push_back({S, K, r, T, isPut, price, expiry});
                    }
    return quotes;
}

void BM_Price(benchmark::State& state)
{
    const BlackScholesPriceModel model(kHolder);
    double S = 100;
    for (auto _ : state) {
        double price = 0;
        model.Calculate(S, 105, false, 25, 0.03, kNow, kExpiry, &price, nullptr, nullptr, nullptr, nullptr, nullptr,
                        nullptr, nullptr, nullptr, nullptr, nullptr);
        benchmark::DoNotOptimize(price);
        S = S == 100 ? 100.5 : 100;
    }
}
BENCHMARK(BM_Price);

void BM_PriceWithAllGreeks(benchmark::State& state)
{
    const BlackScholesPriceModel model(kHolder);
    double S = 100;
    for (auto _ : state) {
        double out[11] = {};
        model.Calculate(S, 105, true, 25, 0.03, kNow, kExpiry, &out[0], &out[1], &out[2], &out[3], &out[4], &out[5],
                        &out[6], &out[7], &out[8], &out[9], &out[10]);
        benchmark::DoNotOptimize(out);
        S = S == 100 ? 100.5 : 100;
    }
}
BENCHMARK(BM_PriceWithAllGreeks);

void BM_GreeksAll(benchmark::State& state)
{
    const BlackScholesPriceModel model(kHolder);
    double S = 100;
    for (auto _ : state) {
        OptionGreeks g;
        model.Calculate(S, 105, true, 25, 0.03, kNow, kExpiry, OptionGreeks::kAll, g);
        benchmark::DoNotOptimize(g);
        S = S == 100 ? 100.5 : 100;
    }
}
BENCHMARK(BM_GreeksAll);

void BM_ImpliedVolatilityGrid(benchmark::State& state)
{
    const std::vector<Quote> quotes = Grid();
    const BlackScholesPriceModel model(kHolder);
    std::size_t i = 0;
    for (auto _ : state) {
        const Quote& q = quotes[i];
        benchmark::DoNotOptimize(model.CalcImpVolatility(q.S, 0, q.K, q.isPut, q.price, kNow, q.expiry, q.r, 0.01));
        i = i + 1 == quotes.size() ? 0 : i + 1;
    }
    state.counters["options"] = static_cast<double>(quotes.size());
}
BENCHMARK(BM_ImpliedVolatilityGrid);

void BM_Board1000(benchmark::State& state)
{
    const BlackScholesPriceModel model(kHolder);
    std::vector<Quote> board;
    for (int i = 0; i < 1000; ++i) {
        const double K = 50 + i * 0.1;
        const bool isPut = i % 2 == 1;
        double price = 0;
        model.Calculate(100, K, isPut, 20 + (i % 37), 0.03, kNow, kExpiry, &price, nullptr, nullptr, nullptr, nullptr,
                        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        board.push_back({100, K, 0.03, 0, isPut, price, kExpiry});
    }
    for (auto _ : state) {
        double sum = 0;
        for (const Quote& q : board) {
            const double vol = model.CalcImpVolatility(q.S, 0, q.K, q.isPut, q.price, kNow, q.expiry, q.r, 0.01);
            double out[11] = {};
            model.Calculate(q.S, q.K, q.isPut, vol, q.r, kNow, q.expiry, &out[0], &out[1], &out[2], &out[3], &out[4],
                            &out[5], &out[6], &out[7], &out[8], &out[9], &out[10]);
            sum += out[1] + out[4];
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_Board1000)->Unit(benchmark::kMicrosecond);

// A board's tick: the price and the four greeks it shows, by mask, for 1,000
// options through the model's interface.
void BM_Board1000Tick(benchmark::State& state)
{
    const std::unique_ptr<IOptionPriceModel> model = std::make_unique<BlackScholesPriceModel>(kHolder);
    constexpr OptionGreeks::Mask shown =
        OptionGreeks::kPrice | OptionGreeks::kDelta | OptionGreeks::kGamma | OptionGreeks::kTheta | OptionGreeks::kVega;
    std::vector<OptionGreeks> rows(1000);
    double S = 100;
    for (auto _ : state) {
        for (std::size_t i = 0; i < rows.size(); ++i)
            model->Calculate(S, 50 + double(i) * 0.1, i % 2 == 1, 20 + double(i % 37), 0.03, kNow, kExpiry, shown,
                             rows[i]);
        benchmark::DoNotOptimize(rows.data());
        S = S == 100 ? 100.5 : 100;
    }
}
BENCHMARK(BM_Board1000Tick)->Unit(benchmark::kMicrosecond);

}  // namespace
