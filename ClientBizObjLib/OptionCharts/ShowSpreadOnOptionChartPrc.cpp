#include "ClientBizObjLib/OptionCharts/ShowSpreadOnOptionChartPrc.h"

#include "ClientBizObjLib/Calculators/OptionSpreadCalculator.h"
#include "ClientBizObjLib/Instruments/Instrument.h"

namespace Calculators {

namespace {

void AddLeg(Charts::ShowOptionChartPrc& process, const std::shared_ptr<OptionSpreadCalcItem>& item, double shares)
{
    if (!item || item->Symbol.IsEmpty())
        return;
    std::shared_ptr<Exchange::Instrument> option = item->Symbol.Get();
    if (!option)
        return;
    process.AddChartPosition(option, shares, item->TheorPrice.Get());
}

// The second leg with Shares2, then the first with Shares1.
void AddSpread(Charts::ShowOptionChartPrc& process, const Core::IBizObjPtr& object, bool put)
{
    auto row = std::dynamic_pointer_cast<OptionSpreadCalcRow>(object);
    if (!row)
        return;
    std::shared_ptr<OptionSpreadCalculator> calculator = row->SpreadCalc.GetChecked();
    AddLeg(process, put ? row->OptionPut2.Get() : row->OptionCall.Get(), calculator->Shares2.Get());
    AddLeg(process, put ? row->OptionPut.Get() : row->OptionCall2.Get(), calculator->Shares1.Get());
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
