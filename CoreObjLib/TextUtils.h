#pragma once
// Small text helpers shared by every module. All text is UTF-8.
#include <string>
#include <string_view>
#include <vector>

namespace Core {

// The whitespace set: blank, tab, line feed, carriage return, form feed, vertical tab.
inline constexpr std::string_view kWhitespace = " \t\n\r\f\v";

void Trim(std::string& text);
void TrimLeft(std::string& text);
void TrimRight(std::string& text);
std::string ToUpper(std::string_view text);
void ToLower(std::string& text);
// "%.0f": rounded to a whole number, no decimal point ("-0" for -0.4).
std::string FormatNoDecimals(double value);

// The one rule for a double written with a plain "{}": the shortest digits
// that read back to the same value, and a whole number keeps ".0" (3.0 -> "3.0").
// Not-a-number is "nan" whatever its sign; the infinities are "inf" and "-inf".
std::string FormatDouble(double value);

// Narrow/wide conversion: text is UTF-8 everywhere, so the narrow side is the
// identity; the wide side is a UTF-8 <-> UTF-32 conversion.
std::wstring ToWide(std::string_view text);
std::string ToNarrow(std::wstring_view text);

}  // namespace Core

namespace Core::Persistent {

// Splits a script at ";" outside quoted SQL literals ('...', "...").
// Empty pieces between semicolons are dropped; the rest after the last
// semicolon always ends the list, even when empty. Pieces are not trimmed.
std::vector<std::string> SplitStatements(std::string_view text);

}  // namespace Core::Persistent
