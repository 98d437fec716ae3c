#include "Platform/System/ThreadCheck.h"
#include "Platform/Ui/UiLoop.h"

#include <gtest/gtest.h>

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
