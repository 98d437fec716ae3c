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
#include <utility>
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

// The median of the values (copied: the order is theirs to keep).
inline double Median(std::vector<double> v)
{
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2];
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
    for (std::size_t i = 0; i < N; ++i)
        medians[i] = Median(std::move(samples[i]));
    return medians;
}

// Two contenders timed in pairs: each round runs one of each, in turns which
// goes first, and the ratio is the median of the rounds' own a / b, so that
// a spell of load on the machine weighs on both sides of each ratio alike.
struct PairedFigures {
    double a = 0, b = 0, ratio = 0;  // the medians of a, of b, of a / b
};
inline PairedFigures PairedMedians(int rounds, const std::function<double()>& a, const std::function<double()>& b)
{
    if (Smoke())
        rounds = 1;
    std::vector<double> as, bs, ratios;
    for (int r = 0; r < rounds; ++r) {
        double x = 0, y = 0;
        if (r % 2 == 0) {
            x = a();
            y = b();
        } else {
            y = b();
            x = a();
        }
        as.push_back(x);
        bs.push_back(y);
        ratios.push_back(x / y);
    }
    return {Median(as), Median(bs), Median(ratios)};
}

}  // namespace Bench
