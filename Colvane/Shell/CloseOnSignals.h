#pragma once
// SIGINT and SIGTERM close the main window as the trader does: the layout
// is saved and the program ends cleanly. The handler only writes a byte to a
// pipe; a watcher thread turns it into a close request on the UI loop.
//
// A stop is honoured within about a second whatever the UI thread is doing:
// when the UI loop has not begun the close within `grace` (it is busy in a
// long handler), the watcher logs it and ends the process at once by the
// signal's default action; the layout is then the one last saved (the
// automatic save, or the previous close). A second signal ends the process
// at once as well.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include <signal.h>

namespace Platform::Ui {
class UiLoop;
}

namespace Colvane {

class CloseOnSignals {
public:
    static constexpr std::chrono::milliseconds kGrace{900};

    CloseOnSignals(Platform::Ui::UiLoop& loop, std::function<void()> close, std::chrono::milliseconds grace = kGrace);
    ~CloseOnSignals();
    CloseOnSignals(const CloseOnSignals&) = delete;
    CloseOnSignals& operator=(const CloseOnSignals&) = delete;

private:
    static void OnSignal(int sig);
    void Watch();
    // Watcher thread: waits for the UI loop to begin the close; false when
    // it did not within the grace.
    bool WaitForClose();

    Platform::Ui::UiLoop& loop_;
    std::function<void()> close_;
    std::chrono::milliseconds grace_;
    int fds_[2] = {-1, -1};
    std::thread watcher_;
    std::mutex mutex_;
    std::condition_variable begun_;
    bool closeBegun_ = false;  // guarded by mutex_
    struct sigaction oldInt_ {};
    struct sigaction oldTerm_ {};
};

}  // namespace Colvane
