#include "Platform/System/FatalLog.h"

#include <atomic>
#include <cerrno>

#include <unistd.h>

namespace Platform::System {

namespace {

std::atomic<int> g_logFd{-1};
static_assert(std::atomic<int>::is_always_lock_free, "read inside a signal handler");

void WriteAll(int fd, const char* data, std::size_t size) noexcept
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

}  // namespace

void SetFatalLogDescriptor(int fd) noexcept
{
    g_logFd.store(fd);
}

int FatalLogDescriptor() noexcept
{
    return g_logFd.load();
}

FatalLine& FatalLine::Text(std::string_view s) noexcept
{
    for (char c : s) {
        if (size_ == Capacity)
            break;
        buf_[size_++] = c;
    }
    return *this;
}

FatalLine& FatalLine::Decimal(std::uint64_t v) noexcept
{
    char digits[20];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v);
    while (n > 0 && size_ < Capacity)
        buf_[size_++] = digits[--n];
    return *this;
}

FatalLine& FatalLine::Hex(std::uint64_t v, int minDigits) noexcept
{
    char digits[16];
    int n = 0;
    do {
        digits[n++] = "0123456789ABCDEF"[v & 0xF];
        v >>= 4;
    } while (v);
    for (int pad = minDigits - n; pad > 0 && size_ < Capacity; --pad)
        buf_[size_++] = '0';
    while (n > 0 && size_ < Capacity)
        buf_[size_++] = digits[--n];
    return *this;
}

void WriteFatalLine(const FatalLine& line) noexcept
{
    char text[FatalLine::Capacity + 1];
    const auto v = line.View();
    std::size_t n = 0;
    for (char c : v)
        text[n++] = c;
    text[n++] = '\n';
    WriteAll(STDERR_FILENO, text, n);
    const int fd = g_logFd.load();
    if (fd >= 0 && fd != STDERR_FILENO)
        WriteAll(fd, text, n);
}

}  // namespace Platform::System
