#pragma once
// The common base of every packet the trading server sends. A packet travels
// polymorphically behind std::shared_ptr<Remote::IPacket>; its wire tag is the
// decimal text of its packet identifier ("0" ... "37"), registered with the
// archive by Remote::RegisterPacketTypes() (Packets.h).
#include <cstdint>
#include <memory>
#include <vector>

namespace Remote {

using PacketId = std::uint8_t;

class IPacket {
public:
    virtual ~IPacket() = default;
    virtual PacketId GetPacketId() const = 0;

protected:
    IPacket() = default;
    IPacket(const IPacket&) = default;
    IPacket& operator=(const IPacket&) = default;
};

// Base of every concrete packet type: fixes its identifier. Two PacketImpl
// bases of one identifier always compare equal (they hold nothing), so the
// packet types can default their comparison over their own fields.
template <PacketId N>
class PacketImpl : public IPacket {
public:
    static constexpr PacketId Id = N;

    PacketId GetPacketId() const override { return N; }

    friend constexpr bool operator==(const PacketImpl&, const PacketImpl&) noexcept { return true; }
};

using PacketPtr = std::shared_ptr<IPacket>;
// The result of the packet pump: the packets in arrival order.
using PacketList = std::vector<PacketPtr>;

}  // namespace Remote
