#pragma once
// The main window: the toolbar strip ("MainToolbar/Toolbar.htm") that owns
// the docking host, carries the title with the connection, keeps the process
// alive while it exists and offers the rest of the program the UI services
// (IUI). The connection's part (the Connected subscription, the connect
// form) is given by the session as hooks. UI thread only,
// except the IUI operations marked for any thread.
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Colvane/Docking/DockPaneHostWnd.h"
#include "Colvane/Docking/UI.h"
#include "Colvane/Visual/SciterWnd.h"

namespace Visual {

class MainToolbar final : public SciterWnd, public IUI {
public:
    static constexpr const char* kForm = "MainToolbar/Toolbar.htm";
    static constexpr std::int64_t kAutoSaveTimer = 1;
    static constexpr std::chrono::milliseconds kAutoSavePeriod{300000};
    static constexpr int kInitialWidth = 550;
    static constexpr int kInitialHeight = 40;

    // What the session adds: what runs once the window is shown (the
    // Connected subscription, the connect form).
    struct Hooks {
        std::function<void(MainToolbar&)> onShown;
        // The title while connected; empty: not connected (the program's title).
        std::function<std::string()> connectedTitle;
        // First thing when the window closes: the session ends before the
        // window and its UI services go.
        std::function<void()> onClose;
    };

    MainToolbar();
    explicit MainToolbar(Hooks hooks);
    ~MainToolbar() override;

    // Creates and shows the window (it places itself, makes the docking host
    // and sets its title); false when the window could not be created.
    bool Create();
    // The stored layout, at most once per process: a text that cannot be
    // read is logged and the control keeps its default arrangement; the
    // stored panes are kept. Then automatic saving as the settings say.
    void RestoreLayout();
    // At the first connection of the process: the first layout when no
    // layout is stored or the stored one could not be read (a stored one
    // that was read, even of no panes, wins).
    void OpenFirstLayoutIfNoneSaved();
    // The desk with the server's futures, Messages beside it and Orders &
    // trades below; a view already open is arranged, not opened again.
    void OpenFirstLayout();
    DockPaneHostWnd& DockHost() { return dockHost_; }
    // Closes the window without the question a close while connected asks
    // (the program is told to end: SIGINT, SIGTERM).
    void CloseWithoutAsking();
    bool IsAutoSaving() const { return autoSave_; }

    // IUI
    bool CheckRestrictions(const std::shared_ptr<Core::IBizObj>& object) override;
    bool PostToUiThread(std::function<void()> call) override;
    void UpdateTitle() override;
    void SaveLayout() override;
    Platform::Ui::WindowId GetHwnd() override { return SciterWnd::GetHwnd(); }
    IDockingPaneHost* GetDockingPaneHost() override { return &dockHost_; }
    void ShowMessageBox(int type, const std::string& text) override;
    void SetLogViewer(const std::shared_ptr<ILoggerViewer>& viewer) override;
    void SetAutoSaveLayout(bool enabled) override;

    // The toolbar's commands: id, caption, class and process they run.
    struct Command {
        const char* id;
        const char* caption;
        const char* className;
        const char* process;
    };
    static const std::vector<Command>& Commands();
    // Whether the command's class and process exist in this build.
    static bool IsAvailable(const Command& command);
    std::vector<std::string> ViewMethodNames() const override;

protected:
    bool OnWindowMessage(const Platform::Ui::Message& msg, std::int64_t& result) override;
    bool OnClose() override;
    void OnShown() override;
    bool HandleViewMethod(const std::string& name, const std::vector<Platform::Html::Value>& args,
                          Platform::Html::Value& result) override;

private:
    void RunCommand(const std::string& id);
    void MarkCommands();
    // Along the top of the work area, full width, as high as the strip's
    // rows; the docked panes fill the rest. Where the trader left the window
    // elsewhere (a stored position), it stays there, kept on the screen.
    void Place();
    // The strip in its compact form (smaller captions) or not.
    void SetCompact(bool compact);
    bool alongTop_ = true;
    int stripWidth_ = 0;
    int compactWidth_ = 0;  // the same in the compact form
    void DetachLogSink();

    Hooks hooks_;
    UiMessenger messenger_;
    DockPaneHostWnd dockHost_;
    bool autoSave_ = false;
    // The stored layout could not be read: it is not written over automatically.
    bool keepStoredLayout_ = false;
    // Message boxes: one at a time; what comes while one is open waits, per
    // kind, a few texts kept and every one counted.
    struct WaitingBoxes {
        std::vector<std::string> texts;
        std::size_t count = 0;
    };
    bool boxOpen_ = false;
    WaitingBoxes waitingBoxes_[3];
    void ShowOneBox(int type, const std::vector<std::string>& lines);
    bool logSinkAttached_ = false;
    bool askBeforeClose_ = true;
    bool firstLayoutChecked_ = false;
};

// Runs the main window: makes it the current UI, creates it and runs the UI
// loop while it exists. 1 when it could not be created, else 0.
int RunMainWindow(MainToolbar& toolbar);

}  // namespace Visual
