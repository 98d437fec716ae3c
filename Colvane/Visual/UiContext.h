#pragma once
// The UI services every HTML window of the program works with: the UI loop,
// the window manager and the HTML engine. The program installs them once its
// loop exists (tests install their own); windows are made only while they are
// installed. UI thread only.
#include <cstdint>

#include "Platform/Ui/Geometry.h"
#include "Platform/Ui/WindowStyle.h"

namespace Platform::Ui {
class UiLoop;
class WindowManager;
}  // namespace Platform::Ui
namespace Platform::Html {
class Engine;
}

namespace Visual {

struct UiContext {
    Platform::Ui::UiLoop* loop = nullptr;
    Platform::Ui::WindowManager* windows = nullptr;
    Platform::Html::Engine* engine = nullptr;
};

// The installed services; throws when none are installed.
const UiContext& GetUiContext();
bool HasUiContext();
// Installs the services (all three, or none to uninstall).
void SetUiContext(const UiContext& context);

// Destroys the views of destroyed windows now (they are otherwise kept until
// the UI loop is idle, as a script of theirs may still be running). Done when
// the services are uninstalled, which must happen before the engine ends.
void ReleaseRetiredViews();
// Posts their release for when the loop runs no nested loop (no script of
// theirs can be waiting then); nothing when there are none.
void PostReleaseOfRetiredViews();

// Installs the services for a scope, putting back what was there before.
class ScopedUiContext {
public:
    explicit ScopedUiContext(const UiContext& context);
    ~ScopedUiContext();
    ScopedUiContext(const ScopedUiContext&) = delete;
    ScopedUiContext& operator=(const ScopedUiContext&) = delete;

private:
    UiContext previous_;
};

// Window style bits (the numbers the window code was written against).
namespace WndStyle = ::Platform::Ui::Style;
namespace WndExStyle = ::Platform::Ui::ExStyle;

// What the display's frame adds around the client area of a window of that
// style: a one-pixel border and the title bar for a captioned window, nothing
// for a bare one.
Platform::Ui::Size FrameExtent(std::uint32_t style);
// Moves a window's corner so that the window lies inside the virtual screen:
// the top and left edges first, then the bottom and right ones win, so a
// window larger than the screen sticks out at the top and left.
void KeepInsideVirtualScreen(int& left, int& top, int width, int height);

// Height of a horizontal scroll bar of the display.
inline constexpr int kHorizontalScrollBarHeight = 15;

}  // namespace Visual
