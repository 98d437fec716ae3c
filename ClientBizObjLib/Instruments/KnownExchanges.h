#pragma once
// The exchanges whose boards are shown from their first appearance on; a
// board of any other name is stored switched off.
#include <string_view>

namespace Exchange {

bool IsKnownExchange(std::string_view name);

}  // namespace Exchange
