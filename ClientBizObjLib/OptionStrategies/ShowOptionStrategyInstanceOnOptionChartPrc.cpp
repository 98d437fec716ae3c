#include "ClientBizObjLib/OptionStrategies/ShowOptionStrategyInstanceOnOptionChartPrc.h"

#include "ClientBizObjLib/Instruments/Instrument.h"
#include "ClientBizObjLib/OptionStrategies/OptionStrategyInstance.h"
#include "CoreObjLib/QVExcept.h"

namespace OptionStrategies {

void ShowOptionStrategyInstanceOnOptionChartPrc::DeclareAttrs(Decl&)
{}

void ShowOptionStrategyInstanceOnOptionChartPrc::AddObjectToChart(const Core::IBizObjPtr& object)
{
    auto instance = std::dynamic_pointer_cast<OptionStrategyInstance>(object);
    if (!instance)
        return;
    for (const auto& position : instance->Positions) {
        std::shared_ptr<Exchange::Instrument> instrument = position->Symbol.Get();
        if (!instrument)
            QV_THROW("Empty assoc called in attribute {}.{}:{}", "OptionStrategyPosition", "Symbol",
                     position->GetOID().ToString());
        AddChartPosition(instrument, position->Shares.Get(), instrument->Last.Get());
    }
}

}  // namespace OptionStrategies
