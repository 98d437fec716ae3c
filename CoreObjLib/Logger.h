#pragma once
// The process-wide default logger. A plain console logger exists from the
// start of the process; the application shell replaces it with the rotating
// file logger. Keep spdlog out of this header: it is included widely.
#include <string>
#include <string_view>

namespace Core::Logging {

inline constexpr const char* kPattern = "[%d.%m.%Y %H:%M:%S.%e] [%L] %v";

// Writes one line at the given level through the default logger.
void Info(std::string_view line);
void Warn(std::string_view line);
void Error(std::string_view line);
void Flush();

}  // namespace Core::Logging

namespace Core::Logging {
// Gives the default logger the program's line layout and level info.
void InitDefault();

// The file logger's set-up calls this with its file: the file is opened once
// more, for appending, so that the line of a fatal signal, which is written
// without the logging library, lands in the log too. False when the file
// cannot be opened. Registering again switches files atomically.
bool RegisterFatalLogFile(const std::string& path);
}  // namespace Core::Logging
