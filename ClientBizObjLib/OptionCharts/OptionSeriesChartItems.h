#pragma once
// The drawable members of the option series chart: a mark (one labelled
// point, made for one of the chart's series types), a history line (the
// values of one line at a moment, by the chart's strikes) and a volatility
// line (x and y values with a date). None of them is kept with a layout.
#include <string>

#include "CoreObjLib/BizObjImpl.h"
#include "CoreObjLib/One2OneAssocAttr.h"
#include "CoreObjLib/PlainAttr.h"
#include "CoreObjLib/SelectAttr.h"

namespace Charts {

class OptionSeriesChart;

class OptionSeriesChartMark final : public Core::BizObjImpl<OptionSeriesChartMark, Core::BizObj> {
public:
    Core::One2OneAssocAttr<OptionSeriesChartMark, OptionSeriesChart, Core::HoldWeak, 0> Chart;
    Core::StringAttr<OptionSeriesChartMark, 1> Name;
    Core::SelectAttr<OptionSeriesChartMark, 2> SeriesType;
    Core::DoubleAttr<OptionSeriesChartMark, 3> ValueX;
    Core::DoubleAttr<OptionSeriesChartMark, 4> ValueY;
    Core::BoolAttr<OptionSeriesChartMark, 5> Visible;

    static void DeclareAttrs(Decl& d);
    // Entering edit mode takes the chart's series type; without a chart the
    // mode has changed and the series type has not.
    void OnModeChanged(Core::BizObjMode mode) override;

private:
    void SeriesTypeValues(Core::SelectValues& values, std::int64_t& id);
};

class OptionSeriesHistoryItem final : public Core::BizObjImpl<OptionSeriesHistoryItem, Core::BizObj> {
public:
    Core::StringAttr<OptionSeriesHistoryItem, 0> Name;
    Core::DoubleVectorAttr<OptionSeriesHistoryItem, 1> Values;
    Core::LongAttr<OptionSeriesHistoryItem, 2> Width;
    // Seconds since 1970-01-01 of the server's clock.
    Core::DoubleAttr<OptionSeriesHistoryItem, 3> Date;

    static void DeclareAttrs(Decl& d);
};

class OptionSeriesVolatilityItem final : public Core::BizObjImpl<OptionSeriesVolatilityItem, Core::BizObj> {
public:
    Core::StringAttr<OptionSeriesVolatilityItem, 0> Name;
    Core::DoubleVectorAttr<OptionSeriesVolatilityItem, 1> ValuesX;
    Core::DoubleVectorAttr<OptionSeriesVolatilityItem, 2> ValuesY;
    Core::LongAttr<OptionSeriesVolatilityItem, 3> Width;
    // Seconds since 1970-01-01 of the server's clock.
    Core::DoubleAttr<OptionSeriesVolatilityItem, 4> Date;
    Core::BoolAttr<OptionSeriesVolatilityItem, 5> Visible;

    static void DeclareAttrs(Decl& d);
};

}  // namespace Charts
