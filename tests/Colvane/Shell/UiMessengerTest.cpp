// The main window's cross-thread services: callables and packets from other
// threads run on the UI thread as its two messages; nothing is lost, run
// twice or leaked, also after the window has closed.
#include <atomic>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Colvane/Shell/UI.h"
#include "Platform/Ui/ErrorReport.h"
#include "StubUI.h"

namespace {

using namespace std::chrono_literals;
using Platform::Ui::WaitResult;

struct TestPacket : Remote::PacketImpl<250> {
    std::vector<int> data = std::vector<int>(64, 7);
};

class UiMessengerTest : public ::testing::Test {
protected:
    Platform::Ui::UiLoop loop;
    Platform::Ui::WindowManager windows{loop};
    Visual::UiMessenger messenger{loop, windows};
    Platform::Ui::WindowId main = 0;
    std::vector<int> packetsSeen;
    std::vector<std::string> reports;
    Platform::Ui::ErrorReporter previous;

    void SetUp() override
    {
        previous = Platform::Ui::SetErrorReporter(
            [this](const Platform::Ui::ErrorReport& r) { reports.push_back(r.source + ": " + r.message); });
        main = windows.Create(
            {.title = "Colvane", .handler = [this](Platform::Ui::WindowId, const Platform::Ui::Message& m) {
                 return messenger.OnMessage(m);
             }});
        messenger.Open(main, [this](const Remote::IPacket& p) {
            EXPECT_TRUE(loop.IsUiThread());
            packetsSeen.push_back(static_cast<const TestPacket&>(p).data.at(63));
        });
    }
    void TearDown() override { Platform::Ui::SetErrorReporter(previous); }
};

TEST_F(UiMessengerTest, ManyThreadsPostInOrderAndEverythingRunsOnceOnTheUiThread)
{
    constexpr int kThreads = 8, kPosts = 400;
    std::map<int, std::vector<int>> seen;  // UI thread only
    std::atomic<int> refused{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kPosts; ++i)
                if (!messenger.PostToUiThread([&, t, i] {
                        EXPECT_TRUE(loop.IsUiThread());
                        seen[t].push_back(i);
                    }))
                    ++refused;
        });
    int total = 0;
    loop.RunUntil([&] {
        total = 0;
        for (const auto& [t, v] : seen)
            total += int(v.size());
        return total == kThreads * kPosts;
    });
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(refused, 0);
    for (const auto& [t, v] : seen) {
        ASSERT_EQ(v.size(), std::size_t(kPosts));
        for (int i = 0; i < kPosts; ++i)
            ASSERT_EQ(v[std::size_t(i)], i) << "thread " << t;
    }
}

TEST_F(UiMessengerTest, PacketsRunOnTheUiThreadWhileTheSenderWaits)
{
    std::vector<WaitResult> results;
    std::thread connection([&] {
        for (int i = 0; i < 20; ++i)
            results.push_back(messenger.RunPacketOnUiThread(std::make_shared<TestPacket>()));
    });
    loop.RunUntil([&] { return packetsSeen.size() == 20; });
    connection.join();
    EXPECT_EQ(results, std::vector<WaitResult>(20, WaitResult::Done));
}

TEST_F(UiMessengerTest, ALateHandlerFindsItsPacketAfterTheWaitGaveUp)
{
    // The UI thread is busy: the connection thread stops waiting and drops
    // its reference; the handler later still reads the packet.
    std::weak_ptr<TestPacket> watch;
    WaitResult result = WaitResult::Done;
    std::thread connection([&] {
        auto packet = std::make_shared<TestPacket>();
        watch = packet;
        result = messenger.RunPacketOnUiThread(packet, 20ms);
    });
    connection.join();
    EXPECT_EQ(result, WaitResult::TimedOut);
    EXPECT_FALSE(watch.expired());  // kept by the queued work
    loop.RunUntil([&] { return !packetsSeen.empty(); });
    EXPECT_EQ(packetsSeen, std::vector<int>{7});
    loop.RunPending();
    EXPECT_TRUE(watch.expired());
}

TEST_F(UiMessengerTest, FailuresAreReportedAndTheLoopGoesOn)
{
    messenger.PostToUiThread([] { throw std::runtime_error("posted work failed"); });
    bool after = false;
    messenger.PostToUiThread([&] { after = true; });
    loop.RunUntil([&] { return after; });
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], "MainToolbar: posted work failed");
    // A message without its callable is the bad-call error, reported too.
    EXPECT_EQ(messenger.OnMessage({Visual::kMsgRunCall, 0, 0}), 0);
    EXPECT_EQ(reports.size(), 2u);
    EXPECT_EQ(messenger.OnMessage({Platform::Ui::Msg::User + 7, 0, 0}), std::nullopt);
    EXPECT_FALSE(messenger.PostToUiThread(nullptr));
}

TEST_F(UiMessengerTest, AfterCloseAPostIsRefusedAndWhatItCarriesIsFreed)
{
    auto resource = std::make_shared<int>(1);
    std::weak_ptr<int> watch = resource;
    bool ran = false;
    // Queued before the close: freed unrun when the window closes.
    messenger.PostToUiThread([&ran, r = resource] { ran = true; });
    std::weak_ptr<TestPacket> packet;
    messenger.Close();
    loop.RunPending();  // the loop drains its queue at the end
    EXPECT_FALSE(ran);
    EXPECT_EQ(watch.use_count(), 1);
    // Refused after the close, from this thread and from another.
    EXPECT_FALSE(messenger.PostToUiThread([&ran, r = resource] { ran = true; }));
    std::thread other([&] {
        EXPECT_FALSE(messenger.PostToUiThread([&ran, r = resource] { ran = true; }));
        auto p = std::make_shared<TestPacket>();
        packet = p;
        EXPECT_EQ(messenger.RunPacketOnUiThread(p), WaitResult::Refused);
    });
    other.join();
    resource.reset();
    loop.RunPending();
    EXPECT_FALSE(ran);
    EXPECT_TRUE(watch.expired());
    EXPECT_TRUE(packet.expired());
    EXPECT_TRUE(packetsSeen.empty());
}

TEST_F(UiMessengerTest, AHandlerDuringWhichTheWindowClosesFinishesSafely)
{
    // A packet handler that waits in a modal box while the user closes the
    // main window: the handler is still running when the window drops it.
    auto label = std::make_shared<std::string>("handled after the close");
    std::string seen;
    messenger.Close();
    messenger.Open(main, [this, label, &seen](const Remote::IPacket&) {
        messenger.Close();
        seen = *label;  // the handler's own captures, after the close
    });
    label.reset();
    std::thread connection([&] { messenger.RunPacketOnUiThread(std::make_shared<TestPacket>()); });
    loop.RunUntil([&] { return !seen.empty(); });
    connection.join();
    EXPECT_EQ(seen, "handled after the close");
    EXPECT_FALSE(messenger.IsOpen());
}

TEST_F(UiMessengerTest, WorkForADestroyedWindowIsFreedUnrun)
{
    auto resource = std::make_shared<int>(1);
    std::weak_ptr<int> watch = resource;
    bool ran = false;
    EXPECT_TRUE(messenger.PostToUiThread([&ran, r = std::move(resource)] { ran = true; }));
    windows.Destroy(main);
    loop.RunPending();
    EXPECT_FALSE(ran);
    EXPECT_TRUE(watch.expired());
    // A packet waiter is released at once instead of waiting out its time.
    std::atomic<bool> finished{false};
    std::thread connection([&] {
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(messenger.RunPacketOnUiThread(std::make_shared<TestPacket>()), WaitResult::Refused);
        EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
        finished = true;
        loop.Post([] {});  // wakes the loop
    });
    loop.RunUntil([&] { return finished.load(); });
    connection.join();
}

TEST(CurrentUi, IsNullUntilSetAndReadableFromAnyThread)
{
    ShellTest::StubUI ui;
    EXPECT_EQ(Visual::GetUI(), nullptr);
    Visual::SetUI(&ui);
    Visual::IUI* seen = nullptr;
    std::thread([&] { seen = Visual::GetUI(); }).join();
    EXPECT_EQ(seen, &ui);
    Visual::SetUI(nullptr);
    EXPECT_EQ(Visual::GetUI(), nullptr);
}

}  // namespace
