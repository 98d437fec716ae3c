#include "ClientBizObjLib/Pricing/Spline.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace Exchange {

Spline::Spline(int leftKind, double leftValue, int rightKind, double rightValue)
    : leftKind_(leftKind), rightKind_(rightKind), leftValue_(leftValue), rightValue_(rightValue)
{}

void Spline::Clear()
{
    points_.clear();
    segments_.clear();
    built_ = false;
}

void Spline::AddPoint(double x, double y)
{
    if (!std::isfinite(x) || !std::isfinite(y))
        throw std::invalid_argument("Spline point must be finite");
    built_ = false;
    points_.emplace_back(x, y);
}

void Spline::Build()
{
    // Sorted by x; points of one x become one, at the mean of their y.
    std::vector<std::pair<double, double>> pts = points_;
    std::sort(pts.begin(), pts.end());
    std::vector<std::pair<double, double>> knots;
    knots.reserve(pts.size());
    for (std::size_t i = 0; i < pts.size();) {
        std::size_t j = i;
        double sum = 0;
        while (j < pts.size() && pts[j].first == pts[i].first)
            sum += pts[j++].second;
        knots.emplace_back(pts[i].first, sum / static_cast<double>(j - i));
        i = j;
    }
    const std::size_t n = knots.size();
    if (n < 2)
        throw std::runtime_error("Spline requires at least 2 points");

    // The tridiagonal system: sub (lo), main (di), super (up) diagonals and r.
    std::vector<double> h(n - 1), lo(n, 0.0), di(n, 0.0), up(n, 0.0), r(n, 0.0);
    for (std::size_t i = 0; i + 1 < n; ++i)
        h[i] = knots[i + 1].first - knots[i].first;
    auto slope = [&](std::size_t i) { return (knots[i + 1].second - knots[i].second) / h[i]; };
    for (std::size_t j = 1; j + 1 < n; ++j) {
        lo[j] = h[j - 1];
        di[j] = 2 * (h[j - 1] + h[j]);
        up[j] = h[j];
        r[j] = 6 * (slope(j) - slope(j - 1));
    }
    switch (leftKind_) {
    case kFirstDerivative:
        di[0] = 2 * h[0];
        up[0] = h[0];
        r[0] = 6 * (slope(0) - leftValue_);
        break;
    case kSecondDerivative:
        di[0] = 1;
        r[0] = leftValue_;
        break;
    case kSameSecondDerivative:
        di[0] = 1;
        up[0] = -1;
        break;
    default: break;
    }
    const double hl = h[n - 2];
    switch (rightKind_) {
    case kFirstDerivative:
        di[n - 1] = 2 * hl;
        lo[n - 1] = hl;
        r[n - 1] = 6 * (rightValue_ - slope(n - 2));
        break;
    case kSecondDerivative:
        di[n - 1] = 1;
        r[n - 1] = rightValue_;
        break;
    case kSameSecondDerivative:
        di[n - 1] = 1;
        lo[n - 1] = -1;
        break;
    default: break;
    }

    // Forward elimination and back substitution (Thomas). A pivot that is 0
    // against the row's size means the system has no single solution.
    std::vector<double> m(n);
    for (std::size_t i = 0; i < n; ++i) {
        if (i > 0) {
            const double f = lo[i] / di[i - 1];
            di[i] -= f * up[i - 1];
            r[i] -= f * r[i - 1];
        }
        const double scale = std::fabs(lo[i]) + std::fabs(up[i]) + 1.0;
        if (!(std::fabs(di[i]) > 1e-13 * scale))
            throw std::runtime_error("Spline system is singular");
    }
    m[n - 1] = r[n - 1] / di[n - 1];
    for (std::size_t i = n - 1; i-- > 0;)
        m[i] = (r[i] - up[i] * m[i + 1]) / di[i];

    std::vector<SplineSegment> segments(n - 1);
    for (std::size_t i = 0; i + 1 < n; ++i) {
        const double hi = h[i];
        SplineSegment& s = segments[i];
        s.x = knots[i].first;
        s.a = (m[i + 1] - m[i]) / (6 * hi);
        s.b = m[i] / 2;
        s.c = slope(i) - m[i + 1] * hi / 6 - m[i] * hi / 3;
        s.d = knots[i].second;
    }
    // Points spread beyond a double's range (x from -1e308 to 1e308, say)
    // give no curve: refused rather than evaluated as NaN.
    for (const SplineSegment& seg : segments)
        if (!std::isfinite(seg.a) || !std::isfinite(seg.b) || !std::isfinite(seg.c))
            throw std::runtime_error("Spline values are beyond the range of a double");
    points_ = std::move(knots);
    segments_ = std::move(segments);
    m_ = std::move(m);
    // The end segments' derivatives at the end knots.
    leftSlope_ = segments_.front().c;
    const SplineSegment& last = segments_.back();
    const double t = hl;
    rightSlope_ = (3 * last.a * t + 2 * last.b) * t + last.c;
    built_ = true;
}

double Spline::ExtrapolateLeft(double t) const
{
    const double y = points_.front().second;
    switch (leftKind_) {
    case kFirstDerivative: return y + leftValue_ * t;
    case kSecondDerivative: return y + leftSlope_ * t + leftValue_ * t * t;
    case kSameSecondDerivative: return y + leftSlope_ * t + m_.front() * t * t;
    default: throw std::runtime_error("Unknown BC");
    }
}

double Spline::ExtrapolateRight(double t) const
{
    const double y = points_.back().second;
    switch (rightKind_) {
    case kFirstDerivative: return y + rightValue_ * t;
    case kSecondDerivative: return y + rightSlope_ * t + rightValue_ * t * t;
    case kSameSecondDerivative: return y + rightSlope_ * t + m_.back() * t * t;
    default: throw std::runtime_error("Unknown BC");
    }
}

double Spline::Evaluate(double x)
{
    if (!built_)
        Build();
    if (x <= points_.front().first)
        return ExtrapolateLeft(x - points_.front().first);
    if (x >= points_.back().first)
        return ExtrapolateRight(x - points_.back().first);
    // The last segment whose left knot is at or before x.
    auto it = std::upper_bound(segments_.begin(), segments_.end(), x,
                               [](double v, const SplineSegment& s) { return v < s.x; });
    return std::prev(it)->Evaluate(x);
}

}  // namespace Exchange
