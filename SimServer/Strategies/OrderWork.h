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

// Volatilities (percent) a strategy takes.
constexpr double kMaxVolatility = 1000;

// The volatility (percent) a strategy uses by its "VolatilityType":
// "Instrument" the given one, "MarketMaker" and "Position" the default
// volatilities its trader keeps for the option.
double VolatilityOf(Context& c, const std::string& type, double instrument);
// The select texts of VolatilityType.
std::vector<std::string> VolatilityTypes();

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

// An engine that works Shares contracts of one option at the volatility
// VolatilityType picks (the volatility-limit strategy and the hunter): the
// rest as above, the description "Buy 3 <Ticker> at volatility <Price>
// (<VolatilityType>)", and the start reasons of an option with Shares, a
// basket and a volatility of the type chosen. The engine steps itself.
class OptionVolatilityEngine : public Engine {
public:
    void OnPlaced(Context& c) override;
    void OnChanged(Context& c, const std::string& name, Values& echo) override;
    std::string Describe(const Context& c) const override;
    std::vector<std::string> StartReasons(Context& c) override;
    void OnStart(Context& c, Values& values) override;
    void OnFill(Context& c, const EngineOrder&, std::int64_t shares, double) override;
};

}  // namespace SimServer::Strategies
