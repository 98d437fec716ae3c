#include "SimServer/Market/Bars.h"

#include <algorithm>
#include <cmath>
#include <random>

#include <boost/date_time/posix_time/posix_time.hpp>

namespace SimServer::Market {

namespace pt = boost::posix_time;

namespace {

// FNV-1a: the same ticker seeds the same history on every build.
std::uint64_t Hash(const std::string& text)
{
    std::uint64_t h = 1469598103934665603ULL;
    for (const char c : text) {
        h ^= static_cast<unsigned char>(c);
        h *= 1099511628211ULL;
    }
    return h;
}

double OnStep(double price, double step)
{
    return step > 0 ? std::round(price / step) * step : price;
}

}  // namespace

pt::ptime BarStart(const pt::ptime& t, int minutes)
{
    static const pt::ptime epoch(boost::gregorian::date(1970, 1, 1));
    const std::int64_t length = std::max(1, minutes);
    const std::int64_t sinceEpoch = (t - epoch).total_seconds() / 60;
    const std::int64_t start = sinceEpoch - ((sinceEpoch % length) + length) % length;
    return epoch + pt::minutes(start);
}

std::size_t BarCount(int minutes, int daysBack)
{
    const int length = std::max(1, minutes);
    const auto perDay = static_cast<std::size_t>(std::max(1, kDayMinutes / length));
    return perDay * static_cast<std::size_t>(std::max(1, daysBack));
}

std::vector<Bar> HistoryBars(std::uint64_t seed, const std::string& ticker, double step, double close,
                             const pt::ptime& lastStart, int minutes, std::size_t count)
{
    std::vector<Bar> bars(count);
    if (count == 0)
        return bars;
    if (!(step > 0))
        step = 0.01;
    std::mt19937_64 rng(seed ^ Hash(ticker) ^ (static_cast<std::uint64_t>(minutes) << 32));
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::normal_distribution<double> normal(0.0, 1.0);
    // A bar moves about as far as its minutes of the live walk would (about
    // one step a tick at ten ticks a second), kept to a few hundred steps.
    const double spread = std::clamp(std::sqrt(static_cast<double>(minutes)) * 3.0, 1.0, 300.0) * step;
    double barClose = std::max(step * 2, OnStep(close, step));
    for (std::size_t k = count; k-- > 0;) {
        Bar& b = bars[k];
        b.Time = lastStart - pt::minutes(static_cast<std::int64_t>(minutes) * static_cast<std::int64_t>(count - 1 - k));
        b.Close = barClose;
        double open = OnStep(barClose - normal(rng) * spread, step);
        if (open <= step)
            open = OnStep(barClose + std::fabs(barClose - open), step);
        b.Open = std::max(open, step * 2);
        b.High = OnStep(std::max(b.Open, b.Close) + std::floor(unit(rng) * 0.6 * spread / step) * step, step);
        const double low = OnStep(std::min(b.Open, b.Close) - std::floor(unit(rng) * 0.6 * spread / step) * step, step);
        b.Low = std::max(low, step);
        b.Low = std::min({b.Low, b.Open, b.Close});
        b.High = std::max({b.High, b.Open, b.Close});
        b.Volume = std::floor(10 + unit(rng) * 40 * std::sqrt(static_cast<double>(minutes)));
        barClose = b.Open;
    }
    return bars;
}

}  // namespace SimServer::Market
