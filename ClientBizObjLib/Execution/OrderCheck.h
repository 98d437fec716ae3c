#pragma once
// What the client judges of an order before it is sent: the price is above
// 0 and a whole multiple of the instrument's price step (on the six-place
// grid, so 1.23 is on a step of 0.01), and the quantity is a whole number of
// shares from 1 to kMaxOrderShares either way (negative sells). The server
// refuses such orders too; the client refuses them first, with the reason
// next to the field that holds it, and sends nothing.
#include <string>

namespace Exchange {

// The most shares one order may buy or sell.
inline constexpr double kMaxOrderShares = 1'000'000;

struct OrderRefusal {
    enum class Field { None, Price, Shares };
    Field field = Field::None;
    std::string text;  // empty: the order may be sent

    explicit operator bool() const noexcept { return field != Field::None; }
};

// The first reason the order cannot be sent (the quantity before the price),
// or none. A price step that is not above 0 (not known) checks no step;
// prices and quantities that are not finite are left to the decimal's own
// check when the order is written.
OrderRefusal CheckOrder(double price, double shares, double priceStep);

}  // namespace Exchange
