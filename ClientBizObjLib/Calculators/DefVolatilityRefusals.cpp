#include "ClientBizObjLib/Calculators/DefVolatilityRefusals.h"

#include <algorithm>
#include <cctype>

#include "CoreObjLib/QVExcept.h"
#include "Platform/System/ThreadCheck.h"
#include "Protocol/Packets/PacketHandlerRegistry.h"
#include "Protocol/Packets/Packets.h"

namespace Calculators {

namespace {

constexpr const char* kCallName = "SetDefVolatility";

// A character that may be part of a ticker.
bool InTicker(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_';
}

}  // namespace

DefVolatilityRefusals& DefVolatilityRefusals::Instance()
{
    static DefVolatilityRefusals refusals;
    return refusals;
}

void DefVolatilityRefusals::RegisterPacketHandler(Remote::PacketHandlerRegistry& packets)
{
    packets.RegisterHandler(this, &DefVolatilityRefusals::OnNewMessage);
}

void DefVolatilityRefusals::Sent(const std::shared_ptr<const void>& owner, std::vector<std::string> tickers, Show show)
{
    COLVANE_DCHECK_UI_THREAD();
    std::erase_if(entries_, [&](const Entry& e) {
        return e.owner.expired() || (!e.owner.owner_before(owner) && !owner.owner_before(e.owner));
    });
    if (owner && !tickers.empty())
        entries_.push_back({owner, std::move(tickers), std::move(show)});
}

bool DefVolatilityRefusals::Refuses(const std::string& text, const std::string& ticker)
{
    if (ticker.empty() || text.rfind(kCallName, 0) != 0)
        return false;
    for (std::size_t at = text.find(ticker, 1); at != std::string::npos; at = text.find(ticker, at + 1)) {
        const std::size_t end = at + ticker.size();
        if (!InTicker(text[at - 1]) && (end == text.size() || !InTicker(text[end])))
            return true;
    }
    return false;
}

void DefVolatilityRefusals::OnNewMessage(const Remote::NewMessageResponse& packet)
{
    COLVANE_DCHECK_UI_THREAD();
    std::erase_if(entries_, [](const Entry& e) { return e.owner.expired(); });
    // Copied: an editor told may save again, which changes the list.
    const std::vector<Entry> entries = entries_;
    for (const auto& message : packet.Messages)
        for (const Entry& entry : entries) {
            const bool named = std::any_of(entry.tickers.begin(), entry.tickers.end(),
                                           [&](const std::string& t) { return Refuses(message.Text, t); });
            if (!named || entry.owner.expired())
                continue;
            try {
                entry.show(message.Text);
            }
            QV_CATCH_ALL_LOG
        }
}

}  // namespace Calculators
