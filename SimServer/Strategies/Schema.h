#pragma once
// The parameters of each strategy class the desk runs: their types,
// defaults and bounds, and the one text form of every value.
//
// Texts are strict. A bool is "true" or "false"; an integer is decimal
// digits with an optional leading "-", within the parameter's bounds; a
// double is a finite decimal number within its bounds ("nan", "inf" and
// numbers past the double range are refused); a date-time is the decimal
// count of 100-ns ticks since 1601-01-01, "0" for none, in whole
// microseconds and not past 9999-12-31; an instrument is a ticker (the desk
// checks it against the market) or empty. Values are kept and sent in their
// canonical form: doubles as Core::FormatDouble writes them (12345.67 ->
// "12345.67", 1234567 -> "1234567.0"), integers without leading zeros.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace SimServer::Strategies {

enum class ParamType { Bool, Int, Double, Text, Instrument, DateTime };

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

// Building schemas: a parameter the trader sets, a value the server
// reports, and the parameters every strategy has, then those of its one
// instrument (Ticker, its position and working order).
ParamRule Param(std::string name, ParamType type, std::string def, double min = 0, double max = 0);
ParamRule Reported(std::string name, ParamType type, std::string def, double min = 0, double max = 0);
std::vector<ParamRule> CommonParams();
// Splits "T|name" into its leg and name; false for a name without "|".
bool SplitLegName(const std::string& full, std::string& leg, std::string& name);

constexpr double kMaxInt32 = 2147483647.0;
constexpr double kMaxPrice = 1e15;

// The canonical text of a value of the rule's type, or nullopt when the
// text is refused. Instruments come back as given (the desk checks them).
std::optional<std::string> Canonical(const ParamRule& rule, const std::string& text);

// The canonical forms of numbers and date-times.
std::string WriteDouble(double value);
std::string WriteInt(std::int64_t value);

// Reading a canonical text back (0 for anything else).
double ReadNumber(const std::string& text);
std::int64_t ReadInt(const std::string& text);

}  // namespace SimServer::Strategies
