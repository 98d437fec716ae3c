#include "CoreObjLib/Logger.h"

#include <fcntl.h>
#include <unistd.h>

#include <spdlog/spdlog.h>

#include "Platform/System/FatalLog.h"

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

bool RegisterFatalLogFile(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const int current = Platform::System::FatalLogDescriptor();
    if (current < 0) {
        Platform::System::SetFatalLogDescriptor(fd);
        return true;
    }
    // The registered number stays valid throughout: a handler that is
    // writing now finishes on the old file or the new one, never on a closed
    // or reused descriptor.
    const bool ok = ::dup3(fd, current, O_CLOEXEC) >= 0;
    ::close(fd);
    return ok;
}
}  // namespace Core::Logging
