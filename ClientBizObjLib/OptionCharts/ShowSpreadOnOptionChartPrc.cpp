#include "ClientBizObjLib/OptionCharts/ShowSpreadOnOptionChartPrc.h"

#include "ClientBizObjLib/Calculators/OptionSpreadCalculator.h"
#include "ClientBizObjLib/Instruments/Instrument.h"
#include "CoreObjLib/QVExcept.h"

namespace Calculators {

namespace {

std::shared_ptr<Exchange::Instrument> OptionOf(const std::shared_ptr<OptionSpreadCalcItem>& item)
{
    return item ? item->Symbol.Get() : nullptr;
}

// The second leg with Shares2, then the first with Shares1. A spread one of
// whose strikes has no option of its side is no spread: refused, since one
// leg alone would chart a single option's payoff under the spread's name.
void AddSpread(Charts::ShowOptionChartPrc& process, const Core::IBizObjPtr& object, bool put)
{
    auto row = std::dynamic_pointer_cast<OptionSpreadCalcRow>(object);
    if (!row)
        return;
    std::shared_ptr<OptionSpreadCalculator> calculator = row->SpreadCalc.GetChecked();
    const std::shared_ptr<OptionSpreadCalcItem> second = put ? row->OptionPut2.Get() : row->OptionCall.Get();
    const std::shared_ptr<OptionSpreadCalcItem> first = put ? row->OptionPut.Get() : row->OptionCall2.Get();
    const std::shared_ptr<Exchange::Instrument> secondOption = OptionOf(second);
    const std::shared_ptr<Exchange::Instrument> firstOption = OptionOf(first);
    if (!secondOption || !firstOption)
        QV_THROW("The {0} spread {1} has no {0} at one of its strikes", put ? "put" : "call", row->sStrike.Get());
    process.AddChartPosition(secondOption, calculator->Shares2.Get(), second->TheorPrice.Get());
    process.AddChartPosition(firstOption, calculator->Shares1.Get(), first->TheorPrice.Get());
}

}  // namespace

void ShowPutSpreadOnOptionChartPrc::AddObjectToChart(const Core::IBizObjPtr& object)
{
    AddSpread(*this, object, true);
}

void ShowCallSpreadOnOptionChartPrc::AddObjectToChart(const Core::IBizObjPtr& object)
{
    AddSpread(*this, object, false);
}

}  // namespace Calculators
