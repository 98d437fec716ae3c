#pragma once
// The steady clock of throttles and timed marks, moved only by Advance.
// Installed for the object's life. Header-only.
#include <chrono>

#include "CoreObjLib/SteadyClock.h"

namespace TestSupport {

class FakeSteadyClock {
public:
    FakeSteadyClock()
    {
        Core::SetSteadyClock([this] { return now_; });
    }
    ~FakeSteadyClock() { Core::SetSteadyClock({}); }
    FakeSteadyClock(const FakeSteadyClock&) = delete;
    FakeSteadyClock& operator=(const FakeSteadyClock&) = delete;

    void Advance(std::chrono::milliseconds by) { now_ += by; }

private:
    Core::SteadyTime now_{std::chrono::hours(1)};
};

}  // namespace TestSupport
