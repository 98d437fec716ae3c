// The registration rows of the module's classes.
#include "ClientBizObjLib/OptionStrategies/Module.h"
#include "ClientBizObjLib/OptionStrategies/OptionStrategy.h"
#include "ClientBizObjLib/OptionStrategies/OptionStrategyInstance.h"
#include "ClientBizObjLib/OptionStrategies/OptionStrategyItem.h"
#include "ClientBizObjLib/OptionStrategies/OptionStrategyMonitor.h"
#include "ClientBizObjLib/OptionStrategies/OptionStrategyPosition.h"
#include "ClientBizObjLib/OptionStrategies/ShowOptionStrategyInstanceOnOptionChartPrc.h"

namespace Domain {

namespace {

using Core::Meta::kLate;
using Core::Meta::kReal;

const Core::Meta::ClassRow kOptionStrategiesClasses[] = {
    COLVANE_CLASS_ROW(OptionStrategies, OptionStrategyItem, kReal, kLate).Stored(),
    COLVANE_CLASS_ROW(OptionStrategies, OptionStrategy, kReal, kLate).Stored(),
    COLVANE_CLASS_ROW(OptionStrategies, OptionStrategyPosition, kReal, kLate),
    COLVANE_CLASS_ROW(OptionStrategies, OptionStrategyInstance, kReal, kLate),
    COLVANE_CLASS_ROW(OptionStrategies, OptionStrategyMonitor, kReal, kLate),
    COLVANE_CLASS_ROW(OptionStrategies, ShowOptionStrategyInstanceOnOptionChartPrc, kReal, kLate),
};

}  // namespace

std::span<const Core::Meta::ClassRow> OptionStrategiesClasses()
{
    return kOptionStrategiesClasses;
}

}  // namespace Domain
