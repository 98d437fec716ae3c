#pragma once
// One indicator line of a price chart: which one (Name), whether it is
// drawn, its period and its colour as "#RRGGBB". Kept with the chart.
//
// The colour may come from a saved layout or an imported file: only the
// form "#" and six hexadecimal digits is ever used; anything else draws in
// the indicator's default colour.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "CoreObjLib/BizObjImpl.h"
#include "CoreObjLib/PlainAttr.h"

namespace Exchange {

class ChartIndicator final : public Core::BizObjImpl<ChartIndicator, Core::BizObj> {
public:
    Core::StringAttr<ChartIndicator, 0> Name;
    Core::BoolAttr<ChartIndicator, 1> Enabled;
    Core::DoubleAttr<ChartIndicator, 2> Period{10.0};
    Core::StringAttr<ChartIndicator, 3> Color;

    static void DeclareAttrs(Decl& d);

    // The five indicators every chart has, in order, with their colours.
    struct Default {
        const char* name;
        const char* color;
    };
    static constexpr Default kDefaults[] = {
        {"Bollinger", "#FF0000"}, {"ExpMovAvg", "#00FF00"}, {"ExpTrend", "#0000FF"},
        {"MovAvg", "#FFFF00"},    {"ExpAvg", "#00FFFF"},
    };
    // Drawn for a name that has no default colour.
    static constexpr std::uint32_t kFallbackColor = 0xC9D1D9;

    // 0xRRGGBB of "#RRGGBB" (either case); nothing for any other text.
    static std::optional<std::uint32_t> ParseColor(std::string_view text);
    // The default colour of the name (kFallbackColor for other names).
    static std::uint32_t DefaultColor(std::string_view name);
    // The colour the line is drawn in: Color when well formed, else the
    // name's default.
    std::uint32_t DrawColor() const;
};

using ChartIndicatorPtr = std::shared_ptr<ChartIndicator>;

}  // namespace Exchange
