#pragma once
// The parameters of each strategy class the desk runs, as the strategy
// kinds' one declaration (Protocol/Strategies/StrategyParams.h) lists them,
// and the one text form of every value.
//
// Texts are strict. A bool is "true" or "false"; an integer is decimal
// digits with an optional leading "-", within the parameter's bounds; a
// double is a finite decimal number within its bounds ("nan", "inf" and
// numbers past the double range are refused); a date-time is the decimal
// count of 100-ns ticks since 1601-01-01, "0" for none, in whole
// microseconds and not past 9999-12-31; an instrument is a ticker (the desk
// checks it against the market) or empty; a select is one of its texts.
// Values are kept and sent in their canonical form: doubles as
// Core::FormatDouble writes them (12345.67 -> "12345.67", 1234567 ->
// "1234567.0"), integers without leading zeros.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Protocol/Strategies/StrategyParams.h"

namespace SimServer::Strategies {

using ParamType = Remote::Strategies::ParamType;

struct ParamRule {
    std::string Name;
    ParamType Type = ParamType::Text;
    std::string Default;
    // Bounds of Int and Double values.
    double Min = 0;
    double Max = 0;
    // The trader may change it while the strategy runs.
    bool WhileRunning = false;
    // Set by the server only (what it reports); never taken from the trader.
    bool Reported = false;
    // The texts a Select takes, the first its default.
    std::vector<std::string> Choices;
    // The declaration it was made from, whose rule judges a value.
    const Remote::Strategies::ParamDecl* Decl = nullptr;
};

struct ClassSchema {
    std::string Name;
    std::vector<ParamRule> Params;  // in the order they are listed
    // The parameters of each leg, taken as "T|name" (none: no legs).
    std::vector<ParamRule> LegParams;

    // The rule of a parameter, a leg's ("T|name") included; null when none.
    const ParamRule* Find(const std::string& name) const;
};

// The schema of a server class; null when the desk does not run it.
const ClassSchema* FindSchema(const std::string& className);

// The schema of a declared kind, its parameters in declaration order.
ClassSchema SchemaOf(const Remote::Strategies::KindDecl& kind);
// Splits "T|name" into its leg and name; false for a name without "|".
bool SplitLegName(const std::string& full, std::string& leg, std::string& name);

using Remote::Strategies::kMaxInt32;
using Remote::Strategies::kMaxPrice;

// The canonical text of a value of the rule's type, or nullopt when the
// text is refused. Instruments come back as given (the desk checks them).
std::optional<std::string> Canonical(const ParamRule& rule, const std::string& text);

// Why the trader may not give the number the text holds to the parameter,
// in the words the client uses (the strategy named as given); nothing when
// it may, and nothing for a text that is no finite number (Canonical refuses
// it then).
// priceStep: the step of the instrument the value prices, 0 when unknown.
std::optional<std::string> Refusal(const std::string& strategy, const ParamRule& rule, const std::string& text,
                                   double priceStep);

// The canonical forms of numbers and date-times.
std::string WriteDouble(double value);
std::string WriteInt(std::int64_t value);

// Reading a canonical text back (0 for anything else).
double ReadNumber(const std::string& text);
std::int64_t ReadInt(const std::string& text);

}  // namespace SimServer::Strategies
