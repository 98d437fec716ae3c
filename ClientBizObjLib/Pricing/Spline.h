#pragma once
// A cubic spline through (x, y) points, built lazily and evaluated at any x,
// continued beyond the outer knots.
//
// Each end has a boundary kind: 0 (the first derivative there is the end's
// value), 1 (the second derivative there is the value; value 0 at both ends
// is the natural spline) or 2 (the second derivative equals the one at the
// neighbouring knot). Beyond an end the curve goes on with the end segment's
// own slope (so value and slope are continuous), plus, for kinds 1 and 2, a
// quadratic term: kind 0: y + v t; kind 1: y + s t + v t^2; kind 2:
// y + s t + M t^2, with t the distance from the end knot.
//
// The build sorts the points, merges points of equal x into one (the mean of
// their y) and solves the tridiagonal system of the knots' second
// derivatives in O(n). Evaluation is a binary search and one cubic.
// Not thread-safe: an evaluation may build.
#include <cstddef>
#include <utility>
#include <vector>

namespace Exchange {

struct SplineSegment {
    double x = 0;  // the left knot
    double a = 0, b = 0, c = 0, d = 0;  // value = ((a t + b) t + c) t + d, t = x - this->x

    double Evaluate(double at) const
    {
        const double t = at - x;
        return ((a * t + b) * t + c) * t + d;
    }
};

class Spline {
public:
    enum Boundary { kFirstDerivative = 0, kSecondDerivative = 1, kSameSecondDerivative = 2 };

    // A natural spline unless configured otherwise.
    Spline() = default;
    Spline(int leftKind, double leftValue, int rightKind, double rightValue);

    void Clear();
    // Throws std::invalid_argument for an x or y that is not finite.
    void AddPoint(double x, double y);
    std::size_t PointCount() const noexcept { return points_.size(); }
    bool Empty() const noexcept { return points_.empty(); }

    // Throws std::runtime_error "Spline requires at least 2 points" with fewer
    // than two distinct x, and "Spline system is singular" when the boundary
    // conditions leave the knots' second derivatives undetermined (kind 2 at
    // both ends of two points, or a kind outside 0 to 2), and "Spline values
    // are beyond the range of a double" for points spread that far; the
    // spline then stays unbuilt.
    void Build();
    // Builds first when points changed. Throws "Unknown BC" for an x beyond
    // an end whose kind is outside 0 to 2.
    double Evaluate(double x);

    double ExtrapolateLeft(double t) const;
    double ExtrapolateRight(double t) const;

    // After a build: the knots (sorted, merged), the second derivatives and
    // the segments.
    const std::vector<std::pair<double, double>>& Points() const noexcept { return points_; }
    const std::vector<double>& SecondDerivatives() const noexcept { return m_; }
    const std::vector<SplineSegment>& Segments() const noexcept { return segments_; }
    bool IsBuilt() const noexcept { return built_; }

private:
    std::vector<std::pair<double, double>> points_;
    std::vector<SplineSegment> segments_;
    std::vector<double> m_;
    bool built_ = false;
    int leftKind_ = kSecondDerivative;
    int rightKind_ = kSecondDerivative;
    double leftValue_ = 0;
    double rightValue_ = 0;
    // The end segments' slopes at the end knots.
    double leftSlope_ = 0;
    double rightSlope_ = 0;
};

}  // namespace Exchange
