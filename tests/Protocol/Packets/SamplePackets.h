#pragma once
// Packets with every field set to a value other than its default, one or more
// per packet identifier, for round trips and malformed-stream tests.
#include <vector>

#include "Protocol/Packets/Packets.h"

namespace PacketsTest {

// At least one packet of every known identifier, with the conditional
// variants (account masks, order statuses, tick masks, instrument types, a
// null and a set guaranty).
std::vector<Remote::PacketPtr> SamplePackets();

// A whole instrument tree: an equity with a futures, option groups and
// options, an index, and a record of an unknown type.
std::vector<Exchange::InstrumentDataEx> SampleInstruments();

// A tick of this mask with every field of a set bit filled.
Exchange::Tick SampleTick(std::uint8_t mask);

// Two packets equal in type and every field.
bool SamePacket(const Remote::IPacket& a, const Remote::IPacket& b);

}  // namespace PacketsTest
