#pragma once
// Counts the calls of the global operator new in a benchmark program
// (CountingNew.cpp replaces it; link that file into the program).
#include <cstdint>

namespace Bench {

// Allocations made by operator new on any thread since the program started.
std::uint64_t Allocations() noexcept;

}  // namespace Bench
