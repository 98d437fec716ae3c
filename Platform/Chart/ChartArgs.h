// The arguments of the chart's automation members, read and made alike by the
// chart's sources.
#pragma once

#include <cstddef>

#include <fmt/format.h>

#include "Platform/Automation/ComError.h"
#include "Platform/Chart/Chart.h"

namespace Platform::Chart {

using Automation::ComError;
namespace Result = Automation::Result;
using Args = Automation::DispatchObject::Args;

inline std::size_t Index(const Variant& v, std::size_t count, const char* what)
{
    const std::int32_t i = v.ToInt32();
    if (i < 0 || static_cast<std::size_t>(i) >= count)
        throw ComError(Result::BadIndex, fmt::format("{} index {} out of range (count {})", what, i, count));
    return static_cast<std::size_t>(i);
}

inline Variant Int(std::size_t v)
{
    return Variant(static_cast<std::int32_t>(v));
}

inline Variant Int(int v)
{
    return Variant(static_cast<std::int32_t>(v));
}

inline Color ColorArg(const Variant& v, Color fallback)
{
    if (v.IsEmpty())
        return fallback;
    return static_cast<Color>(v.ToInt64()) & 0xFFFFFFu;
}

inline AxisId AxisArg(const Variant& v)
{
    const std::int32_t i = v.ToInt32();
    if (i < 0 || i > 3)
        throw ComError(Result::InvalidArg, fmt::format("no axis {}", i));
    return static_cast<AxisId>(i);
}

}  // namespace Platform::Chart
