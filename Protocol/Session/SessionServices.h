#pragma once
// Where the subjects that the session serves hook in: the domain modules
// install their packet handlers and login hooks here at start-up (see
// ClientBizObjLib/DomainModule.h), and the session client applies them. Each
// list runs in the order of registration, on the UI thread; a failing entry
// is logged and the next one runs.
#include <functional>
#include <vector>

namespace Remote {

class PacketHandlerRegistry;

struct SessionServices {
    // At the client's Init, after the client's own handlers: each registers
    // its packet handlers.
    std::vector<std::function<void(PacketHandlerRegistry&)>> RegisterPacketHandlers;
    // After every successful login, before the new session's packets.
    std::vector<std::function<void()>> ResetForLogin;
    // At login completion (packet 2), after Connected became true.
    std::vector<std::function<void()>> LoginCompleted;
    // At login completion, after every LoginCompleted step: the feeds renew
    // their subscriptions on what those steps rebuilt.
    std::vector<std::function<void()>> Resubscribe;
    // When the connection has ended (lost or closed); what the session had
    // asked and not yet been answered will not be answered.
    std::vector<std::function<void()>> Disconnected;

    static SessionServices& Instance();
};

}  // namespace Remote
