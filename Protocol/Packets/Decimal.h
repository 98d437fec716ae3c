#pragma once
// The six-place decimal of prices, quantities, money and volatilities on the
// wire is the program's one decimal type (see CoreObjLib/Decimal6.h). A value
// crosses between the wire and the domain's attributes here and nowhere else:
// FromWire on the way in (packet to attribute), ToWire and SharesToWire on the
// way out (attribute to request). Both ways use Decimal::FromDouble's one
// rounding rule, so FromWire's double gives back the same decimal.
#include "CoreObjLib/Decimal6.h"

namespace Remote {

using Decimal = Core::Decimal6;

// Packet to attribute: what a double attribute holds of a wire decimal (a
// six-place attribute takes the decimal itself). Decimal::OnGrid of the
// result is the decimal again for every count a double holds exactly (up to
// 2^53 millionths, some 9 billion), which covers prices and quantities.
inline double FromWire(Decimal value) noexcept
{
    return value.ToDouble();
}

// Attribute to request: a price, quantity or money value bound for the
// server, rounded to six places. NaN, the infinities and values beyond the
// decimal throw Core::DecimalError before anything is sent.
Decimal ToWire(double value);

// Shares bound for the server: as ToWire, and a quantity that is not whole
// throws Core::DecimalError too ("Cannot convert 2.5 to a whole number of
// shares").
Decimal SharesToWire(double shares);

}  // namespace Remote
