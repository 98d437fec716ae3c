#pragma once
// The six-place decimal of prices, quantities, money and volatilities on the
// wire is the program's one decimal type (see CoreObjLib/Decimal6.h); values
// bound for the server are converted with Decimal::OutOfRange::Throw.
#include "CoreObjLib/Decimal6.h"

namespace Remote {

using Decimal = Core::Decimal6;

}  // namespace Remote
