#include "Platform/System/ThreadCheck.h"

#include <cstdio>
#include <cstdlib>

namespace Platform::System {

void UiThreadViolation(const char* file, int line, const char* function) noexcept
{
    std::fprintf(stderr, "UI thread check failed: %s called from another thread (%s:%d)\n", function, file, line);
    std::fflush(stderr);
    std::abort();
}

}  // namespace Platform::System
