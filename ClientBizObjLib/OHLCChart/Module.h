#pragma once
// The price-history chart of an instrument with its indicators.
#include "ClientBizObjLib/DomainModule.h"

namespace Domain {

const DomainModule& OHLCChartModule();
std::span<const Core::Meta::ClassRow> OHLCChartClasses();

}  // namespace Domain
