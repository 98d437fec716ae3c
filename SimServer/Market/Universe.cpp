#include "SimServer/Market/Universe.h"

#include <boost/date_time/gregorian/gregorian.hpp>
#include <boost/date_time/posix_time/posix_time.hpp>
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "Protocol/Packets/Packets.h"

namespace SimServer::Market {

namespace pt = boost::posix_time;
namespace gr = boost::gregorian;
using Type = Exchange::InstrumentType;

namespace {

constexpr std::uint8_t kForts = 1, kCboe = 2, kSimx = 3;
// The standard chains: strikes per option group.
constexpr std::size_t kStandardStrikes = 31;
// Strikes either side of a chain's middle that always have a bid.
constexpr int kAlwaysBidStrikes = 3;
// Option groups (parent, expiry, side) of the universe.
constexpr std::size_t kOptionGroups = 2 * 4 * 2 + 2 * 2 + 2 * 2;

Remote::Decimal Saturated(double v)
{
    return Remote::Decimal::FromDouble(v, Remote::Decimal::OutOfRange::Saturate);
}

// "H7": the month code and the last digit of the year of a futures expiry.
std::string MonthCode(const pt::ptime& expiry)
{
    static constexpr const char* kCodes = "FGHJKMNQUVXZ";
    const gr::date d = expiry.date();
    return fmt::format("{}{}", kCodes[d.month() - 1], d.year() % 10);
}

struct Builder {
    Universe& u;
    std::size_t strikes;

    int Add(SimInstrument i)
    {
        const int index = static_cast<int>(u.Instruments.size());
        u.ByTicker.emplace(i.Ticker, index);
        u.Instruments.push_back(std::move(i));
        return index;
    }

    int Futures(const std::string& root, const std::string& name, std::uint8_t board, int parent, double price,
                double step, double stepPrice, std::uint16_t lot, pt::ptime expiry)
    {
        SimInstrument f;
        f.Type = Type::Futures;
        f.Ticker = root + MonthCode(expiry);
        f.FullName = fmt::format("{} futures {}", name, gr::to_iso_extended_string(expiry.date()));
        f.Board = board;
        f.Parent = parent;
        f.LotVolume = lot;
        f.PriceStep = step;
        f.StepPrice = stepPrice;
        f.ExpDate = expiry;
        f.StartPrice = RoundToStep(price, step);
        f.BGM = std::round(0.1 * price * stepPrice / step * 100) / 100;
        return Add(std::move(f));
    }

    // Calls and puts of one expiry around the parent's price, strikes on the
    // grid of unit; the strike at offset noCall (from the middle) gets no
    // call, the one at noPut no put; nobody offers the call at noOffer.
    void Options(int parent, const pt::ptime& expiry, double unit, double baseSpacing, double step, double stepPrice,
                 int noCall = 1 << 30, int noPut = 1 << 30, int noOffer = 1 << 30)
    {
        const SimInstrument& p = u.Instruments[static_cast<std::size_t>(parent)];
        const double price = p.StartPrice;
        const std::string parentTicker = p.Ticker;
        const std::string parentName = p.FullName;
        const std::uint8_t board = p.Board;
        const std::uint16_t lot = p.LotVolume;
        // Wide chains keep their strikes within +-75 % of the price, on a
        // grid a tenth as fine as unit as often as they need.
        const double wanted = 1.5 * price / static_cast<double>(strikes);
        double grid = unit;
        while (grid > 1e-4 && wanted < grid)
            grid /= 10;
        const double fit = std::max(grid, std::floor(wanted / grid) * grid);
        const double spacing = std::min(baseSpacing, fit);
        const double middle = std::round(price / spacing) * spacing;
        const int half = static_cast<int>(strikes / 2);
        const std::string date = gr::to_iso_string(expiry.date()).substr(2);
        const int decimals = grid >= 1 ? 0 : static_cast<int>(std::ceil(-std::log10(grid) - 1e-9));
        for (const bool put : {false, true}) {
            for (int k = -half; k <= half; ++k) {
                if ((put ? noPut : noCall) == k)
                    continue;
                // The strike is the number its text shows.
                std::string text = fmt::format("{:.{}f}", middle + k * spacing, decimals);
                if (text.find('.') != std::string::npos) {
                    text.erase(text.find_last_not_of('0') + 1);
                    if (text.back() == '.')
                        text.pop_back();
                }
                const double strike = std::stod(text);
                if (strike <= 0)
                    continue;
                SimInstrument o;
                o.Type = Type::Option;
                o.Ticker = fmt::format("{}-{}{}{}", parentTicker, date, put ? 'P' : 'C', text);
                o.FullName = fmt::format("{} {} {} {}", parentName, put ? "put" : "call", text,
                                         gr::to_iso_extended_string(expiry.date()));
                o.Board = board;
                o.Parent = parent;
                o.LotVolume = lot;
                o.PriceStep = step;
                o.StepPrice = stepPrice;
                o.ExpDate = expiry;
                o.IsPut = put;
                o.Strike = strike;
                o.BGM = std::round(0.05 * price * stepPrice / step * 100) / 100;
                // Every third option of the far wings never trades; the
                // three strikes either side of the middle always have a bid.
                o.NeverTraded = std::abs(k) > half / 2 && (k % 3 == 0);
                o.AlwaysBid = std::abs(k) <= kAlwaysBidStrikes;
                o.NoOffers = !put && k == noOffer;
                Add(std::move(o));
            }
        }
    }
};

}  // namespace

double RoundToStep(double price, double step)
{
    if (!(step > 0) || !std::isfinite(step) || !std::isfinite(price))
        return price;
    const double q = price / step;
    const double r = std::round(q);
    const double whole = std::abs(q - r) <= 1e-9 * std::max(1.0, std::abs(q)) ? r : std::trunc(q);
    return whole * step;
}

const SimInstrument* Universe::Find(const std::string& ticker) const
{
    auto it = ByTicker.find(ticker);
    return it == ByTicker.end() ? nullptr : &Instruments[static_cast<std::size_t>(it->second)];
}

std::size_t Universe::OptionCount() const
{
    return static_cast<std::size_t>(std::count_if(Instruments.begin(), Instruments.end(),
                                                  [](const SimInstrument& i) { return i.Type == Type::Option; }));
}

Universe BuildUniverse(const UniverseOptions& options, pt::ptime now)
{
    Universe u;
    u.Start = now;
    u.Boards = {{kForts, "FORTS"}, {kCboe, "CBOE"}, {kSimx, "SIMX"}};
    const gr::date today = now.date();
    const pt::time_duration close = pt::hours(18) + pt::minutes(45);
    // Later today: at 23:00, or at the whole minute an hour from now when
    // that is past, but never past the day's last second (a market started
    // after 23:00 would otherwise have no series expiring today).
    const pt::time_duration minute = pt::hours(now.time_of_day().hours()) + pt::minutes(now.time_of_day().minutes());
    const pt::ptime lastSecond(today, pt::hours(24) - pt::seconds(1));
    const pt::ptime lateToday = now < pt::ptime(today, pt::hours(22))
                                    ? pt::ptime(today, pt::hours(23))
                                    : std::min(pt::ptime(today, minute) + pt::hours(1), lastSecond);
    u.Expiries = {lateToday, pt::ptime(today + gr::days(7), close), pt::ptime(today + gr::days(35), close),
                  pt::ptime(today + gr::days(91), close)};

    std::size_t strikes = kStandardStrikes;
    if (options.Options > kStandardStrikes * kOptionGroups)
        strikes = (options.Options + kOptionGroups - 1) / kOptionGroups;
    strikes |= 1;  // odd: one strike in the middle
    Builder b{u, strikes};

    SimInstrument index;
    index.Type = Type::Index;
    index.Ticker = "SXI";
    index.FullName = "Sim 50 Index";
    index.Board = kForts;
    index.PriceStep = 10;
    index.StartPrice = 150000;
    const int sxi = b.Add(index);
    const int fut1 = b.Futures("SXI", "Sim 50 Index", kForts, sxi, 150000 * 1.0125, 10, 1, 1,
                               pt::ptime(today + gr::days(91), close));
    const int fut2 = b.Futures("SXI", "Sim 50 Index", kForts, sxi, 150000 * 1.025, 10, 1, 1,
                               pt::ptime(today + gr::days(182), close));
    // An option is on one futures: a point of either is worth the same money
    // (the futures' step of 10 is worth 1, the options' step of 1 is 0.1).
    for (const int f : {fut1, fut2}) {
        for (std::size_t e = 0; e < u.Expiries.size(); ++e) {
            if (f == fut1 && e == 1)
                b.Options(f, u.Expiries[e], 10, 2500, 1, 0.1, /*noCall=*/1, /*noPut=*/-1);
            else if (f == fut1 && e == 0)  // a strategy buying this call has no market price
                b.Options(f, u.Expiries[e], 10, 2500, 1, 0.1, 1 << 30, 1 << 30, /*noOffer=*/2);
            else
                b.Options(f, u.Expiries[e], 10, 2500, 1, 0.1);
        }
    }

    SimInstrument equity;
    equity.Type = Type::Equity;
    equity.Ticker = "SIMCO";
    equity.FullName = "Simco & Co. Industries";
    equity.Board = kCboe;
    equity.LotVolume = 100;
    equity.PriceStep = 0.01;
    equity.StepPrice = 1;
    equity.StartPrice = 250;
    const int simco = b.Add(equity);
    b.Futures("SIMCO", "Simco & Co. Industries", kCboe, simco, 250 * 1.0125, 0.01, 1, 100,
              pt::ptime(today + gr::days(91), close));
    b.Options(simco, u.Expiries[1], 0.5, 2.5, 0.01, 1);
    b.Options(simco, u.Expiries[2], 0.5, 2.5, 0.01, 1);

    const int sxbr =
        b.Futures("SXBR", "Sim Brent", kSimx, -1, 80, 0.01, 10, 1000, pt::ptime(today + gr::days(63), close));
    b.Options(sxbr, u.Expiries[1], 0.05, 0.5, 0.01, 10);
    b.Options(sxbr, u.Expiries[2], 0.05, 0.5, 0.01, 10);

    const int sxgd = b.Futures("SXGD", "Sim Gold", kForts, -1, 2400, 0.1, 1, 1, pt::ptime(today + gr::days(49), close));
    SimInstrument old;
    old.Type = Type::Futures;
    old.Ticker = "SXOLD";
    old.FullName = "Sim Old futures (expired)";
    old.Board = kForts;
    old.PriceStep = 1;
    old.StepPrice = 1;
    old.ExpDate = pt::ptime(today - gr::days(1), close);
    old.StartPrice = 1000;
    old.BGM = 100;
    b.Add(old);

    auto ticker = [&](int i) { return u.Instruments[static_cast<std::size_t>(i)].Ticker; };
    auto atm = [&](int parent, const pt::ptime& expiry, bool put) {
        const SimInstrument* best = nullptr;
        const double price = u.Instruments[static_cast<std::size_t>(parent)].StartPrice;
        for (const auto& i : u.Instruments) {
            if (i.Type == Type::Option && i.Parent == parent && i.ExpDate == expiry && i.IsPut == put &&
                (!best || std::abs(i.Strike - price) < std::abs(best->Strike - price)))
                best = &i;
        }
        return best ? best->Ticker : std::string();
    };
    u.DefaultLists = {
        {ticker(fut1), ticker(fut2), ticker(simco), ticker(sxbr), ticker(sxgd)},
        {atm(fut1, u.Expiries[1], false), atm(fut1, u.Expiries[1], true), atm(simco, u.Expiries[2], false)},
    };
    return u;
}

void FillInstrumentsPacket(const Universe& universe, Remote::InitialInstrumentsResponse& packet,
                           const std::vector<bool>& deleted)
{
    const auto& all = universe.Instruments;
    const std::size_t n = all.size();
    std::vector<std::vector<int>> kids(n);
    for (std::size_t i = 0; i < n; ++i) {
        if (all[i].Parent >= 0)
            kids[static_cast<std::size_t>(all[i].Parent)].push_back(static_cast<int>(i));
    }
    auto gone = [&](std::size_t i) { return i < deleted.size() && deleted[i]; };

    auto record = [&](std::size_t i) {
        const SimInstrument& s = all[i];
        Exchange::InstrumentDataEx r;
        r.Type = s.Type;
        r.Ticker = s.Ticker;
        r.FullName = s.FullName;
        if (s.Type == Type::Option) {
            r.Strike = Saturated(s.Strike);
            r.BGM = Saturated(s.BGM);
            return r;
        }
        r.BoardCode = std::to_string(s.Board);
        if (s.Type == Type::Equity)
            r.PriceStep = Saturated(s.PriceStep);
        if (s.Type == Type::Futures) {
            r.LotVolume = s.LotVolume;
            r.PriceStep = Saturated(s.PriceStep);
            r.ExpDate = s.ExpDate;
            r.BGM = Saturated(s.BGM);
        }
        return r;
    };
    // A record with its futures and option groups, these in the order of
    // their first option.
    auto build = [&](auto& self, std::size_t i) -> Exchange::InstrumentDataEx {
        Exchange::InstrumentDataEx r = record(i);
        std::map<std::pair<pt::ptime, bool>, std::size_t> groupOf;
        for (const int k : kids[i]) {
            const auto c = static_cast<std::size_t>(k);
            if (gone(c))
                continue;
            if (all[c].Type != Type::Option) {
                r.Derived.push_back(self(self, c));
                continue;
            }
            auto [it, added] = groupOf.try_emplace({all[c].ExpDate, all[c].IsPut}, r.Derived.size());
            if (added) {
                Exchange::InstrumentDataEx g;
                g.Type = Type::OptionGroup;
                g.BoardCode = std::to_string(all[c].Board);
                g.ExpDate = all[c].ExpDate;
                g.IsPut = all[c].IsPut;
                g.LotVolume = all[c].LotVolume;
                g.PriceStep = Saturated(all[c].PriceStep);
                r.Derived.push_back(std::move(g));
            }
            r.Derived[it->second].Derived.push_back(record(c));
        }
        return r;
    };
    packet.Instruments.clear();
    for (std::size_t i = 0; i < n; ++i) {
        if (all[i].Parent < 0 && !gone(i))
            packet.Instruments.push_back(build(build, i));
    }
}

}  // namespace SimServer::Market
