// What the market's sources share and nobody else sees: the live state of an
// instrument, the sessions' feeds and the small helpers they are written with.
#pragma once

#include <boost/date_time/posix_time/posix_time.hpp>

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Protocol/Packets/Packets.h"
#include "SimServer/Market/Market.h"

namespace SimServer::Market {

namespace pt = boost::posix_time;
using Type = Exchange::InstrumentType;

inline constexpr int kLevels = 10;
inline constexpr std::int64_t kFirstBidId = 1;
inline constexpr std::int64_t kFirstAskId = 11;

inline Remote::Decimal D(double v)
{
    return Remote::Decimal::FromDouble(v, Remote::Decimal::OutOfRange::Saturate);
}

// A ticker from a peer, fit for one log line.
inline std::string Printable(const std::string& text)
{
    std::string out;
    for (const char c : text.substr(0, 64))
        out += (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) ? '?' : c;
    return text.size() > 64 ? out + "..." : out;
}

// The live state of one instrument.
struct Market::Live {
    double Price = 0;  // walkers and futures: the price; options: the last value
    double PrevSettl = 0;
    double Bid = 0, Ask = 0, BidVolume = 0, AskVolume = 0;
    double Last = 0, LastVolume = 0, OpenInterest = 0, DayVolume = 0;
    pt::ptime LastTime;
    double Volatility = 0;
    bool Quoted = false;  // priced since the start
    bool BookBuilt = false;
    // The step at which it was last priced and its book last built.
    std::uint64_t PricedAt = 0;
    std::uint64_t BookAt = 0;
    std::array<Exchange::MarketDepthRecord, 2 * kLevels> Book{};
    std::array<double, 2 * kLevels> BookVolume{};
    // The users' resting volume by side (0 buy, 1 sell) and price in
    // millionths.
    std::array<std::map<std::int64_t, double>, 2> Resting;
};

struct Market::Subscription {
    int Instrument = -1;
    bool Quote = false;
    bool Depth = false;
    // What went out last; fields never sent compare unequal through Sent.
    Exchange::Tick Sent;
    std::uint8_t SentBits = 0;
    std::array<Exchange::MarketDepthRecord, 2 * kLevels> DepthSent{};
    std::array<bool, 2 * kLevels> DepthSentValid{};
};

// One chart's bar feed: the bar running now.
struct Market::BarFeed {
    int Instrument = -1;
    int Minutes = 1;
    pt::ptime Start;  // the running bar's start on the bar grid
    pt::ptime Due;  // when it completes, on the market's clock
    double Open = 0, High = 0, Low = 0;
};

struct Market::SessionFeed {
    std::map<std::uint16_t, Subscription> Subscriptions;
    // The request id of each instrument's quote and book subscription.
    std::unordered_map<int, std::uint16_t> QuoteIds;
    std::unordered_map<int, std::uint16_t> DepthIds;
    // A refused subscription was logged since the session's last pump.
    bool RefusalLogged = false;
    std::map<std::uint16_t, Remote::FeedSubscriptionData> Pending;
    std::map<std::uint16_t, BarFeed> Bars;
    std::vector<std::pair<std::uint16_t, Remote::PacketPtr>> BarPackets;
};

}  // namespace SimServer::Market
