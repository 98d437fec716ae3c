#pragma once
// Whether the whole text matches the whole pattern: '*' any run of
// characters (also none), '?' exactly one, any other character itself.
// Linear in the lengths (no backtracking beyond the last '*').
#include <string_view>

namespace Exchange {

bool WildcardMatch(std::string_view text, std::string_view pattern);

}  // namespace Exchange
