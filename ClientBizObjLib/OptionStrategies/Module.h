#pragma once
// The option strategy templates, their instances and the strategy monitor.
#include "ClientBizObjLib/DomainModule.h"

namespace Domain {

const DomainModule& OptionStrategiesModule();
std::span<const Core::Meta::ClassRow> OptionStrategiesClasses();

}  // namespace Domain
