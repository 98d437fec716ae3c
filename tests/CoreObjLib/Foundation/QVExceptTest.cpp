#include <csignal>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>

#include <spdlog/details/null_mutex.h>
#include <spdlog/sinks/base_sink.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/CoreObjLib/Foundation/LogCapture.h"
#include "CoreObjLib/Logger.h"
#include "CoreObjLib/QVExcept.h"

using namespace Core;

TEST(QVExcept, MessageCarriesLocationAndFormattedText)
{
    const QVExcept e("Meta/Value.cpp", 163, "Can't set value of type '{}' to type '{}'", "vtInt",
                     std::string("vtString"));
    EXPECT_EQ(e.message, "(Meta/Value.cpp:163) Can't set value of type 'vtInt' to type 'vtString'");
    EXPECT_STREQ(e.what(), e.message.c_str());
    const QVExcept copy = e;
    EXPECT_EQ(copy.message, e.message);
}

TEST(QVExcept, TextAlwaysGoesThroughTheFormatter)
{
    EXPECT_EQ(QVExcept("f", 1, "{{x}}").message, "(f:1) {x}");
    // A field without an argument is the formatter's own error.
    EXPECT_THROW(QVExcept::Runtime("f", 1, "value {}", fmt::make_format_args()), fmt::format_error);
    EXPECT_EQ(QVExcept::Runtime("f", 2, "n={}", fmt::make_format_args(7)).message, "(f:2) n=7");
}

TEST(QVExcept, ThrowMacroUsesTheSourcePathBelowTheTree)
{
    try {
        QV_THROW("boom {}", 1);
    } catch (const QVExcept& e) {
        EXPECT_EQ(std::string(e.what()).rfind("(tests/CoreObjLib/Foundation/QVExceptTest.cpp:", 0), 0u) << e.what();
        EXPECT_NE(std::string(e.what()).find(") boom 1"), std::string::npos);
    }
}

namespace {
template <typename Thrower>
std::string Report(Thrower thrower)
{
    LogCapture log;
    try {
        thrower();
    }
    QV_CATCH_ALL_LOG
    return log.Text();
}
}  // namespace

TEST(ExceptionReporters, OneErrorLineEach)
{
    struct Case {
        const char* name;
        std::function<void()> thrower;
        std::string pattern;  // regex of the whole captured text
    };
    const Case cases[] = {
        {"own", [] { throw QVExcept("a.cpp", 5, "bad {}", 1); }, "error\\|\\(a\\.cpp:5\\) bad 1\n"},
        {"com", [] { throw Platform::Automation::ComError(static_cast<std::int32_t>(0x80004005u), "no chart"); },
         "error\\|COM: \\(tests/CoreObjLib/Foundation/QVExceptTest\\.cpp:[0-9]+\\) Unspecified error\\(descr=no "
         "chart\\)\n"},
        {"std", [] { throw std::runtime_error("oops"); },
         "error\\|STD: \\(tests/CoreObjLib/Foundation/QVExceptTest\\.cpp:[0-9]+\\) oops\n"},
        {"unknown", [] { throw 42; },
         "error\\|\\(tests/CoreObjLib/Foundation/QVExceptTest\\.cpp:[0-9]+\\) Unknown \\(\\.\\.\\.\\) exception\n"},
    };
    for (const auto& c : cases)
        EXPECT_THAT(Report(c.thrower), ::testing::MatchesRegex(c.pattern)) << c.name;
}

TEST(StructuredException, WhatTexts)
{
    struct Case {
        std::uint32_t code;
        std::uintptr_t address;
        bool continuable;
        const char* text;
    };
    const Case cases[] = {
        {0xC0000094u, 0x1234, true, "SEH:DIVIDE_BY_ZERO(0xC0000094) at 0x00001234 (continuable)"},
        {0xC000008Eu, 0x0, true, "SEH:DIVIDE_BY_ZERO(0xC000008E) at 0x00000000 (continuable)"},
        {0xC0000005u, 0xDEADBEEF1, true, "SEH:ACCESS_VIOLATION(0xC0000005) at 0xDEADBEEF1 (continuable)"},
        {0xC0000091u, 0x10, true, "SEH:OVERFLOW(0xC0000091) at 0x00000010 (continuable)"},
        {0xC00000FDu, 0x10, true, "SEH:STACK_OVERFLOW(0xC00000FD) at 0x00000010 (continuable)"},
        {0x80000003u, 0x10, true, "SEH:Unknown error(0x80000003) at 0x00000010 (continuable)"},
    };
    for (const auto& c : cases) {
        const StructuredException e(c.code, c.address, c.continuable);
        EXPECT_STREQ(e.what(), c.text);
        const StructuredException copy(e);
        EXPECT_EQ(copy.code, c.code);
        EXPECT_EQ(copy.address, c.address);
    }
}

TEST(StructuredException, TranslatorWithAndWithoutRecord)
{
    try {
        TranslateStructuredException(0xC0000005u, nullptr);
    } catch (const StructuredException& e) {
        EXPECT_EQ(e.address, 0u);
        EXPECT_TRUE(e.continuable);
        EXPECT_EQ(e.code, 0xC0000005u);
    }
    const FaultRecord record{0x4000, 0};
    try {
        TranslateStructuredException(0xC0000094u, &record);
    } catch (const StructuredException& e) {
        EXPECT_EQ(e.address, 0x4000u);
        EXPECT_TRUE(e.continuable);
    }
}

TEST(StructuredException, SignalCodes)
{
    EXPECT_EQ(CodeForSignal(SIGSEGV, 0), 0xC0000005u);
    EXPECT_EQ(CodeForSignal(SIGBUS, 0), 0xC0000006u);
    EXPECT_EQ(CodeForSignal(SIGILL, 0), 0xC000001Du);
    EXPECT_EQ(CodeForSignal(SIGFPE, FPE_INTDIV), 0xC0000094u);
    EXPECT_EQ(CodeForSignal(SIGFPE, FPE_FLTDIV), 0xC000008Eu);
    EXPECT_EQ(CodeForSignal(SIGFPE, FPE_INTOVF), 0xC0000095u);
    EXPECT_EQ(CodeForSignal(SIGTERM, 0), 0u);
}

namespace {
void LogToStderr()
{
    auto logger =
        std::make_shared<spdlog::logger>("stderr", std::make_shared<spdlog::sinks::ostream_sink_mt>(std::cerr, true));
    logger->set_pattern("%v");
    spdlog::set_default_logger(logger);
}
}  // namespace

TEST(StructuredExceptionDeathTest, NonContinuableIsLoggedOnceThenEndsTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const FaultRecord record{0x1234, 1};
    EXPECT_EXIT(
        {
            LogToStderr();
            try {
                TranslateStructuredException(0xC0000094u, &record);
            }
            QV_CATCH_ALL_LOG
            std::cerr << "returned";  // never reached
        },
        ::testing::ExitedWithCode(0x94),
        "^STD: \\([^)]*\\) SEH:DIVIDE_BY_ZERO\\(0xC0000094\\) at 0x00001234 \\(non-continuable\\)\n$");
}

TEST(StructuredExceptionDeathTest, FatalSignalIsLoggedAndEndsTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            LogToStderr();
            InstallStructuredExceptionTranslator();
            std::raise(SIGILL);
        },
        ::testing::ExitedWithCode(0x1D), "STD: \\(.*\\) SEH:ILLEGAL_INSTRUCTION\\(0xC000001D\\)");
}

namespace {
// A sink that faults while the logger is writing through it, as a fault
// inside the logging library or inside malloc would. Entering it again means
// that the fatal-signal handler used the logger.
class FaultingSink : public spdlog::sinks::base_sink<spdlog::details::null_mutex> {
protected:
    void sink_it_(const spdlog::details::log_msg&) override
    {
        static bool inside = false;
        if (inside)
            ::_exit(99);
        inside = true;
        std::raise(SIGSEGV);
    }
    void flush_() override { ::_exit(98); }
};
}  // namespace

TEST(StructuredExceptionDeathTest, AFaultInsideTheLoggerIsReportedWithoutTheLogger)
{
    // No threads here: the child is a fork and shares the file name.
    GTEST_FLAG_SET(death_test_style, "fast");
    const std::string logFile = ::testing::TempDir() + "colvane-fatal-" + std::to_string(::getpid()) + ".log";
    const char* line = "STD: \\(CoreObjLib/QVExcept\\.cpp:[0-9]+\\) SEH:ACCESS_VIOLATION\\(0xC0000005\\) at 0x00000000 "
                       "\\(non-continuable\\)\n";
    EXPECT_EXIT(
        {
            spdlog::set_default_logger(std::make_shared<spdlog::logger>("faulting", std::make_shared<FaultingSink>()));
            InstallStructuredExceptionTranslator();
            if (!Logging::RegisterFatalLogFile(logFile))
                ::_exit(97);
            Logging::Error("about to fault");
        },
        ::testing::ExitedWithCode(0x05), std::string("^") + line + "$");
    // The same line went to the log file.
    std::ifstream in(logFile);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_THAT(text.str(), ::testing::MatchesRegex(line));
    std::remove(logFile.c_str());
}
