#pragma once
// Lines written where nothing else may run: inside a fatal-signal handler no
// allocation, lock, formatting library or logger is safe (the fault may have
// struck inside any of them). A FatalLine is built in a fixed buffer and
// written with write(2) to standard error and to the log file's descriptor,
// which the logger set-up registers here.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace Platform::System {

// Any thread. Makes fd (not owned) the log file that fatal lines also go to;
// -1 stops that. Async-signal-safe to read.
void SetFatalLogDescriptor(int fd) noexcept;
int FatalLogDescriptor() noexcept;

// A line of at most Capacity bytes; what does not fit is cut off.
// Async-signal-safe.
class FatalLine {
public:
    static constexpr std::size_t Capacity = 512;

    FatalLine& Text(std::string_view s) noexcept;
    FatalLine& Decimal(std::uint64_t v) noexcept;
    // Upper-case hexadecimal, zero-padded to at least minDigits digits.
    FatalLine& Hex(std::uint64_t v, int minDigits) noexcept;

    std::string_view View() const noexcept { return {buf_, size_}; }

private:
    char buf_[Capacity];
    std::size_t size_ = 0;
};

// Writes the line and a line feed to standard error and to the registered
// log descriptor. Async-signal-safe.
void WriteFatalLine(const FatalLine& line) noexcept;

}  // namespace Platform::System
