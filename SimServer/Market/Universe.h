#pragma once
// The seeded universe of the simulated market: what instruments there are,
// how they hang together and their starting prices. Built once per market
// from the options and the day it starts on, so that the expiries always lie
// ahead of today (one of them later today) and one futures has just expired.
//
// Boards: 1 "FORTS", 2 "CBOE" and 3 "SIMX".
//   SXI    index (FORTS) with two futures; each futures has calls and puts
//          for four expiries: later today, in 1, 5 and 13 weeks; one strike
//          of the 1-week series of the first futures has no call, another
//          no put
//   SIMCO  equity (CBOE) with a futures and options for two expiries; its
//          name has an ampersand, as company names do
//   SXBR.. stand-alone futures (SIMX) with options for two expiries
//   SXGD.. stand-alone futures (FORTS) without options
//   SXOLD  futures (FORTS) that expired yesterday
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include <boost/date_time/posix_time/ptime.hpp>

#include "Protocol/Packets/Enums.h"

namespace Remote {
struct InitialInstrumentsResponse;
struct SecBoardsResponse;
}  // namespace Remote

namespace SimServer::Market {

struct UniverseOptions {
    // How many options there are to be in all, spread over every option
    // group; 0 or anything below the standard chains gives the standard
    // chains (31 strikes a group).
    std::size_t Options = 0;
};

struct SimInstrument {
    Exchange::InstrumentType::Enum Type{};
    std::string Ticker;
    std::string FullName;
    std::uint8_t Board = 0;
    // The instrument it is derived from (its index in the universe), -1 for a
    // top-level one: an option's futures or equity, a futures' index or equity.
    int Parent = -1;
    std::uint16_t LotVolume = 1;
    double PriceStep = 1;
    double StepPrice = 1;
    boost::posix_time::ptime ExpDate;
    bool IsPut = false;
    double Strike = 0;
    double BGM = 0;
    // The price it starts the day at (the previous settlement).
    double StartPrice = 0;
    // An option nobody trades: its Last stays empty.
    bool NeverTraded = false;
    // An option near the money: market makers always bid for it, however
    // cheap (the strategies built around the money find a bid on every leg).
    bool AlwaysBid = false;
    // An option nobody offers: its ask stays 0.
    bool NoOffers = false;
};

struct Universe {
    boost::posix_time::ptime Start;  // the moment it was built for
    std::unordered_map<std::uint8_t, std::string> Boards;
    std::vector<SimInstrument> Instruments;  // parents before their derived instruments
    std::unordered_map<std::string, int> ByTicker;
    // The expiries of the option series: later today, 1, 5 and 13 weeks.
    std::vector<boost::posix_time::ptime> Expiries;
    // The default instrument lists (packet 35).
    std::vector<std::vector<std::string>> DefaultLists;

    const SimInstrument* Find(const std::string& ticker) const;
    std::size_t OptionCount() const;
};

Universe BuildUniverse(const UniverseOptions& options, boost::posix_time::ptime now);

// The instrument tree of packet 3: the top-level instruments with their
// futures and option groups (one per parent, expiry and side), leaving out
// the deleted instruments (by index) together with what hangs below them.
void FillInstrumentsPacket(const Universe& universe, Remote::InitialInstrumentsResponse& packet,
                           const std::vector<bool>& deleted);

// The price rounded to the step: q = price / step; q rounded when it lies
// within 1e-9 max(1, |q|) of a whole number, else truncated toward zero. A
// step that is not positive or not finite leaves the price.
double RoundToStep(double price, double step);

}  // namespace SimServer::Market
