#include "Colvane/LoggerViewer/LoggerViewer.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include <boost/date_time/posix_time/posix_time.hpp>
#include <gtest/gtest.h>
#include <spdlog/async.h>
#include <spdlog/spdlog.h>

#include "Colvane/AppClasses.h"
#include "CoreObjLib/Meta/BizObjFactory.h"
#include "CoreObjLib/ProcessCall.h"
#include "Platform/Ui/UiLoop.h"
#include "tests/Support/TempDir.h"

namespace {

using Visual::LogLine;

// The UI thread's queue of posted calls.
struct PostQueue {
    std::mutex m;
    std::deque<std::function<void()>> calls;
    Visual::lv_sink::Poster Poster()
    {
        return [this](std::function<void()> f) {
            std::lock_guard lock(m);
            calls.push_back(std::move(f));
        };
    }
    void Drain()
    {
        for (;;) {
            std::function<void()> f;
            {
                std::lock_guard lock(m);
                if (calls.empty())
                    return;
                f = std::move(calls.front());
                calls.pop_front();
            }
            f();
        }
    }
};

struct Recorder : Visual::ILoggerViewer {
    std::vector<std::string> texts;
    void AddLogMessage(const LogLine& line) override { texts.push_back(line.Text); }
};

std::vector<std::string> Numbers(int from, int to)
{
    std::vector<std::string> out;
    for (int i = from; i < to; ++i)
        out.push_back(std::to_string(i));
    return out;
}

TEST(LogSink, ReplaysTheLastHundredOldestFirstThenEachNewLineOnce)
{
    PostQueue ui;
    auto sink = std::make_shared<Visual::lv_sink>(ui.Poster());
    spdlog::logger logger("sink-test", sink);
    logger.set_level(spdlog::level::info);
    for (int i = 0; i < 150; ++i)
        logger.info("{}", i);
    logger.debug("below the level");
    EXPECT_TRUE(ui.calls.empty());

    auto viewer = std::make_shared<Recorder>();
    sink->SetViewer(viewer);
    EXPECT_EQ(viewer->texts, Numbers(50, 150));

    for (int i = 150; i < 153; ++i)
        logger.info("{}", i);
    EXPECT_EQ(viewer->texts.size(), 100u);  // posted, not called yet
    ui.Drain();
    EXPECT_EQ(viewer->texts, Numbers(50, 153));

    // A new viewer gets the ring again, also what the first one showed.
    auto second = std::make_shared<Recorder>();
    sink->SetViewer(second);
    logger.info("after");
    ui.Drain();
    EXPECT_EQ(second->texts.size(), 101u);
    EXPECT_EQ(second->texts.front(), "53");
    EXPECT_EQ(second->texts.back(), "after");
    EXPECT_EQ(viewer->texts.size(), 103u);  // superseded
}

TEST(LogSink, AViewerAttachedAgainGetsEachLineOnce)
{
    PostQueue ui;
    auto sink = std::make_shared<Visual::lv_sink>(ui.Poster());
    spdlog::logger logger("sink-again", sink);
    auto viewer = std::make_shared<Recorder>();
    sink->SetViewer(viewer);
    logger.info("a");  // handed over later
    // The viewer empties itself and attaches again, as a form entering work
    // mode once more does; the replay brings "a".
    viewer->texts.clear();
    sink->SetViewer(viewer);
    logger.info("b");
    ui.Drain();
    EXPECT_EQ(viewer->texts, (std::vector<std::string>{"a", "b"}));
}

// Lines from several threads while the UI thread attaches and detaches
// viewers: each viewer sees, after its replay, every later line exactly once
// and each thread's lines in order. Also run under ThreadSanitizer.
TEST(LogSink, ManyThreadsLogWhileViewersComeAndGo)
{
    PostQueue ui;
    auto sink = std::make_shared<Visual::lv_sink>(ui.Poster());
    auto logger = std::make_shared<spdlog::logger>("sink-threads", sink);
    constexpr int kThreads = 4, kLines = 2000;
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            while (!go)
                std::this_thread::yield();
            for (int i = 0; i < kLines; ++i)
                logger->info("{} {}", t, i);
        });
    std::vector<std::shared_ptr<Recorder>> viewers;
    go = true;
    for (int round = 0; round < 200; ++round) {
        if (round % 3 == 2) {
            sink->SetViewer(nullptr);
        } else {
            viewers.push_back(std::make_shared<Recorder>());
            sink->SetViewer(viewers.back());
        }
        ui.Drain();
    }
    for (auto& th : threads)
        th.join();
    ui.Drain();
    for (const auto& viewer : viewers) {
        std::map<int, int> last;
        for (const std::string& text : viewer->texts) {
            const int t = std::stoi(text.substr(0, text.find(' ')));
            const int i = std::stoi(text.substr(text.find(' ') + 1));
            const auto it = last.find(t);
            ASSERT_TRUE(it == last.end() || it->second < i) << "line " << text << " twice or out of order";
            last[t] = i;
        }
    }
    EXPECT_GE(sink->Snapshot().size(), 100u);
}

TEST(LogSink, KeepsLevelTextAndTimeOfTheRecord)
{
    PostQueue ui;
    auto sink = std::make_shared<Visual::lv_sink>(ui.Poster());
    spdlog::logger logger("sink-fields", sink);
    logger.set_pattern("[%L] %v");
    const auto before = std::chrono::system_clock::now();
    logger.warn("careful {}", 1);
    const auto lines = sink->Snapshot();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].Level, 3);
    EXPECT_EQ(lines[0].Text, "careful 1");
    const auto ticks = std::chrono::duration_cast<std::chrono::microseconds>(before.time_since_epoch()).count() * 10;
    EXPECT_GE(lines[0].Time, ticks);
    EXPECT_LT(lines[0].Time, ticks + 600'000'000);  // within a minute
}

// A viewer that logs from AddLogMessage while the logger's queue is full:
// the replay must not hold the lock the worker needs to drain the queue.
struct LoggingViewer : Visual::ILoggerViewer {
    spdlog::logger* logger = nullptr;
    int seen = 0;
    int budget = 600;  // lines it may still log, so that the test ends
    void AddLogMessage(const LogLine&) override
    {
        ++seen;
        for (int i = 0; i < 3 && budget > 0; ++i, --budget)
            logger->info("viewer says {}", i);
    }
};

TEST(LogSink, AViewerThatLogsWhileTheQueueIsFullDoesNotDeadlock)
{
    PostQueue ui;
    auto sink = std::make_shared<Visual::lv_sink>(ui.Poster());
    auto pool = std::make_shared<spdlog::details::thread_pool>(2, 1);
    auto logger =
        std::make_shared<spdlog::async_logger>("sink-async", sink, pool, spdlog::async_overflow_policy::block);
    for (int i = 0; i < 100; ++i)
        logger->info("{}", i);

    auto viewer = std::make_shared<LoggingViewer>();
    viewer->logger = logger.get();
    auto done = std::async(std::launch::async, [&] {
        for (int round = 0; round < 3; ++round) {
            sink->SetViewer(viewer);
            ui.Drain();
        }
    });
    if (done.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        ADD_FAILURE() << "the viewer and the log worker deadlocked";
        std::_Exit(1);
    }
    done.get();
    logger->flush();
    EXPECT_GE(viewer->seen, 300);
    // The pool goes first: its workers finish what is queued and are joined, so
    // the messages' references to the logger are gone before the logger is
    // released here, on this thread. (The logging library is not built with
    // the thread sanitizer, so a release on its worker looks like a race.)
    pool.reset();
    logger.reset();
}

TEST(LoggerViewer, TrimsWheneverTheCountReachesTheDepth)
{
    struct Case {
        std::size_t count;
        int depth;
        std::size_t drop;
    };
    const Case cases[] = {
        {99, 100, 0}, {100, 100, 33}, {101, 100, 34}, {3, 3, 1},  {2, 3, 0},     {2, 2, 1}, {1, 1, 1},
        {5, 1, 5},    {0, 0, 0},      {4, 0, 4},      {7, -5, 7}, {100, 10, 93}, {9, 9, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "count " << c.count << " depth " << c.depth);
        EXPECT_EQ(LogView::LoggerViewer::LinesToDrop(c.count, c.depth), c.drop);
    }
}

struct ViewerFixture : ::testing::Test {
    PostQueue ui;
    std::shared_ptr<Visual::lv_sink> sink = std::make_shared<Visual::lv_sink>(ui.Poster());
    spdlog::logger logger{"viewer-test", sink};

    ViewerFixture()
    {
        Colvane::RegisterAllClasses();
        Core::Meta::BizObjFactory::Instance().InitializeClasses();
        Visual::SetLogSink(sink);
    }
    ~ViewerFixture() override { Visual::SetLogSink(nullptr); }

    static std::vector<std::string> Texts(LogView::LoggerViewer& v)
    {
        std::vector<std::string> out;
        for (std::size_t i = 0; i < v.Msgs.GetCount(); ++i)
            out.push_back(v.Msgs.GetObjectAt(i)->GetAttr("Text").GetString());
        return out;
    }
};

TEST_F(ViewerFixture, StartsWithTheSinksLinesAndGrowsWithNewOnes)
{
    for (int i = 0; i < 250; ++i)
        logger.info("{}", i);
    auto viewer = LogView::LoggerViewer::Create();
    EXPECT_EQ(viewer->Msgs.GetCount(), 0u);
    viewer->SetMode(Core::bomWork);
    EXPECT_EQ(Texts(*viewer), Numbers(150, 250));

    // The default depth: the next line drops the 33 oldest.
    logger.error("new");
    ui.Drain();
    auto texts = Texts(*viewer);
    ASSERT_EQ(texts.size(), 68u);
    EXPECT_EQ(texts.front(), "183");
    EXPECT_EQ(texts.back(), "new");
    auto last = std::static_pointer_cast<LogView::LoggerViewItem>(viewer->Msgs.GetObjectAt(67));
    EXPECT_EQ(last->Type.Get(), "Error");
    EXPECT_EQ(last->GetMode(), Core::bomWork);

    // Out of work mode and back: emptied and filled from the ring again.
    viewer->SetMode(Core::bomEdit);
    viewer->SetMode(Core::bomWork);
    EXPECT_EQ(viewer->Msgs.GetCount(), 100u);
}

TEST_F(ViewerFixture, ASmallOrLoweredDepthStillBoundsTheList)
{
    auto viewer = LogView::LoggerViewer::Create();
    viewer->SetMode(Core::bomWork);
    viewer->MsgDepth = 3;
    for (int i = 0; i < 10; ++i) {
        viewer->AddLogMessage({2, std::to_string(i), 0});
        EXPECT_LE(viewer->Msgs.GetCount(), 3u);
    }
    EXPECT_EQ(Texts(*viewer), (std::vector<std::string>{"7", "8", "9"}));
    viewer->MsgDepth = 1;
    viewer->AddLogMessage({2, "only", 0});
    EXPECT_EQ(Texts(*viewer), std::vector<std::string>{"only"});
}

TEST_F(ViewerFixture, ItemsCarryLevelNameAndLocalTimeToTheSecond)
{
    auto viewer = LogView::LoggerViewer::Create();
    viewer->SetMode(Core::bomWork);
    // 12:00:00.999 local time on 2024-03-05.
    std::tm local{};
    local.tm_year = 124;
    local.tm_mon = 2;
    local.tm_mday = 5;
    local.tm_hour = 12;
    local.tm_isdst = -1;
    const std::int64_t seconds = std::mktime(&local);
    viewer->AddLogMessage({4, "", seconds * 10'000'000 + 9'990'000});
    viewer->AddLogMessage({6, "off", 0});
    auto item = std::static_pointer_cast<LogView::LoggerViewItem>(viewer->Msgs.GetObjectAt(0));
    EXPECT_EQ(boost::posix_time::to_simple_string(item->Time.Get()), "2024-Mar-05 12:00:00");
    EXPECT_EQ(item->Type.Get(), "Error");
    EXPECT_EQ(item->Text.Get(), "");
    auto off = std::static_pointer_cast<LogView::LoggerViewItem>(viewer->Msgs.GetObjectAt(1));
    EXPECT_EQ(off->Type.Get(), "");
    const char* names[] = {"Trace", "Debug", "Info", "Warning", "Error", "Critical"};
    for (int level = 0; level < 6; ++level)
        EXPECT_EQ(LogView::LoggerViewer::LevelName(level), names[level]);
    EXPECT_EQ(LogView::LoggerViewer::LevelName(-1), "");
}

TEST_F(ViewerFixture, HandOversQueuedForAClosedViewerStillReachIt)
{
    auto viewer = LogView::LoggerViewer::Create();
    viewer->SetMode(Core::bomWork);
    std::weak_ptr<LogView::LoggerViewer> weak = viewer;
    logger.info("queued");
    viewer.reset();  // the form closed
    ASSERT_FALSE(weak.expired());
    ui.Drain();
    EXPECT_TRUE(weak.expired());
    logger.info("nobody listens");
    EXPECT_TRUE(ui.calls.empty());
}

TEST(ShowLogFile, SaysOnTheUiThreadWhatCameOfTheOpenerOnceItEnded)
{
    const TestSupport::TempDir folder("colvane-logfolder");
    const std::string data = folder.Str();
    const char* oldPath = std::getenv("PATH");
    const std::string path = oldPath ? oldPath : "";
    const std::string bin = data + "/bin";
    std::filesystem::create_directories(bin);
    struct Case {
        const char* opener;  // the stand-in's script; nullptr: none on PATH
        bool opened;
        std::string second;  // the second line said, when it failed
    };
    const Case cases[] = {
        {"#!/bin/sh\nexit 0\n", true, ""},
        {"#!/bin/sh\necho 'xdg-open: no method available' >&2\nexit 3\n", false, "xdg-open: no method available"},
        // Still busy long after the call returned, then failing: a failure.
        {"#!/bin/sh\n/bin/sleep 1\necho 'xdg-open: too slow' >&2\nexit 4\n", false, "xdg-open: too slow"},
        {nullptr, false, "Can't start xdg-open: No such file or directory"},
    };
    Platform::Ui::UiLoop loop;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.opener ? c.opener : "no opener");
        std::filesystem::remove(bin + "/xdg-open");
        if (c.opener) {
            std::ofstream(bin + "/xdg-open") << c.opener;
            std::filesystem::permissions(bin + "/xdg-open", std::filesystem::perms::owner_all);
        }
        ::setenv("PATH", bin.c_str(), 1);
        std::optional<std::pair<bool, std::vector<std::string>>> said;
        std::thread::id saidOn;
        const auto before = std::chrono::steady_clock::now();
        LogView::ShowLogFilePrc::OpenFolder(data, loop.Poster(),
                                            [&](bool opened, const std::vector<std::string>& lines) {
                                                said.emplace(opened, lines);
                                                saidOn = std::this_thread::get_id();
                                            });
        // The call does not wait for the opener.
        EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(500));
        ASSERT_TRUE(loop.RunUntil([&] { return said.has_value(); }));
        ::setenv("PATH", path.c_str(), 1);
        EXPECT_EQ(saidOn, std::this_thread::get_id());
        EXPECT_EQ(said->first, c.opened);
        const std::vector<std::string>& lines = said->second;
        if (c.opened) {
            EXPECT_EQ(lines, std::vector<std::string>{"The log folder '" + data + "' is open in the file manager."});
        } else {
            EXPECT_EQ(lines, (std::vector<std::string>{"Can't open the log folder '" + data + "'", c.second}));
        }
    }
}

}  // namespace
