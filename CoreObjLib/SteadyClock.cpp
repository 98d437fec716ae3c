#include "CoreObjLib/SteadyClock.h"

#include <utility>

namespace Core {

namespace {

std::function<SteadyTime()>& Installed()
{
    static std::function<SteadyTime()> clock;
    return clock;
}

}  // namespace

SteadyTime SteadyNow()
{
    const auto& clock = Installed();
    return clock ? clock() : std::chrono::steady_clock::now();
}

void SetSteadyClock(std::function<SteadyTime()> clock)
{
    Installed() = std::move(clock);
}

}  // namespace Core
