#include "Protocol/Packets/PacketHandlerRegistry.h"

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Protocol/Packets/Packets.h"
#include "CoreObjLib/QVExcept.h"
#include "tests/Protocol/Packets/WireTestUtil.h"

namespace {

using PacketsTest::LogCapture;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;

struct Owner {
    std::vector<std::string> seen;

    void OnTime(const Remote::TimeResponse&) { seen.push_back("time"); }
    void OnConsole(const Remote::ConsoleCommandResponse& p) { seen.push_back("console " + p.Text); }
    int OnAccount(const Remote::UpdateAccountResponse& p)
    {
        seen.push_back("account " + p.Account);
        throw std::runtime_error("bad account");
    }
    void OnDelete(const Remote::DeleteAccountResponse&) { QV_THROW("cannot delete {}", 5); }
    void OnTicker(const Remote::DeleteInstrumentResponse&) { throw 42; }
};

struct ConstOwner {
    mutable int calls = 0;
    void OnCleared(const Remote::MarketDepthFeedClearedResponse&) const { ++calls; }
};

// A packet of an identifier that no type uses.
struct StrayPacket : Remote::PacketImpl<200> {};
struct Unused24 : Remote::PacketImpl<24> {};

TEST(PacketHandlerRegistry, DispatchesByIdentifierToTheBoundMember)
{
    Owner owner;
    ConstOwner constOwner;
    Remote::PacketHandlerRegistry registry;
    registry.RegisterHandler(&owner, &Owner::OnTime)
        .RegisterHandler(&owner, &Owner::OnConsole)
        .RegisterHandler(&constOwner, &ConstOwner::OnCleared);
    EXPECT_EQ(registry.SlotCount(), 21u);
    EXPECT_NE(registry.GetFactory(0), nullptr);
    EXPECT_EQ(registry.GetFactory(1), nullptr);

    Remote::ConsoleCommandResponse console;
    console.Text = "pong";
    registry.RunPacketHandler(console);
    registry.RunPacketHandler(Remote::TimeResponse{});
    registry.RunPacketHandler(Remote::MarketDepthFeedClearedResponse{});
    EXPECT_THAT(owner.seen, ElementsAre("console pong", "time"));
    EXPECT_EQ(constOwner.calls, 1);
}

TEST(PacketHandlerRegistry, HandlerFailureIsLoggedAndTheNextPacketRuns)
{
    Owner owner;
    Remote::PacketHandlerRegistry registry;
    registry.RegisterHandler(&owner, &Owner::OnAccount)
        .RegisterHandler(&owner, &Owner::OnTime)
        .RegisterHandler(&owner, &Owner::OnDelete)
        .RegisterHandler(&owner, &Owner::OnTicker);

    LogCapture log;
    Remote::UpdateAccountResponse account;
    account.Account = "A1";
    registry.RunPacketHandler(account);
    registry.RunPacketHandler(Remote::TimeResponse{});
    registry.RunPacketHandler(Remote::DeleteAccountResponse{});
    registry.RunPacketHandler(Remote::DeleteInstrumentResponse{});

    EXPECT_THAT(owner.seen, ElementsAre("account A1", "time"));
    const auto lines = log.Lines();
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_THAT(lines[0], MatchesRegex("STD: \\(.*PacketHandlerRegistry\\.cpp:[0-9]+\\) bad account"));
    EXPECT_EQ(lines[1], "On RunPacketHandler: packet id=8");
    EXPECT_THAT(lines[2], HasSubstr("cannot delete 5"));
    EXPECT_EQ(lines[3], "On RunPacketHandler: packet id=23");
    EXPECT_THAT(lines[4], MatchesRegex("\\(.*PacketHandlerRegistry\\.cpp:[0-9]+\\) Unknown \\(\\.\\.\\.\\) exception"));
    EXPECT_EQ(lines[5], "On RunPacketHandler: packet id=29");
}

TEST(PacketHandlerRegistry, PacketWithoutHandlerIsLoggedAndDropped)
{
    Owner owner;
    Remote::PacketHandlerRegistry registry;
    registry.RegisterHandler(&owner, &Owner::OnConsole);  // 7 slots, 0 to 5 empty

    LogCapture log;
    registry.RunPacketHandler(Remote::TimeResponse{});  // empty slot
    registry.RunPacketHandler(Unused24{});  // beyond the table
    registry.RunPacketHandler(StrayPacket{});  // beyond the table
    registry.RunPacketHandler(Remote::ConsoleCommandResponse{});
    EXPECT_THAT(log.Lines(),
                ElementsAre("On RunPacketHandler: packet id=0", "On RunPacketHandler: packet id=24",
                            "On RunPacketHandler: packet id=200"));
    EXPECT_THAT(owner.seen, ElementsAre("console "));
}

TEST(PacketHandlerRegistry, AnIdentifierHasSeveralHandlersCalledInRegistrationOrder)
{
    std::vector<std::string> calls;
    struct Named {
        std::vector<std::string>* calls;
        std::string name;
        void OnConsole(const Remote::ConsoleCommandResponse& p) { calls->push_back(name + " " + p.Text); }
        void OnFail(const Remote::ConsoleCommandResponse&) { throw std::runtime_error(name + " failed"); }
    };
    Named first{&calls, "first"};
    Named second{&calls, "second"};
    Named third{&calls, "third"};
    Remote::PacketHandlerRegistry registry;
    registry.RegisterHandler(&second, &Named::OnConsole)
        .RegisterHandler(&first, &Named::OnConsole)
        .RegisterHandler(&first, &Named::OnFail)
        .RegisterHandler(&third, &Named::OnConsole);
    EXPECT_EQ(registry.HandlerCount(Remote::ConsoleCommandResponse::Id), 4u);
    EXPECT_EQ(registry.SlotCount(), 7u);

    LogCapture log;
    Remote::ConsoleCommandResponse console;
    console.Text = "ping";
    registry.RunPacketHandler(console);
    // A failing handler is logged; those after it still run.
    EXPECT_THAT(calls, ElementsAre("second ping", "first ping", "third ping"));
    const auto lines = log.Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_THAT(lines[0], HasSubstr("first failed"));
    EXPECT_EQ(lines[1], "On RunPacketHandler: packet id=6");
}

TEST(PacketHandlerRegistry, TheSameHandlerOfTheSameOwnerTwiceFailsAndKeepsTheFirst)
{
    Owner first;
    Owner second;
    Remote::PacketHandlerRegistry registry;
    registry.RegisterHandler(&first, &Owner::OnConsole).RegisterHandler(&second, &Owner::OnConsole);
    try {
        registry.RegisterHandler(&first, &Owner::OnConsole);
        ADD_FAILURE() << "no error";
    } catch (const Core::QVExcept& e) {
        EXPECT_THAT(e.message, HasSubstr("Attempt to register a duplicated factory for NetDataObj ID=6"));
    }
    EXPECT_EQ(registry.HandlerCount(Remote::ConsoleCommandResponse::Id), 2u);
    registry.RunPacketHandler(Remote::ConsoleCommandResponse{});
    EXPECT_EQ(first.seen.size(), 1u);
    EXPECT_EQ(second.seen.size(), 1u);
}

TEST(PacketHandlerRegistry, GrowsToTheRegisteredIdentifier)
{
    struct Null : Remote::IPacketFactory {
        void HandlePacket(const Remote::IPacket&) override {}
    };
    Remote::PacketHandlerRegistry registry;
    registry.RegisterPacketFactory(37, std::make_unique<Null>());
    EXPECT_EQ(registry.SlotCount(), 38u);
    auto* factory = registry.RegisterPacketFactory(40, std::make_unique<Null>());
    EXPECT_EQ(registry.GetFactory(40), factory);
    EXPECT_EQ(registry.SlotCount(), 41u);
    EXPECT_EQ(registry.GetFactory(38), nullptr);
    EXPECT_EQ(registry.GetFactory(39), nullptr);
    EXPECT_EQ(registry.GetFactory(255), nullptr);
}

TEST(PacketHandlerRegistry, AHandlerThatRegistersHandlersWhileItRunsIsSafe)
{
    // The first of two console handlers registers a third one (the list
    // grows under the dispatch, the second handler still to come) and a
    // handler of a higher identifier (the table grows too); what it added
    // runs from the next packet on.
    struct Late {
        std::vector<std::string> seen;
        Remote::PacketHandlerRegistry* registry = nullptr;
        void OnConsole(const Remote::ConsoleCommandResponse& p)
        {
            seen.push_back("console " + p.Text);
            if (p.Text == "first")
                registry->RegisterHandler(this, &Late::OnAgain).RegisterHandler(this, &Late::OnStray);
        }
        void OnSecond(const Remote::ConsoleCommandResponse& p) { seen.push_back("second " + p.Text); }
        void OnAgain(const Remote::ConsoleCommandResponse& p) { seen.push_back("again " + p.Text); }
        void OnStray(const StrayPacket&) { seen.push_back("stray"); }
    };
    Late late;
    Remote::PacketHandlerRegistry registry;
    late.registry = &registry;
    registry.RegisterHandler(&late, &Late::OnConsole).RegisterHandler(&late, &Late::OnSecond);

    Remote::ConsoleCommandResponse console;
    console.Text = "first";
    registry.RunPacketHandler(console);
    console.Text = "next";
    registry.RunPacketHandler(console);
    registry.RunPacketHandler(StrayPacket{});
    EXPECT_THAT(late.seen,
                ElementsAre("console first", "second first", "console next", "second next", "again next", "stray"));
}

}  // namespace

namespace {

// Runs of a list by share: where each run stops and what it handled.
TEST(PacketHandlerRegistry, AListRunsInItsOrderUntilItsTimeIsUpOrItIsStopped)
{
    Owner owner;
    Remote::PacketHandlerRegistry registry;
    registry.RegisterHandler(&owner, &Owner::OnConsole);
    Remote::PacketList packets;
    for (const char* text : {"a", "b", "c", "d"}) {
        auto p = std::make_shared<Remote::ConsoleCommandResponse>();
        p->Text = text;
        packets.push_back(p);
    }
    using Clock = std::chrono::steady_clock;
    const Clock::time_point past = Clock::now() - std::chrono::seconds(1);
    const Clock::time_point later = Clock::now() + std::chrono::hours(1);
    // The time passed: one packet a run, the first always.
    EXPECT_EQ(registry.RunPacketHandlers(packets, 0, past), 1u);
    EXPECT_EQ(registry.RunPacketHandlers(packets, 1, past), 2u);
    // Stopped before the fourth.
    int asked = 0;
    EXPECT_EQ(registry.RunPacketHandlers(packets, 2, later, [&] { return ++asked > 1; }), 3u);
    EXPECT_EQ(registry.RunPacketHandlers(packets, 3, later), 4u);
    EXPECT_EQ(registry.RunPacketHandlers(packets, 4, past), 4u);
    EXPECT_THAT(owner.seen, ElementsAre("console a", "console b", "console c", "console d"));
}

}  // namespace
