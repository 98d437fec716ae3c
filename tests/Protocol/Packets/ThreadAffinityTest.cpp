// Packet handlers run on the UI thread: a dispatch from any other thread
// fails loudly instead of racing the business objects.
#include "Protocol/Packets/PacketHandlerRegistry.h"

#include <thread>

#include <gtest/gtest.h>

#include "Protocol/Packets/Packets.h"
#include "Platform/System/ThreadCheck.h"

namespace {

struct Clock {
    int ticks = 0;
    void OnTime(const Remote::TimeResponse&) { ++ticks; }
};

}  // namespace

TEST(PacketDispatchDeathTest, DispatchOffTheUiThreadFailsLoudly)
{
    if (!COLVANE_THREAD_CHECKS)
        GTEST_SKIP() << "thread checks are off in this build";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            Platform::System::SetUiThread(std::this_thread::get_id());
            Clock clock;
            Remote::PacketHandlerRegistry registry;
            registry.RegisterHandler(&clock, &Clock::OnTime);
            registry.RunPacketHandler(Remote::TimeResponse{});  // the UI thread: fine
            std::thread connection([&] { registry.RunPacketHandler(Remote::TimeResponse{}); });
            connection.join();
        },
        "UI thread check failed: .*RunPacketHandler");
}
