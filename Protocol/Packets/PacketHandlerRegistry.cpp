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
    if (id < factories_.size() && factories_[id]) {
        QV_THROW("Attempt to register a duplicated factory for NetDataObj ID={}", static_cast<unsigned>(id));
    }
    if (id >= factories_.size())
        factories_.resize(static_cast<std::size_t>(id) + 1);
    factories_[id] = std::move(factory);
    return factories_[id].get();
}

void PacketHandlerRegistry::RunPacketHandler(const IPacket& packet) const noexcept
{
    COLVANE_DCHECK_UI_THREAD();
    IPacketFactory* factory = nullptr;
    try {
        factory = GetFactory(packet.GetPacketId());
        if (factory) {
            factory->HandlePacket(packet);
            return;
        }
    }
    QV_CATCH_ALL_LOG
    LogUnhandled(packet.GetPacketId());
}

}  // namespace Remote
