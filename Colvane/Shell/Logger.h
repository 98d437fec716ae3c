#pragma once
// The program's log: "colvane.log" in the log folder, rotated at 10,000,000
// bytes with 3 older files kept, written by the logging library's worker
// thread through a queue of 100 lines that blocks when full, level info,
// flushed every 2 seconds. In a terminal every line goes to stderr as well.
#include <cstddef>
#include <string>

namespace Colvane {

struct LoggerConfig {
    std::size_t maxFileSize = 10'000'000;
    std::size_t maxFiles = 3;
    std::size_t queueSize = 100;
    int flushEverySeconds = 2;
    // Copy every line to stderr; by default only when stderr is a terminal.
    bool toStderr = false;
};

// The configuration of the program: the fixed values, stderr when it is a terminal.
LoggerConfig DefaultLoggerConfig();

// Until the log file exists, lines go to stderr with the program's pattern.
void InstallStartupLogger();

// Whether folder/fileName can be the log: a plain file, or none (then made,
// readable by its owner only), that opens for appending. The start asks
// before it shows anything, so that a log that cannot be kept ends it at once.
bool CanOpenLogFile(const std::string& folder, const std::string& fileName);

// Creates the folder when missing (one level; a failure throws), opens
// folder/fileName for appending (created with mode 0600) and makes the
// asynchronous logger the default one. False when the logger cannot be set
// up; nothing is written anywhere then.
bool CreateLogger(const std::string& folder, const std::string& fileName,
                  const LoggerConfig& config = DefaultLoggerConfig());

// Writes everything queued, drops the loggers and stops the library's
// threads; later lines go to stderr again. Safe to call when none was made.
void ShutdownLogger();

// The descriptor of the open log file, -1 when none is open: for the
// fatal-signal handler, which may only write to a descriptor.
int LogFileDescriptor();

}  // namespace Colvane
