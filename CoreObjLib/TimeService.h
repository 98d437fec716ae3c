#pragma once
// The program's only source of the current time, and the periodic timers that
// advance with it. Once connected, the time is the trading server's.
#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <list>
#include <memory>
#include <shared_mutex>

#include "CoreObjLib/CoreServices.h"
#include "CoreObjLib/Value.h"

namespace sigslot {
template <class Lockable, class... Args>
class signal_base;
}

namespace Core {

using TimeDuration = boost::posix_time::time_duration;
using TimerSignal = sigslot::signal_base<std::mutex, const DateTime&>;

class ITimeService {
public:
    virtual ~ITimeService() = default;
    virtual DateTime Now() const = 0;
    // Not implemented unless a service drives timers.
    virtual void SetTime(const DateTime& time);
    virtual TimerSignal& AddTimer(const DateTime& first, const TimeDuration& period);
    virtual int TimerCount() const;
};

// The system clock, in UTC.
class LocalTimeService final : public ITimeService {
public:
    DateTime Now() const override;
};

// The time the server last reported; timers fire as reports arrive.
class RemoteTimeService final : public ITimeService {
public:
    RemoteTimeService();
    ~RemoteTimeService() override;

    DateTime Now() const override;
    // Sets the time (backwards too: every timer's next firing moves back by as
    // much) and fires each due timer once. Handlers run
    // on the calling thread after the service's lock is released, so they may
    // ask for the time; a timer without handlers is dropped.
    void SetTime(const DateTime& time) override;
    // The returned signal stays at its place while the timer exists.
    TimerSignal& AddTimer(const DateTime& first, const TimeDuration& period) override;
    int TimerCount() const override;

    struct Timer;

private:
    mutable std::shared_mutex lock_;
    DateTime current_;
    std::list<std::shared_ptr<Timer>> timers_;
};

// The current time of the installed service.
DateTime Now();
// The installed service (owned by CoreServices).
ITimeService& GetTimeService();

}  // namespace Core
