#pragma once
// One pair of neighbouring strikes of an option spread calculator: the put
// and the call of each strike (OptionPut and OptionCall of the later window
// entry, OptionPut2 and OptionCall2 of the earlier one), the put spread and
// the call spread they make with the calculator's quantities, and each
// spread's guarantee margin asked of the server.
//
// With S1 = Shares1 and S2 = Shares2 the put spread is S1 x OptionPut +
// S2 x OptionPut2, the call spread S1 x OptionCall2 + S2 x OptionCall. A
// spread with a leg that has no option (a strike whose call the series
// lacks) shows 0 in its columns and its margin and is not asked for. Only
// the answer to a side's latest margin request is shown, and none reaches a
// row that is gone. PLPut and PLCall are computed by nothing. UI thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "ClientBizObjLib/Calculators/CalculatorRow.h"
#include "ClientBizObjLib/Calculators/OptionSpreadCalcItem.h"
#include "CoreObjLib/One2OneAssocAttr.h"
#include "CoreObjLib/PlainAttr.h"

namespace Calculators {

class OptionSpreadCalculator;

class OptionSpreadCalcRow final : public StrikeSides<OptionSpreadCalcRow, OptionSpreadCalcItem> {
public:
    // After the group's members; the ids follow the declarations.
    Core::StringAttr<OptionSpreadCalcRow, 3> sStrike;
    Core::One2OneAssocAttr<OptionSpreadCalcRow, OptionSpreadCalculator, Core::HoldWeak, 4> SpreadCalc;
    Core::One2OneAssocAttr<OptionSpreadCalcRow, OptionSpreadCalcItem, Core::HoldStrong, 5> OptionPut2;
    Core::One2OneAssocAttr<OptionSpreadCalcRow, OptionSpreadCalcItem, Core::HoldStrong, 6> OptionCall2;
    Core::DoubleAttr<OptionSpreadCalcRow, 7> PLPut;
    Core::DoubleAttr<OptionSpreadCalcRow, 8> ByGMPut;
    Core::DoubleAttr<OptionSpreadCalcRow, 9> VegaPut;
    Core::DoubleAttr<OptionSpreadCalcRow, 10> ThetaPut;
    Core::DoubleAttr<OptionSpreadCalcRow, 11> GammaPut;
    Core::DoubleAttr<OptionSpreadCalcRow, 12> DeltaPut;
    Core::DoubleAttr<OptionSpreadCalcRow, 13> MarketPut;
    Core::DoubleAttr<OptionSpreadCalcRow, 14> LastPut;
    Core::DoubleAttr<OptionSpreadCalcRow, 15> TpricePut;
    Core::DoubleAttr<OptionSpreadCalcRow, 16> PLCall;
    Core::DoubleAttr<OptionSpreadCalcRow, 17> ByGMCall;
    Core::DoubleAttr<OptionSpreadCalcRow, 18> VegaCall;
    Core::DoubleAttr<OptionSpreadCalcRow, 19> ThetaCall;
    Core::DoubleAttr<OptionSpreadCalcRow, 20> GammaCall;
    Core::DoubleAttr<OptionSpreadCalcRow, 21> DeltaCall;
    Core::DoubleAttr<OptionSpreadCalcRow, 22> MarketCall;
    Core::DoubleAttr<OptionSpreadCalcRow, 23> LastCall;
    Core::DoubleAttr<OptionSpreadCalcRow, 24> TpriceCall;

    static void DeclareAttrs(Decl& d);

    // Entering work mode: sStrike from the two put legs.
    void OnModeChanged(Core::BizObjMode mode) override;
    // Prices the legs, then the spread columns.
    void UpdateColumns();
    void RecalculateItems();
    // Asks for the margin of the call spread, then of the put spread.
    void RequestMargins();
    // The answer to the put (true) or call side's latest margin request.
    void OnMargin(bool put, double value);

private:
    // The columns of one side.
    using Column = Core::PlainAttr<double, Core::vtDouble>;
    struct Side {
        Column& tprice;
        Column& last;
        Column& market;
        Column& delta;
        Column& gamma;
        Column& theta;
        Column& vega;
        Column& margin;
    };
    Side SideOf(bool put);
    // The calculator's quantities of the legs, S1 and S2.
    std::pair<double, double> Shares() const;
    void UpdateSide(bool put, double s1, double s2);
    void RequestMargin(bool put, double s1, double s2);

    std::uint64_t putRequest_ = 0;
    std::uint64_t callRequest_ = 0;
};

}  // namespace Calculators
