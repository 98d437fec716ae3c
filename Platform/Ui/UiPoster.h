#pragma once
// How other threads reach the UI thread's loop.
//
// - UiPoster is a copyable handle on a UiLoop, handed to a worker thread's
//   owner (UiLoop::Poster). It may outlive the loop: once the loop is shut
//   down or gone, every post is refused and what it carried is freed.
// - CancelToken cancels waits of PostAndWait: Cancel (any thread) releases
//   every waiter at once with Cancelled, and posted work that has not started
//   yet never starts. Copies share one state; a token stays cancelled.
// - DeferredRecalc runs a recalculation at most once per turn of the loop,
//   however often its inputs changed since the last run.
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

    // The poster of the loop made on the calling thread (the oldest one
    // still alive when there are several); empty on a thread without one.
    static UiPoster ForThisThread();

    // Any thread; see UiLoop::Post.
    bool Post(std::function<void()> work) const;
    // Any thread; see UiLoop::PostAndWait.
    WaitResult PostAndWait(std::function<void()> work, std::chrono::milliseconds timeout,
                           const CancelToken& cancel) const;

private:
    friend class UiLoop;
    std::weak_ptr<void> impl_;  // the loop's state
};

// A recalculation put off to the loop: its owner marks it dirty each time an
// input changes (every quote of a burst), and it runs once, from the loop,
// after the work already queued. UI thread only.
// - The loop is the poster's, or without one the calling thread's loop at
//   each Mark. With no loop at all Mark runs the recalculation at once.
// - A mark while the recalculation runs asks for one more run (next turn,
//   or at once right after it without a loop).
// - Once the loop has shut down nothing runs any more.
// - Destroying the helper (or Cancel) drops a pending run; Flush runs a
//   pending one now, for a reader that needs the values before the loop
//   gets to it.
class DeferredRecalc {
public:
    explicit DeferredRecalc(std::function<void()> recalc);
    DeferredRecalc(UiPoster poster, std::function<void()> recalc);
    ~DeferredRecalc();
    DeferredRecalc(const DeferredRecalc&) = delete;
    DeferredRecalc& operator=(const DeferredRecalc&) = delete;

    void Mark();
    bool IsPending() const;
    void Flush();
    void Cancel();

private:
    struct State;
    static void RunMarked(const std::shared_ptr<State>& state);
    static bool PostRun(const std::shared_ptr<State>& state);
    std::shared_ptr<State> state_;
};

}  // namespace Platform::Ui
