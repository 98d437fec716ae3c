#pragma once
// Windows without a display: objects with an id, a rectangle, a title,
// visibility, an enabled state, an owner and a message handler. Messages
// carry the numbers the program's window code was written against (close,
// destroy, timer, command, key down, activation, user messages).
//
// The default processing of Close (a handler that does not handle it)
// destroys the window; destroying a window first destroys the windows it
// owns, then sends Destroy to its handler and forgets it. Posted messages are
// delivered through the UI loop and dropped when their window is gone by then.
// UI thread only.
#include "Platform/Ui/Geometry.h"
#include "Platform/Ui/UiLoop.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Platform::Ui {

using WindowId = std::uint32_t;  // 0 is no window

namespace Msg {
inline constexpr std::uint32_t Destroy = 0x0002;
// Posted when a window's size changes (wparam: width, lparam: height).
inline constexpr std::uint32_t Size = 0x0005;
inline constexpr std::uint32_t Close = 0x0010;
inline constexpr std::uint32_t NcActivate = 0x0086;  // wparam 1: activated, 0: deactivated
// Posted when a hidden window is shown (wparam 1).
inline constexpr std::uint32_t ShowWindow = 0x0018;
inline constexpr std::uint32_t KeyDown = 0x0100;  // wparam: virtual key code
inline constexpr std::uint32_t Command = 0x0111;  // low word of wparam: command id (2 = cancel)
inline constexpr std::uint32_t Timer = 0x0113;  // wparam: timer id
inline constexpr std::uint32_t User = 0x0400;
}  // namespace Msg

struct Message {
    std::uint32_t code = 0;
    std::int64_t wparam = 0;
    std::int64_t lparam = 0;
};

// Returns the result when it handled the message, nullopt for the default processing.
using MessageHandler = std::function<std::optional<std::int64_t>(WindowId, const Message&)>;

struct WindowParams {
    std::string title;
    Rect rect{};
    WindowId owner = 0;
    bool visible = true;
    bool enabled = true;
    std::uint32_t style = 0;
    std::uint32_t exStyle = 0;
    MessageHandler handler{};
};

class WindowManager {
public:
    explicit WindowManager(UiLoop& loop);
    ~WindowManager();  // destroys the remaining windows
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;

    UiLoop& Loop() const { return loop_; }

    WindowId Create(WindowParams params);
    bool Exists(WindowId id) const;
    bool Destroy(WindowId id);
    std::vector<WindowId> Windows() const;  // in creation order

    // Synchronous; the default processing (Close: destroy) runs when the
    // handler does not handle the message. 0 for a window that is gone.
    std::int64_t Send(WindowId id, const Message& msg);
    bool Post(WindowId id, const Message& msg);
    bool RequestClose(WindowId id) { return Post(id, {Msg::Close}); }
    void SetHandler(WindowId id, MessageHandler handler);

    std::optional<Rect> GetRect(WindowId id) const;
    // A new width or height posts Size to the window.
    void SetRect(WindowId id, const Rect& r);
    std::string Title(WindowId id) const;
    void SetTitle(WindowId id, std::string title);
    bool IsVisible(WindowId id) const;
    // Showing a hidden window posts ShowWindow to it.
    void Show(WindowId id, bool visible);
    bool IsEnabled(WindowId id) const;
    void Enable(WindowId id, bool enabled);
    WindowId Owner(WindowId id) const;
    // The top of the owner chain (the window itself when it has no owner).
    WindowId Root(WindowId id) const;
    std::uint32_t Style(WindowId id) const;
    std::uint32_t ExStyle(WindowId id) const;

    // The active (foreground) window; activating sends NcActivate 0 to the
    // previous one and NcActivate 1 to the new one.
    WindowId Active() const { return active_; }
    void Activate(WindowId id);

    // Window timers deliver Timer messages (wparam: the timer id) until killed
    // or the window is gone.
    void SetTimer(WindowId id, std::int64_t timerId, std::chrono::milliseconds period);
    void KillTimer(WindowId id, std::int64_t timerId);

    // Shows a window modally: disables the root of its owner, runs the loop
    // nested until the window is gone, then enables that root again and
    // activates the owner. Returns false when the loop was quit first.
    bool RunModal(WindowId id);

private:
    struct Win;
    Win* Find(WindowId id) const;
    void Changed();
    UiLoop& loop_;
    std::shared_ptr<bool> alive_;
    std::vector<std::unique_ptr<Win>> windows_;
    WindowId nextId_ = 1;
    WindowId active_ = 0;
};

}  // namespace Platform::Ui
