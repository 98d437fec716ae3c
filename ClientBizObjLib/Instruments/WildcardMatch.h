#pragma once
// Whether the whole text matches the whole pattern: '*' any run of
// characters (also none), '?' exactly one, any other character itself.
#include <cstddef>
#include <string>
#include <string_view>

namespace Exchange {

bool WildcardMatch(std::string_view text, std::string_view pattern);

// A pattern prepared once for matching many texts, as the catalogue's
// searches do: runs of '*' count as one, and a text shorter than the
// pattern's other characters is refused at once, so a pattern of any length
// costs at most about the square of the text's length per text.
class WildcardPattern {
public:
    explicit WildcardPattern(std::string_view pattern);

    // The text as it is.
    bool Matches(std::string_view text) const;
    // The text with its ASCII letters upper-cased (the pattern is compared
    // as given).
    bool MatchesUpper(std::string_view text) const;
    // Matches every text.
    bool MatchesAll() const noexcept { return pattern_ == "*"; }

private:
    std::string pattern_;
    std::size_t fixed_ = 0;  // characters other than '*'
};

}  // namespace Exchange
