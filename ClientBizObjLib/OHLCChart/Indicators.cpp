#include "ClientBizObjLib/OHLCChart/Indicators.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Exchange::Indicators {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The period as a whole number of bars; 0 when no line can be drawn.
std::size_t Bars(double period)
{
    if (!(period >= 1.0))
        return 0;
    const double whole = std::floor(period);
    return whole > static_cast<double>(std::numeric_limits<std::size_t>::max() / 2)
        ? std::numeric_limits<std::size_t>::max() / 2
        : static_cast<std::size_t>(whole);
}

}  // namespace

Line MovingAverage(std::span<const double> closes, double period)
{
    Line out(closes.size(), kNaN);
    const std::size_t n = Bars(period);
    if (n == 0 || closes.size() < n)
        return out;
    // A running sum, taken afresh for every window start to keep the error
    // of long histories from growing: the sum of the window is recomputed
    // every n bars.
    double sum = 0;
    for (std::size_t t = 0; t < closes.size(); ++t) {
        sum += closes[t];
        if (t >= n)
            sum -= closes[t - n];
        if (t + 1 >= n) {
            if ((t + 1) % n == 0) {
                sum = 0;
                for (std::size_t k = t + 1 - n; k <= t; ++k)
                    sum += closes[k];
            }
            out[t] = sum / static_cast<double>(n);
        }
    }
    return out;
}

Line ExponentialMovingAverage(std::span<const double> closes, double period)
{
    Line out(closes.size(), kNaN);
    const std::size_t n = Bars(period);
    if (n == 0 || closes.size() < n)
        return out;
    const double alpha = 2.0 / (static_cast<double>(n) + 1.0);
    double ema = 0;
    for (std::size_t k = 0; k < n; ++k)
        ema += closes[k];
    ema /= static_cast<double>(n);
    out[n - 1] = ema;
    for (std::size_t t = n; t < closes.size(); ++t) {
        ema += alpha * (closes[t] - ema);
        out[t] = ema;
    }
    return out;
}

Line ExponentialAverage(std::span<const double> closes, double period)
{
    Line out(closes.size(), kNaN);
    const std::size_t n = Bars(period);
    if (n == 0 || closes.empty())
        return out;
    const double alpha = 1.0 / static_cast<double>(n);
    double average = closes[0];
    out[0] = average;
    for (std::size_t t = 1; t < closes.size(); ++t) {
        average += alpha * (closes[t] - average);
        out[t] = average;
    }
    return out;
}

Line ExponentialTrend(std::span<const double> closes, double period)
{
    Line out(closes.size(), kNaN);
    const std::size_t n = Bars(period);
    if (n == 0 || closes.size() < n)
        return out;
    // Bar numbers within the window run 0..n-1, so their sums are fixed;
    // the sums of y = ln C and of k*y slide with the window (one step drops
    // the oldest y and lowers every other number by one). They are summed
    // afresh every n bars and after a window that held a close <= 0.
    const double m = static_cast<double>(n);
    const double sumK = m * (m - 1) / 2;
    const double sumKK = (m - 1) * m * (2 * m - 1) / 6;
    const double denominator = m * sumKK - sumK * sumK;
    std::vector<double> y(closes.size());
    for (std::size_t t = 0; t < closes.size(); ++t)
        y[t] = closes[t] > 0 ? std::log(closes[t]) : kNaN;
    double sumY = 0, sumKY = 0;
    bool fresh = false;
    for (std::size_t t = n - 1; t < closes.size(); ++t) {
        const std::size_t first = t + 1 - n;
        if (fresh && (t + 1) % n != 0) {
            sumKY = sumKY - (sumY - y[first - 1]) + (m - 1) * y[t];
            sumY = sumY - y[first - 1] + y[t];
        } else {
            sumY = sumKY = 0;
            for (std::size_t k = 0; k < n; ++k) {
                sumY += y[first + k];
                sumKY += static_cast<double>(k) * y[first + k];
            }
        }
        fresh = std::isfinite(sumY) && std::isfinite(sumKY);
        if (!fresh)
            continue;
        if (n == 1) {
            out[t] = closes[t];
            continue;
        }
        const double b = (m * sumKY - sumK * sumY) / denominator;
        const double a = (sumY - b * sumK) / m;
        out[t] = std::exp(a + b * (m - 1));
    }
    return out;
}

Bands Bollinger(std::span<const double> closes, double period, double width)
{
    Bands bands{MovingAverage(closes, period), Line(closes.size(), kNaN), Line(closes.size(), kNaN)};
    const std::size_t n = Bars(period);
    if (n == 0 || closes.size() < n)
        return bands;
    // The squares of the deviations from each window's mean, summed about a
    // fixed reference (the window's first close when summed afresh, every n
    // bars), so that large prices lose no precision.
    double reference = 0, sum = 0, squares = 0;
    for (std::size_t t = n - 1; t < closes.size(); ++t) {
        const std::size_t first = t + 1 - n;
        if (t + 1 == n || (t + 1) % n == 0) {
            reference = closes[first];
            sum = squares = 0;
            for (std::size_t k = first; k <= t; ++k) {
                sum += closes[k] - reference;
                squares += (closes[k] - reference) * (closes[k] - reference);
            }
        } else {
            const double out = closes[first - 1] - reference, in = closes[t] - reference;
            sum += in - out;
            squares += in * in - out * out;
        }
        const double mean = sum / static_cast<double>(n);
        const double variance = std::max(0.0, squares / static_cast<double>(n) - mean * mean);
        const double deviation = std::sqrt(variance);
        bands.Upper[t] = bands.Middle[t] + width * deviation;
        bands.Lower[t] = bands.Middle[t] - width * deviation;
    }
    return bands;
}

std::vector<Line> Compute(std::string_view name, std::span<const double> closes, double period)
{
    if (name == "Bollinger") {
        Bands b = Bollinger(closes, period);
        std::vector<Line> lines;
        lines.push_back(std::move(b.Middle));
        lines.push_back(std::move(b.Upper));
        lines.push_back(std::move(b.Lower));
        return lines;
    }
    if (name == "ExpMovAvg")
        return {ExponentialMovingAverage(closes, period)};
    if (name == "ExpTrend")
        return {ExponentialTrend(closes, period)};
    if (name == "MovAvg")
        return {MovingAverage(closes, period)};
    if (name == "ExpAvg")
        return {ExponentialAverage(closes, period)};
    return {};
}

}  // namespace Exchange::Indicators
