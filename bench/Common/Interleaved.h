#pragma once
// Side-by-side measurement: each contender runs once per round, the rounds
// interleave the contenders, and each one's figure is its median over the
// rounds, so that a ratio of two figures is measured under the same machine
// state.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <ctime>
#include <cstddef>
#include <functional>
#include <vector>

namespace Bench {

// A smoke run (COLVANE_BENCH_SMOKE set, as the test suite runs every bench
// once to see that it runs to the end): the benches take one round and
// their smallest sizes. Its figures mean nothing.
inline bool Smoke() noexcept
{
    static const bool on = [] {
        const char* v = std::getenv("COLVANE_BENCH_SMOKE");
        return v && *v && *v != '0';
    }();
    return on;
}

// The processor time of the calling thread (user and system) in nanoseconds:
// unlike the wall clock, it does not count the time the thread waits for a
// processor on a busy machine.
inline double ThreadNanos() noexcept
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e9 + static_cast<double>(ts.tv_nsec);
}

// The thread's processor time that one call of f takes, in nanoseconds.
template <class F>
double NanosOf(F&& f)
{
    const double start = ThreadNanos();
    f();
    return ThreadNanos() - start;
}

// Runs every contender once per round for the given rounds; returns each
// contender's median of what it returned (its own time per unit).
template <std::size_t N>
std::array<double, N> InterleavedMedians(int rounds, const std::array<std::function<double()>, N>& contenders)
{
    std::array<std::vector<double>, N> samples;
    if (Smoke())
        rounds = 1;
    for (int r = 0; r < rounds; ++r) {
        for (std::size_t i = 0; i < N; ++i)
            samples[i].push_back(contenders[i]());
    }
    std::array<double, N> medians{};
    for (std::size_t i = 0; i < N; ++i) {
        auto& s = samples[i];
        std::nth_element(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(s.size() / 2), s.end());
        medians[i] = s[s.size() / 2];
    }
    return medians;
}

}  // namespace Bench
