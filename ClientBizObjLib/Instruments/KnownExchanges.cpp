#include "ClientBizObjLib/Instruments/KnownExchanges.h"

#include <algorithm>
#include <array>

namespace Exchange {

namespace {

constexpr std::array<std::string_view, 16> KnownExchanges = {
    "CBOE",  "CBOT",  "CME",    "COMEX", "EUREX", "EURONEXT", "FORTS",  "ICE",
    "LIFFE", "MICEX", "NASDAQ", "NYMEX", "NYSE",  "RTS",      "RTSFUT", "RTSOPT",
};

}  // namespace

bool IsKnownExchange(std::string_view name)
{
    return std::find(KnownExchanges.begin(), KnownExchanges.end(), name) != KnownExchanges.end();
}

}  // namespace Exchange
