#pragma once
// The monotonic clock that throttles measure ("at most once a second", "every
// update period"). The server's time (Core::Now) only moves when a time
// packet arrives and may step back at connect, so it dates valuations but
// never paces refreshes. Tests replace the clock to step it by hand.
#include <chrono>
#include <functional>

namespace Core {

using SteadyTime = std::chrono::steady_clock::time_point;

// The installed clock's time (the system's steady clock unless replaced).
SteadyTime SteadyNow();

// Set-up and tests only, on the UI thread: replaces the clock; an empty
// function restores the system's.
void SetSteadyClock(std::function<SteadyTime()> clock);

}  // namespace Core
