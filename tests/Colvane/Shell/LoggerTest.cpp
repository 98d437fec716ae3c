// The log file: its lines, its mode, its rotation at the real limit, and that
// nothing queued is lost at shutdown.
#include <chrono>
#include <fstream>
#include <functional>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <spdlog/spdlog.h>

#include "Colvane/LoggerViewer/LogSink.h"
#include "Colvane/Shell/Logger.h"
#include "tests/Colvane/Support/ChildProcess.h"
#include "CoreObjLib/Logger.h"
#include "tests/Colvane/Support/StubUI.h"

namespace {

using namespace ColvaneTest;
using ::testing::HasSubstr;
using ::testing::Not;

class LogFile : public ::testing::Test {
protected:
    void TearDown() override { Colvane::ShutdownLogger(); }
    fs::path File(const std::string& name = "colvane.log") { return dir / "Log" / name; }
    TempDir dir;
};

TEST_F(LogFile, LinesHaveTheProgramsLayoutAndLevel)
{
    ASSERT_TRUE(Colvane::CreateLogger((dir / "Log").string(), "colvane.log"));
    EXPECT_GE(Colvane::LogFileDescriptor(), 0);
    spdlog::debug("not written");
    Core::Logging::Info("System started");
    Core::Logging::Warn("careful");
    Core::Logging::Error("broken {}");  // a line is text, never a format
    Colvane::ShutdownLogger();
    EXPECT_EQ(Colvane::LogFileDescriptor(), -1);

    const std::string text = ReadFile(File());
    const std::regex lines(R"(\[\d{2}\.\d{2}\.\d{4} \d{2}:\d{2}:\d{2}\.\d{3}\] \[I\] System started\r\n)"
                           R"(\[\d{2}\.\d{2}\.\d{4} \d{2}:\d{2}:\d{2}\.\d{3}\] \[W\] careful\r\n)"
                           R"(\[\d{2}\.\d{2}\.\d{4} \d{2}:\d{2}:\d{2}\.\d{3}\] \[E\] broken \{\}\r\n)");
    EXPECT_TRUE(std::regex_match(text, lines)) << text;

    struct stat st {};
    ASSERT_EQ(::stat(File().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// A main window that queues the calls posted to its UI thread.
struct QueueUI : ShellTest::StubUI {
    std::mutex m;
    std::vector<std::function<void()>> calls;
    bool PostToUiThread(std::function<void()> call) override
    {
        std::lock_guard lock(m);
        calls.push_back(std::move(call));
        return true;
    }
};

struct Recorder : Visual::ILoggerViewer {
    std::vector<std::string> texts;
    void AddLogMessage(const Visual::LogLine& line) override { texts.push_back(line.Text); }
};

TEST_F(LogFile, LinesReachTheLogViewerThroughTheMainWindow)
{
    ASSERT_TRUE(Colvane::CreateLogger((dir / "Log").string(), "colvane.log"));
    const auto sink = Visual::GetLogSink();
    ASSERT_TRUE(sink);
    Core::Logging::Info("before the viewer");
    spdlog::debug("below the level");
    for (int i = 0; i < 500 && sink->Snapshot().empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));

    QueueUI ui;
    Visual::SetUI(&ui);
    auto viewer = std::make_shared<Recorder>();
    sink->SetViewer(viewer);
    EXPECT_EQ(viewer->texts, std::vector<std::string>{"before the viewer"});
    Core::Logging::Warn("with the viewer");
    Colvane::ShutdownLogger();  // hands on what is still queued
    Visual::SetUI(nullptr);
    EXPECT_EQ(Visual::GetLogSink(), nullptr);
    for (const auto& call : ui.calls)
        call();
    EXPECT_EQ(viewer->texts, (std::vector<std::string>{"before the viewer", "with the viewer"}));
}

TEST_F(LogFile, BurstBeyondTheQueueKeepsEveryLineInOrder)
{
    ASSERT_TRUE(Colvane::CreateLogger((dir / "Log").string(), "colvane.log"));
    for (int i = 0; i < 5000; ++i)
        spdlog::info("line {}", i);
    Colvane::ShutdownLogger();  // writes what is still queued
    const std::string text = ReadFile(File());
    std::size_t at = 0;
    for (int i = 0; i < 5000; ++i) {
        at = text.find("] line " + std::to_string(i) + "\r\n", at);
        ASSERT_NE(at, std::string::npos) << i;
    }
}

// A thread still logging while the program shuts its log down (a server
// list being fetched at exit) always finds a logger.
TEST_F(LogFile, AThreadLoggingThroughTheShutdownAlwaysFindsALogger)
{
    {
        std::vector<std::jthread> others;
        for (int t = 0; t < 2; ++t)
            others.emplace_back([](std::stop_token stop) {
                while (!stop.stop_requested())
                    spdlog::info("still fetching");
            });
        for (int i = 0; i < 200; ++i) {
            ASSERT_TRUE(Colvane::CreateLogger((dir / "Log").string(), "colvane.log"));
            Colvane::ShutdownLogger();
        }
    }
    EXPECT_THAT(ReadFile(File()), HasSubstr("still fetching"));
}

TEST_F(LogFile, ExistingFileIsAppendedNotRotated)
{
    fs::create_directories(dir / "Log");
    std::ofstream(File()) << "old line\r\n";
    ASSERT_TRUE(Colvane::CreateLogger((dir / "Log").string(), "colvane.log"));
    Core::Logging::Info("new line");
    Colvane::ShutdownLogger();
    EXPECT_THAT(ReadFile(File()), ::testing::StartsWith("old line\r\n["));
    EXPECT_FALSE(fs::exists(File("colvane.1.log")));
}

// The real limit: 10,000,000 bytes a file, 3 older files.
TEST_F(LogFile, RotatesAtTenMillionBytesKeepingThree)
{
    ASSERT_TRUE(Colvane::CreateLogger((dir / "Log").string(), "colvane.log"));
    const std::string payload(100'000, 'x');
    // Each line is the payload plus the 30-byte prefix and the line end: a
    // little over 100 KB, so a file holds 99 lines; 4.5 files' worth of lines.
    for (int i = 0; i < 450; ++i)
        spdlog::info("{:03} {}", i, payload);
    Colvane::ShutdownLogger();

    for (const char* name : {"colvane.log", "colvane.1.log", "colvane.2.log", "colvane.3.log"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(fs::exists(File(name)));
        EXPECT_LE(fs::file_size(File(name)), 10'000'000u);
        struct stat st {};
        ASSERT_EQ(::stat(File(name).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
    EXPECT_GT(fs::file_size(File("colvane.1.log")), 9'900'000u);
    EXPECT_FALSE(fs::exists(File("colvane.4.log")));
    // The newest lines are in the current file, the oldest are gone.
    EXPECT_THAT(ReadFile(File()), HasSubstr("] 449 x"));
    EXPECT_THAT(ReadFile(File("colvane.3.log")), Not(HasSubstr("] 000 x")));
}

TEST_F(LogFile, FileThatCannotBeOpenedIsAFailure)
{
    fs::create_directories(dir / "Log" / "colvane.log");
    EXPECT_FALSE(Colvane::CanOpenLogFile((dir / "Log").string(), "colvane.log"));
    EXPECT_FALSE(Colvane::CreateLogger((dir / "Log").string(), "colvane.log"));
    EXPECT_THROW(Colvane::CreateLogger((dir / "no" / "Log").string(), "colvane.log"), std::exception);
}

// A link or a pipe in the log file's place is refused: the link's target keeps
// its mode, and the start does not block on the pipe.
TEST_F(LogFile, ALinkOrPipeInPlaceOfTheFileIsRefusedUntouched)
{
    fs::create_directories(dir / "Log");
    const fs::path target = dir / "elsewhere.txt";
    {
        std::ofstream(target) << "x";
    }
    fs::permissions(target, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
    fs::create_symlink(target, File());
    EXPECT_FALSE(Colvane::CanOpenLogFile((dir / "Log").string(), "colvane.log"));
    EXPECT_FALSE(Colvane::CreateLogger((dir / "Log").string(), "colvane.log"));
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0744u);

    fs::remove(File());
    ASSERT_EQ(::mkfifo(File().c_str(), 0600), 0);
    EXPECT_FALSE(Colvane::CanOpenLogFile((dir / "Log").string(), "colvane.log"));
    EXPECT_FALSE(Colvane::CreateLogger((dir / "Log").string(), "colvane.log"));
}

// The start's check before anything is shown makes the file as the logger
// would, readable by its owner only, and leaves a file it finds as it was.
TEST_F(LogFile, TheStartsCheckMakesTheFileOwnerOnlyAndKeepsALogFound)
{
    fs::create_directories(dir / "Log");
    ASSERT_TRUE(Colvane::CanOpenLogFile((dir / "Log").string(), "colvane.log"));
    struct stat st {};
    ASSERT_EQ(::stat(File().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    std::ofstream(File(), std::ios::app) << "earlier\n";
    ASSERT_TRUE(Colvane::CanOpenLogFile((dir / "Log").string(), "colvane.log"));
    EXPECT_EQ(ReadFile(File()), "earlier\n");
}

}  // namespace
