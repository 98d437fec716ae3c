#pragma once
// Quotes in the instrument's own terms.
// - QuoteUpdate is what one quote brings: the values it carries, each
//   optional, and the trade it reports, if any. The feed makes it from the
//   wire's record.
// - QuoteChange is what applying it changed: which quote values now differ,
//   and whether a trade was reported (a trade at the last price and volume
//   changes no value, yet it is still a trade). An instrument publishes it
//   to its quote listeners, who read the new values from the instrument.
#include <cstdint>
#include <optional>

#include "CoreObjLib/Value.h"

namespace Exchange {

enum class QuoteField : std::uint16_t {
    Bid = 1 << 0,
    BidVolume = 1 << 1,
    Ask = 1 << 2,
    AskVolume = 1 << 3,
    Last = 1 << 4,
    LastVolume = 1 << 5,
    LastTime = 1 << 6,
    DayVolume = 1 << 7,
    OpenInterest = 1 << 8,
    Volatility = 1 << 9,
};

// A set of quote values.
class QuoteFields {
public:
    constexpr QuoteFields() = default;
    constexpr QuoteFields(QuoteField field) : bits_(static_cast<std::uint16_t>(field)) {}

    constexpr bool Has(QuoteField field) const { return (bits_ & static_cast<std::uint16_t>(field)) != 0; }
    constexpr bool HasAny(QuoteFields fields) const { return (bits_ & fields.bits_) != 0; }
    constexpr bool Empty() const { return bits_ == 0; }
    constexpr QuoteFields& operator|=(QuoteFields other)
    {
        bits_ |= other.bits_;
        return *this;
    }
    friend constexpr QuoteFields operator|(QuoteFields a, QuoteFields b) { return a |= b; }
    friend constexpr bool operator==(QuoteFields, QuoteFields) = default;

private:
    std::uint16_t bits_ = 0;
};

constexpr QuoteFields operator|(QuoteField a, QuoteField b)
{
    return QuoteFields(a) | b;
}

// The three prices of a quote.
inline constexpr QuoteFields kQuotePrices = QuoteField::Bid | QuoteField::Ask | QuoteField::Last;

struct QuoteTrade {
    double Last = 0;
    double LastVolume = 0;
    Core::DateTime LastTime;
    double OpenInterest = 0;
    double DayVolume = 0;
};

struct QuoteUpdate {
    std::optional<double> Bid;
    std::optional<double> BidVolume;
    std::optional<double> Ask;
    std::optional<double> AskVolume;
    std::optional<double> Volatility;
    std::optional<QuoteTrade> Trade;

    bool Empty() const { return !Bid && !BidVolume && !Ask && !AskVolume && !Volatility && !Trade; }
};

struct QuoteChange {
    QuoteFields Changed;
    bool Trade = false;

    // Nothing to tell: no value changed and no trade came.
    bool Empty() const { return Changed.Empty() && !Trade; }
    bool Has(QuoteField field) const { return Changed.Has(field); }
    bool operator==(const QuoteChange&) const = default;
};

}  // namespace Exchange
