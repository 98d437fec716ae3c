// Fuzz target of the packet decoder: the input is the bytes of a packet list
// as the packet pump returns it. Decoding must end in a packet list or in
// RCF::Exception; anything else (a crash, a sanitizer report, another
// exception) is a finding. A list that decodes must encode and decode again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "Protocol/Packets/Packets.h"
#include "Platform/Rpc/Archive.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Remote::RegisterPacketTypes();
    Remote::PacketList packets;
    try {
        SF::Archive in(std::span<const std::uint8_t>(data, size));
        in & packets;
        in.ExpectEnd();
    } catch (const RCF::Exception&) {
        return 0;
    }
    // What was read can be written, and what is written reads back.
    const std::string again = SF::ToBytes(packets);
    Remote::PacketList back;
    try {
        SF::FromBytes(again, back);
    } catch (const RCF::Exception&) {
        std::abort();
    }
    if (back.size() != packets.size())
        std::abort();
    return 0;
}
