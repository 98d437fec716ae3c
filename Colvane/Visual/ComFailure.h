#pragma once
// The failure helper of late-bound calls on controls.
#include <cstdint>

namespace Core {

// Returns for a result that is not a failure; else throws the program's
// exception "COM:{}" with the system's text for the result, at the caller's
// file and line.
void ThrowIfFailed(std::int32_t result, const char* file, int line);

}  // namespace Core
