#pragma once
// The screen model: monitors with their work areas, the virtual screen that
// covers them, the cursor position, the wait-cursor flag and the zoom. There is no
// display behind it: the default is one 1920x1080 primary monitor whose work
// area leaves a 40-pixel task bar at the bottom; tests set other layouts.
// Process-wide and thread-safe.
#include "Platform/Ui/Geometry.h"

#include <cstdint>
#include <vector>

namespace Platform::Ui {

namespace Msg {
// Sent to every top-level window when the screen's size changed (wparam:
// width, lparam: height), before the windows are kept inside it.
inline constexpr std::uint32_t DisplayChange = 0x007E;
}  // namespace Msg

struct Monitor {
    Rect bounds;
    Rect workArea;
    bool primary = false;
};

class Screen {
public:
    static Screen& Instance();

    // Back to the default single monitor, cursor at (0, 0), no wait cursor,
    // zoom 1.
    void Reset();
    // At least one monitor; when none is marked primary the first one is.
    void SetMonitors(std::vector<Monitor> monitors);
    std::vector<Monitor> Monitors() const;

    Rect VirtualScreen() const;  // union of every monitor's bounds
    Monitor Primary() const;
    Rect WorkArea() const;  // the primary monitor's work area
    // The monitor that overlaps the rectangle most; when none does, the one
    // nearest to its centre.
    Monitor MonitorFromRect(const Rect& r) const;
    Monitor MonitorFromPoint(Point p) const;

    Point CursorPos() const;
    void SetCursorPos(Point p);

    // The wait cursor is shown while at least one WaitCursor scope lives or
    // the flag was set directly.
    bool IsWaitCursor() const;
    void SetWaitCursor(bool on);

    // The zoom the screen is shown at (1 is 100 %), from kMinZoom to
    // kMaxZoom: a value outside is brought to the nearer end, one that is
    // not a number is ignored. The screen's size is in zoomed pixels.
    static constexpr double kMinZoom = 0.25;
    static constexpr double kMaxZoom = 5.0;
    double Zoom() const;
    void SetZoom(double zoom);

    class WaitCursor {
    public:
        WaitCursor();
        ~WaitCursor();
        WaitCursor(const WaitCursor&) = delete;
        WaitCursor& operator=(const WaitCursor&) = delete;
    };

    static Monitor DefaultMonitor();

private:
    Screen();
    struct State;
    State* state_;
};

}  // namespace Platform::Ui
