#include "ClientBizObjLib/OHLCChart/ChartIndicator.h"

namespace Exchange {

namespace {

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

}  // namespace

void ChartIndicator::DeclareAttrs(Decl& d)
{
    COLVANE_ATTR(d, Name);
    COLVANE_ATTR(d, Enabled);
    COLVANE_ATTR(d, Period);
    COLVANE_ATTR(d, Color);
}

std::optional<std::uint32_t> ChartIndicator::ParseColor(std::string_view text)
{
    if (text.size() != 7 || text[0] != '#')
        return std::nullopt;
    std::uint32_t value = 0;
    for (std::size_t i = 1; i < text.size(); ++i) {
        const int digit = HexDigit(text[i]);
        if (digit < 0)
            return std::nullopt;
        value = value * 16 + static_cast<std::uint32_t>(digit);
    }
    return value;
}

std::uint32_t ChartIndicator::DefaultColor(std::string_view name)
{
    for (const Default& d : kDefaults)
        if (name == d.name)
            return *ParseColor(d.color);
    return kFallbackColor;
}

std::uint32_t ChartIndicator::DrawColor() const
{
    if (std::optional<std::uint32_t> color = ParseColor(Color.Get()))
        return *color;
    return DefaultColor(Name.Get());
}

}  // namespace Exchange
