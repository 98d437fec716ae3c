#pragma once
// Thread affinity, checked. Windows, documents, views, scripts, business
// objects and packet handlers belong to the UI thread: the thread that
// created the UI loop (tests may name another). COLVANE_DCHECK_UI_THREAD() at
// the entry of UI-thread-only code ends the process with a message naming
// the function when it is called from any other thread, so the first wrong
// call is found where it is made rather than as a data race later.
//
// The check costs one relaxed atomic load and a thread-id compare. It is on
// in Debug and sanitizer builds (NDEBUG not defined, or COLVANE_SANITIZE
// defined) and compiles to nothing otherwise. Before any UI thread is known
// (tools, benchmarks, tests without a loop) every thread passes.
#include <atomic>
#include <thread>

#if !defined(NDEBUG) || defined(COLVANE_SANITIZE)
#define COLVANE_THREAD_CHECKS 1
#else
#define COLVANE_THREAD_CHECKS 0
#endif

namespace Platform::System {

namespace Detail {
inline std::atomic<std::thread::id> g_uiThread{};
}  // namespace Detail

// Any thread. Names the UI thread; a default id (no thread) turns the check off.
inline void SetUiThread(std::thread::id id) noexcept
{
    Detail::g_uiThread.store(id, std::memory_order_relaxed);
}

// Any thread. The UI thread, or a default id when none is set.
inline std::thread::id UiThread() noexcept
{
    return Detail::g_uiThread.load(std::memory_order_relaxed);
}

// Any thread. True on the UI thread, and on every thread while none is set.
inline bool OnUiThread() noexcept
{
    const std::thread::id ui = UiThread();
    return ui == std::thread::id() || ui == std::this_thread::get_id();
}

// Any thread. Called by each UI loop as it is made and destroyed. The UI
// thread is the thread of the oldest loop still alive, so a second loop (a
// nested one, or a helper's on another thread) neither takes the UI thread
// from the first nor turns the check off when it goes; with the last loop
// gone no UI thread is named.
void AddUiLoop(const void* loop, std::thread::id thread);
void RemoveUiLoop(const void* loop);

// Writes "UI thread check failed: <function> called from another thread
// (<file>:<line>)" to standard error and aborts.
[[noreturn]] void UiThreadViolation(const char* file, int line, const char* function) noexcept;

}  // namespace Platform::System

// An expression, so that it can also open a constructor's initialiser list.
#if COLVANE_THREAD_CHECKS
#define COLVANE_DCHECK_UI_THREAD()                                                                                     \
    ((void)(::Platform::System::OnUiThread() ||                                                                        \
            (::Platform::System::UiThreadViolation(__FILE__, __LINE__, __PRETTY_FUNCTION__), false)))
#else
#define COLVANE_DCHECK_UI_THREAD() ((void)0)
#endif
