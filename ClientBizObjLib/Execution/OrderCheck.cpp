#include "ClientBizObjLib/Execution/OrderCheck.h"

#include <cmath>
#include <cstdint>

#include <fmt/format.h>

#include "CoreObjLib/Decimal6.h"

namespace Exchange {

namespace {

// A price as a trader types it: 151505, 1.235, -5 (no trailing zeros).
std::string PriceText(double value)
{
    std::string text = Core::Decimal6::OnGrid(value).ToString();
    while (text.back() == '0')
        text.pop_back();
    if (text.back() == '.')
        text.pop_back();
    return text;
}

}  // namespace

OrderRefusal CheckOrder(double price, double shares, double priceStep)
{
    if (std::isfinite(shares) && (std::abs(shares) < 1 || std::abs(shares) > kMaxOrderShares))
        return {OrderRefusal::Field::Shares, "Quantity must be from 1 to 1,000,000"};
    if (!std::isfinite(price))
        return {};
    if (price <= 0)
        return {OrderRefusal::Field::Price, fmt::format("Price must be above 0, not {}", PriceText(price))};
    if (!(priceStep > 0) || !std::isfinite(priceStep))
        return {};
    const std::int64_t step = Core::Decimal6::OnGrid(priceStep).Count();
    if (step > 0 && Core::Decimal6::OnGrid(price).Count() % step != 0)
        return {OrderRefusal::Field::Price,
                fmt::format("Price {} is not a multiple of the price step {}", PriceText(price), PriceText(priceStep))};
    return {};
}

}  // namespace Exchange
