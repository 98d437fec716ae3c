#include "Colvane/DragDrop/DropOnCustomOptionCalcPrc.h"

#include "ClientBizObjLib/Calculators/CustomOptionCalculator.h"
#include "ClientBizObjLib/Instruments/Instrument.h"
#include "CoreObjLib/QVExcept.h"

namespace Calculators {

namespace {

std::shared_ptr<CustomOptionCalculator> CalculatorOf(const Core::IBizObjPtr& target)
{
    auto calculator = std::dynamic_pointer_cast<CustomOptionCalculator>(target);
    if (!calculator)
        QV_THROW("Wrong object provided - {}", target ? target->GetClassName() : std::string());
    return calculator;
}

}  // namespace

void DropOnCustomOptionCalcPrc::DeclareAttrs(Decl& d)
{
    d.Final();
}

void DropOnCustomOptionCalcPrc::CheckItem(const Core::IBizObjPtr& target, const Item&)
{
    CalculatorOf(target);
}

void DropOnCustomOptionCalcPrc::Drop(const Core::IBizObjPtr& target, const Core::IBizObjPtr& instrument, double, double,
                                     const Core::IBizObjPtr&)
{
    CalculatorOf(target)->AddOption(std::dynamic_pointer_cast<Exchange::Instrument>(instrument));
}

}  // namespace Calculators
