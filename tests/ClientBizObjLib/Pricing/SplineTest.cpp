#include "ClientBizObjLib/Pricing/Spline.h"

#include <cmath>
#include <random>
#include <stdexcept>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

namespace {

using Exchange::Spline;

// The natural spline's second derivatives by dense Gaussian elimination
// with partial pivoting, and its value by the textbook form in M.
struct Reference {
    std::vector<double> x, y, m;

    Reference(std::vector<double> xs, std::vector<double> ys) : x(std::move(xs)), y(std::move(ys))
    {
        const std::size_t n = x.size();
        if (n < 2)
            return;
        std::vector<std::vector<double>> a(n, std::vector<double>(n + 1, 0.0));
        a[0][0] = 1;
        a[n - 1][n - 1] = 1;
        for (std::size_t j = 1; j + 1 < n; ++j) {
            const double h0 = x[j] - x[j - 1], h1 = x[j + 1] - x[j];
            a[j][j - 1] = h0;
            a[j][j] = 2 * (h0 + h1);
            a[j][j + 1] = h1;
            a[j][n] = 6 * ((y[j + 1] - y[j]) / h1 - (y[j] - y[j - 1]) / h0);
        }
        for (std::size_t c = 0; c < n; ++c) {
            std::size_t p = c;
            for (std::size_t r = c + 1; r < n; ++r)
                if (std::fabs(a[r][c]) > std::fabs(a[p][c]))
                    p = r;
            std::swap(a[c], a[p]);
            for (std::size_t r = 0; r < n; ++r) {
                if (r == c)
                    continue;
                const double f = a[r][c] / a[c][c];
                for (std::size_t k = c; k <= n; ++k)
                    a[r][k] -= f * a[c][k];
            }
        }
        m.resize(n);
        for (std::size_t i = 0; i < n; ++i)
            m[i] = a[i][n] / a[i][i];
    }

    double At(double v) const
    {
        std::size_t i = 0;
        while (i + 2 < x.size() && v > x[i + 1])
            ++i;
        const double h = x[i + 1] - x[i], l = x[i + 1] - v, r = v - x[i];
        return m[i] * l * l * l / (6 * h) + m[i + 1] * r * r * r / (6 * h) + (y[i] / h - m[i] * h / 6) * l +
            (y[i + 1] / h - m[i + 1] * h / 6) * r;
    }
};

TEST(Spline, TwoPointsAreAStraightLineContinuedBothWays)
{
    Spline s;
    s.AddPoint(0, 0);
    s.AddPoint(1, 1);
    EXPECT_DOUBLE_EQ(s.Evaluate(0.5), 0.5);
    EXPECT_DOUBLE_EQ(s.Evaluate(3), 3);
    EXPECT_DOUBLE_EQ(s.Evaluate(-2), -2);
    ASSERT_EQ(s.Segments().size(), 1u);
    EXPECT_DOUBLE_EQ(s.Segments()[0].c, 1);
}

TEST(Spline, TheEndsGoOnWithTheEndSegmentsOwnSlopes)
{
    Spline s;
    for (auto [x, y] : {std::pair{0.0, 0.0}, {1.0, 1.0}, {2.0, 0.0}})
        s.AddPoint(x, y);
    EXPECT_DOUBLE_EQ(s.Evaluate(1), 1);
    EXPECT_DOUBLE_EQ(s.Evaluate(0.5), 0.6875);
    EXPECT_DOUBLE_EQ(s.SecondDerivatives()[1], -3);
    // The first segment's slope at 0 is 1.5; so is the continuation's.
    EXPECT_DOUBLE_EQ(s.Evaluate(-1), -1.5);
    EXPECT_DOUBLE_EQ(s.Evaluate(3), -1.5);
    const double e = 1e-7;
    EXPECT_NEAR((s.Evaluate(e) - s.Evaluate(-e)) / (2 * e), 1.5, 1e-6);
    EXPECT_NEAR((s.Evaluate(2 + e) - s.Evaluate(2 - e)) / (2 * e), -1.5, 1e-6);
}

TEST(Spline, MatchesAnIndependentSolveOfTheNaturalSystem)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<double> step(0.5, 5), price(0, 40);
    for (int n : {3, 7, 60, 500}) {
        SCOPED_TRACE(n);
        std::vector<double> xs, ys;
        double x = 50;
        for (int i = 0; i < n; ++i) {
            xs.push_back(x);
            ys.push_back(price(random));
            x += step(random);
        }
        Spline s;
        // Added backwards: the build sorts.
        for (int i = n - 1; i >= 0; --i)
            s.AddPoint(xs[i], ys[i]);
        const Reference ref(xs, ys);
        s.Build();
        for (int i = 0; i < n; ++i)
            EXPECT_NEAR(s.SecondDerivatives()[i], ref.m[i], 1e-12 * (1 + std::fabs(ref.m[i])));
        for (int i = 0; i + 1 < n; ++i)
            for (double f : {0.0, 0.25, 0.5, 0.9})
                EXPECT_NEAR(s.Evaluate(xs[i] + f * (xs[i + 1] - xs[i])), ref.At(xs[i] + f * (xs[i + 1] - xs[i])),
                            1e-12 * 40);
    }
}

TEST(Spline, PointsOfOneXBecomeOneAtTheirMeanY)
{
    Spline s;
    s.AddPoint(1, 2);
    s.AddPoint(1, 4);
    s.AddPoint(2, 5);
    EXPECT_DOUBLE_EQ(s.Evaluate(1), 3);
    EXPECT_EQ(s.Points().size(), 2u);

    Spline single;
    single.AddPoint(1, 2);
    single.AddPoint(1, 3);
    EXPECT_THROW(single.Evaluate(1), std::runtime_error);
}

TEST(Spline, RefusesWhatItCannotBuild)
{
    Spline none;
    EXPECT_THROW(none.Evaluate(1), std::runtime_error);
    Spline s;
    EXPECT_THROW(s.AddPoint(std::nan(""), 1), std::invalid_argument);
    EXPECT_THROW(s.AddPoint(INFINITY, 1), std::invalid_argument);
    EXPECT_TRUE(s.Empty());
    // Kind 2 at both ends of two points leaves the system singular.
    Spline same(Spline::kSameSecondDerivative, 0, Spline::kSameSecondDerivative, 0);
    same.AddPoint(0, 0);
    same.AddPoint(1, 1);
    EXPECT_THROW(same.Build(), std::runtime_error);
    EXPECT_FALSE(same.IsBuilt());
    Spline unknown(5, 0, Spline::kSecondDerivative, 0);
    unknown.AddPoint(0, 0);
    unknown.AddPoint(1, 1);
    unknown.AddPoint(2, 3);
    EXPECT_THROW(unknown.Evaluate(-1), std::runtime_error);
    // Finite points whose spans or slopes a double cannot hold.
    for (auto [x0, y0, x1, y1, x2, y2] :
         {std::tuple{-1e308, 0.0, 1e308, 1.0, 1e308, 1.0}, std::tuple{0.0, 1e308, 1.0, -1e308, 2.0, 1e308}}) {
        Spline wide;
        wide.AddPoint(x0, y0);
        wide.AddPoint(x1, y1);
        wide.AddPoint(x2, y2);
        EXPECT_THROW(wide.Evaluate(0.5), std::runtime_error) << x0 << " " << y0;
        EXPECT_FALSE(wide.IsBuilt());
    }
}

TEST(Spline, AClearedSplineUsesOnlyItsNewPoints)
{
    Spline s;
    s.AddPoint(0, 10);
    s.AddPoint(1, 20);
    EXPECT_DOUBLE_EQ(s.Evaluate(0.5), 15);
    s.Clear();
    s.AddPoint(0, 0);
    s.AddPoint(2, 4);
    EXPECT_DOUBLE_EQ(s.Evaluate(1), 2);
}

TEST(Spline, ClampedEndsHaveTheirGivenSlope)
{
    Spline s(Spline::kFirstDerivative, 2, Spline::kFirstDerivative, -1);
    for (auto [x, y] : {std::pair{0.0, 0.0}, {1.0, 1.0}, {3.0, 0.5}})
        s.AddPoint(x, y);
    const double e = 1e-7;
    EXPECT_NEAR((s.Evaluate(e) - s.Evaluate(0)) / e, 2, 1e-5);
    EXPECT_NEAR((s.Evaluate(3) - s.Evaluate(3 - e)) / e, -1, 1e-5);
    EXPECT_DOUBLE_EQ(s.Evaluate(-1), -2);
}

}  // namespace
