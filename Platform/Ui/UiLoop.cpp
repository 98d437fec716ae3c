#include "Platform/Ui/UiLoop.h"

#include "Platform/Ui/ErrorReport.h"
#include "Platform/System/ThreadCheck.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <vector>

namespace asio = boost::asio;

namespace Platform::Ui {
namespace {

constexpr const char* kUiLoopSource = "Ui/Loop";

// The live loops with their threads, oldest first (UiPoster::ForThisThread).
// Not thread-local: a loop kept in a static object outlives the main
// thread's thread-local objects at exit.
struct LoopRegistry {
    struct Entry {
        const void* loop;
        std::thread::id thread;
        std::weak_ptr<void> impl;
    };
    std::mutex mutex;
    std::vector<Entry> loops;
};

LoopRegistry& Loops()
{
    static LoopRegistry registry;
    return registry;
}

// Completion state shared by the waiting thread and the posted work.
struct WaitState {
    std::mutex mutex;
    std::condition_variable cv;
    std::optional<WaitResult> result;

    void Finish(WaitResult r)
    {
        {
            std::lock_guard lock(mutex);
            if (result)
                return;
            result = r;
        }
        cv.notify_all();
    }
};

}  // namespace

// Cancelled once; the waiters it must release meanwhile.
struct CancelToken::State {
    std::mutex mutex;
    std::atomic<bool> cancelled{false};
    std::vector<std::weak_ptr<WaitState>> waiters;

    // False when already cancelled.
    bool Add(const std::shared_ptr<WaitState>& waiter)
    {
        std::lock_guard lock(mutex);
        if (cancelled)
            return false;
        waiters.push_back(waiter);
        return true;
    }
    void Remove(const std::shared_ptr<WaitState>& waiter)
    {
        std::lock_guard lock(mutex);
        std::erase_if(waiters, [&](const std::weak_ptr<WaitState>& w) {
            auto p = w.lock();
            return !p || p == waiter;
        });
    }
};

CancelToken::CancelToken() : state_(std::make_shared<State>())
{}

void CancelToken::Cancel() const
{
    std::vector<std::weak_ptr<WaitState>> waiters;
    {
        std::lock_guard lock(state_->mutex);
        state_->cancelled = true;
        waiters.swap(state_->waiters);
    }
    for (const auto& weak : waiters)
        if (auto waiter = weak.lock())
            waiter->Finish(WaitResult::Cancelled);
}

bool CancelToken::IsCancelled() const
{
    return state_->cancelled.load();
}

namespace {

// The posted side of PostAndWait: skipped when its token was cancelled first,
// signals Refused when destroyed unrun.
struct WaitedWork {
    std::shared_ptr<WaitState> wait;
    std::function<void()> work;
    std::shared_ptr<const CancelToken> cancel;

    WaitedWork(std::shared_ptr<WaitState> w, std::function<void()> f, std::shared_ptr<const CancelToken> c)
        : wait(std::move(w)), work(std::move(f)), cancel(std::move(c))
    {}
    WaitedWork(WaitedWork&& o) noexcept = default;
    ~WaitedWork()
    {
        if (wait)
            wait->Finish(WaitResult::Refused);
    }
    void operator()()
    {
        if (cancel && cancel->IsCancelled()) {
            work = nullptr;
            auto w = std::move(wait);
            w->Finish(WaitResult::Cancelled);
            return;
        }
        try {
            if (work)
                work();
        } catch (...) {
            ReportCurrentException(kUiLoopSource);
        }
        work = nullptr;  // release the captures before signalling
        auto w = std::move(wait);
        w->Finish(WaitResult::Done);
    }
};

}  // namespace

struct UiLoop::Impl : std::enable_shared_from_this<UiLoop::Impl> {
    // Not the single-thread hint: with it, work posted by a running handler
    // waits in that handler's private queue until the handler returns, so a
    // modal loop nested in the handler would never see it.
    asio::io_context io;
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> guard{io.get_executor()};
    std::thread::id uiThread = std::this_thread::get_id();
    // Posted work waits here, in order; the io_context carries one token per
    // item. Keeping the items ourselves lets Shutdown destroy them unrun at
    // once, even when it is called from inside a handler.
    std::mutex queueMutex;
    std::deque<std::function<void()>> queue;
    std::atomic<bool> shutDown{false};
    std::atomic<bool> quit{false};
    int depth = 0;
    TimerId nextTimer = 1;
    std::unordered_map<TimerId, std::shared_ptr<asio::steady_timer>> timers;

    bool Enqueue(std::function<void()>&& work)
    {
        {
            std::lock_guard lock(queueMutex);
            if (shutDown)
                return false;
            queue.push_back(std::move(work));
        }
        asio::post(io, [this] { RunQueued(); });
        return true;
    }

    void RunQueued()
    {
        std::function<void()> work;
        {
            std::lock_guard lock(queueMutex);
            if (queue.empty())
                return;
            work = std::move(queue.front());
            queue.pop_front();
        }
        try {
            work();
        } catch (...) {
            ReportCurrentException(kUiLoopSource);
        }
        Changed();
    }

    std::function<void()> watcher;

    void Changed()
    {
        if (!watcher)
            return;
        try {
            watcher();
        } catch (...) {
            ReportCurrentException(kUiLoopSource);
        }
    }

    bool Post(std::function<void()>&& work) { return Enqueue(std::move(work)); }

    bool PostWaited(WaitedWork&& work)
    {
        auto shared = std::make_shared<WaitedWork>(std::move(work));
        return Enqueue([shared] { (*shared)(); });
    }

    // The posting half of PostAndWait: the state to wait on, or the result
    // when there is nothing to wait for.
    struct Posted {
        std::shared_ptr<WaitState> state;
        std::shared_ptr<CancelToken::State> token;
        WaitResult result = WaitResult::Done;
    };
    Posted PostForWait(std::function<void()>&& work, const CancelToken* cancel)
    {
        Posted posted;
        if (std::this_thread::get_id() == uiThread) {
            // Waiting here would dead-lock: the callable runs at once.
            if (shutDown)
                posted.result = WaitResult::Refused;
            else if (cancel && cancel->IsCancelled())
                posted.result = WaitResult::Cancelled;
            else
                try {
                    if (work)
                        work();
                } catch (...) {
                    ReportCurrentException(kUiLoopSource);
                }
            return posted;
        }
        auto state = std::make_shared<WaitState>();
        if (cancel && !cancel->state_->Add(state)) {
            posted.result = WaitResult::Cancelled;
            return posted;
        }
        if (cancel)
            posted.token = cancel->state_;
        auto shared = cancel ? std::make_shared<const CancelToken>(*cancel) : nullptr;
        if (!PostWaited(WaitedWork(state, std::move(work), std::move(shared)))) {
            if (posted.token)
                posted.token->Remove(state);
            posted.token.reset();
            posted.result = WaitResult::Refused;
            return posted;
        }
        posted.state = std::move(state);
        return posted;
    }

    // The waiting half; touches nothing of the loop.
    static WaitResult Wait(const Posted& posted, std::chrono::milliseconds timeout)
    {
        if (!posted.state)
            return posted.result;
        WaitResult result = WaitResult::TimedOut;
        {
            std::unique_lock lock(posted.state->mutex);
            if (posted.state->cv.wait_for(lock, timeout, [&] { return posted.state->result.has_value(); }))
                result = *posted.state->result;
        }
        if (posted.token)
            posted.token->Remove(posted.state);
        return result;
    }

    bool RunOne()
    {
        // Returns false when the loop is stopped.
        if (io.stopped())
            return false;
        io.run_one();
        return !io.stopped();
    }

    void ArmTimer(TimerId id, std::chrono::milliseconds period, std::shared_ptr<std::function<void()>> cb, bool repeat)
    {
        auto it = timers.find(id);
        if (it == timers.end())
            return;
        auto timer = it->second;
        timer->expires_after(period);
        std::weak_ptr<Impl> weak = weak_from_this();
        timer->async_wait([weak, id, period, cb, repeat](const boost::system::error_code& ec) {
            if (ec)
                return;
            auto self = weak.lock();
            if (!self || !self->timers.count(id))
                return;
            if (!repeat)
                self->timers.erase(id);
            try {
                (*cb)();
            } catch (...) {
                ReportCurrentException(kUiLoopSource);
            }
            self->Changed();
            if (repeat && self->timers.count(id))
                self->ArmTimer(id, period, cb, repeat);
        });
    }
};

UiLoop::UiLoop() : impl_(std::make_shared<Impl>())
{
    System::AddUiLoop(this, impl_->uiThread);
    LoopRegistry& registry = Loops();
    std::lock_guard lock(registry.mutex);
    registry.loops.push_back({this, impl_->uiThread, impl_});
}

UiLoop::~UiLoop()
{
    Shutdown();
    System::RemoveUiLoop(this);
    LoopRegistry& registry = Loops();
    std::lock_guard lock(registry.mutex);
    std::erase_if(registry.loops, [this](const LoopRegistry::Entry& entry) { return entry.loop == this; });
}

bool UiLoop::IsUiThread() const
{
    return std::this_thread::get_id() == impl_->uiThread;
}

bool UiLoop::Post(std::function<void()> work)
{
    return impl_->Post(std::move(work));
}

WaitResult UiLoop::PostAndWait(std::function<void()> work, std::chrono::milliseconds timeout)
{
    return Impl::Wait(impl_->PostForWait(std::move(work), nullptr), timeout);
}

WaitResult UiLoop::PostAndWait(std::function<void()> work, std::chrono::milliseconds timeout, const CancelToken& cancel)
{
    return Impl::Wait(impl_->PostForWait(std::move(work), &cancel), timeout);
}

UiPoster UiLoop::Poster() const
{
    UiPoster poster;
    poster.impl_ = impl_;
    return poster;
}

UiPoster UiPoster::ForThisThread()
{
    UiPoster poster;
    const std::thread::id thread = std::this_thread::get_id();
    LoopRegistry& registry = Loops();
    std::lock_guard lock(registry.mutex);
    for (const LoopRegistry::Entry& entry : registry.loops)
        if (entry.thread == thread && !entry.impl.expired()) {
            poster.impl_ = entry.impl;
            break;
        }
    return poster;
}

bool UiPoster::Post(std::function<void()> work) const
{
    auto impl = std::static_pointer_cast<UiLoop::Impl>(impl_.lock());
    return impl && impl->Post(std::move(work));
}

WaitResult UiPoster::PostAndWait(std::function<void()> work, std::chrono::milliseconds timeout,
                                 const CancelToken& cancel) const
{
    UiLoop::Impl::Posted posted;
    {
        // Not held while waiting: a loop destroyed meanwhile frees the work
        // (Refused) and does not wait for this thread.
        auto impl = std::static_pointer_cast<UiLoop::Impl>(impl_.lock());
        if (!impl)
            return WaitResult::Refused;
        posted = impl->PostForWait(std::move(work), &cancel);
    }
    return UiLoop::Impl::Wait(posted, timeout);
}

void UiLoop::Run()
{
    COLVANE_DCHECK_UI_THREAD();
    if (impl_->shutDown)
        return;
    impl_->quit = false;
    if (impl_->io.stopped())
        impl_->io.restart();
    while (!impl_->quit && impl_->RunOne()) {}
}

bool UiLoop::RunUntil(const std::function<bool()>& done)
{
    COLVANE_DCHECK_UI_THREAD();
    ++impl_->depth;
    struct DepthGuard {
        Impl& impl;
        ~DepthGuard() { --impl.depth; }
    } guard{*impl_};
    if (impl_->io.stopped() && !impl_->quit && !impl_->shutDown)
        impl_->io.restart();
    while (true) {
        if (done())
            return true;
        if (impl_->quit || impl_->shutDown)
            return false;
        if (!impl_->RunOne())
            return done();
    }
}

std::size_t UiLoop::RunPending()
{
    if (impl_->io.stopped()) {
        if (impl_->shutDown)
            return 0;
        impl_->io.restart();
    }
    return impl_->io.poll();
}

std::size_t UiLoop::RunFor(std::chrono::milliseconds duration)
{
    if (impl_->io.stopped()) {
        if (impl_->shutDown)
            return 0;
        impl_->io.restart();
    }
    return impl_->io.run_for(duration);
}

void UiLoop::SetChangeWatcher(std::function<void()> watcher)
{
    impl_->watcher = std::move(watcher);
}

void UiLoop::NoteChange()
{
    impl_->Changed();
}

void UiLoop::Quit()
{
    impl_->quit = true;
    impl_->io.stop();
}

bool UiLoop::QuitRequested() const
{
    return impl_->quit;
}

void UiLoop::Shutdown()
{
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lock(impl_->queueMutex);
        if (impl_->shutDown)
            return;
        impl_->shutDown = true;
        dropped.swap(impl_->queue);
    }
    for (auto& [id, timer] : impl_->timers)
        timer->cancel();
    impl_->timers.clear();
    impl_->guard.reset();
    impl_->io.stop();
    // Destroying the pending work releases its waiters (Refused) at once.
    dropped.clear();
}

bool UiLoop::IsShutDown() const
{
    return impl_->shutDown;
}

int UiLoop::NestingDepth() const
{
    return impl_->depth;
}

TimerId UiLoop::SetTimer(std::chrono::milliseconds period, std::function<void()> callback, bool repeat)
{
    COLVANE_DCHECK_UI_THREAD();
    if (impl_->shutDown)
        return 0;
    const TimerId id = impl_->nextTimer++;
    impl_->timers.emplace(id, std::make_shared<asio::steady_timer>(impl_->io));
    impl_->ArmTimer(id, period, std::make_shared<std::function<void()>>(std::move(callback)), repeat);
    return id;
}

bool UiLoop::KillTimer(TimerId id)
{
    COLVANE_DCHECK_UI_THREAD();
    auto it = impl_->timers.find(id);
    if (it == impl_->timers.end())
        return false;
    it->second->cancel();
    impl_->timers.erase(it);
    return true;
}

}  // namespace Platform::Ui
