#pragma once
// The server answers a default volatility it will not take with a message
// (packet 21) that names the call: "SetDefVolatility: 'X' is not an option",
// "SetDefVolatility of X: volatilities must be ...". The message centre
// shows every message; besides, each volatility editor whose last save sent
// a call that such a message names is told, so that its status line shows
// the refusal. A save is one-way: no answer at all is the server's taking
// it. UI thread only: packets are handled there.
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Remote {
class PacketHandlerRegistry;
struct NewMessageResponse;
}  // namespace Remote

namespace Calculators {

class DefVolatilityRefusals {
public:
    using Show = std::function<void(const std::string& refusal)>;

    static DefVolatilityRefusals& Instance();

    // Registers the handler of packet 21 (after the message centre's).
    void RegisterPacketHandler(Remote::PacketHandlerRegistry& packets);

    // An editor's save sent these calls: while owner lives, show(text) is
    // called with each refusal that names one of them. The owner's next
    // save replaces them.
    void Sent(const std::shared_ptr<const void>& owner, std::vector<std::string> tickers, Show show);

    // Packet 21: every message that refuses a sent call, to its editors.
    void OnNewMessage(const Remote::NewMessageResponse& packet);

    // Whether text is the server's refusal of a default volatility of the
    // call ticker (the ticker as a whole word of it).
    static bool Refuses(const std::string& text, const std::string& ticker);

private:
    struct Entry {
        std::weak_ptr<const void> owner;
        std::vector<std::string> tickers;
        Show show;
    };
    std::vector<Entry> entries_;
};

}  // namespace Calculators
