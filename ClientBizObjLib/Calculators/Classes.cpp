// The registration rows of the module's classes.
#include "ClientBizObjLib/Calculators/CustomOptionCalcItem.h"
#include "ClientBizObjLib/Calculators/CustomOptionCalculator.h"
#include "ClientBizObjLib/Calculators/Module.h"
#include "ClientBizObjLib/Calculators/OptionCalcItem.h"
#include "ClientBizObjLib/Calculators/OptionCalculator.h"
#include "ClientBizObjLib/Calculators/OptionSpreadCalculator.h"
#include "ClientBizObjLib/Calculators/VerticalOptionCalculator.h"
#include "ClientBizObjLib/Calculators/VolatilityEditor.h"

namespace Domain {

namespace {

using Core::Meta::kLate;
using Core::Meta::kReal;

const Core::Meta::ClassRow kCalculatorsClasses[] = {
    COLVANE_CLASS_ROW(Calculators, CustomOptionCalcItem, kReal, kLate),
    COLVANE_CLASS_ROW(Calculators, CustomOptionCalculator, kReal, kLate),
    COLVANE_CLASS_ROW(Calculators, OptionCalcItem, kReal, kLate),
    COLVANE_CLASS_ROW(Calculators, OptionCalculator, kReal, kLate),
    COLVANE_CLASS_ROW(Calculators, OptionSpreadCalcItem, kReal, kLate),
    COLVANE_CLASS_ROW(Calculators, OptionSpreadCalcRow, kReal, kLate),
    COLVANE_CLASS_ROW(Calculators, OptionSpreadCalculator, kReal, kLate),
    COLVANE_CLASS_ROW(Calculators, VerticalOptionCalcItem, kReal, kLate),
    COLVANE_CLASS_ROW(Calculators, VerticalOptionCalcRow, kReal, kLate),
    COLVANE_CLASS_ROW(Calculators, VerticalOptionCalculator, kReal, kLate),
    COLVANE_CLASS_ROW(Calculators, VolatilityEditor, kReal, kLate),
    COLVANE_CLASS_ROW(Calculators, VolatilityEditorEx, kReal, kLate),
    COLVANE_CLASS_ROW(Calculators, VolatilityEditorItem, kReal, kLate),
    COLVANE_CLASS_ROW(Calculators, VolatilityEditorItemEx, kReal, kLate),
};

}  // namespace

std::span<const Core::Meta::ClassRow> CalculatorsClasses()
{
    return kCalculatorsClasses;
}

}  // namespace Domain
