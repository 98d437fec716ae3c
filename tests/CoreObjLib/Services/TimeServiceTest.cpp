#include <gtest/gtest.h>

#include <boost/date_time/posix_time/posix_time.hpp>

#include "CoreObjLib/QVExcept.h"
#include "CoreObjLib/TimeService.h"
#include "Platform/Signals/Signal.h"

using namespace Core;
using boost::posix_time::hours;
using boost::posix_time::minutes;
using boost::posix_time::seconds;
using boost::posix_time::time_from_string;

namespace {
const DateTime T0 = time_from_string("2026-03-02 10:00:00");
}

TEST(RemoteTimeService, NowIsFrozenBetweenReportsAndMayGoBack)
{
    RemoteTimeService s;
    const DateTime created = s.Now();
    EXPECT_EQ(s.Now(), created);
    s.SetTime(T0);
    EXPECT_EQ(s.Now(), T0);
    s.SetTime(T0 - hours(1));
    EXPECT_EQ(s.Now(), T0 - hours(1));
}

TEST(RemoteTimeService, PeriodSchedule)
{
    RemoteTimeService s;
    s.SetTime(T0);
    std::vector<DateTime> fired;
    sigslot::scoped_connection c =
        s.AddTimer(s.Now(), seconds(30)).connect([&](const DateTime& t) { fired.push_back(t); });
    struct Step {
        DateTime set;
        bool fires;
    };
    const Step steps[] = {
        {T0, true},  // first time = now: fires on the next report
        {T0 + seconds(29), false},
        {T0 + seconds(30), true},  // anchored to the last firing
        {T0 + seconds(40), false},
        {T0 + hours(2), true},  // a long jump fires once
        {T0 + hours(2) + seconds(1), false},
        {T0 + hours(2) + seconds(30), true},
        {T0, false},  // backwards: nothing due
    };
    for (const auto& step : steps) {
        const auto before = fired.size();
        s.SetTime(step.set);
        EXPECT_EQ(fired.size() - before, step.fires ? 1u : 0u) << boost::posix_time::to_simple_string(step.set);
        if (step.fires) {
            EXPECT_EQ(fired.back(), step.set);
        }
    }
}

// A time set back moves the timers back with it: a 30-second timer fires 30
// seconds after its last firing, counted on the new time, not once the time
// has come back to where it was.
TEST(RemoteTimeService, ATimeSetBackKeepsWhatWasLeftOfEachWait)
{
    RemoteTimeService s;
    s.SetTime(T0);
    int fired = 0;
    sigslot::scoped_connection c = s.AddTimer(s.Now(), seconds(30)).connect([&](const DateTime&) { ++fired; });
    s.SetTime(T0 + seconds(10));
    EXPECT_EQ(fired, 1);
    s.SetTime(T0 + seconds(10) - hours(3));  // 30 s of waiting left
    EXPECT_EQ(fired, 1);
    s.SetTime(T0 + seconds(39) - hours(3));
    EXPECT_EQ(fired, 1);
    s.SetTime(T0 + seconds(40) - hours(3));
    EXPECT_EQ(fired, 2);
}

TEST(RemoteTimeService, ZeroPeriodFiresEveryReport)
{
    RemoteTimeService s;
    int n = 0;
    sigslot::scoped_connection c = s.AddTimer(T0, seconds(0)).connect([&](const DateTime&) { ++n; });
    for (int i = 0; i < 3; ++i)
        s.SetTime(T0);
    EXPECT_EQ(n, 3);
}

TEST(RemoteTimeService, TimersWithoutHandlersArePrunedAtTheNextReport)
{
    RemoteTimeService s;
    int a = 0, b = 0;
    s.AddTimer(T0, minutes(1));  // never connected
    sigslot::scoped_connection ca = s.AddTimer(T0, minutes(1)).connect([&](const DateTime&) { ++a; });
    sigslot::connection cb = s.AddTimer(T0, minutes(2)).connect([&](const DateTime&) { ++b; });
    EXPECT_EQ(s.TimerCount(), 3);
    s.SetTime(T0);
    EXPECT_EQ(s.TimerCount(), 2);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 1);
    cb.disconnect();
    EXPECT_EQ(s.TimerCount(), 2);  // counted until the next report
    s.SetTime(T0 + minutes(2));
    EXPECT_EQ(s.TimerCount(), 1);
    EXPECT_EQ(a, 2);
    EXPECT_EQ(b, 1);
}

TEST(RemoteTimeService, SignalsStayInPlaceAsTimersAreAdded)
{
    RemoteTimeService s;
    std::vector<TimerSignal*> signals;
    std::vector<sigslot::scoped_connection> conns;
    int calls = 0;
    for (int i = 0; i < 10; ++i) {
        signals.push_back(&s.AddTimer(T0, minutes(1)));
        conns.emplace_back(signals.back()->connect([&](const DateTime&) { ++calls; }));
    }
    for (auto* sig : signals)
        EXPECT_EQ(sig->slot_count(), 1u);
    s.SetTime(T0);
    EXPECT_EQ(calls, 10);
}

TEST(RemoteTimeService, ThrowingHandlerIsIsolatedAndHandlersMayReadTheTime)
{
    RemoteTimeService s;
    DateTime seen;
    int added = 0;
    sigslot::scoped_connection bad =
        s.AddTimer(T0, minutes(1)).connect([](const DateTime&) { throw std::runtime_error("handler failed"); });
    sigslot::scoped_connection good = s.AddTimer(T0, minutes(1)).connect([&](const DateTime&) {
        seen = s.Now();  // no deadlock: the lock is not held while handlers run
        added = s.TimerCount();
    });
    s.SetTime(T0 + seconds(5));
    EXPECT_EQ(seen, T0 + seconds(5));
    EXPECT_EQ(added, 2);
    s.SetTime(T0 + seconds(30));
    EXPECT_EQ(seen, T0 + seconds(5));  // the failing timer's schedule advanced as well
}

TEST(TimeServices, LocalIsUtcAndHasNoTimers)
{
    LocalTimeService local;
    const auto utc = boost::posix_time::microsec_clock::universal_time();
    EXPECT_LT((local.Now() - utc).abs(), seconds(5));
    EXPECT_THROW(local.AddTimer(T0, seconds(1)), QVExcept);
    EXPECT_THROW(local.SetTime(T0), QVExcept);
    EXPECT_THROW((void)local.TimerCount(), QVExcept);
}

TEST(TimeServices, CoreServicesReplacesTheService)
{
    auto remote = std::make_unique<RemoteTimeService>();
    remote->SetTime(T0);
    CoreServices::Instance().ReplaceTimeService(std::move(remote));
    EXPECT_EQ(Now(), T0);
    GetTimeService().SetTime(T0 + hours(1));
    EXPECT_EQ(Now(), T0 + hours(1));
    CoreServices::Instance().ReplaceTimeService(std::make_unique<LocalTimeService>());
}
