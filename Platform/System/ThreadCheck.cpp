#include "Platform/System/ThreadCheck.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <utility>
#include <vector>

namespace Platform::System {

namespace {

std::mutex g_loopsMutex;
std::vector<std::pair<const void*, std::thread::id>> g_loops;  // oldest first

}  // namespace

void AddUiLoop(const void* loop, std::thread::id thread)
{
    std::lock_guard lock(g_loopsMutex);
    g_loops.emplace_back(loop, thread);
    if (g_loops.size() == 1)
        SetUiThread(thread);
}

void RemoveUiLoop(const void* loop)
{
    std::lock_guard lock(g_loopsMutex);
    for (auto it = g_loops.begin(); it != g_loops.end(); ++it) {
        if (it->first == loop) {
            const bool wasOldest = it == g_loops.begin();
            g_loops.erase(it);
            if (wasOldest)
                SetUiThread(g_loops.empty() ? std::thread::id() : g_loops.front().second);
            return;
        }
    }
}

void UiThreadViolation(const char* file, int line, const char* function) noexcept
{
    std::fprintf(stderr, "UI thread check failed: %s called from another thread (%s:%d)\n", function, file, line);
    std::fflush(stderr);
    std::abort();
}

}  // namespace Platform::System
