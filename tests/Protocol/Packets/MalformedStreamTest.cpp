// Bytes a peer can send that are not a valid packet list: every one ends in
// RCF::Exception, never in a crash, a hang or an allocation the input does
// not pay for (run under AddressSanitizer).
#include <cstdint>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "Protocol/Packets/Packets.h"
#include "tests/Protocol/Packets/SamplePackets.h"
#include "tests/Protocol/Packets/WireTestUtil.h"

namespace {

using PacketsTest::Hex;

class MalformedPacketStream : public ::testing::Test {
protected:
    static void SetUpTestSuite() { Remote::RegisterPacketTypes(); }

    // Decodes a packet list; returns the kit's error number, 0 on success.
    // Any other exception fails the test.
    static int DecodeList(const std::string& bytes)
    {
        try {
            Remote::PacketList list;
            SF::FromBytes(bytes, list);
            return RCF::RcfError_Ok;
        } catch (const RCF::Exception& e) {
            return e.GetErrorId();
        }
    }

    static int DecodeOne(const std::string& bytes)
    {
        try {
            PacketsTest::DecodePacket(bytes);
            return RCF::RcfError_Ok;
        } catch (const RCF::Exception& e) {
            return e.GetErrorId();
        }
    }

    // A frame that holds every conditional form: the instrument tree, a
    // feed, account masks, order statuses, order history, an account, a
    // guaranty, the calendar.
    static std::string SampleFrame()
    {
        Remote::PacketList list;
        for (const auto& p : PacketsTest::SamplePackets()) {
            switch (p->GetPacketId()) {
            case 3:
            case 5:
            case 8:
            case 12:
            case 16:
            case 20:
            case 22:
            case 26:
            case 33:
            case 36:
            case 37: list.push_back(p); break;
            default: break;
            }
        }
        return SF::ToBytes(list);
    }
};

TEST_F(MalformedPacketStream, TruncationAtEveryByteFails)
{
    const std::string frame = SampleFrame();
    ASSERT_EQ(DecodeList(frame), RCF::RcfError_Ok);
    for (std::size_t size = 0; size < frame.size(); ++size) {
        EXPECT_EQ(DecodeList(frame.substr(0, size)), RCF::RcfError_Serialization) << "cut at " << size;
    }
}

TEST_F(MalformedPacketStream, HugeCountsAndLengthsFailBeforeAllocating)
{
    const std::string cases[] = {
        Hex("ff ff ff ff"),  // list of 2^32-1 packets
        Hex("01 00 00 00 | 01 | ff ff ff ff '3'"),  // tag text of 4 GiB
        Hex("01 00 00 00 | 01 | 01 00 00 00 '3' | ff ff ff 7f"),  // 2^31 instruments
        Hex("01 00 00 00 | 01 | 01 00 00 00 '5' | 01 00 00 00 | 01 00 | 00 | ff ff ff ff"),  // depth rows
        Hex("01 00 00 00 | 01 | 02 00 00 00 '16' | 00 00 00 00 | ff ff"),  // 65535 order rows, none sent
        Hex("01 00 00 00 | 01 | 02 00 00 00 '35' | 00 00 00 00 | 02 00 00 00 | ff ff ff ff"),  // list of lists
        Hex("01 00 00 00 | 01 | 01 00 00 00 '6' | fe ff ff ff 'x'"),  // console text
    };
    for (const auto& bytes : cases) {
        EXPECT_EQ(DecodeList(bytes), RCF::RcfError_Serialization) << PacketsTest::ToHex(bytes);
    }
}

TEST_F(MalformedPacketStream, UnknownTagFails)
{
    for (const char* tag : {"24", "30", "38", "255", "016", "+5", "", "TimeResponse"}) {
        std::string bytes = Hex("01");
        const std::uint32_t n = static_cast<std::uint32_t>(std::string(tag).size());
        bytes.push_back(static_cast<char>(n));
        bytes.append(3, '\0');
        bytes += tag;
        bytes += std::string(16, '\0');  // room for any fields
        EXPECT_EQ(DecodeOne(bytes), RCF::RcfError_UnknownType) << '"' << tag << '"';
    }
}

TEST_F(MalformedPacketStream, BadFlagValuesFail)
{
    // Presence byte 2 in front of a packet.
    EXPECT_EQ(DecodeOne(Hex("02 | 02 00 00 00 '20'")), RCF::RcfError_Serialization);
    // IsError of packet 31 is neither 0 nor 1.
    EXPECT_EQ(DecodeOne(Hex("01 | 02 00 00 00 '31' | 00 00 00 00 | 00 00 00 00 | 07")), RCF::RcfError_Serialization);
    EXPECT_EQ(DecodeOne(Hex("01 | 02 00 00 00 '31' | 00 00 00 00 | 00 00 00 00 | 01")), RCF::RcfError_Ok);
}

// An index whose derived list holds one index, levels deep, ending in an option.
std::string NestedInstruments(int levels)
{
    static const std::string level = Hex("02 00 00 00 | 00 00 00 00 | 00 00 00 00 | 00 00 00 00 | 01 00 00 00");
    std::string bytes;
    bytes.reserve(level.size() * static_cast<std::size_t>(levels) + 32);
    for (int i = 0; i < levels - 1; ++i)
        bytes += level;
    bytes += Hex("04 00 00 00 | 00 00 00 00 | 00 00 00 00 | 00 00 00 00 00 00 00 00 | 00 00 00 00 00 00 00 00");
    return bytes;
}

TEST_F(MalformedPacketStream, InstrumentNestingIsLimited)
{
    const int limit = Exchange::InstrumentDataEx::kMaxDepth;
    Exchange::InstrumentDataEx tree;
    EXPECT_NO_THROW(SF::FromBytes(NestedInstruments(limit), tree));
    try {
        SF::FromBytes(NestedInstruments(limit + 1), tree);
        ADD_FAILURE() << "no error";
    } catch (const RCF::Exception& e) {
        EXPECT_EQ(e.GetErrorId(), RCF::RcfError_Serialization);
    }
    // Deep enough to overflow the stack without the limit.
    EXPECT_EQ(DecodeList(Hex("01 00 00 00 | 01 | 01 00 00 00 '3' | 01 00 00 00") + NestedInstruments(200000)),
              RCF::RcfError_Serialization);
    // The limit holds per read: a failed read leaves nothing behind.
    EXPECT_NO_THROW(SF::FromBytes(NestedInstruments(limit), tree));
}

TEST_F(MalformedPacketStream, CorruptedFramesFailCleanly)
{
    const std::string frame = SampleFrame();
    std::mt19937 rng(7);
    std::uniform_int_distribution<std::size_t> pos(0, frame.size() - 1);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int round = 0; round < 3000; ++round) {
        std::string bytes = frame;
        const int flips = 1 + round % 4;
        for (int i = 0; i < flips; ++i)
            bytes[pos(rng)] = static_cast<char>(byte(rng));
        const int error = DecodeList(bytes);
        EXPECT_TRUE(error == RCF::RcfError_Ok || error == RCF::RcfError_Serialization ||
                    error == RCF::RcfError_UnknownType)
            << error;
    }
}

}  // namespace
