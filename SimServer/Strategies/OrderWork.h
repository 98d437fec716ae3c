#pragma once
// What the order-working engines on one instrument share: prices on the
// instrument's step, the volatility a strategy works at, and the quantity
// still to execute.
#include <string>
#include <vector>

#include "SimServer/Strategies/Engine.h"

namespace SimServer::Strategies {

// The price step of the instrument (1 for an unknown one).
double StepOf(const Market::InstrumentState& s);
// Prices on the step: the nearest, the one at or below, at or above.
double Nearest(double price, double step);
double Below(double price, double step);
double Above(double price, double step);

// A price kept within the day's limits and at least one step.
double WithinLimits(double price, const Market::InstrumentState& s);

// The volatility (percent) a strategy uses by its "VolatilityType":
// "Instrument" the given one, "MarketMaker" and "Position" the default
// volatilities its trader keeps for the option.
double VolatilityOf(Context& c, const std::string& type, double instrument);

// The options-only start reasons: an instrument that is not an option.
void OptionReasons(const Market::InstrumentState& state, std::vector<std::string>& reasons);

// The demo's option: the call nearest the money of the index's first
// futures, expiring in a week (null when the market has none).
const Market::SimInstrument* DemoOption(DemoSeeder& d);

// SharesRest: the whole of Shares when placed, when changed and at a start
// after a finished run; a fill takes its shares off it.
void RestOnPlaced(Context& c);
void RestOnChanged(Context& c, const std::string& name, Values& echo);
void RestOnStart(Context& c, Values& values);
void RestOnFill(Context& c, std::int64_t shares);

// The description "Buy 3 <Ticker> at <what>" ("Sell" for negative shares).
std::string SideText(const Context& c, const std::string& at);

// What one step of an option-volatility engine finds: the option, its step,
// the volatility VolatilityType picks, the model's price at it (Valued: there
// is one), the volatilities at the quotes and what is left to do.
struct OptionStep {
    std::string Ticker;
    Market::InstrumentState State;
    double Step = 1;
    double Volatility = 0;
    bool Valued = false;
    Exchange::OptionGreeks Greeks;
    double BidVol = 0, AskVol = 0, LastVol = 0;
    std::int64_t Rest = 0;
};

// An engine that works Shares contracts of one option at the volatility
// VolatilityType picks (the volatility-limit strategy and the hunter): the
// rest as above, the description "Buy 3 <Ticker> at volatility <Price>
// (<VolatilityType>)", and the start reasons of an option with Shares, a
// basket and a volatility of the type chosen.
//
// A step reports the volatilities at the quotes, the order price the kind
// expects, the volatility used and the model's price (under the kind's
// name); renews the working order when the kind says so; once nothing is
// left, is done; else, when the kind is ready, places min(BasketSize, what
// is left) at the expected price.
class OptionVolatilityEngine : public Engine {
public:
    void OnPlaced(Context& c) override;
    void OnChanged(Context& c, const std::string& name, Values& echo) override;
    std::string Describe(const Context& c) const override;
    std::vector<std::string> StartReasons(Context& c) override;
    void OnStart(Context& c, Values& values) override;
    void OnFill(Context& c, const EngineOrder&, std::int64_t shares, double) override;
    void Step(Context& c) final;

protected:
    // The kind reads what else its steps need of the parameters (at the
    // placement and each change).
    virtual void ReadParams(const Context&) {}

    // The name the model's price is reported under.
    virtual const char* ModelPriceName() const = 0;
    // The order price the step expects; 0 for none.
    virtual double Expected(Context& c, const OptionStep& s) const = 0;
    // Whether the working order must be cancelled, its row written.
    virtual bool Renews(Context& c, const OptionStep& s, const EngineOrder& o, double expected) const = 0;
    // Whether an order goes now at the expected price.
    virtual bool Ready(const OptionStep& s, double expected) const = 0;
    // The row of an order placed.
    virtual std::string PlacedRow(const OptionStep& s, std::int64_t id, std::int64_t shares, double expected) const = 0;

private:
    // The parameters a step reads, as the trader set them.
    struct Params {
        std::string Ticker;
        std::string VolatilityType;
        double Price = 0;
        std::int64_t BasketSize = 0;
    };

    void read(const Context& c);

    Params p_;
    ReportedNumbers<6> reported_;
};

}  // namespace SimServer::Strategies
