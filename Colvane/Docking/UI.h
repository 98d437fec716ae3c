#pragma once
// What the rest of the program asks of the main window, and the part of it
// that other threads use: running a callable or a received packet on the UI
// thread.
//
// The current UI (GetUI) is null until the main window registers itself and
// again after it has closed; it may be read from any thread. Callers check it:
//     if (Visual::IUI* ui = Visual::GetUI()) ui->SaveLayout();
// PostToUiThread, RunPacketOnUiThread and SetLogViewer may be called from any
// thread, every other operation on the UI thread only.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Protocol/Packets/IPacket.h"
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
    // Any thread (the connection thread). Has the packet handled on the UI
    // thread and waits for it at most 10 s.
    virtual void RunPacketOnUiThread(const Remote::PacketPtr& packet) = 0;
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

// Messages of the main window: run a posted callable (wparam: the callable,
// a std::function<void()>*), handle a received packet (wparam: the packet, a
// Remote::IPacket*). Both are sent by UiMessenger on the UI thread; the
// messenger keeps what they point to alive for the length of the message.
inline constexpr std::uint32_t kMsgRunCall = Platform::Ui::Msg::User + 100;  // 1124
inline constexpr std::uint32_t kMsgRunPacket = Platform::Ui::Msg::User + 101;  // 1125

// How long the connection thread waits for a packet's handler.
inline constexpr std::chrono::milliseconds kPacketWait{10000};

// The cross-thread half of the main window's IUI: callables and packets from
// any thread become the two messages above on the main window, in the order
// they were posted. Once closed (or while no window is attached) a post is
// refused and frees what it carries; work still queued when the window closes
// is freed unrun when the loop reaches it or shuts down.
class UiMessenger {
public:
    using PacketHandler = std::function<void(const Remote::IPacket&)>;

    UiMessenger(Platform::Ui::UiLoop& loop, Platform::Ui::WindowManager& windows);
    ~UiMessenger();  // closes
    UiMessenger(const UiMessenger&) = delete;
    UiMessenger& operator=(const UiMessenger&) = delete;

    // UI thread. The window that receives the messages, and the handler of
    // received packets (the client's packet handler registry).
    void Open(Platform::Ui::WindowId window, PacketHandler packetHandler);
    // UI thread. Refuses later posts; work still queued finds the messenger
    // closed and is freed unrun when the loop drains its queue at the end
    // (RunPending) or shuts down.
    void Close();
    bool IsOpen() const;

    // Any thread.
    bool PostToUiThread(std::function<void()> call);
    // Any thread. Done: the handler ran (or failed, and it was reported);
    // TimedOut: the 10 s passed, the handler may still run later and the
    // packet stays alive until then; Refused: closed, the packet was not handled.
    Platform::Ui::WaitResult RunPacketOnUiThread(const Remote::PacketPtr& packet,
                                                 std::chrono::milliseconds wait = kPacketWait);

    // The main window's handler of the two messages; nullopt for any other.
    std::optional<std::int64_t> OnMessage(const Platform::Ui::Message& message);

private:
    struct State;
    Platform::Ui::UiLoop& loop_;
    std::shared_ptr<State> state_;
};

}  // namespace Visual
