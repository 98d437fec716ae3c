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

namespace asio = boost::asio;

namespace Platform::Ui {
namespace {

constexpr const char* kSource = "Ui/Loop";

// Completion state shared by the waiting thread and the posted work.
struct WaitState {
    std::mutex mutex;
    std::condition_variable cv;
    enum { Pending, Done, Dropped } state = Pending;

    void Finish(bool ran)
    {
        {
            std::lock_guard lock(mutex);
            if (state != Pending)
                return;
            state = ran ? Done : Dropped;
        }
        cv.notify_all();
    }
};

// The posted side of PostAndWait: signals Dropped when destroyed unrun.
struct WaitedWork {
    std::shared_ptr<WaitState> wait;
    std::function<void()> work;

    WaitedWork(std::shared_ptr<WaitState> w, std::function<void()> f) : wait(std::move(w)), work(std::move(f)) {}
    WaitedWork(WaitedWork&& o) noexcept = default;
    ~WaitedWork()
    {
        if (wait)
            wait->Finish(false);
    }
    void operator()()
    {
        try {
            if (work)
                work();
        } catch (...) {
            ReportCurrentException(kSource);
        }
        work = nullptr;  // release the captures before signalling
        auto w = std::move(wait);
        w->Finish(true);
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
            ReportCurrentException(kSource);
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
            ReportCurrentException(kSource);
        }
    }

    bool Post(std::function<void()>&& work) { return Enqueue(std::move(work)); }

    bool PostWaited(WaitedWork&& work)
    {
        auto shared = std::make_shared<WaitedWork>(std::move(work));
        return Enqueue([shared] { (*shared)(); });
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
                ReportCurrentException(kSource);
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
}

UiLoop::~UiLoop()
{
    Shutdown();
    System::RemoveUiLoop(this);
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
    if (IsUiThread()) {
        if (impl_->shutDown)
            return WaitResult::Refused;
        try {
            if (work)
                work();
        } catch (...) {
            ReportCurrentException(kSource);
        }
        return WaitResult::Done;
    }
    auto state = std::make_shared<WaitState>();
    if (!impl_->PostWaited(WaitedWork(state, std::move(work))))
        return WaitResult::Refused;
    std::unique_lock lock(state->mutex);
    if (!state->cv.wait_for(lock, timeout, [&] { return state->state != WaitState::Pending; }))
        return WaitResult::TimedOut;
    return state->state == WaitState::Done ? WaitResult::Done : WaitResult::Refused;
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
