#pragma once
// The option payoff chart with its positions and the show-on-chart processes,
// the option series chart and the volatility chart.
#include "ClientBizObjLib/DomainModule.h"

namespace Domain {

const DomainModule& OptionChartsModule();
std::span<const Core::Meta::ClassRow> OptionChartsClasses();

}  // namespace Domain
