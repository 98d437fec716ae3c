#include "Protocol/Packets/PacketHandlerRegistry.h"

#include <fmt/format.h>

#include "CoreObjLib/Logger.h"
#include "CoreObjLib/QVExcept.h"
#include "Platform/Automation/ComError.h"
#include "Platform/System/ThreadCheck.h"

namespace Remote {

namespace {

void LogUnhandled(PacketId id) noexcept
{
    try {
        Core::Logging::Error(fmt::format("On RunPacketHandler: packet id={}", static_cast<unsigned>(id)));
    } catch (...) {
        // Logging must not take the dispatch down.
    }
}

}  // namespace

IPacketFactory* PacketHandlerRegistry::RegisterPacketFactory(PacketId id, std::unique_ptr<IPacketFactory> factory)
{
    if (!factory)
        return nullptr;
    if (id < factories_.size())
        for (const auto& held : factories_[id])
            if (held->SameHandler(*factory))
                QV_THROW("Attempt to register a duplicated factory for NetDataObj ID={}", static_cast<unsigned>(id));
    if (id >= factories_.size())
        factories_.resize(static_cast<std::size_t>(id) + 1);
    factories_[id].push_back(std::move(factory));
    return factories_[id].back().get();
}

void PacketHandlerRegistry::RunPacketHandler(const IPacket& packet) const noexcept
{
    COLVANE_DCHECK_UI_THREAD();
    const PacketId id = packet.GetPacketId();
    if (!HandlerCount(id)) {
        LogUnhandled(id);
        return;
    }
    // The handlers registered when the packet came, by position: a handler
    // that registers another one while it runs grows the lists under this
    // loop, and the one it adds first sees the next packet.
    const std::size_t count = factories_[id].size();
    for (std::size_t i = 0; i < count; ++i) {
        try {
            factories_[id][i]->HandlePacket(packet);
            continue;
        }
        QV_CATCH_ALL_LOG
        LogUnhandled(id);
    }
}

std::size_t PacketHandlerRegistry::RunPacketHandlers(const PacketList& packets, std::size_t from,
                                                     std::chrono::steady_clock::time_point until,
                                                     const std::function<bool()>& stopped) const noexcept
{
    std::size_t next = from;
    while (next < packets.size()) {
        if (stopped && stopped())
            break;
        RunPacketHandler(*packets[next++]);
        if (std::chrono::steady_clock::now() >= until)
            break;
    }
    return next;
}

}  // namespace Remote
