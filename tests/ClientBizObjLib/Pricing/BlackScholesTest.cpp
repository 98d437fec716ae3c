#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>

#include <boost/date_time/posix_time/posix_time.hpp>

#include "ClientBizObjLib/Pricing/OptionPriceModel.h"
#include "ClientBizObjLib/Pricing/PriceModel.h"

using namespace Exchange;
using boost::posix_time::ptime;
using boost::posix_time::time_from_string;

namespace {

struct Greeks {
    double price = 0, delta = 0, gamma = 0, theta = 0, vega = 0, rho = 0, gGamma = 0, vanna = 0, charm = 0, vomma = 0,
           veta = 0;
};

Greeks Evaluate(double S, double K, bool isPut, double vol, double r, double T)
{
    Greeks g;
    BlackScholesPriceModel::CalculateForYears(S, K, isPut, vol, r, T, &g.price, &g.delta, &g.gamma, &g.theta, &g.vega,
                                              &g.rho, &g.gGamma, &g.vanna, &g.charm, &g.vomma, &g.veta);
    return g;
}

}  // namespace

TEST(NormalDistribution, ExactInBothTails)
{
    struct Case {
        double x, expected;
    };
    const Case cases[] = {
        {0.0, 0.5},
        {0.1, 0.53982783727702898},
        {-1.96, 0.024997895148220434},
        {1.96, 0.97500210485177957},
        {-5.0, 2.8665157187919391e-7},
        {-10.0, 7.6198530241605261e-24},
        {-20.0, 2.7536241186062337e-89},
        {-37.5, 4.6053530095819548e-308},
        {8.0, 0.99999999999999938},
    };
    for (const Case& c : cases) {
        // A double x is itself rounded: N's relative condition grows like x^2.
        EXPECT_NEAR(NormalCdf(c.x), c.expected, 4e-16 * (1 + c.x * c.x) * c.expected) << c.x;
        EXPECT_NEAR(NormalCdf(c.x) + NormalCdf(-c.x), 1.0, 2e-16) << c.x;
    }
    // No step at the centre: both sides meet at one half.
    EXPECT_EQ(NormalCdf(-1e-300), 0.5);
    EXPECT_EQ(NormalCdf(1e-300), 0.5);
    EXPECT_NEAR(NormalPdf(0.1), 0.39695254747701177, 1e-16);
}

TEST(BlackScholes, AtTheMoneyReference)
{
    // S = K = 100, 20 %, r = 0, one year: d1 = 0.1, d2 = -0.1.
    const double n = 0.39695254747701177;  // density at 0.1
    const double price = 7.9655674554057963;
    const Greeks c = Evaluate(100, 100, false, 20, 0, 1);
    const Greeks p = Evaluate(100, 100, true, 20, 0, 1);
    struct Row {
        const char* name;
        double call, put, expected, expectedPut;
    };
    const Row rows[] = {
        {"price", c.price, p.price, price, price},
        {"delta", c.delta, p.delta, 0.53982783727702898, 0.53982783727702898 - 1},
        {"gamma", c.gamma, p.gamma, n / 20, n / 20},
        {"vega", c.vega, p.vega, n, n},
        {"theta", c.theta, p.theta, -n * 0.2 * 100 / 2 / 365, -n * 0.2 * 100 / 2 / 365},
        {"rho", c.rho, p.rho, 100 * (1 - 0.53982783727702898), -100 * 0.53982783727702898},
        {"vanna", c.vanna, p.vanna, n * 0.1 / 0.2 / 100, n * 0.1 / 0.2 / 100},
        {"charm", c.charm, p.charm, -n * 0.1 / 2 / 365, -n * 0.1 / 2 / 365},
        {"vomma", c.vomma, p.vomma, -n * 0.01 / 0.2 / 100, -n * 0.01 / 0.2 / 100},
        {"veta", c.veta, p.veta, -n * 0.99 / 2 / 365, -n * 0.99 / 2 / 365},
    };
    for (const Row& row : rows) {
        EXPECT_NEAR(row.call, row.expected, 1e-14 * std::max(1.0, std::fabs(row.expected))) << row.name;
        EXPECT_NEAR(row.put, row.expectedPut, 1e-14 * std::max(1.0, std::fabs(row.expectedPut))) << row.name;
    }
}

TEST(BlackScholes, ThetaAndRhoWithRateReference)
{
    // S 100, K 110, 30 %, r 5 %, half a year; reference values to 17 digits.
    const Greeks c = Evaluate(100, 110, false, 30, 0.05, 0.5);
    const Greeks p = Evaluate(100, 110, true, 30, 0.05, 0.5);
    EXPECT_NEAR(c.price, 5.5870937856256308, 1e-13);
    EXPECT_NEAR(p.price, 12.871184108742224, 1e-13);
    EXPECT_NEAR(c.theta, -0.027467033874189005, 1e-15);
    EXPECT_NEAR(p.theta, -0.012770583144994952, 1e-15);
    EXPECT_NEAR(c.rho, 17.748557494884644, 1e-12);
    EXPECT_NEAR(p.rho, -35.893487666673653, 1e-12);
}

// The first-order greeks against central differences of the price, the
// second-order ones against central differences of those, in the units of the
// model: per vol point, per calendar day passing, per unit of r.
TEST(BlackScholes, GreeksMatchCentralDifferences)
{
    const double strikes[] = {60, 95, 100, 108, 170};
    const double years[] = {7.0 / 365, 0.25, 1, 3};
    const double rates[] = {0, 0.05};
    const double vols[] = {8, 30, 90};
    const double S = 100;
    for (double K : strikes)
        for (double T : years)
            for (double r : rates)
                for (double vol : vols)
                    for (bool isPut : {false, true}) {
                        auto at = [&](double s, double v, double rr, double t) {
                            return Evaluate(s, K, isPut, v, rr, t);
                        };
                        const Greeks g = at(S, vol, r, T);
                        // Steps small against the scale on which each variable moves the price.
                        const double sd = vol * 0.01 * std::sqrt(T);
                        const double hS = 1e-3 * S * sd, hV = 1e-3 * vol, hR = 1e-4, hT = 1e-3 * T;
                        const Greeks sUp = at(S + hS, vol, r, T), sDown = at(S - hS, vol, r, T);
                        const Greeks vUp = at(S, vol + hV, r, T), vDown = at(S, vol - hV, r, T);
                        const Greeks tUp = at(S, vol, r, T + hT), tDown = at(S, vol, r, T - hT);
                        const Greeks rUp = at(S, vol, r + hR, T), rDown = at(S, vol, r - hR, T);
                        const double perDay = -1.0 / (2 * hT * 365);
                        struct Row {
                            const char* name;
                            double analytic, difference, scale;
                        };
                        const Row rows[] = {
                            {"delta", g.delta, (sUp.price - sDown.price) / (2 * hS), 1},
                            {"vega", g.vega, (vUp.price - vDown.price) / (2 * hV), S / 100},
                            {"theta", g.theta, (tUp.price - tDown.price) * perDay, S / 365},
                            {"rho", g.rho, (rUp.price - rDown.price) / (2 * hR), S},
                            {"gamma", g.gamma, (sUp.delta - sDown.delta) / (2 * hS), 1 / S},
                            {"gGamma", g.gGamma, at(S + 1, vol, r, T).gamma - g.gamma, 1 / S},
                            {"vanna", g.vanna, (vUp.delta - vDown.delta) / (2 * hV), 0.01},
                            {"charm", g.charm, (tUp.delta - tDown.delta) * perDay, 1.0 / 365},
                            {"vomma", g.vomma, (vUp.vega - vDown.vega) / (2 * hV), S / 1e4},
                            {"veta", g.veta, (tUp.vega - tDown.vega) * perDay, S / 36500},
                        };
                        for (const Row& row : rows)
                            EXPECT_NEAR(row.analytic, row.difference,
                                        1e-4 * std::fabs(row.analytic) + 1e-9 * row.scale / std::sqrt(T))
                                << row.name << " K=" << K << " T=" << T << " r=" << r << " vol=" << vol
                                << (isPut ? " put" : " call");
                    }
}

TEST(BlackScholes, PutCallParity)
{
    for (double K : {1.0, 50.0, 100.0, 140.0, 1000.0})
        for (double T : {1.0 / 365, 0.5, 5.0})
            for (double r : {0.0, 0.05})
                for (double vol : {1.0, 20.0, 300.0}) {
                    const double S = 100;
                    const Greeks c = Evaluate(S, K, false, vol, r, T);
                    const Greeks p = Evaluate(S, K, true, vol, r, T);
                    const double D = std::exp(-r * T);
                    const double scale = std::max(S, K);
                    EXPECT_NEAR(c.price - p.price, S - K * D, 1e-12 * scale) << K << " " << T << " " << vol;
                    EXPECT_NEAR(c.delta - p.delta, 1.0, 1e-15);
                    EXPECT_EQ(c.gamma, p.gamma);
                    EXPECT_EQ(c.vega, p.vega);
                    EXPECT_NEAR(c.theta - p.theta, -r * K * D / 365, 1e-12 * scale);
                    EXPECT_NEAR(c.rho - p.rho, K * T * D, 1e-12 * scale * T);
                }
}

namespace {

class PricingOnDates : public ::testing::Test {
protected:
    PriceModel holder;  // without a calendar: calendar seconds
    BlackScholesPriceModel model{holder};
};

}  // namespace

TEST_F(PricingOnDates, GuardsLeaveEveryOutputUntouched)
{
    const ptime now = time_from_string("2026-03-02 10:00:00");
    const ptime expiry = time_from_string("2026-06-19 18:45:00");
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        double S, K, vol, r;
        ptime now, expiry;
    };
    const Case cases[] = {
        {"expired", 100, 100, 20, 0.01, expiry, now},
        {"no time left", 100, 100, 20, 0.01, now, now},
        {"less than a second", 100, 100, 20, 0.01, now, now + boost::posix_time::milliseconds(900)},
        {"S 0", 0, 100, 20, 0.01, now, expiry},
        {"vol 0", 100, 100, 0, 0.01, now, expiry},
        {"negative vol", 100, 100, -20, 0.01, now, expiry},
        {"strike 0", 100, 0, 20, 0.01, now, expiry},
        {"S not a number", std::nan(""), 100, 20, 0.01, now, expiry},
        {"S infinite", inf, 100, 20, 0.01, now, expiry},
        {"strike infinite", 100, inf, 20, 0.01, now, expiry},
        {"vol infinite", 100, 100, inf, 0.01, now, expiry},
        {"rate not a number", 100, 100, 20, std::nan(""), now, expiry},
        {"rate infinite", 100, 100, 20, -inf, now, expiry},
        // So small that the deviation over the option's life rounds to 0.
        {"vol below the doubles", 100, 100, std::numeric_limits<double>::denorm_min(), 0.01, now, expiry},
        {"no expiry", 100, 100, 20, 0.01, now, ptime()},
        {"no valuation time", 100, 100, 20, 0.01, ptime(), expiry},
    };
    for (const Case& c : cases)
        for (bool isPut : {false, true}) {
            std::array<double, 11> out;
            out.fill(-7);
            model.Calculate(c.S, c.K, isPut, c.vol, c.r, c.now, c.expiry, &out[0], &out[1], &out[2], &out[3], &out[4],
                            &out[5], &out[6], &out[7], &out[8], &out[9], &out[10]);
            for (double v : out)
                EXPECT_EQ(v, -7) << c.name << (isPut ? " put" : " call");
            OptionGreeks g;
            g.Price = g.Delta = g.Veta = -7;
            EXPECT_FALSE(model.Calculate(c.S, c.K, isPut, c.vol, c.r, c.now, c.expiry, OptionGreeks::kAll, g))
                << c.name;
            EXPECT_EQ(g.Price, -7) << c.name;
            EXPECT_EQ(g.Delta, -7) << c.name;
            EXPECT_EQ(g.Veta, -7) << c.name;
        }
}

// The core call computes what its mask asks for, each output the same as
// when every output is asked for, and leaves the other fields alone.
TEST_F(PricingOnDates, TheMaskChoosesTheOutputsOfOptionGreeks)
{
    const ptime now = time_from_string("2024-01-01 00:00:00");
    const ptime expiry = time_from_string("2024-07-01 12:00:00");
    double OptionGreeks::*const fields[] = {&OptionGreeks::Price,       &OptionGreeks::Delta, &OptionGreeks::Gamma,
                                            &OptionGreeks::Theta,       &OptionGreeks::Vega,  &OptionGreeks::Rho,
                                            &OptionGreeks::GammaChange, &OptionGreeks::Vanna, &OptionGreeks::Charm,
                                            &OptionGreeks::Vomma,       &OptionGreeks::Veta};
    for (bool isPut : {false, true}) {
        OptionGreeks all;
        ASSERT_TRUE(model.Calculate(100, 95, isPut, 25, 0.03, now, expiry, OptionGreeks::kAll, all));
        // The documented order of the eleven pointers is the order of the bits.
        std::array<double, 11> out{};
        model.Calculate(100, 95, isPut, 25, 0.03, now, expiry, &out[0], &out[1], &out[2], &out[3], &out[4], &out[5],
                        &out[6], &out[7], &out[8], &out[9], &out[10]);
        for (std::size_t i = 0; i < 11; ++i) {
            EXPECT_EQ(all.*fields[i], out[i]) << i;
            EXPECT_NE(out[i], 0) << i;
            OptionGreeks one;
            for (double OptionGreeks::*f : fields)
                one.*f = -7;
            ASSERT_TRUE(model.Calculate(100, 95, isPut, 25, 0.03, now, expiry, OptionGreeks::Mask(1u << i), one));
            for (std::size_t j = 0; j < 11; ++j)
                EXPECT_EQ(one.*fields[j], j == i ? all.*fields[i] : -7) << i << " " << j;
        }
    }
}

TEST_F(PricingOnDates, OnlyRequestedOutputsAreWrittenAndDatesGiveCalendarYears)
{
    const ptime now = time_from_string("2024-01-01 00:00:00");
    const ptime expiry = time_from_string("2024-07-01 12:00:00");
    double price = -1, vega = -1;
    model.Calculate(100, 95, true, 25, 0.03, now, expiry, &price, nullptr, nullptr, nullptr, &vega, nullptr, nullptr,
                    nullptr, nullptr, nullptr, nullptr);
    const double T = (182 * 86400.0 + 43200) / (366 * 86400.0);
    const Greeks g = Evaluate(100, 95, true, 25, 0.03, T);
    EXPECT_EQ(price, g.price);
    EXPECT_EQ(vega, g.vega);
}
