// SIGTERM and SIGINT close the program through its UI loop; when the loop is
// busy in a long handler the program still ends within about a second.
// Each case runs in a child process, which the signal may end.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Colvane/Shell/CloseOnSignals.h"
#include "Platform/Ui/UiLoop.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Exit status of a child that closed through its loop.
constexpr int kClosed = 7;

struct Outcome {
    int status = 0;
    Clock::duration took{};
};

// Runs a UI loop with the signal watcher in a child; once its loop turns
// (and, when busy, once it sits in a 10 s handler) the child is sent sig.
Outcome RunChild(bool busy, int sig)
{
    int ready[2];
    EXPECT_EQ(::pipe(ready), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(ready[0]);
        Platform::Ui::UiLoop loop;
        Colvane::CloseOnSignals signals(loop, [] { ::_exit(kClosed); });
        loop.Post([&] {
            const char byte = 1;
            [[maybe_unused]] const auto n = ::write(ready[1], &byte, 1);
            if (busy)
                std::this_thread::sleep_for(10s);
        });
        loop.Run();
        ::_exit(0);
    }
    ::close(ready[1]);
    char byte = 0;
    EXPECT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);
    const auto sent = Clock::now();
    ::kill(pid, sig);
    Outcome out;
    EXPECT_EQ(::waitpid(pid, &out.status, 0), pid);
    out.took = Clock::now() - sent;
    return out;
}

TEST(CloseOnSignalsTest, ASignalClosesThroughTheLoopOrEndsABusyProgramWithinASecond)
{
    struct Case {
        bool busy;
        int sig;
    };
    for (const Case c : {Case{false, SIGTERM}, Case{false, SIGINT}, Case{true, SIGTERM}, Case{true, SIGINT}}) {
        SCOPED_TRACE(::testing::Message() << "busy " << c.busy << " signal " << c.sig);
        const Outcome out = RunChild(c.busy, c.sig);
        if (c.busy) {
            // The loop never began the close: the signal's own action.
            ASSERT_TRUE(WIFSIGNALED(out.status));
            EXPECT_EQ(WTERMSIG(out.status), c.sig);
        } else {
            ASSERT_TRUE(WIFEXITED(out.status));
            EXPECT_EQ(WEXITSTATUS(out.status), kClosed);
        }
        EXPECT_LT(out.took, 2s);
    }
}

}  // namespace
