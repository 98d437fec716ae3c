#include "Platform/Ui/Window.h"

#include "Platform/Ui/ErrorReport.h"

#include <algorithm>
#include <map>

namespace Platform::Ui {

namespace {
constexpr const char* kWindowSource = "Ui/Window";
}

struct WindowManager::Win {
    WindowId id = 0;
    WindowParams p;
    bool destroying = false;
    std::map<std::int64_t, TimerId> timers;
};

WindowManager::WindowManager(UiLoop& loop) : loop_(loop), alive_(std::make_shared<bool>(true))
{}

WindowManager::~WindowManager()
{
    *alive_ = false;
    while (!windows_.empty()) {
        // Destroy top-level windows first: Destroy takes the owned ones along.
        Destroy(windows_.front()->id);
    }
}

WindowManager::Win* WindowManager::Find(WindowId id) const
{
    if (id == 0)
        return nullptr;
    for (const auto& w : windows_)
        if (w->id == id && !w->destroying)
            return w.get();
    return nullptr;
}

WindowId WindowManager::Create(WindowParams params)
{
    if (params.owner && !Find(params.owner))
        params.owner = 0;
    auto w = std::make_unique<Win>();
    w->id = nextId_++;
    w->p = std::move(params);
    const WindowId id = w->id;
    windows_.push_back(std::move(w));
    Changed();
    return id;
}

// The loop's change watcher hears of every change a display shows.
void WindowManager::Changed()
{
    if (loop_.IsUiThread())
        loop_.NoteChange();
}

bool WindowManager::Exists(WindowId id) const
{
    return Find(id) != nullptr;
}

bool WindowManager::Destroy(WindowId id)
{
    Win* w = Find(id);
    if (!w)
        return false;
    w->destroying = true;
    // Owned windows go first, like on the original platform.
    std::vector<WindowId> owned;
    for (const auto& o : windows_)
        if (o->p.owner == id && !o->destroying)
            owned.push_back(o->id);
    for (WindowId o : owned)
        Destroy(o);
    for (auto& [timerId, t] : w->timers)
        loop_.KillTimer(t);
    w->timers.clear();
    if (active_ == id)
        active_ = 0;
    if (w->p.handler) {
        auto handler = w->p.handler;  // the handler may replace itself
        try {
            handler(id, Message{Msg::Destroy});
        } catch (...) {
            ReportCurrentException(kWindowSource);
        }
    }
    auto it = std::find_if(windows_.begin(), windows_.end(), [id](const auto& x) { return x->id == id; });
    if (it != windows_.end())
        windows_.erase(it);
    Changed();
    return true;
}

std::vector<WindowId> WindowManager::Windows() const
{
    std::vector<WindowId> ids;
    for (const auto& w : windows_)
        if (!w->destroying)
            ids.push_back(w->id);
    return ids;
}

std::int64_t WindowManager::Send(WindowId id, const Message& msg)
{
    Win* w = Find(id);
    if (!w)
        return 0;
    std::optional<std::int64_t> result;
    if (w->p.handler) {
        auto handler = w->p.handler;
        try {
            result = handler(id, msg);
        } catch (...) {
            ReportCurrentException(kWindowSource);
        }
    }
    if (result)
        return *result;
    if (msg.code == Msg::Close)
        Destroy(id);
    return 0;
}

bool WindowManager::Post(WindowId id, const Message& msg)
{
    if (!Find(id))
        return false;
    std::weak_ptr<bool> alive = alive_;
    return loop_.Post([this, alive, id, msg] {
        auto a = alive.lock();
        if (a && *a)
            Send(id, msg);
    });
}

void WindowManager::SetHandler(WindowId id, MessageHandler handler)
{
    if (Win* w = Find(id))
        w->p.handler = std::move(handler);
}

std::optional<Rect> WindowManager::GetRect(WindowId id) const
{
    if (Win* w = Find(id))
        return w->p.rect;
    return std::nullopt;
}

void WindowManager::SetRect(WindowId id, const Rect& r)
{
    if (Win* w = Find(id)) {
        const bool resized = w->p.rect.Width() != r.Width() || w->p.rect.Height() != r.Height();
        w->p.rect = r;
        Changed();
        if (resized)
            Post(id, {Msg::Size, r.Width(), r.Height()});
    }
}

std::string WindowManager::Title(WindowId id) const
{
    Win* w = Find(id);
    return w ? w->p.title : std::string();
}

void WindowManager::SetTitle(WindowId id, std::string title)
{
    if (Win* w = Find(id)) {
        w->p.title = std::move(title);
        Changed();
    }
}

bool WindowManager::IsVisible(WindowId id) const
{
    Win* w = Find(id);
    return w && w->p.visible;
}

void WindowManager::Show(WindowId id, bool visible)
{
    if (Win* w = Find(id)) {
        const bool shown = visible && !w->p.visible;
        w->p.visible = visible;
        Changed();
        if (shown)
            Post(id, {Msg::ShowWindow, 1});
    }
}

bool WindowManager::IsEnabled(WindowId id) const
{
    Win* w = Find(id);
    return w && w->p.enabled;
}

void WindowManager::Enable(WindowId id, bool enabled)
{
    if (Win* w = Find(id)) {
        w->p.enabled = enabled;
        Changed();
    }
}

WindowId WindowManager::Owner(WindowId id) const
{
    Win* w = Find(id);
    return w ? w->p.owner : 0;
}

WindowId WindowManager::Root(WindowId id) const
{
    Win* w = Find(id);
    if (!w)
        return 0;
    while (w->p.owner) {
        Win* o = Find(w->p.owner);
        if (!o)
            break;
        w = o;
    }
    return w->id;
}

std::uint32_t WindowManager::Style(WindowId id) const
{
    Win* w = Find(id);
    return w ? w->p.style : 0;
}

std::uint32_t WindowManager::ExStyle(WindowId id) const
{
    Win* w = Find(id);
    return w ? w->p.exStyle : 0;
}

void WindowManager::Activate(WindowId id)
{
    if (!Find(id) || active_ == id)
        return;
    const WindowId previous = active_;
    active_ = id;
    Changed();
    if (previous)
        Send(previous, {Msg::NcActivate, 0});
    if (active_ == id)
        Send(id, {Msg::NcActivate, 1});
}

void WindowManager::SetTimer(WindowId id, std::int64_t timerId, std::chrono::milliseconds period)
{
    Win* w = Find(id);
    if (!w)
        return;
    KillTimer(id, timerId);
    std::weak_ptr<bool> alive = alive_;
    w->timers[timerId] = loop_.SetTimer(
        period,
        [this, alive, id, timerId] {
            auto a = alive.lock();
            if (a && *a)
                Send(id, {Msg::Timer, timerId});
        },
        true);
}

void WindowManager::KillTimer(WindowId id, std::int64_t timerId)
{
    Win* w = Find(id);
    if (!w)
        return;
    auto it = w->timers.find(timerId);
    if (it == w->timers.end())
        return;
    loop_.KillTimer(it->second);
    w->timers.erase(it);
}

bool WindowManager::RunModal(WindowId id)
{
    if (!Find(id))
        return true;
    const WindowId owner = Owner(id);
    const WindowId root = owner ? Root(owner) : 0;
    const bool rootWasEnabled = root && IsEnabled(root);
    if (root)
        Enable(root, false);
    Activate(id);
    std::weak_ptr<bool> alive = alive_;
    const bool done = loop_.RunUntil([&] {
        auto a = alive.lock();
        return !a || !*a || !Exists(id);
    });
    auto a = alive.lock();
    if (a && *a) {
        if (root && rootWasEnabled)
            Enable(root, true);
        if (owner && Exists(owner))
            Activate(owner);
    }
    return done;
}

}  // namespace Platform::Ui
