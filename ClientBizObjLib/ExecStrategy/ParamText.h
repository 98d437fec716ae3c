#pragma once
// The text form of strategy parameters, the contract with the server's
// parameter parser, in both directions:
//   doubles      the shortest text that reads back to the same value, a whole
//                number keeping ".0" (12345.67, 1234567.0, 1e-07, -0.0); the
//                infinities and not-a-number have no text;
//   integers     decimal digits with "-"; read as the leading decimal number
//                of the text (0 when there is none), beyond the range the
//                nearest bound;
//   bools        "true" or "false"; read: exactly "true" is true;
//   date-times   100-ns ticks since 1601-01-01 00:00 without time-zone
//                shift, "0" for an empty date (that first moment itself
//                and anything before it have no text); read: whole microseconds,
//                negative ticks and dates past 9999 refused;
//   choices      the chosen value's text; an unknown text is refused;
//   instruments  the ticker, empty when there is none;
//   texts        as they are.
// A refused text leaves the attribute as it was.
#include <optional>
#include <string>

namespace Core {
class IAttr;
}

namespace ExecStrategy::ParamText {

// The attribute's value as parameter text; throws "Value {} can't be
// sent" for a double without a text and "Unsupported type {}" for a kind
// without one.
std::string Write(const Core::IAttr& attr);
// The double's text, or nothing for the infinities and not-a-number.
std::optional<std::string> WriteDouble(double value);

// Sets the attribute from the text, not silently. Returns the reason when the
// text is refused (the attribute unchanged), else nothing.
std::optional<std::string> Read(Core::IAttr& attr, const std::string& text);

// The readings on their own: an integer (leading number, saturating), a
// double (a leading number that is finite), ticks (0 the empty date).
long long ReadInteger(const std::string& text);
std::optional<double> ReadDouble(const std::string& text);

}  // namespace ExecStrategy::ParamText
