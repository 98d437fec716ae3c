#include "CoreObjLib/TimeService.h"

#include <mutex>
#include <vector>

#include <boost/date_time/posix_time/posix_time.hpp>

#include "CoreObjLib/QVExcept.h"
#include "Platform/Signals/Signal.h"

namespace Core {

void ITimeService::SetTime(const DateTime&)
{
    throw QVExcept("TimeService", 0, "Not implemented");
}

TimerSignal& ITimeService::AddTimer(const DateTime&, const TimeDuration&)
{
    throw QVExcept("TimeService", 0, "Not implemented");
}

int ITimeService::TimerCount() const
{
    throw QVExcept("TimeService", 0, "Not implemented");
}

DateTime LocalTimeService::Now() const
{
    return boost::posix_time::microsec_clock::universal_time();
}

struct RemoteTimeService::Timer {
    DateTime next;
    TimeDuration period;
    TimerSignal signal;
};

RemoteTimeService::RemoteTimeService() : current_(boost::posix_time::microsec_clock::universal_time())
{}
RemoteTimeService::~RemoteTimeService() = default;

DateTime RemoteTimeService::Now() const
{
    std::shared_lock lock(lock_);
    return current_;
}

void RemoteTimeService::SetTime(const DateTime& time)
{
    std::vector<std::shared_ptr<Timer>> due;
    {
        std::unique_lock lock(lock_);
        // Time set back (a connect to a server behind this one's clock): each
        // timer keeps what was left of its wait, rather than waiting for the
        // time to come back to where it was.
        const TimeDuration back = !current_.is_special() && time < current_ ? current_ - time : TimeDuration(0, 0, 0);
        current_ = time;
        for (auto it = timers_.begin(); it != timers_.end();) {
            Timer& t = **it;
            if (t.signal.slot_count() == 0) {
                it = timers_.erase(it);
                continue;
            }
            if (!back.is_zero() && !t.next.is_special())
                t.next -= back;
            if (!(time < t.next)) {
                due.push_back(*it);
                t.next = time + t.period;
            }
            ++it;
        }
    }
    // Fired outside the lock: a handler may read the time or add a timer.
    for (const auto& t : due) {
        try {
            t->signal(time);
        } catch (const QVExcept& e) {
            QVExcept::Log(e);
        } catch (const Platform::Automation::ComError& e) {
            LogComError("RemoteTimeService", __LINE__, e);
        } catch (const std::exception& e) {
            LogStdException("RemoteTimeService", __LINE__, e);
        } catch (...) {
            LogUnknownException("RemoteTimeService", __LINE__);
        }
    }
}

TimerSignal& RemoteTimeService::AddTimer(const DateTime& first, const TimeDuration& period)
{
    auto timer = std::make_shared<Timer>();
    timer->next = first;
    timer->period = period;
    std::unique_lock lock(lock_);
    timers_.push_back(timer);
    return timer->signal;
}

int RemoteTimeService::TimerCount() const
{
    std::shared_lock lock(lock_);
    return static_cast<int>(timers_.size());
}

}  // namespace Core
