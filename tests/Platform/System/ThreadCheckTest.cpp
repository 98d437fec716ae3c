#include "Platform/System/ThreadCheck.h"
#include "Platform/Ui/UiLoop.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

using namespace Platform::System;

namespace {

void UiOnly()
{
    COLVANE_DCHECK_UI_THREAD();
}

bool OnUiThreadFrom(std::thread::id& ranOn)
{
    bool result = false;
    std::thread worker([&] {
        ranOn = std::this_thread::get_id();
        result = OnUiThread();
    });
    worker.join();
    return result;
}

}  // namespace

TEST(ThreadCheck, TheUiLoopNamesTheUiThreadUntilItIsDestroyed)
{
    std::thread::id worker;
    EXPECT_EQ(UiThread(), std::thread::id());
    EXPECT_TRUE(OnUiThreadFrom(worker));  // no UI thread yet: no thread is refused
    {
        Platform::Ui::UiLoop loop;
        EXPECT_EQ(UiThread(), std::this_thread::get_id());
        EXPECT_TRUE(OnUiThread());
        EXPECT_FALSE(OnUiThreadFrom(worker));
        SetUiThread(worker);  // tests may name another thread
        EXPECT_FALSE(OnUiThread());
        SetUiThread(std::this_thread::get_id());
    }
    EXPECT_EQ(UiThread(), std::thread::id());
}

TEST(ThreadCheckDeathTest, ACallFromAnotherThreadEndsTheProcessNamingTheFunction)
{
    if (!COLVANE_THREAD_CHECKS)
        GTEST_SKIP() << "thread checks are off in this build";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            Platform::Ui::UiLoop loop;
            UiOnly();  // the UI thread passes
            std::thread worker(UiOnly);
            worker.join();
        },
        "UI thread check failed: void \\{anonymous\\}::UiOnly\\(\\) called from another thread "
        "\\(tests/Platform/System/ThreadCheckTest\\.cpp:[0-9]+\\)");
}

TEST(ThreadCheckDeathTest, TheLoopIsRunAndItsTimersSetOnlyOnTheUiThread)
{
    if (!COLVANE_THREAD_CHECKS)
        GTEST_SKIP() << "thread checks are off in this build";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const struct {
        const char* function;
        std::function<void(Platform::Ui::UiLoop&)> call;
    } cases[] = {
        {"UiLoop::Run", [](Platform::Ui::UiLoop& loop) { loop.Run(); }},
        {"UiLoop::RunUntil", [](Platform::Ui::UiLoop& loop) { loop.RunUntil([] { return true; }); }},
        {"UiLoop::SetTimer",
         [](Platform::Ui::UiLoop& loop) { loop.SetTimer(std::chrono::milliseconds(1), [] {}, false); }},
        {"UiLoop::KillTimer", [](Platform::Ui::UiLoop& loop) { loop.KillTimer(1); }},
    };
    for (const auto& c : cases) {
        EXPECT_DEATH(
            {
                Platform::Ui::UiLoop loop;
                std::thread worker([&] { c.call(loop); });
                worker.join();
            },
            std::string("UI thread check failed: .*") + c.function)
            << c.function;
    }
}

TEST(ThreadCheck, TheFirstLiveLoopKeepsNamingTheUiThread)
{
    const auto self = std::this_thread::get_id();
    {
        Platform::Ui::UiLoop outer;
        {
            Platform::Ui::UiLoop nested;  // a second loop on the same thread
        }
        EXPECT_EQ(UiThread(), self) << "the check went off while a loop was still alive";

        // A loop created and destroyed on another thread (a test's helper)
        // neither takes the UI thread from the first loop nor turns the check off.
        std::thread::id during;
        std::thread helper([&] {
            Platform::Ui::UiLoop other;
            during = UiThread();
        });
        helper.join();
        EXPECT_EQ(during, self);
        EXPECT_EQ(UiThread(), self);
    }
    EXPECT_EQ(UiThread(), std::thread::id());

    // Destroyed out of creation order: the loop left alive names the UI thread.
    std::thread::id afterFirstGone;
    std::thread second;
    {
        auto first = std::make_unique<Platform::Ui::UiLoop>();
        std::mutex m;
        std::condition_variable cv;
        bool made = false, done = false;
        std::thread::id secondId;
        second = std::thread([&] {
            auto loop = std::make_unique<Platform::Ui::UiLoop>();
            std::unique_lock lock(m);
            made = true;
            secondId = std::this_thread::get_id();
            cv.notify_all();
            cv.wait(lock, [&] { return done; });
        });
        {
            std::unique_lock lock(m);
            cv.wait(lock, [&] { return made; });
        }
        first.reset();
        afterFirstGone = UiThread();
        EXPECT_EQ(afterFirstGone, secondId);
        {
            std::lock_guard lock(m);
            done = true;
        }
        cv.notify_all();
        second.join();
    }
    EXPECT_EQ(UiThread(), std::thread::id());
}
