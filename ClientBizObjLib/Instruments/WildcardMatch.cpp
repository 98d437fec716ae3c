#include "ClientBizObjLib/Instruments/WildcardMatch.h"

namespace Exchange {

namespace {

char Same(char c)
{
    return c;
}

char UpperAscii(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Left to right; after a failure past a '*', the match restarts just after
// that '*' with the text one character on from where it was last tried.
template <char (*Fold)(char)>
bool Match(std::string_view text, std::string_view pattern)
{
    std::size_t t = 0, p = 0;
    std::size_t star = std::string_view::npos, retry = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            if (p == pattern.size())
                return true;  // a trailing '*' takes the rest
            retry = t;
        } else if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == Fold(text[t]))) {
            ++p;
            ++t;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            t = ++retry;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

}  // namespace

bool WildcardMatch(std::string_view text, std::string_view pattern)
{
    return Match<Same>(text, pattern);
}

WildcardPattern::WildcardPattern(std::string_view pattern)
{
    pattern_.reserve(pattern.size());
    for (char c : pattern) {
        if (c == '*' && !pattern_.empty() && pattern_.back() == '*')
            continue;
        if (c != '*')
            ++fixed_;
        pattern_.push_back(c);
    }
}

bool WildcardPattern::Matches(std::string_view text) const
{
    return text.size() >= fixed_ && Match<Same>(text, pattern_);
}

bool WildcardPattern::MatchesUpper(std::string_view text) const
{
    return text.size() >= fixed_ && Match<UpperAscii>(text, pattern_);
}

}  // namespace Exchange
