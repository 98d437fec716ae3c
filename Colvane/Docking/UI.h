#pragma once
// What the rest of the program asks of the main window, and the part of it
// that other threads use: running a callable on the UI thread while the main
// window is open.
//
// The current UI (GetUI) is null until the main window registers itself and
// again after it has closed; it may be read from any thread. Callers check it:
//     if (Visual::IUI* ui = Visual::GetUI()) ui->SaveLayout();
// PostToUiThread and SetLogViewer may be called from any thread, every other
// operation on the UI thread only.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Platform/Ui/Window.h"

namespace Core {
class IBizObj;
}

namespace Visual {

class IDockingPaneHost;
class ILoggerViewer;

// Message boxes of ShowMessageBox.
enum MessageBoxType { MsgBoxOK = 0, MsgBoxError = 1, MsgBoxWrongVersion = 2 };

class IUI {
public:
    virtual ~IUI() = default;
    // Checks the object's restrictions; failures are shown in a message box
    // owned by the main window. True when every restriction holds.
    virtual bool CheckRestrictions(const std::shared_ptr<Core::IBizObj>& object) = 0;
    // Any thread. Runs the callable later on the UI thread; false (and the
    // callable freed unrun) when it cannot be posted.
    virtual bool PostToUiThread(std::function<void()> call) = 0;
    // The title from the connection state.
    virtual void UpdateTitle() = 0;
    // Stores the main window's position and the panes' layout.
    virtual void SaveLayout() = 0;
    virtual Platform::Ui::WindowId GetHwnd() = 0;
    virtual IDockingPaneHost* GetDockingPaneHost() = 0;
    // A modal message box of one of the MessageBoxType forms.
    virtual void ShowMessageBox(int type, const std::string& text) = 0;
    // Any thread. Attaches the log viewer to the log sink.
    virtual void SetLogViewer(const std::shared_ptr<ILoggerViewer>& viewer) = 0;
    // Starts (true) or stops the periodic saving of the layout.
    virtual void SetAutoSaveLayout(bool enabled) = 0;
};

// Any thread.
IUI* GetUI();
void SetUI(IUI* ui);

// The main window's message that runs a posted callable (wparam: the
// callable, a std::function<void()>*). Sent by UiMessenger on the UI thread;
// the messenger keeps the callable alive for the length of the message.
inline constexpr std::uint32_t kMsgRunCall = Platform::Ui::Msg::User + 100;  // 1124

// The cross-thread half of the main window's IUI: callables from any thread
// become the message above on the main window, in the order they were
// posted. Once closed (or while no window is attached) a post is
// refused and frees what it carries; work still queued when the window closes
// is freed unrun when the loop reaches it or shuts down.
class UiMessenger {
public:
    UiMessenger(Platform::Ui::UiLoop& loop, Platform::Ui::WindowManager& windows);
    ~UiMessenger();  // closes
    UiMessenger(const UiMessenger&) = delete;
    UiMessenger& operator=(const UiMessenger&) = delete;

    // UI thread. The window that receives the messages.
    void Open(Platform::Ui::WindowId window);
    // UI thread. Refuses later posts; work still queued finds the messenger
    // closed and is freed unrun when the loop drains its queue at the end
    // (RunPending) or shuts down.
    void Close();
    bool IsOpen() const;

    // Any thread.
    bool PostToUiThread(std::function<void()> call);

    // The main window's handler of its message; nullopt for any other.
    std::optional<std::int64_t> OnMessage(const Platform::Ui::Message& message);

private:
    struct State;
    Platform::Ui::UiLoop& loop_;
    std::shared_ptr<State> state_;
};

}  // namespace Visual
