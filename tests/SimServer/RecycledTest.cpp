// Packets made in the memory of those let go of.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "Protocol/Packets/Packets.h"
#include "SimServer/Book/Recycled.h"

namespace {

using Remote::StrategyUpdateResponse;
using SimServer::Book::Recycler;

TEST(Recycled, APacketMadeAgainHoldsNothingOfTheOneBefore)
{
    Recycler<StrategyUpdateResponse> recycler(4);
    auto first = recycler.Make();
    first->StrategyId = Core::Uuid::New();
    first->UpdateKind = 1000;
    first->Values = {{"CurOptPrice", "12.345678901234567"}, {"Ticker", "GOLD-12.26"}};
    const StrategyUpdateResponse* at = first.get();
    first.reset();
    EXPECT_EQ(recycler.Kept(), 1u);

    auto again = recycler.Make();
    EXPECT_EQ(again.get(), at);  // the same memory, made anew
    EXPECT_EQ(*again, StrategyUpdateResponse{});
    EXPECT_EQ(recycler.Kept(), 0u);
}

TEST(Recycled, KeepsNoMorePacketsThanItIsToldAndTheRestAreFreed)
{
    Recycler<StrategyUpdateResponse> recycler(2);
    std::vector<std::shared_ptr<StrategyUpdateResponse>> made;
    for (int k = 0; k < 5; ++k)
        made.push_back(recycler.Make());
    made.clear();
    EXPECT_EQ(recycler.Kept(), 2u);
    // A copy held elsewhere keeps a packet from being taken back.
    auto held = recycler.Make();
    auto copy = held;
    held.reset();
    EXPECT_EQ(recycler.Kept(), 1u);
    EXPECT_EQ(copy->Values.size(), 0u);
}

// As on the server: one thread makes the packets, another lets go of them.
TEST(Recycled, PacketsMadeOnOneThreadAndLetGoOfOnAnotherComeBackWhole)
{
    Recycler<StrategyUpdateResponse> recycler(64);
    std::vector<std::shared_ptr<StrategyUpdateResponse>> batch;
    for (int round = 0; round < 50; ++round) {
        for (int k = 0; k < 40; ++k) {
            auto p = recycler.Make();
            ASSERT_TRUE(p->Values.empty());
            ASSERT_EQ(p->UpdateKind, 0);
            p->UpdateKind = static_cast<std::uint16_t>(k + 1);
            p->Values["Price"] = std::to_string(round * 1000 + k) + ".123456789012345";
            batch.push_back(std::move(p));
        }
        std::thread sender([moved = std::move(batch)]() mutable { moved.clear(); });
        sender.join();
        batch.clear();
    }
    EXPECT_EQ(recycler.Kept(), 40u);
}

}  // namespace
