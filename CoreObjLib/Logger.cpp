#include "CoreObjLib/Logger.h"

#include <spdlog/spdlog.h>

namespace Core::Logging {

// spdlog creates its default (console) logger on first use, so a line can be
// written from the very start of the process and from any thread.
void Info(std::string_view line)
{
    spdlog::default_logger_raw()->info(line);
}
void Warn(std::string_view line)
{
    spdlog::default_logger_raw()->warn(line);
}
void Error(std::string_view line)
{
    spdlog::default_logger_raw()->error(line);
}
void Flush()
{
    spdlog::default_logger_raw()->flush();
}

}  // namespace Core::Logging

namespace Core::Logging {
void InitDefault()
{
    spdlog::set_pattern(kPattern);
    spdlog::set_level(spdlog::level::info);
}
}  // namespace Core::Logging
