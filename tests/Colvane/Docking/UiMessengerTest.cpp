// The main window's cross-thread service: callables from other threads run
// on the UI thread as its message; nothing is lost, run twice or leaked, also
// after the window has closed.
#include <atomic>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Colvane/Docking/UI.h"
#include "Platform/Ui/ErrorReport.h"
#include "tests/Colvane/Support/StubUI.h"

namespace {

using namespace std::chrono_literals;

class UiMessengerTest : public ::testing::Test {
protected:
    Platform::Ui::UiLoop loop;
    Platform::Ui::WindowManager windows{loop};
    Visual::UiMessenger messenger{loop, windows};
    Platform::Ui::WindowId main = 0;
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
        messenger.Open(main);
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
    messenger.Close();
    loop.RunPending();  // the loop drains its queue at the end
    EXPECT_FALSE(ran);
    EXPECT_EQ(watch.use_count(), 1);
    // Refused after the close, from this thread and from another.
    EXPECT_FALSE(messenger.PostToUiThread([&ran, r = resource] { ran = true; }));
    std::thread other([&] { EXPECT_FALSE(messenger.PostToUiThread([&ran, r = resource] { ran = true; })); });
    other.join();
    resource.reset();
    loop.RunPending();
    EXPECT_FALSE(ran);
    EXPECT_TRUE(watch.expired());
}

TEST_F(UiMessengerTest, ACallDuringWhichTheWindowClosesFinishesSafely)
{
    // A posted call that waits in a modal box while the user closes the main
    // window: the call is still running when the messenger closes.
    auto label = std::make_shared<std::string>("run after the close");
    std::string seen;
    std::thread other([&] {
        messenger.PostToUiThread([this, label, &seen] {
            messenger.Close();
            seen = *label;  // the call's own captures, after the close
        });
    });
    other.join();
    label.reset();
    loop.RunUntil([&] { return !seen.empty(); });
    EXPECT_EQ(seen, "run after the close");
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
