#include "SimServer/Strategies/Engines.h"

#include <boost/date_time/posix_time/posix_time.hpp>
#include <fmt/format.h>

#include <cmath>
#include <stdexcept>

#include "Protocol/Packets/Decimal.h"
#include "Protocol/Packets/WireForms.h"

namespace SimServer::Strategies {

const std::vector<EngineKind>& EngineKinds()
{
    // One line per server class.
    static const std::vector<EngineKind> kinds = {
        LimitKind(),           VolatilityLimitKind(), SpeedTestKind(),      MarketMakerKind(),
        HedgingKind(),         RangeHedgerKind(),     ReHedgerKind(),       ArbitrageKind(),
        ConnectedOrdersKind(), BuyFlexOptionKind(),   SellFlexOptionKind(), HunterIVKind(),
    };
    return kinds;
}

EngineKind DeclaredKind(std::string_view serverClass)
{
    const Remote::Strategies::KindDecl* declared = Remote::Strategies::FindKind(serverClass);
    if (!declared)
        throw std::logic_error(fmt::format("Strategy class '{}' is not declared", serverClass));
    EngineKind k;
    k.Schema = SchemaOf(*declared);
    k.NamePrefix = std::string(declared->Prefix);
    return k;
}

const EngineKind* FindKind(const std::string& className)
{
    for (const EngineKind& k : EngineKinds()) {
        if (k.Schema.Name == className)
            return &k;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// What the engines share

void Context::Update(const Values& values)
{
    std::vector<std::string> changed;
    for (const auto& [name, value] : values) {
        if (P(name) != value) {
            Set(name, value);
            changed.push_back(name);
        }
    }
    if (!changed.empty())
        Report(changed);
}

std::int64_t Context::NowMs()
{
    return (Now() - boost::posix_time::ptime(boost::gregorian::date(1970, 1, 1))).total_milliseconds();
}

const EngineOrder* Context::FindOrder(std::int64_t id) const
{
    return Orders().Find(id);
}

std::string Engine::Describe(const Context& c) const
{
    return c.P("Ticker");
}

Market::InstrumentState TickerReasons(Context& c, std::vector<std::string>& reasons)
{
    const std::string& ticker = c.P("Ticker");
    const Market::InstrumentState state = ticker.empty() ? Market::InstrumentState{} : c.State(ticker);
    if (ticker.empty())
        reasons.push_back("No instrument is set");
    else if (!state.Instrument)
        reasons.push_back(fmt::format("Unknown instrument '{}'", Printable(ticker)));
    else if (state.Instrument->Type == Exchange::InstrumentType::Index)
        reasons.push_back(fmt::format("{} is an index and is not traded", ticker));
    else if (state.Expired)
        reasons.push_back(fmt::format("{} has expired", ticker));
    return state;
}

bool OnStep(double price, double step)
{
    const auto p = Remote::Decimal::FromDouble(price, Remote::Decimal::OutOfRange::Saturate);
    const auto s = Remote::Decimal::FromDouble(step, Remote::Decimal::OutOfRange::Saturate);
    return p.Count() > 0 && s.Count() > 0 && p.Count() % s.Count() == 0 && std::abs(p.ToDouble() - price) <= 1e-9;
}

bool ValueOption(const Market::InstrumentState& s, double vol, double r, Exchange::OptionGreeks::Mask wanted,
                 Exchange::OptionGreeks& out)
{
    if (!s.Instrument || s.Instrument->Type != Exchange::InstrumentType::Option || s.Expired)
        return false;
    return Exchange::BlackScholesPriceModel::CalculateForYears(s.UnderlyingPrice, s.Instrument->Strike,
                                                               s.Instrument->IsPut, vol, r, s.Years, wanted, out);
}

double ImpliedVolatility(const Market::InstrumentState& s, double price, double r)
{
    if (!s.Instrument || s.Instrument->Type != Exchange::InstrumentType::Option || s.Expired || price <= 0)
        return 0;
    const Exchange::ImpVolResult result = Exchange::BlackScholesPriceModel::SolveImpVolatilityForYears(
        s.UnderlyingPrice, s.Instrument->Strike, s.Instrument->IsPut, price, s.Years, r);
    return result.Status == Exchange::ImpVolStatus::Solved ? result.Volatility : 0;
}

const Market::SimInstrument* FirstIndexFutures(const Market::Universe& u)
{
    for (const Market::SimInstrument& i : u.Instruments) {
        if (i.Type == Exchange::InstrumentType::Futures && i.Ticker.rfind("SXI", 0) == 0)
            return &i;
    }
    return nullptr;
}

std::string Printable(const std::string& text)
{
    std::string out;
    for (const char c : text.substr(0, 64))
        out += (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) ? '?' : c;
    return text.size() > 64 ? out + "..." : out;
}

std::string WriteTicks(const boost::posix_time::ptime& moment)
{
    return WriteInt(static_cast<std::int64_t>(Remote::Wire::DateTimeToWire(moment)));
}

}  // namespace SimServer::Strategies
