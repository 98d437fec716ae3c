#include "Colvane/Shell/CloseOnSignals.h"

#include <atomic>
#include <cerrno>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>

#include "CoreObjLib/Logger.h"
#include "Platform/Ui/UiLoop.h"

namespace Colvane {

namespace {

std::atomic<int> g_signalPipe{-1};
std::atomic<int> g_signalCount{0};

}  // namespace

CloseOnSignals::CloseOnSignals(Platform::Ui::UiLoop& loop, std::function<void()> close, std::chrono::milliseconds grace)
    : loop_(loop), close_(std::move(close)), grace_(grace)
{
    if (::pipe2(fds_, O_CLOEXEC) != 0)
        throw std::system_error(errno, std::generic_category(), "pipe");
    ::fcntl(fds_[1], F_SETFL, O_NONBLOCK);
    watcher_ = std::thread([this] { Watch(); });
    g_signalPipe.store(fds_[1]);
    g_signalCount.store(0);
    struct sigaction action {};
    action.sa_handler = &CloseOnSignals::OnSignal;
    ::sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, &oldInt_);
    ::sigaction(SIGTERM, &action, &oldTerm_);
}

CloseOnSignals::~CloseOnSignals()
{
    ::sigaction(SIGINT, &oldInt_, nullptr);
    ::sigaction(SIGTERM, &oldTerm_, nullptr);
    g_signalPipe.store(-1);
    const char stop = 0;
    while (::write(fds_[1], &stop, 1) < 0 && errno == EINTR) {}
    {
        // A watcher still waiting for the close lets it go.
        std::lock_guard lock(mutex_);
        closeBegun_ = true;
    }
    begun_.notify_all();
    watcher_.join();
    ::close(fds_[0]);
    ::close(fds_[1]);
}

void CloseOnSignals::OnSignal(int sig)
{
    // A second request ends a program whose close does not finish.
    if (g_signalCount.fetch_add(1) > 0) {
        ::signal(sig, SIG_DFL);
        ::raise(sig);
        return;
    }
    const int saved = errno;
    // The signal travels as the byte, for the watcher's default action.
    const char request = static_cast<char>(sig);
    const int fd = g_signalPipe.load();
    if (fd >= 0) [[maybe_unused]]
        const auto written = ::write(fd, &request, 1);
    errno = saved;
}

bool CloseOnSignals::WaitForClose()
{
    std::unique_lock lock(mutex_);
    return begun_.wait_for(lock, grace_, [this] { return closeBegun_; });
}

void CloseOnSignals::Watch()
{
    for (;;) {
        char byte = 0;
        const ssize_t n = ::read(fds_[0], &byte, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0 || byte == 0)
            return;
        const bool posted = loop_.Post([this] {
            {
                std::lock_guard lock(mutex_);
                closeBegun_ = true;
            }
            begun_.notify_all();
            close_();
        });
        if (posted && WaitForClose())
            continue;
        const int sig = byte;
        Core::Logging::Error(fmt::format(
            "The program did not begin to close within {} ms of signal {}: it ends now, keeping the layout last saved",
            grace_.count(), sig));
        Core::Logging::Flush();
        ::signal(sig, SIG_DFL);
        ::raise(sig);
        return;
    }
}

}  // namespace Colvane
