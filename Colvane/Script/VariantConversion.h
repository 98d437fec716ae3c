#pragma once
// Conversions between the automation variant and the script engine's value.
#include "Platform/Automation/Variant.h"
#include "Platform/Html/Value.h"

namespace Script {

// Integers (16-, 32-bit signed, 8-, 32-bit unsigned) become integers, floats
// and doubles floats, strings strings, booleans booleans; anything else
// (dates, 64-bit integers, objects, arrays, errors, empty, null) undefined.
Platform::Html::Value VariantToValue(const Platform::Automation::Variant& v);

// Undefined becomes empty, booleans, integers, floats, strings and dates
// their variant; an array becomes an array of doubles (floats as they are,
// strings by their longest numeric prefix or 0, dates as automation dates;
// other elements fail with "unsupported array type t={}"). Any other value
// fails with "Unsupported json::value type={}". The type number is the
// engine value's type code.
Platform::Automation::Variant ValueToVariant(const Platform::Html::Value& v);

}  // namespace Script
