#include "Platform/Ui/Screen.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <mutex>

namespace Platform::Ui {

struct Screen::State {
    mutable std::mutex mutex;
    std::vector<Monitor> monitors{DefaultMonitor()};
    Point cursor;
    bool waitFlag = false;
    int waitScopes = 0;
    double zoom = 1.0;
};

Screen::Screen() : state_(new State)
{}

Screen& Screen::Instance()
{
    static Screen screen;  // lives until exit
    return screen;
}

Monitor Screen::DefaultMonitor()
{
    return Monitor{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, true};
}

void Screen::Reset()
{
    std::lock_guard lock(state_->mutex);
    state_->monitors = {DefaultMonitor()};
    state_->cursor = {};
    state_->waitFlag = false;
    state_->waitScopes = 0;
    state_->zoom = 1.0;
}

double Screen::Zoom() const
{
    std::lock_guard lock(state_->mutex);
    return state_->zoom;
}

void Screen::SetZoom(double zoom)
{
    if (!std::isfinite(zoom))
        return;
    std::lock_guard lock(state_->mutex);
    state_->zoom = std::clamp(zoom, kMinZoom, kMaxZoom);
}

void Screen::SetMonitors(std::vector<Monitor> monitors)
{
    if (monitors.empty())
        monitors.push_back(DefaultMonitor());
    bool anyPrimary = false;
    for (auto& m : monitors) {
        if (m.workArea.Empty())
            m.workArea = m.bounds;
        if (m.primary) {
            if (anyPrimary)
                m.primary = false;
            anyPrimary = true;
        }
    }
    if (!anyPrimary)
        monitors.front().primary = true;
    std::lock_guard lock(state_->mutex);
    state_->monitors = std::move(monitors);
}

std::vector<Monitor> Screen::Monitors() const
{
    std::lock_guard lock(state_->mutex);
    return state_->monitors;
}

Rect Screen::VirtualScreen() const
{
    std::lock_guard lock(state_->mutex);
    Rect r;
    for (const auto& m : state_->monitors)
        r = r.Union(m.bounds);
    return r;
}

Monitor Screen::Primary() const
{
    std::lock_guard lock(state_->mutex);
    for (const auto& m : state_->monitors)
        if (m.primary)
            return m;
    return state_->monitors.front();
}

Rect Screen::WorkArea() const
{
    return Primary().workArea;
}

Monitor Screen::MonitorFromRect(const Rect& r) const
{
    std::lock_guard lock(state_->mutex);
    const Monitor* best = nullptr;
    std::int64_t bestArea = 0;
    for (const auto& m : state_->monitors) {
        const auto a = m.bounds.OverlapArea(r);
        if (a > bestArea) {
            bestArea = a;
            best = &m;
        }
    }
    if (best)
        return *best;
    const Point c{r.left + r.Width() / 2, r.top + r.Height() / 2};
    std::int64_t bestDist = std::numeric_limits<std::int64_t>::max();
    for (const auto& m : state_->monitors) {
        const std::int64_t dx =
            c.x < m.bounds.left ? m.bounds.left - c.x : (c.x >= m.bounds.right ? c.x - m.bounds.right + 1 : 0);
        const std::int64_t dy =
            c.y < m.bounds.top ? m.bounds.top - c.y : (c.y >= m.bounds.bottom ? c.y - m.bounds.bottom + 1 : 0);
        const std::int64_t d = dx * dx + dy * dy;
        if (d < bestDist) {
            bestDist = d;
            best = &m;
        }
    }
    return *best;
}

Monitor Screen::MonitorFromPoint(Point p) const
{
    return MonitorFromRect({p.x, p.y, p.x + 1, p.y + 1});
}

Point Screen::CursorPos() const
{
    std::lock_guard lock(state_->mutex);
    return state_->cursor;
}

void Screen::SetCursorPos(Point p)
{
    std::lock_guard lock(state_->mutex);
    state_->cursor = p;
}

bool Screen::IsWaitCursor() const
{
    std::lock_guard lock(state_->mutex);
    return state_->waitFlag || state_->waitScopes > 0;
}

void Screen::SetWaitCursor(bool on)
{
    std::lock_guard lock(state_->mutex);
    state_->waitFlag = on;
}

Screen::WaitCursor::WaitCursor()
{
    auto& s = Screen::Instance();
    std::lock_guard lock(s.state_->mutex);
    ++s.state_->waitScopes;
}

Screen::WaitCursor::~WaitCursor()
{
    auto& s = Screen::Instance();
    std::lock_guard lock(s.state_->mutex);
    --s.state_->waitScopes;
}

}  // namespace Platform::Ui
