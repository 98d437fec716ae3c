#pragma once
// The windows' frames and their stacking in the desktop page: which frame a
// window's style asks for (caption, close button, resizing border, popup),
// the order the page stacks the windows in, and the windows' list as the
// page gets it. No documents here (Desktop mirrors those). UI thread only.
#include "Platform/Ui/Window.h"
#include "Platform/Ui/WindowStyle.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Platform::Display {

// Window style bits the frame follows.
namespace Style = ::Platform::Ui::Style;
namespace ExStyle = ::Platform::Ui::ExStyle;

struct Frame {
    bool caption = true;
    bool close = true;
    bool resize = true;
    bool popup = false;
};

Frame FrameOf(std::uint32_t style);

// Whether a window takes input: it and the windows holding it are enabled. A
// child window, and a window other than a popup owned by a child (a docked
// pane's window, owned by the dock inside the main window), is held by its
// owner, so a modal dialog that disables the main window takes the input of
// its panes too. A popup (a dialog, a menu) stands on its own.
bool TakesInput(const Ui::WindowManager& windows, Ui::WindowId id);

// The windows the page shows, bottom to top: stacking follows activation,
// new windows open in front of all, owned windows stay above their owners
// and top-most windows (the splash) above the others.
class Stacking {
public:
    explicit Stacking(Ui::WindowManager& windows) : windows_(windows) {}

    // Takes the windows as they are now (docked panes' windows included).
    void Update();
    const std::vector<Ui::WindowId>& Order() const { return zOrder_; }
    bool Contains(Ui::WindowId id) const;

    // The windows' list as the page gets it (the "win" member of its
    // messages), with the wait cursor and the screen's zoom.
    std::string Json(bool wait, double zoom = 1.0) const;

private:
    Ui::WindowManager& windows_;
    std::vector<Ui::WindowId> zOrder_;  // bottom to top
    Ui::WindowId active_ = 0;
};

}  // namespace Platform::Display
