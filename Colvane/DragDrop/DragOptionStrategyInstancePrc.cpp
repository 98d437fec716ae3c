#include "Colvane/DragDrop/DragOptionStrategyInstancePrc.h"

#include "ClientBizObjLib/Instruments/Instrument.h"
#include "ClientBizObjLib/OptionStrategies/OptionStrategyInstance.h"
#include "CoreObjLib/QVExcept.h"

namespace OptionStrategies {

void DragOptionStrategyInstancePrc::DeclareAttrs(Decl&)
{}

void DragOptionStrategyInstancePrc::AddObject(const Core::IBizObjPtr& obj)
{
    auto instance = std::dynamic_pointer_cast<OptionStrategyInstance>(obj);
    if (!instance)
        return;
    for (const auto& position : instance->Positions) {
        std::shared_ptr<Exchange::Instrument> instrument = position->Symbol.Get();
        if (!instrument)
            QV_THROW("Empty assoc called in attribute {}.{}:{}", "OptionStrategyPosition", "Symbol",
                     position->GetOID().ToString());
        AddItem(position->Shares.Get(), instrument->Last.Get(), instrument->Ticker.Get(), std::string());
    }
}

}  // namespace OptionStrategies
