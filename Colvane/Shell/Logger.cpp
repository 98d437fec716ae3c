#include "Colvane/Shell/Logger.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <spdlog/async.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

#include "Colvane/LoggerViewer/LogSink.h"
#include "Colvane/Docking/UI.h"
#include "CoreObjLib/Logger.h"

namespace fs = std::filesystem;

namespace Colvane {

namespace {

std::atomic<int> g_logFd{-1};

std::shared_ptr<spdlog::logger> MakeStderrLogger()
{
    auto logger = std::make_shared<spdlog::logger>("startup", std::make_shared<spdlog::sinks::stderr_sink_mt>());
    logger->set_formatter(
        std::make_unique<spdlog::pattern_formatter>(Core::Logging::kPattern, spdlog::pattern_time_type::local, "\n"));
    logger->set_level(spdlog::level::info);
    logger->flush_on(spdlog::level::info);
    return logger;
}

// Only a plain file is ever opened as the log: a link would hand our mode to
// whatever it points at, and a pipe would block the start.
bool IsPlainFileOrNone(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode);
}

// Opens the file for appending, made readable by its owner only when
// missing, and closes it again; false when it cannot be opened.
bool OpenForAppending(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

// The log file (and each file rotation starts) is readable by its owner only,
// whatever the umask.
spdlog::file_event_handlers OwnerOnlyFileHandlers()
{
    spdlog::file_event_handlers handlers;
    handlers.before_open = [](const spdlog::filename_t& name) {
        if (!IsPlainFileOrNone(name))
            throw spdlog::spdlog_ex("The log file '" + name + "' is not a plain file");
        OpenForAppending(name);
    };
    handlers.after_open = [](const spdlog::filename_t&, std::FILE* file) {
        const int fd = ::fileno(file);
        struct stat st {};
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
            ::fchmod(fd, 0600);
        g_logFd.store(fd);
    };
    handlers.before_close = [](const spdlog::filename_t&, std::FILE*) { g_logFd.store(-1); };
    return handlers;
}

// The log file's sink, closable while a thread may still be logging through
// the logger that holds it: the file is closed under the sink's own lock, and
// a line that raced the shutdown is dropped instead of written to a closed file.
class ClosableFileSink final : public spdlog::sinks::base_sink<std::mutex> {
public:
    explicit ClosableFileSink(std::unique_ptr<spdlog::sinks::rotating_file_sink_st> file) : file_(std::move(file)) {}

    void Close()
    {
        std::lock_guard lock(mutex_);
        file_.reset();
    }

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override
    {
        if (file_)
            file_->log(msg);
    }
    void flush_() override
    {
        if (file_)
            file_->flush();
    }
    void set_pattern_(const std::string& pattern) override
    {
        if (file_)
            file_->set_pattern(pattern);
    }
    void set_formatter_(std::unique_ptr<spdlog::formatter> formatter) override
    {
        if (file_)
            file_->set_formatter(std::move(formatter));
    }

private:
    std::unique_ptr<spdlog::sinks::rotating_file_sink_st> file_;
};

// The file's logger. A thread that read it as the default just before the
// shutdown replaced it may log through it after its worker thread has gone:
// that line goes to whichever logger is the default then, instead of the
// library's exception ending the thread.
class FileLogger final : public spdlog::logger {
public:
    explicit FileLogger(std::shared_ptr<spdlog::async_logger> queued)
        : spdlog::logger("logger"), queued_(std::move(queued))
    {}

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override
    {
        try {
            queued_->log(msg.time, msg.source, msg.level, msg.payload);
        } catch (const spdlog::spdlog_ex&) {
            spdlog::logger* now = spdlog::default_logger_raw();
            if (now && now != this)
                now->log(msg.time, msg.source, msg.level, msg.payload);
        }
    }
    void flush_() override
    {
        try {
            queued_->flush();
        } catch (const spdlog::spdlog_ex&) {}
    }

private:
    std::shared_ptr<spdlog::async_logger> queued_;
};

std::mutex g_fileSinkMutex;
std::shared_ptr<ClosableFileSink> g_fileSink;

// Keeps a replaced logger until the process ends: spdlog's default
// logger is read without a lock by every thread that logs.
void RetireLogger(std::shared_ptr<spdlog::logger> logger)
{
    if (!logger)
        return;
    static std::mutex mutex;
    static auto* const retired = new std::vector<std::shared_ptr<spdlog::logger>>;
    std::lock_guard lock(mutex);
    retired->push_back(std::move(logger));
}

}  // namespace

LoggerConfig DefaultLoggerConfig()
{
    LoggerConfig config;
    config.toStderr = ::isatty(STDERR_FILENO) == 1;
    return config;
}

void InstallStartupLogger()
{
    spdlog::set_default_logger(MakeStderrLogger());
}

bool CanOpenLogFile(const std::string& folder, const std::string& fileName)
{
    const std::string path = (fs::path(folder) / fileName).generic_string();
    return IsPlainFileOrNone(path) && OpenForAppending(path);
}

bool CreateLogger(const std::string& folder, const std::string& fileName, const LoggerConfig& config)
{
    std::error_code ec;
    if (!fs::is_directory(folder, ec))
        fs::create_directory(folder);
    const std::string path = (fs::path(folder) / fileName).generic_string();
    try {
        spdlog::init_thread_pool(config.queueSize, 1);
        std::vector<spdlog::sink_ptr> sinks;
        auto fileSink = std::make_shared<ClosableFileSink>(std::make_unique<spdlog::sinks::rotating_file_sink_st>(
            path, config.maxFileSize, config.maxFiles, false, OwnerOnlyFileHandlers()));
        sinks.push_back(fileSink);
        if (config.toStderr)
            sinks.push_back(std::make_shared<spdlog::sinks::stderr_sink_mt>());
        // The in-program log viewer's lines reach the UI thread through the
        // main window; without one they are only kept in the sink's ring.
        auto viewerSink = std::make_shared<Visual::lv_sink>([](std::function<void()> call) {
            if (Visual::IUI* ui = Visual::GetUI())
                ui->PostToUiThread(std::move(call));
        });
        sinks.push_back(viewerSink);
        auto queued = std::make_shared<spdlog::async_logger>(
            "logger", sinks.begin(), sinks.end(), spdlog::thread_pool(), spdlog::async_overflow_policy::block);
        queued->set_formatter(std::make_unique<spdlog::pattern_formatter>(Core::Logging::kPattern,
                                                                          spdlog::pattern_time_type::local, "\r\n"));
        queued->set_level(spdlog::level::trace);
        auto logger = std::make_shared<FileLogger>(std::move(queued));
        logger->set_level(spdlog::level::info);
        spdlog::drop("logger");
        spdlog::register_logger(logger);
        // The logger replaced (the start-up one, on stderr) may be in use on
        // another thread at this moment: it is kept, not destroyed.
        RetireLogger(spdlog::default_logger());
        spdlog::set_default_logger(logger);
        Visual::SetLogSink(viewerSink);
        {
            std::lock_guard lock(g_fileSinkMutex);
            g_fileSink = std::move(fileSink);
        }
        spdlog::flush_every(std::chrono::seconds(config.flushEverySeconds));
        // A fatal signal writes its line straight to the file, without the
        // logging library.
        Core::Logging::RegisterFatalLogFile(path);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void ShutdownLogger()
{
    std::shared_ptr<spdlog::logger> previous = spdlog::default_logger();
    if (previous)
        previous->flush();
    Visual::SetLogSink(nullptr);
    // Later lines (a failure after the shutdown) still reach the user. The
    // stderr logger takes over before the file's goes: another thread may be
    // logging at this moment (a server list still being fetched at exit) and
    // must never find no logger at all.
    spdlog::set_default_logger(MakeStderrLogger());
    spdlog::drop("logger");
    spdlog::flush_every(std::chrono::seconds::zero());
    // Writes what the file's logger still holds and ends its thread.
    spdlog::details::registry::instance().set_tp(nullptr);
    // A thread that read the replaced logger as the default a moment ago may
    // still be inside it: the logger is kept (a line reaching it now goes
    // nowhere) and only the file is closed.
    std::shared_ptr<ClosableFileSink> fileSink;
    {
        std::lock_guard lock(g_fileSinkMutex);
        fileSink = std::move(g_fileSink);
    }
    if (fileSink)
        fileSink->Close();
    RetireLogger(std::move(previous));
}

int LogFileDescriptor()
{
    return g_logFd.load();
}

}  // namespace Colvane
