#pragma once
// Instruments and market data: the catalogue, the option chains and the
// quote and depth feed.
#include "ClientBizObjLib/DomainModule.h"

namespace Domain {

const DomainModule& InstrumentsModule();
std::span<const Core::Meta::ClassRow> InstrumentsClasses();

}  // namespace Domain
