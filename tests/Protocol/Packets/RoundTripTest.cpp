#include <bit>
#include <set>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "CoreObjLib/QVExcept.h"

#include "Protocol/Packets/Packets.h"
#include "tests/Protocol/Packets/SamplePackets.h"
#include "tests/Protocol/Packets/WireTestUtil.h"

namespace {

using PacketsTest::DecodePacket;
using PacketsTest::EncodePacket;
using PacketsTest::SamePacket;

class PacketRoundTrip : public ::testing::Test {
protected:
    static void SetUpTestSuite() { Remote::RegisterPacketTypes(); }
};

TEST_F(PacketRoundTrip, SamplesCoverEveryPacketIdentifier)
{
    std::set<Remote::PacketId> known(Remote::KnownPacketIds().begin(), Remote::KnownPacketIds().end());
    EXPECT_EQ(known.size(), 36u);
    EXPECT_EQ(*known.rbegin(), 37);
    EXPECT_FALSE(known.count(24));
    EXPECT_FALSE(known.count(30));

    std::set<Remote::PacketId> sampled;
    for (const auto& p : PacketsTest::SamplePackets())
        sampled.insert(p->GetPacketId());
    EXPECT_EQ(sampled, known);
}

TEST_F(PacketRoundTrip, EveryPacketTravelsUnderItsIdentifierAndComesBackEqual)
{
    for (const auto& packet : PacketsTest::SamplePackets()) {
        const unsigned id = packet->GetPacketId();
        SCOPED_TRACE("packet " + std::to_string(id));
        const std::string bytes = EncodePacket(packet);

        // Presence byte, then the tag text: the decimal identifier.
        const std::string tag = std::to_string(id);
        ASSERT_GE(bytes.size(), 5 + tag.size());
        EXPECT_EQ(bytes[0], '\x01');
        EXPECT_EQ(static_cast<unsigned char>(bytes[1]), tag.size());
        EXPECT_EQ(bytes.substr(2, 3), std::string(3, '\0'));
        EXPECT_EQ(bytes.substr(5, tag.size()), tag);

        Remote::PacketPtr back = DecodePacket(bytes);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->GetPacketId(), id);
        EXPECT_TRUE(SamePacket(*packet, *back));
        // Hash maps may come back in another order: only the size is stable.
        EXPECT_EQ(EncodePacket(back).size(), bytes.size());
    }
}

TEST_F(PacketRoundTrip, PumpResultKeepsOrderAndNull)
{
    Remote::PacketList list = PacketsTest::SamplePackets();
    list.insert(list.begin() + 3, nullptr);
    Remote::PacketList back;
    SF::FromBytes(SF::ToBytes(list), back);
    ASSERT_EQ(back.size(), list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (!list[i]) {
            EXPECT_EQ(back[i], nullptr);
            continue;
        }
        ASSERT_NE(back[i], nullptr) << i;
        EXPECT_TRUE(SamePacket(*list[i], *back[i])) << i;
    }
}

TEST_F(PacketRoundTrip, TickOfEveryMaskCarriesExactlyItsFields)
{
    for (unsigned mask = 0; mask < 256; ++mask) {
        const Exchange::Tick tick = PacketsTest::SampleTick(static_cast<std::uint8_t>(mask));
        const std::string bytes = SF::ToBytes(tick);
        const std::size_t single = std::popcount(mask & 0x2Fu);
        const std::size_t expected = 1 + 8 * single + ((mask & 0x10u) ? 40 : 0);
        EXPECT_EQ(bytes.size(), expected) << mask;
        Exchange::Tick back;
        SF::FromBytes(bytes, back);
        EXPECT_EQ(back, tick) << mask;
    }
}

TEST_F(PacketRoundTrip, OrderStatusTexts)
{
    const char* texts[] = {"none",     "sending",     "received", "pending",  "canceling",
                           "canceled", "part filled", "filled",   "rejected", "cancel failed"};
    for (int s = 0; s < 10; ++s)
        EXPECT_STREQ(Exchange::OrderStatusType::GetName(s), texts[s]);
    for (int bad : {10, -1}) {
        try {
            Exchange::OrderStatusType::GetName(bad);
            ADD_FAILURE() << "no error for " << bad;
        } catch (const Core::QVExcept& e) {
            EXPECT_NE(e.message.find(fmt::format("OrderStatusType={} not implemented", bad)), std::string::npos)
                << e.message;
        }
    }
}

}  // namespace

// The packet pump may decode every batch into the list of the one before:
// what comes back must be what a fresh list gets, and a packet that a
// handler still holds must never change.
TEST_F(PacketRoundTrip, ABatchReadIntoThePreviousOneGetsExactlyItsPackets)
{
    auto feed = [](std::uint8_t mask, std::int64_t rowKey) {
        auto p = std::make_shared<Remote::FeedResponse>();
        Remote::FeedSubscriptionData sub;
        sub.RequestId = mask;
        sub.Tick = PacketsTest::SampleTick(mask);
        sub.Depth[rowKey] = {Remote::Decimal::FromCount(rowKey), Remote::Decimal::FromCount(1), true};
        p->Subscriptions = {sub, sub};
        return p;
    };
    Remote::PacketList list{feed(0x3F, 5), feed(0x3F, 6), feed(0x01, 7)};
    SF::FromBytes(SF::ToBytes(list), list);
    const Remote::PacketPtr held = list[1];
    const Remote::PacketList second{feed(0x01, -1), feed(0x02, -2)};
    SF::FromBytes(SF::ToBytes(second), list);

    ASSERT_EQ(list.size(), 2u);
    for (std::size_t i = 0; i < second.size(); ++i)
        EXPECT_TRUE(SamePacket(*list[i], *second[i])) << i;
    // The fields a small mask leaves out are back at their defaults.
    const auto& first = static_cast<const Remote::FeedResponse&>(*list[0]);
    EXPECT_EQ(first.Subscriptions[0].Tick.Last, Remote::Decimal());
    EXPECT_EQ(first.Subscriptions[0].Depth.size(), 1u);
    EXPECT_TRUE(SamePacket(*held, *feed(0x3F, 6)));
}

// Every packet type read into lists that hold the samples at other places:
// each packet that the list held alone is read over or kept for a later place
// of its type, and what comes back is always the batch itself (a packet that
// a status leaves fields out of gets their defaults back).
TEST_F(PacketRoundTrip, EveryBatchReadOverTheSamplesAtOtherPlacesGetsExactlyItsPackets)
{
    const Remote::PacketList samples = PacketsTest::SamplePackets();
    Remote::PacketList list;
    SF::FromBytes(SF::ToBytes(samples), list);
    for (std::size_t shift = 1; shift <= samples.size(); ++shift) {
        Remote::PacketList batch(samples.size());
        for (std::size_t i = 0; i < samples.size(); ++i)
            batch[i] = samples[(i + shift) % samples.size()];
        SF::FromBytes(SF::ToBytes(batch), list);
        ASSERT_EQ(list.size(), batch.size());
        for (std::size_t i = 0; i < batch.size(); ++i)
            EXPECT_TRUE(SamePacket(*list[i], *batch[i]))
                << "shift " << shift << ", packet " << int(batch[i]->GetPacketId());
    }
}
