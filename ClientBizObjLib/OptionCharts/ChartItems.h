#pragma once
// What the payoff chart hands its form besides its own attributes: one
// break-even point (GrossPLItem) and one greek or theoretical-P/L curve over
// the chart's price grid at one date (GreekGraphItem).
#include <memory>
#include <string>
#include <vector>

#include "CoreObjLib/BizObjImpl.h"
#include "CoreObjLib/One2OneAssocAttr.h"
#include "CoreObjLib/PlainAttr.h"

namespace Charts {

class OptionChart;

class GrossPLItem final : public Core::BizObjImpl<GrossPLItem, Core::BizObj> {
public:
    Core::StringAttr<GrossPLItem, 0> ItemName;
    Core::DoubleAttr<GrossPLItem, 1> ItemValue;
    Core::One2OneAssocAttr<GrossPLItem, OptionChart, Core::HoldWeak, 2> Chart;

    static void DeclareAttrs(Decl& d);
    // "Gross P/L {number}" at the price.
    static std::shared_ptr<GrossPLItem> Create(int number, double value);
    using BizObjImpl::Create;
};

class GreekGraphItem final : public Core::BizObjImpl<GreekGraphItem, Core::BizObj> {
public:
    Core::StringAttr<GreekGraphItem, 0> Name;
    Core::One2OneAssocAttr<GreekGraphItem, OptionChart, Core::HoldWeak, 1> Chart;
    Core::DoubleVectorAttr<GreekGraphItem, 2> Values;
    Core::IntAttr<GreekGraphItem, 3> Width;
    Core::DateTimeAttr<GreekGraphItem, 4> Date;

    static void DeclareAttrs(Decl& d);
    // Named by the moment as "%d.%m.%Y-%H:%M" (empty for no date).
    static std::shared_ptr<GreekGraphItem> Create(int width, std::vector<double> values, const Core::DateTime& moment);
    using BizObjImpl::Create;
};

}  // namespace Charts
