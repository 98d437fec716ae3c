#pragma once
// The UI thread's event loop. Everything that belongs to the UI (windows,
// documents, scripts, behaviours, business objects) is touched only on the
// thread that constructed the loop; other threads reach it by posting.
//
// - Post runs a callable later on the UI thread; it may be called from any
//   thread and returns false once the loop has been shut down.
// - PostAndWait hands a callable to the UI thread and waits for it at most a
//   given time. The callable and its completion signal are shared between the
//   two threads, so a completion that arrives after the waiter gave up is
//   harmless, and work that is dropped unrun (at shutdown) releases the waiter
//   at once. With a cancel token, a cancel releases the waiter at once and
//   the callable, not started yet, never starts.
// - Poster hands out a UiPoster: what a worker thread keeps to post here.
// - Timers run their callback on the UI thread, once or periodically.
// - RunUntil runs the loop nested (a modal window, a drag) until a condition
//   holds; posted work, timers and window messages keep running inside it.
// Exceptions that escape posted work or timer callbacks are reported through
// Platform::Ui::ReportError and never stop the loop.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

#include "Platform/Ui/UiPoster.h"

namespace Platform::Ui {

using TimerId = std::uint64_t;

class UiLoop {
public:
    // Binds the loop to the calling thread, which becomes the UI thread.
    UiLoop();
    ~UiLoop();
    UiLoop(const UiLoop&) = delete;
    UiLoop& operator=(const UiLoop&) = delete;

    bool IsUiThread() const;

    // Any thread. False after Shutdown (the callable is destroyed unrun).
    bool Post(std::function<void()> work);

    // Any thread. On the UI thread itself the callable runs at once (waiting
    // would dead-lock) and the result is Done.
    WaitResult PostAndWait(std::function<void()> work, std::chrono::milliseconds timeout);
    WaitResult PostAndWait(std::function<void()> work, std::chrono::milliseconds timeout, const CancelToken& cancel);

    // Any thread. A handle that posts here while the loop lives.
    UiPoster Poster() const;

    // Runs until Quit or Shutdown. UI thread only (checked, as are RunUntil,
    // SetTimer and KillTimer).
    void Run();
    // Runs (possibly nested inside a handler) until done() holds, checked
    // before and after every handler. Returns true when done() held, false when
    // the loop was quit or shut down first. UI thread only.
    bool RunUntil(const std::function<bool()>& done);
    // Runs every handler that is ready now without waiting; returns how many ran.
    std::size_t RunPending();
    // Runs handlers for at most the given time (tests).
    std::size_t RunFor(std::chrono::milliseconds duration);

    // Ends Run and every nested RunUntil; a later Run starts again.
    void Quit();
    bool QuitRequested() const;
    // Refuses further posts, cancels timers and destroys the pending work unrun
    // (waiters get Refused at once). Also done by the destructor.
    void Shutdown();
    bool IsShutDown() const;

    // Depth of nested RunUntil calls now active (0 outside).
    int NestingDepth() const;

    // UI thread only. The change watcher is called when what it watches may
    // have changed: after each piece of posted work and each timer callback,
    // and when a document or a window says it changed (NoteChange). With it
    // a watcher (the display) looks at the state only after something ran,
    // and an idle program wakes for none of it. One watcher; empty: none.
    void SetChangeWatcher(std::function<void()> watcher);
    void NoteChange();

    // UI thread only. The callback runs on the UI thread after the period,
    // then every period again when repeat is set, until KillTimer.
    TimerId SetTimer(std::chrono::milliseconds period, std::function<void()> callback, bool repeat);
    bool KillTimer(TimerId id);

private:
    friend class UiPoster;
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

}  // namespace Platform::Ui
