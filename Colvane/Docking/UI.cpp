#include "Colvane/Docking/UI.h"

#include <atomic>
#include <mutex>

#include "Platform/System/ThreadCheck.h"
#include "Platform/Ui/ErrorReport.h"

namespace Visual {

namespace {

std::atomic<IUI*>& CurrentUI()
{
    static std::atomic<IUI*> ui{nullptr};
    return ui;
}

constexpr const char* kUISource = "MainToolbar";

}  // namespace

IUI* GetUI()
{
    return CurrentUI().load(std::memory_order_acquire);
}

void SetUI(IUI* ui)
{
    CurrentUI().store(ui, std::memory_order_release);
}

// Shared by the messenger and every piece of work it posted, so that work
// that runs (or is freed) after the messenger is gone touches nothing freed.
struct UiMessenger::State {
    std::atomic<bool> open{false};
    // UI thread only.
    Platform::Ui::WindowManager* windows = nullptr;
    Platform::Ui::WindowId window = 0;

    bool Deliverable() const { return open.load() && windows && windows->Exists(window); }
};

UiMessenger::UiMessenger(Platform::Ui::UiLoop& loop, Platform::Ui::WindowManager& windows)
    : loop_(loop), state_(std::make_shared<State>())
{
    state_->windows = &windows;
}

UiMessenger::~UiMessenger()
{
    Close();
}

void UiMessenger::Open(Platform::Ui::WindowId window)
{
    COLVANE_DCHECK_UI_THREAD();
    state_->window = window;
    state_->open = true;
}

void UiMessenger::Close()
{
    COLVANE_DCHECK_UI_THREAD();
    if (!state_->open.exchange(false))
        return;
    state_->window = 0;
}

bool UiMessenger::IsOpen() const
{
    return state_->open.load();
}

bool UiMessenger::PostToUiThread(std::function<void()> call)
{
    if (!state_->open.load() || !call)
        return false;
    auto holder = std::make_shared<std::function<void()>>(std::move(call));
    return loop_.Post([state = state_, holder]() mutable {
        if (state->Deliverable())
            state->windows->Send(state->window, {kMsgRunCall, reinterpret_cast<std::int64_t>(holder.get()), 0});
        holder.reset();  // run or not, the callable goes now
    });
}

std::optional<std::int64_t> UiMessenger::OnMessage(const Platform::Ui::Message& message)
{
    COLVANE_DCHECK_UI_THREAD();
    if (message.code == kMsgRunCall) {
        auto* call = reinterpret_cast<std::function<void()>*>(message.wparam);
        try {
            if (!call)
                throw std::bad_function_call();
            (*call)();
        } catch (...) {
            Platform::Ui::ReportCurrentException(kUISource);
        }
        return 0;
    }
    return std::nullopt;
}

}  // namespace Visual
