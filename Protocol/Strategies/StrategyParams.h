#pragma once
// The parameters of every execution-strategy kind, declared once: name, type,
// default, bounds, whether 0 is taken, the price-step rule and who sets it
// (the trader, the trader also while it runs, or the server alone). The
// client's views, their panels and binders, and the server's desk read the
// same rows, and judge a value by the same rule in the same words:
//   "Shares must be a whole number from -1,000,000 to 1,000,000"
//   "Price must be a price above 0 on the step 10"
//   "Price must be a number from 0 to 1,000"
// A count is a whole number, a price or a ratio a finite number; nothing
// past a bound, no "nan", no infinity.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace Remote::Strategies {

enum class ParamType : std::uint8_t { Bool, Int, Double, Text, Instrument, DateTime, Select };

// The rules of a parameter beyond its type and bounds.
enum ParamRules : unsigned {
    kTraderSets = 0,
    // 0 is refused although the bounds hold it (a count of contracts that
    // must be bought or sold).
    kNotZero = 1u << 0,
    // A price at which the kind places an order: above 0 and a whole number
    // of the instrument's price steps.
    kPriceStep = 1u << 1,
    // Set by the server only; never taken from the trader.
    kReported = 1u << 2,
    // The trader may change it while the strategy runs.
    kWhileRunning = 1u << 3,
    // A volatility, in percent: shown with two decimals.
    kVolatility = 1u << 4,
    // A ratio (a delta): shown with four decimals.
    kRatio = 1u << 5,
    // A price a model gives, off any step: shown with two decimals.
    kModelPrice = 1u << 6,
};

struct ParamDecl {
    std::string_view Name;
    ParamType Type = ParamType::Text;
    std::string_view Default;
    // Bounds of Int and Double values, both ends included.
    double Min = 0;
    double Max = 0;
    unsigned Rules = kTraderSets;
    // The texts of a Select, "|" between them, the first its default.
    std::string_view Choices;

    bool Is(ParamRules rule) const { return (Rules & rule) != 0; }
    bool IsNumber() const { return Type == ParamType::Int || Type == ParamType::Double; }
};

// One kind: its server class and the short name its strategies are numbered
// under ("<Prefix>-<n>"), its parameters (the common ones first) and those of
// each of its legs ("<leg>|<name>"; none: no legs).
struct KindDecl {
    std::string_view ServerClass;
    std::string_view Prefix;
    std::span<const std::span<const ParamDecl>> Groups;
    std::span<const ParamDecl> Legs;

    // The parameter by name, a leg's ("T|name") included; null when none.
    const ParamDecl* Find(std::string_view name) const;
    template <class F>
    void ForEach(F&& f) const
    {
        for (std::span<const ParamDecl> group : Groups)
            for (const ParamDecl& p : group)
                f(p);
    }
};

// Every kind, in the server's order.
std::span<const KindDecl> Kinds();
const KindDecl* FindKind(std::string_view serverClass);

// Counts of contracts a strategy trades, in either direction.
inline constexpr double kMaxShares = 1'000'000;
inline constexpr double kMaxInt32 = 2147483647.0;
inline constexpr double kMaxPrice = 1e15;
// Volatilities, in percent.
inline constexpr double kMaxVolatility = 1000;

// How a value of the parameter is shown: "step" for a price, in the decimals
// of its instrument's price step; a printf format ("%.2f") for a volatility,
// a ratio or a model's price; empty: as the number is.
std::string_view Digits(const ParamDecl& p);

// The rule of a number in words: "a whole number from 1 to 1,000,000".
std::string RuleText(const ParamDecl& p, double priceStep);
// Why the value may not be sent, in words naming the strategy, the
// parameter and its rule; nothing when it may. priceStep 0: the instrument
// is not known, the step is not judged. Only numbers are judged here.
std::optional<std::string> Refusal(std::string_view strategy, const ParamDecl& p, double value, double priceStep);
// The same for a parameter's text (a number that does not read is refused).
std::optional<std::string> Refusal(std::string_view strategy, const ParamDecl& p, std::string_view text,
                                   double priceStep);

}  // namespace Remote::Strategies
