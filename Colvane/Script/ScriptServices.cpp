#include "Colvane/Script/ScriptServices.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "CoreObjLib/QVExcept.h"

extern char** environ;

namespace Script {

namespace {

constexpr const char* kScriptServicesSource = "Script/ScriptServices";

// The first of the players found in a folder of the PATH.
std::string FindPlayer()
{
    const char* path = std::getenv("PATH");
    if (!path)
        return {};
    for (const char* name : {"paplay", "aplay"}) {
        std::string_view rest(path);
        while (!rest.empty()) {
            const auto colon = rest.find(':');
            const std::string_view dir = rest.substr(0, colon);
            rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
            if (dir.empty())
                continue;
            const std::filesystem::path candidate = std::filesystem::path(dir) / name;
            if (::access(candidate.c_str(), X_OK) == 0)
                return candidate.string();
        }
    }
    return {};
}

}  // namespace

ScriptServices& GetScriptServices()
{
    static ScriptServices services;
    return services;
}

double CutPriceToStep(double price, double step, const std::string& ticker)
{
    if (!(step > 0) || !std::isfinite(step))
        throw Core::QVExcept(kScriptServicesSource, __LINE__,
                             "Price step of '{}' is {}: the price can't be placed on it", ticker, step);
    double steps = price / step;
    // A price that lies on the grid must stay there despite the division's
    // rounding (0.3 / 0.1 is 2.9999999999999996).
    const double nearest = std::round(steps);
    if (std::abs(steps - nearest) <= 1e-9 * std::max(1.0, std::abs(steps)))
        steps = nearest;
    return std::trunc(steps) * step;
}

void PlaySoundFile(const std::string& file)
{
    std::error_code ec;
    std::filesystem::path sound = std::filesystem::absolute(file, ec);
    if (ec || !std::filesystem::is_regular_file(sound, ec))
        return;
    static const std::string player = FindPlayer();
    if (player.empty())
        return;
    // The file is an absolute path, so it is never read as an option; no
    // shell sees it.
    const std::string soundText = sound.string();
    char* argv[] = {const_cast<char*>(player.c_str()), const_cast<char*>(soundText.c_str()), nullptr};
    pid_t pid = 0;
    if (::posix_spawn(&pid, player.c_str(), nullptr, nullptr, argv, environ) != 0)
        return;
    std::thread([pid] { ::waitpid(pid, nullptr, 0); }).detach();
}

}  // namespace Script
