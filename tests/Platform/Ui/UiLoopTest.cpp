#include "Platform/System/ThreadCheck.h"
#include "Platform/Ui/ErrorReport.h"
#include "Platform/Ui/Screen.h"
#include "Platform/Ui/UiLoop.h"
#include "Platform/Ui/Window.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <optional>
#include <thread>

using namespace Platform::Ui;
using namespace std::chrono_literals;

TEST(UiLoop, PostFromAnotherThreadRunsOnTheUiThread)
{
    UiLoop loop;
    std::thread::id ranOn;
    std::thread worker([&] {
        EXPECT_TRUE(loop.Post([&] {
            ranOn = std::this_thread::get_id();
            loop.Quit();
        }));
    });
    loop.Run();
    worker.join();
    EXPECT_EQ(ranOn, std::this_thread::get_id());
}

TEST(UiLoop, PostedWorkRunsInOrder)
{
    UiLoop loop;
    std::vector<int> seen;
    for (int i = 0; i < 5; ++i)
        loop.Post([&, i] { seen.push_back(i); });
    EXPECT_EQ(loop.RunPending(), 5u);
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST(UiLoop, ExceptionsInPostedWorkAreReportedAndTheLoopGoesOn)
{
    std::vector<std::string> reports;
    auto old = SetErrorReporter([&](const ErrorReport& r) { reports.push_back(r.source + ": " + r.message); });
    UiLoop loop;
    bool after = false;
    loop.Post([] { throw std::runtime_error("boom"); });
    loop.Post([&] { after = true; });
    loop.RunPending();
    SetErrorReporter(old);
    EXPECT_TRUE(after);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], "Ui/Loop: boom");
}

TEST(UiLoop, PostAndWaitCompletes)
{
    UiLoop loop;
    WaitResult result{};
    int value = 0;
    std::thread worker([&] {
        result = loop.PostAndWait([&] { value = 42; }, 5000ms);
        loop.Post([&] { loop.Quit(); });
    });
    loop.Run();
    worker.join();
    EXPECT_EQ(result, WaitResult::Done);
    EXPECT_EQ(value, 42);
}

TEST(UiLoop, PostAndWaitOnTheUiThreadRunsAtOnce)
{
    UiLoop loop;
    bool ran = false;
    EXPECT_EQ(loop.PostAndWait([&] { ran = true; }, 0ms), WaitResult::Done);
    EXPECT_TRUE(ran);
}

TEST(UiLoop, PostAndWaitTimeOutLeavesNoDanglingState)
{
    UiLoop loop;
    auto packet = std::make_shared<std::string>("packet");
    std::weak_ptr<std::string> watch = packet;
    std::atomic<bool> handled{false};
    WaitResult result{};
    std::thread worker([&, p = std::move(packet)]() mutable {
        // The UI thread is busy elsewhere: the wait gives up.
        result = loop.PostAndWait([p, &handled] { handled = (*p == "packet"); }, 20ms);
        p.reset();
    });
    worker.join();
    EXPECT_EQ(result, WaitResult::TimedOut);
    EXPECT_FALSE(handled);
    EXPECT_FALSE(watch.expired());  // the posted work still owns the packet
    // The late completion runs harmlessly and releases everything.
    EXPECT_EQ(loop.RunPending(), 1u);
    EXPECT_TRUE(handled);
    EXPECT_TRUE(watch.expired());
}

TEST(UiLoop, PostAfterShutdownIsRefused)
{
    UiLoop loop;
    loop.Shutdown();
    bool ran = false;
    EXPECT_FALSE(loop.Post([&] { ran = true; }));
    WaitResult result{};
    std::thread worker([&] { result = loop.PostAndWait([&] { ran = true; }, 5000ms); });
    worker.join();
    EXPECT_EQ(result, WaitResult::Refused);
    EXPECT_EQ(loop.RunPending(), 0u);
    EXPECT_FALSE(ran);
}

TEST(UiLoop, ShutdownReleasesAWaiterAtOnce)
{
    UiLoop loop;
    std::atomic<bool> posted{false};
    WaitResult result{};
    const auto start = std::chrono::steady_clock::now();
    std::thread worker([&] {
        posted = true;
        result = loop.PostAndWait([] {}, 10000ms);
    });
    while (!posted)
        std::this_thread::yield();
    std::this_thread::sleep_for(20ms);
    loop.Shutdown();
    worker.join();
    EXPECT_EQ(result, WaitResult::Refused);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5000ms);
}

TEST(UiLoop, ACancelReleasesTheWaiterAtOnceAndTheWorkNeverStarts)
{
    UiLoop loop;
    CancelToken cancel;
    std::atomic<bool> posted{false};
    bool ran = false;
    WaitResult result{};
    const auto start = std::chrono::steady_clock::now();
    std::thread worker([&] {
        posted = true;
        result = loop.PostAndWait([&] { ran = true; }, 10000ms, cancel);
    });
    while (!posted)
        std::this_thread::yield();
    std::this_thread::sleep_for(20ms);  // the UI thread is busy: the work waits
    cancel.Cancel();
    worker.join();
    EXPECT_EQ(result, WaitResult::Cancelled);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5000ms);
    loop.RunPending();
    EXPECT_FALSE(ran);
    // A cancelled token refuses further work at once, on any thread.
    std::thread([&] { result = loop.PostAndWait([&] { ran = true; }, 10000ms, cancel); }).join();
    EXPECT_EQ(result, WaitResult::Cancelled);
    EXPECT_EQ(loop.PostAndWait([&] { ran = true; }, 0ms, cancel), WaitResult::Cancelled);
    loop.RunPending();
    EXPECT_FALSE(ran);
}

TEST(UiLoop, ACancelAlsoStopsWorkWhoseWaitTimedOut)
{
    UiLoop loop;
    CancelToken cancel;
    int ran = 0;
    WaitResult first{}, second{};
    std::thread([&] {
        first = loop.PostAndWait([&] { ++ran; }, 10ms, cancel);
        second = loop.PostAndWait([&] { ++ran; }, 10ms, cancel);
    }).join();
    EXPECT_EQ(first, WaitResult::TimedOut);
    EXPECT_EQ(second, WaitResult::TimedOut);
    EXPECT_EQ(loop.RunPending(), 2u);  // late, it still runs while the token holds...
    EXPECT_EQ(ran, 2);
    std::thread([&] { first = loop.PostAndWait([&] { ++ran; }, 10ms, cancel); }).join();
    cancel.Cancel();
    loop.RunPending();
    EXPECT_EQ(ran, 2);  // ...but not once it is cancelled
}

TEST(UiPoster, PostsWhileTheLoopLivesAndIsRefusedAfter)
{
    UiPoster empty;
    EXPECT_FALSE(empty);
    EXPECT_FALSE(empty.Post([] {}));
    EXPECT_EQ(empty.PostAndWait([] {}, 10ms, CancelToken()), WaitResult::Refused);

    auto loop = std::make_unique<UiLoop>();
    const UiPoster poster = loop->Poster();
    ASSERT_TRUE(poster);
    int ran = 0;
    WaitResult result{};
    std::thread worker([&] {
        result = poster.PostAndWait([&] { ++ran; }, 5000ms, CancelToken());
        poster.Post([&] { loop->Quit(); });
    });
    loop->Run();
    worker.join();
    EXPECT_EQ(result, WaitResult::Done);
    EXPECT_EQ(ran, 1);

    auto resource = std::make_shared<int>(1);
    std::weak_ptr<int> watch = resource;
    loop.reset();
    EXPECT_FALSE(poster);
    std::thread([&, r = std::move(resource)]() mutable {
        EXPECT_FALSE(poster.Post([r] {}));
        EXPECT_EQ(poster.PostAndWait([r] {}, 5000ms, CancelToken()), WaitResult::Refused);
    }).join();
    EXPECT_TRUE(watch.expired());
}

TEST(UiLoop, TimersRunOnceOrRepeatedlyUntilKilled)
{
    UiLoop loop;
    int once = 0, repeated = 0;
    loop.SetTimer(
        5ms, [&] { ++once; }, false);
    TimerId rep = 0;
    rep = loop.SetTimer(
        2ms,
        [&] {
            if (++repeated == 3) {
                loop.KillTimer(rep);
                loop.Quit();
            }
        },
        true);
    loop.Run();
    loop.RunFor(20ms);
    EXPECT_EQ(repeated, 3);
    EXPECT_EQ(once, 1);
}

TEST(UiLoop, NestedLoopRunsPostedWorkWhileAModalWindowIsOpen)
{
    UiLoop loop;
    WindowManager windows(loop);
    const WindowId owner = windows.Create({"main", {0, 0, 100, 100}});
    const WindowId dialog = windows.Create({"dialog", {10, 10, 50, 50}, owner});
    std::vector<std::string> seen;
    bool ownerDisabledInside = false;
    loop.Post([&] {
        seen.push_back("posted");
        ownerDisabledInside = !windows.IsEnabled(owner);
        EXPECT_EQ(loop.NestingDepth(), 1);
    });
    std::thread worker([&] {
        EXPECT_EQ(loop.PostAndWait([&] { seen.push_back("packet"); }, 5000ms), WaitResult::Done);
        windows.Loop().Post([&] { windows.RequestClose(dialog); });
    });
    EXPECT_TRUE(windows.RunModal(dialog));
    worker.join();
    EXPECT_FALSE(windows.Exists(dialog));
    EXPECT_TRUE(windows.IsEnabled(owner));
    EXPECT_EQ(windows.Active(), owner);
    EXPECT_TRUE(ownerDisabledInside);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], "posted");
    EXPECT_EQ(seen[1], "packet");
}

TEST(UiLoop, ANestedLoopRunsWorkPostedByTheHandlerThatOpenedIt)
{
    UiLoop loop;
    bool ranInside = false;
    bool nestedDone = false;
    loop.Post([&] {
        // A handler posts work, then opens a modal loop that waits for it.
        bool posted = false;
        loop.Post([&] { posted = true; });
        nestedDone = loop.RunUntil([&] { return posted; });
        ranInside = posted;
        loop.Quit();
    });
    loop.Run();
    EXPECT_TRUE(nestedDone);
    EXPECT_TRUE(ranInside);
}

TEST(UiLoop, QuitEndsANestedLoop)
{
    UiLoop loop;
    loop.Post([&] { loop.Quit(); });
    EXPECT_FALSE(loop.RunUntil([] { return false; }));
}

TEST(Windows, PropertiesAndCloseRequests)
{
    UiLoop loop;
    WindowManager windows(loop);
    std::vector<std::uint32_t> messages;
    bool keepOpen = true;
    const WindowId w = windows.Create(
        {"title", {1, 2, 3, 4}, 0, true, true, 0, 0, [&](WindowId, const Message& m) -> std::optional<std::int64_t> {
             messages.push_back(m.code);
             if (m.code == Msg::Close && keepOpen)
                 return 0;
             return std::nullopt;
         }});
    EXPECT_NE(w, 0u);
    EXPECT_EQ(windows.Title(w), "title");
    EXPECT_EQ(*windows.GetRect(w), (Rect{1, 2, 3, 4}));
    windows.SetTitle(w, "other");
    windows.SetRect(w, {0, 0, 10, 10});
    windows.Show(w, false);
    windows.Enable(w, false);
    EXPECT_EQ(windows.Title(w), "other");
    EXPECT_FALSE(windows.IsVisible(w));
    EXPECT_FALSE(windows.IsEnabled(w));

    windows.RequestClose(w);
    loop.RunPending();
    EXPECT_TRUE(windows.Exists(w));  // the handler kept it open
    keepOpen = false;
    windows.RequestClose(w);
    loop.RunPending();
    EXPECT_FALSE(windows.Exists(w));
    // The new size was posted first (shown again, it would hear ShowWindow).
    EXPECT_EQ(messages, (std::vector<std::uint32_t>{Msg::Size, Msg::Close, Msg::Close, Msg::Destroy}));
    EXPECT_FALSE(windows.Post(w, {Msg::User}));  // gone: nothing is posted
}

TEST(Windows, OwnedWindowsGoWithTheirOwnerAndRootFollowsOwners)
{
    UiLoop loop;
    WindowManager windows(loop);
    const WindowId a = windows.Create({"a"});
    const WindowId b = windows.Create({"b", {}, a});
    const WindowId c = windows.Create({"c", {}, b});
    EXPECT_EQ(windows.Root(c), a);
    EXPECT_EQ(windows.Owner(c), b);
    windows.Destroy(a);
    EXPECT_FALSE(windows.Exists(b));
    EXPECT_FALSE(windows.Exists(c));
}

TEST(Windows, WindowTimersDeliverTimerMessages)
{
    UiLoop loop;
    WindowManager windows(loop);
    int ticks = 0;
    WindowId w = 0;
    w = windows.Create({"t", {}, 0, true, true, 0, 0, [&](WindowId, const Message& m) -> std::optional<std::int64_t> {
                            if (m.code == Msg::Timer && m.wparam == 1 && ++ticks == 2) {
                                windows.KillTimer(w, 1);
                                loop.Quit();
                            }
                            return std::nullopt;
                        }});
    windows.SetTimer(w, 1, 2ms);
    loop.Run();
    EXPECT_EQ(ticks, 2);
}

TEST(Screen, DefaultSettableAndWaitCursor)
{
    auto& s = Screen::Instance();
    s.Reset();
    EXPECT_EQ(s.VirtualScreen(), (Rect{0, 0, 1920, 1080}));
    EXPECT_EQ(s.Monitors().size(), 1u);
    EXPECT_EQ(s.WorkArea(), (Rect{0, 0, 1920, 1040}));
    s.SetMonitors({{{0, 0, 1920, 1080}, {}, false}, {{1920, -200, 3200, 824}, {1920, -200, 3200, 800}, true}});
    EXPECT_EQ(s.VirtualScreen(), (Rect{0, -200, 3200, 1080}));
    EXPECT_EQ(s.WorkArea(), (Rect{1920, -200, 3200, 800}));
    EXPECT_EQ(s.MonitorFromRect({2000, 0, 2100, 100}).bounds.left, 1920);
    EXPECT_EQ(s.MonitorFromPoint({-500, 10}).bounds.left, 0);
    s.SetCursorPos({5, 6});
    EXPECT_EQ(s.CursorPos(), (Point{5, 6}));
    EXPECT_FALSE(s.IsWaitCursor());
    {
        Screen::WaitCursor wait;
        EXPECT_TRUE(s.IsWaitCursor());
    }
    EXPECT_FALSE(s.IsWaitCursor());
    s.Reset();
}

TEST(DeferredRecalc, ManyMarksBeforeItRunsRunItOnceAndAMarkWhileRunningRunsItAgainAfter)
{
    UiLoop loop;
    int runs = 0;
    int depth = 0;
    DeferredRecalc* self = nullptr;
    DeferredRecalc recalc([&] {
        EXPECT_EQ(++depth, 1);
        if (++runs == 2) {
            self->Mark();  // its own inputs changed again
            EXPECT_EQ(runs, 2);  // not nested
        }
        --depth;
    });
    self = &recalc;
    for (int i = 0; i < 50; ++i)
        recalc.Mark();
    EXPECT_EQ(runs, 0);
    EXPECT_TRUE(recalc.IsPending());
    loop.RunPending();
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(recalc.IsPending());
    recalc.Mark();
    recalc.Mark();
    loop.RunPending();
    EXPECT_EQ(runs, 3);
    EXPECT_FALSE(recalc.IsPending());
}

TEST(DeferredRecalc, RunsAfterTheWorkAlreadyQueued)
{
    UiLoop loop;
    std::vector<int> seen;
    DeferredRecalc recalc([&] { seen.push_back(0); });
    recalc.Mark();
    loop.Post([&] { seen.push_back(1); });
    recalc.Mark();
    loop.RunPending();
    EXPECT_EQ(seen, (std::vector<int>{0, 1}));
}

TEST(DeferredRecalc, FlushRunsNowAndCancelOrDestructionDropsTheRun)
{
    UiLoop loop;
    int runs = 0;
    DeferredRecalc recalc([&] { ++runs; });
    recalc.Mark();
    recalc.Flush();
    EXPECT_EQ(runs, 1);
    loop.RunPending();
    EXPECT_EQ(runs, 1);
    recalc.Mark();
    recalc.Cancel();
    loop.RunPending();
    EXPECT_EQ(runs, 1);
    {
        DeferredRecalc gone([&] { ++runs; });
        gone.Mark();
    }
    loop.RunPending();
    EXPECT_EQ(runs, 1);
}

TEST(DeferredRecalc, WithoutALoopRunsAtOnceAndAfterShutdownNotAtAll)
{
    int runs = 0;
    {
        DeferredRecalc* self = nullptr;
        DeferredRecalc recalc([&] {
            if (++runs == 1)
                self->Mark();  // once more, right after, not nested
        });
        self = &recalc;
        recalc.Mark();
        EXPECT_EQ(runs, 2);
    }
    UiLoop loop;
    DeferredRecalc recalc(loop.Poster(), [&] { ++runs; });
    loop.Shutdown();
    recalc.Mark();
    EXPECT_EQ(runs, 2);
    EXPECT_FALSE(recalc.IsPending());
}

TEST(UiPoster, ForThisThreadIsTheOldestLoopOfTheThread)
{
    EXPECT_FALSE(UiPoster::ForThisThread());
    auto first = std::make_unique<UiLoop>();
    int ranOn = 0;
    {
        UiLoop second;
        UiPoster::ForThisThread().Post([&] { ranOn = 1; });
        second.RunPending();
        EXPECT_EQ(ranOn, 0);
        first->RunPending();
        EXPECT_EQ(ranOn, 1);
        std::thread([] { EXPECT_FALSE(UiPoster::ForThisThread()); }).join();
    }
    first.reset();
    EXPECT_FALSE(UiPoster::ForThisThread());
}

// An owner whose recalculation marks itself again and then destroys its owner
// (a view closed by what it computed): the helper goes with it, so nothing
// runs after.
TEST(DeferredRecalc, DestroyedInsideItsOwnRunNeverRunsAgain)
{
    struct Case {
        const char* what;
        bool loop;
        bool flush;  // started by Flush rather than by the loop
    };
    for (const Case& c : std::vector<Case>{
             {"by the loop", true, false}, {"flushed with a loop", true, true}, {"without a loop", false, false}}) {
        SCOPED_TRACE(c.what);
        std::optional<UiLoop> loop;
        if (c.loop)
            loop.emplace();
        struct Owner {
            int* runs;
            std::unique_ptr<Owner>* self;
            DeferredRecalc recalc{[this] {
                ++*runs;
                recalc.Mark();
                self->reset();
            }};
        };
        int runs = 0;
        std::unique_ptr<Owner> owner;
        owner.reset(new Owner{&runs, &owner});
        owner->recalc.Mark();
        if (c.flush)
            owner->recalc.Flush();
        if (loop)
            loop->RunPending();
        EXPECT_FALSE(owner);
        EXPECT_EQ(runs, 1);
    }
}

TEST(DeferredRecalc, CancelOrFlushInsideTheRunNeitherNestsNorLosesTheMark)
{
    UiLoop loop;
    int runs = 0;
    int depth = 0;
    DeferredRecalc* self = nullptr;
    DeferredRecalc recalc([&] {
        EXPECT_EQ(++depth, 1);
        ++runs;
        if (runs == 1) {
            self->Mark();
            self->Flush();  // not nested: the next run is the loop's
        } else if (runs == 2) {
            self->Mark();
            self->Cancel();
        }
        --depth;
    });
    self = &recalc;
    recalc.Mark();
    loop.RunPending();
    EXPECT_EQ(runs, 2);
    EXPECT_FALSE(recalc.IsPending());
}

// A handler that opens a modal loop (a dialog) inside the recalculation: a
// mark made before it must not run the recalculation nested inside itself.
TEST(DeferredRecalc, ANestedLoopInsideTheRunDoesNotRunItNested)
{
    UiLoop loop;
    int runs = 0;
    int depth = 0;
    DeferredRecalc* self = nullptr;
    DeferredRecalc recalc([&] {
        EXPECT_EQ(++depth, 1);
        if (++runs == 1) {
            self->Mark();
            loop.RunPending();
        }
        --depth;
    });
    self = &recalc;
    recalc.Mark();
    loop.RunPending();
    EXPECT_EQ(runs, 2);
    EXPECT_FALSE(recalc.IsPending());
}

// A loop shut down with a run pending drops it; the helper is not left
// waiting for it, and a later loop of the thread runs the next mark.
TEST(DeferredRecalc, ALoopGoneWithARunPendingLeavesTheHelperFree)
{
    int runs = 0;
    DeferredRecalc recalc([&] { ++runs; });
    {
        UiLoop loop;
        recalc.Mark();
        EXPECT_TRUE(recalc.IsPending());
    }
    EXPECT_FALSE(recalc.IsPending());
    EXPECT_EQ(runs, 0);
    UiLoop next;
    recalc.Mark();
    next.RunPending();
    EXPECT_EQ(runs, 1);
}

// A helper marked from a worker thread while the UI thread has its loop would
// run the recalculation on the worker: the thread check stops it.
TEST(DeferredRecalcDeathTest, AMarkFromAnotherThreadThanTheUiThreadIsCaught)
{
#if !COLVANE_THREAD_CHECKS
    GTEST_SKIP() << "the UI thread check is compiled out of this build";
#endif
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            UiLoop loop;
            std::thread::id ranOn;
            DeferredRecalc recalc([&] { ranOn = std::this_thread::get_id(); });
            std::thread([&] { recalc.Mark(); }).join();
            if (ranOn != std::this_thread::get_id())
                std::abort();
        },
        "UI thread check failed");
}
