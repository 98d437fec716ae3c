#pragma once
// Option price models. Units: volatility in percent (30 means 30 %); the rate
// r per year as a fraction, continuously compounded; vega, vanna and vomma per
// volatility point; theta, charm and veta per calendar day (1/365 of a year),
// as the change when that day passes; rho per unit of r.
//
// Threads: every function of this header may be called from any thread at
// the same time (the models hold no state but the holder they measure time
// with; logging is thread-safe). What they read of that price model holder
// is said in PriceModel.h.
#include <cstdint>

#include <boost/date_time/posix_time/ptime.hpp>

namespace Exchange {

class PriceModel;

// The standard normal distribution function, exact to the last digits in both
// tails, and its density.
double NormalCdf(double x);
double NormalPdf(double x);

enum class ImpVolStatus {
    Solved,
    NoTime,  // expired, no time left, or an input that is not a price
    OutOfBounds,  // the price lies outside the no-arbitrage bounds: no volatility gives it
    NotConverged,
};

struct ImpVolResult {
    ImpVolStatus Status = ImpVolStatus::NoTime;
    double Volatility = 0;  // percent; 0 unless solved
    double LowerBound = 0;  // the no-arbitrage bounds of the price, when known
    double UpperBound = 0;
    int Iterations = 0;
};

// The results of one valuation, in the documented order of the outputs. Only
// the outputs asked for are computed and written; the others keep their
// values.
struct OptionGreeks {
    // The outputs, one bit each.
    enum Output : std::uint32_t {
        kPrice = 1u << 0,
        kDelta = 1u << 1,
        kGamma = 1u << 2,
        kTheta = 1u << 3,
        kVega = 1u << 4,
        kRho = 1u << 5,
        kGammaChange = 1u << 6,  // gamma at S + 1 less gamma at S
        kVanna = 1u << 7,
        kCharm = 1u << 8,
        kVomma = 1u << 9,
        kVeta = 1u << 10,
        kAll = (1u << 11) - 1,
    };
    using Mask = std::uint32_t;

    double Price = 0;
    double Delta = 0;
    double Gamma = 0;
    double Theta = 0;
    double Vega = 0;
    double Rho = 0;
    double GammaChange = 0;
    double Vanna = 0;
    double Charm = 0;
    double Vomma = 0;
    double Veta = 0;
};

class IOptionPriceModel {
public:
    virtual ~IOptionPriceModel() = default;

    // Computes the outputs of wanted into out and returns true; returns false
    // and leaves out as it was when the option has expired, S, K or vol is not
    // positive, an input is not a finite number, or no time is left.
    virtual bool Calculate(double S, double K, bool isPut, double vol, double r, const boost::posix_time::ptime& now,
                           const boost::posix_time::ptime& expiry, OptionGreeks::Mask wanted,
                           OptionGreeks& out) const = 0;

    // The same with one optional pointer a result: writes each result whose
    // pointer is given; nothing at all when the option has expired, S, K or
    // vol is not positive, an input is not a finite number, or no time is
    // left, so callers pre-set their results.
    void Calculate(double S, double K, bool isPut, double vol, double r, const boost::posix_time::ptime& now,
                   const boost::posix_time::ptime& expiry, double* price, double* delta, double* gamma, double* theta,
                   double* vega, double* rho, double* gGamma, double* vanna, double* charm, double* vomma,
                   double* veta) const
    {
        OptionGreeks g;
        const OptionGreeks::Mask wanted =
            MaskOf(price, delta, gamma, theta, vega, rho, gGamma, vanna, charm, vomma, veta);
        if (Calculate(S, K, isPut, vol, r, now, expiry, wanted, g))
            Store(g, price, delta, gamma, theta, vega, rho, gGamma, vanna, charm, vomma, veta);
    }

    // The volatility at which the model gives optionPrice, with its status.
    virtual ImpVolResult SolveImpVolatility(double S, double K, bool isPut, double optionPrice,
                                            const boost::posix_time::ptime& now, const boost::posix_time::ptime& expiry,
                                            double r) const = 0;

    // The implied volatility in percent, or 0 when there is none: the price
    // lies outside the no-arbitrage bounds or the search failed (both logged),
    // or there is no time to expiry. The solution is exact to the double; the
    // starting volatility and the price step are not needed for that and are
    // taken only so that every caller keeps its call.
    double CalcImpVolatility(double S, double vol0, double K, bool isPut, double optionPrice,
                             const boost::posix_time::ptime& now, const boost::posix_time::ptime& expiry, double r,
                             double precision) const;

    // The outputs that the given pointers ask for, and writing them back.
    static OptionGreeks::Mask MaskOf(const double* price, const double* delta, const double* gamma, const double* theta,
                                     const double* vega, const double* rho, const double* gGamma, const double* vanna,
                                     const double* charm, const double* vomma, const double* veta)
    {
        return (price ? OptionGreeks::kPrice : 0u) | (delta ? OptionGreeks::kDelta : 0u) |
            (gamma ? OptionGreeks::kGamma : 0u) | (theta ? OptionGreeks::kTheta : 0u) |
            (vega ? OptionGreeks::kVega : 0u) | (rho ? OptionGreeks::kRho : 0u) |
            (gGamma ? OptionGreeks::kGammaChange : 0u) | (vanna ? OptionGreeks::kVanna : 0u) |
            (charm ? OptionGreeks::kCharm : 0u) | (vomma ? OptionGreeks::kVomma : 0u) |
            (veta ? OptionGreeks::kVeta : 0u);
    }
    static void Store(const OptionGreeks& g, double* price, double* delta, double* gamma, double* theta, double* vega,
                      double* rho, double* gGamma, double* vanna, double* charm, double* vomma, double* veta)
    {
        if (price)
            *price = g.Price;
        if (delta)
            *delta = g.Delta;
        if (gamma)
            *gamma = g.Gamma;
        if (theta)
            *theta = g.Theta;
        if (vega)
            *vega = g.Vega;
        if (rho)
            *rho = g.Rho;
        if (gGamma)
            *gGamma = g.GammaChange;
        if (vanna)
            *vanna = g.Vanna;
        if (charm)
            *charm = g.Charm;
        if (vomma)
            *vomma = g.Vomma;
        if (veta)
            *veta = g.Veta;
    }
};

class BlackScholesPriceModel final : public IOptionPriceModel {
public:
    using IOptionPriceModel::Calculate;

    // Measures the time to expiry with the holder's calendar; the holder
    // outlives the model (it holds it).
    explicit BlackScholesPriceModel(const PriceModel& prices) : prices_(prices) {}

    // European options, no dividend yield; the time to expiry comes from the
    // price model holder's calendar.
    bool Calculate(double S, double K, bool isPut, double vol, double r, const boost::posix_time::ptime& now,
                   const boost::posix_time::ptime& expiry, OptionGreeks::Mask wanted, OptionGreeks& out) const override;

    ImpVolResult SolveImpVolatility(double S, double K, bool isPut, double optionPrice,
                                    const boost::posix_time::ptime& now, const boost::posix_time::ptime& expiry,
                                    double r) const override;

    // The same for a time to expiry T in years, given directly.
    static bool CalculateForYears(double S, double K, bool isPut, double vol, double r, double T,
                                  OptionGreeks::Mask wanted, OptionGreeks& out);
    static void CalculateForYears(double S, double K, bool isPut, double vol, double r, double T, double* price,
                                  double* delta, double* gamma, double* theta, double* vega, double* rho,
                                  double* gGamma, double* vanna, double* charm, double* vomma, double* veta)
    {
        OptionGreeks g;
        if (CalculateForYears(S, K, isPut, vol, r, T,
                              MaskOf(price, delta, gamma, theta, vega, rho, gGamma, vanna, charm, vomma, veta), g))
            Store(g, price, delta, gamma, theta, vega, rho, gGamma, vanna, charm, vomma, veta);
    }
    static ImpVolResult SolveImpVolatilityForYears(double S, double K, bool isPut, double optionPrice, double T,
                                                   double r);

private:
    const PriceModel& prices_;
};

}  // namespace Exchange
