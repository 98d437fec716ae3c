#pragma once
// How other threads reach the UI thread's loop.
//
// - UiPoster is a copyable handle on a UiLoop, handed to a worker thread's
//   owner (UiLoop::Poster). It may outlive the loop: once the loop is shut
//   down or gone, every post is refused and what it carried is freed.
// - CancelToken cancels waits of PostAndWait: Cancel (any thread) releases
//   every waiter at once with Cancelled, and posted work that has not started
//   yet never starts. Copies share one state; a token stays cancelled.
#include <chrono>
#include <functional>
#include <memory>

namespace Platform::Ui {

enum class WaitResult {
    Done,  // the callable ran (or failed with an exception, which was reported)
    TimedOut,  // the time-out passed first; the callable may still run later
    Refused,  // the loop is shut down (or there is none): the callable did not and will not run
    Cancelled,  // the token was cancelled first: the callable will not start
};

class CancelToken {
public:
    CancelToken();
    void Cancel() const;
    bool IsCancelled() const;

private:
    friend class UiLoop;
    struct State;
    std::shared_ptr<State> state_;
};

class UiPoster {
public:
    // Posts nothing: Post is false, PostAndWait Refused.
    UiPoster() = default;

    explicit operator bool() const { return !impl_.expired(); }

    // Any thread; see UiLoop::Post.
    bool Post(std::function<void()> work) const;
    // Any thread; see UiLoop::PostAndWait.
    WaitResult PostAndWait(std::function<void()> work, std::chrono::milliseconds timeout,
                           const CancelToken& cancel) const;

private:
    friend class UiLoop;
    std::weak_ptr<void> impl_;  // the loop's state
};

}  // namespace Platform::Ui
