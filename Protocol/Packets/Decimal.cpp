#include "Protocol/Packets/Decimal.h"

#include <cmath>

#include <fmt/format.h>

namespace Remote {

Decimal ToWire(double value)
{
    return Decimal::FromDouble(value, Decimal::OutOfRange::Throw);
}

Decimal SharesToWire(double shares)
{
    if (std::isfinite(shares) && std::trunc(shares) != shares)
        throw Core::DecimalError(fmt::format("Cannot convert {} to a whole number of shares", shares));
    return ToWire(shares);
}

}  // namespace Remote
