#pragma once
// Option price models. Units: volatility in percent (30 means 30 %); the rate
// r per year as a fraction, continuously compounded; vega, vanna and vomma per
// volatility point; theta, charm and veta per calendar day (1/365 of a year),
// as the change when that day passes; rho per unit of r.
#include <boost/date_time/posix_time/ptime.hpp>

namespace Exchange {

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

class IOptionPriceModel {
public:
    virtual ~IOptionPriceModel() = default;

    // Writes each result whose pointer is given; nothing at all when the option
    // has expired, S, K or vol is not positive, an input is not a finite
    // number, or no time is left, so callers pre-set their results.
    virtual void Calculate(double S, double K, bool isPut, double vol, double r, const boost::posix_time::ptime& now,
                           const boost::posix_time::ptime& expiry, double* price, double* delta, double* gamma,
                           double* theta, double* vega, double* rho, double* gGamma, double* vanna, double* charm,
                           double* vomma, double* veta) const = 0;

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
};

class BlackScholesPriceModel final : public IOptionPriceModel {
public:
    // European options, no dividend yield; the time to expiry comes from the
    // price model holder's calendar.
    void Calculate(double S, double K, bool isPut, double vol, double r, const boost::posix_time::ptime& now,
                   const boost::posix_time::ptime& expiry, double* price, double* delta, double* gamma, double* theta,
                   double* vega, double* rho, double* gGamma, double* vanna, double* charm, double* vomma,
                   double* veta) const override;

    ImpVolResult SolveImpVolatility(double S, double K, bool isPut, double optionPrice,
                                    const boost::posix_time::ptime& now, const boost::posix_time::ptime& expiry,
                                    double r) const override;

    // The same for a time to expiry T in years, given directly.
    static void CalculateForYears(double S, double K, bool isPut, double vol, double r, double T, double* price,
                                  double* delta, double* gamma, double* theta, double* vega, double* rho,
                                  double* gGamma, double* vanna, double* charm, double* vomma, double* veta);
    static ImpVolResult SolveImpVolatilityForYears(double S, double K, bool isPut, double optionPrice, double T,
                                                   double r);
};

}  // namespace Exchange
