#pragma once
// The docking host of the main window: a zero-size child window that holds
// the docking control, the table of pane records by pane id, the handlers of
// the control's events (attach, action, caption hit) and the pane operations
// the rest of the program uses. Views shown by the show-view action open
// here. Every call reaches the control by member number, as the pane records
// do. UI thread only.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Colvane/Docking/IDockingPaneHost.h"
#include "Colvane/Visual/WindowUiHost.h"
#include "Platform/Automation/Dispatch.h"
#include "Platform/Ui/Window.h"

namespace Platform::Docking {
class DockingControl;
}

namespace Visual {

class Pane;

class DockPaneHostWnd final : public IDockingPaneHost, public IViewHost {
public:
    using WindowId = Platform::Ui::WindowId;
    using PanePtr = std::shared_ptr<Pane>;

    DockPaneHostWnd();
    ~DockPaneHostWnd() override;
    DockPaneHostWnd(const DockPaneHostWnd&) = delete;
    DockPaneHostWnd& operator=(const DockPaneHostWnd&) = delete;

    // Creates the host window under the parent, the control and the table of
    // stored panes (without windows: the control asks for them). A control
    // that cannot be made is logged; the host then works without one.
    void Create(WindowId parent);
    void CreateControl();
    void LoadPanes();

    // Applies a saved layout: closes every pane with an object, gives the text
    // to the control and removes the items the layout holds closed. Empty
    // text: nothing. A text the control refuses throws "COM:{}".
    void LoadLayout(const std::string& text);
    // The control's layout text (empty without a control).
    std::string GetLayoutText();

    // IDockingPaneHost
    void ClosePane(const std::string& title) override;
    void SelectPane(const std::string& title) override;
    void GetPanesCaptions(const std::string& className, std::vector<std::string>& titles) override;
    void CloseAllPanes(const std::string& className) override;
    void EnablePaneWindows(bool enable) override;
    void ShowPane(const std::string& form, const std::shared_ptr<Core::IBizObj>& obj) override;
    std::vector<std::shared_ptr<Core::IBizObj>> GetPaneObjects() override;
    // IViewHost: a pane asked for in a window of another pane opens beside it.
    void ShowPaneFrom(const std::string& form, const std::shared_ptr<Core::IBizObj>& obj,
                      std::int64_t ownerWindow) override;
    // The first pane showing an object of the class; 0 for none.
    int FirstPaneOf(const std::string& className) const;
    // The first layout of a trader without a saved one: the main pane across
    // the top, the side pane a narrower column to its right, the pane below a
    // band across the whole width under both. Panes not open are left out.
    void ArrangeFirstLayout(int main, int side, int below);
    // The id of the pane whose window that is; 0 for none.
    int PaneIdOfWindow(std::int64_t window) const;

    // The control's events.
    void OnAttachPane(const Platform::Automation::DispatchPtr& item);
    void OnPaneAction(int action, const Platform::Automation::DispatchPtr& item);
    void OnPaneCaptionHit(const Platform::Automation::DispatchPtr& item, int x, int y);

    void ClosePaneById(int id);
    void RemovePane(const PanePtr& pane);
    PanePtr FindPaneByTitle(const std::string& title) const;
    PanePtr FindPaneById(int id) const;
    int NextPaneId();

    WindowId GetHwnd() const { return hwnd_; }
    // The control's automation object; null without a control.
    Platform::Automation::IDispatch* Control() const { return dispatch_.get(); }
    Platform::Docking::DockingControl* GetDockingControl() const { return control_.get(); }
    // The pane table, by pane id.
    const std::map<int, PanePtr>& Panes() const { return panes_; }

private:
    class Sink;
    void OnHostDestroyed();

    Platform::Ui::WindowManager* windows_ = nullptr;
    WindowId hwnd_ = 0;
    std::unique_ptr<Platform::Docking::DockingControl> control_;
    Platform::Automation::DispatchPtr dispatch_;
    std::shared_ptr<Sink> sink_;
    std::map<int, PanePtr> panes_;
    int nextId_ = 0;
};

}  // namespace Visual
