#pragma once
// The program's host of the visual actions: modal forms and message boxes are
// HTML dialogs owned by our own windows, the wait cursor is the screen's, and
// closing goes through the modal dialog registry and posted close requests.
// Views open in docking panes through the view host, which the docking host
// installs; until then showing a view fails with a clear error (which the
// view action logs). UI thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "CoreObjLib/Process/UiHost.h"

namespace Visual {

// Opens a form on an object in a docking pane.
class IViewHost {
public:
    virtual ~IViewHost() = default;
    virtual void ShowPane(const std::string& form, const Core::IBizObjPtr& obj) = 0;
    // The same, asked for in a window (0: none): a host that docks its panes
    // places the new one next to that window's pane.
    virtual void ShowPaneFrom(const std::string& form, const Core::IBizObjPtr& obj, std::int64_t ownerWindow)
    {
        (void)ownerWindow;
        ShowPane(form, obj);
    }
};

class WindowUiHost final : public IUiHost {
public:
    // The view host is not owned; null until the docking host exists.
    void SetViewHost(IViewHost* host) { viewHost_ = host; }
    IViewHost* GetViewHost() const { return viewHost_; }

    int ShowModalForm(const std::string& form, const Core::IBizObjPtr& obj, const std::string& title, int x, int y,
                      std::int32_t ownerWindow) override;
    void ShowView(const std::string& form, const Core::IBizObjPtr& obj) override;
    void ShowViewFrom(const std::string& form, const Core::IBizObjPtr& obj, std::int32_t ownerWindow) override;
    void ShowMessageBox(const std::string& form, const std::shared_ptr<Core::MessageList>& messages,
                        std::int32_t ownerWindow) override;
    void SetWaitCursor(bool on) override;
    bool CloseDialogOf(const Core::IBizObjPtr& obj) override;
    void CloseWindow(std::int32_t window) override;

private:
    IViewHost* viewHost_ = nullptr;
    int waitDepth_ = 0;
};

// The owner of a message box: the window when it exists, else our own
// active window, else none.
std::uint32_t MessageBoxOwner(std::int32_t window);

// A question box ("Common/MsgBoxQuestion.htm") with the title and lines;
// true when the user answered yes.
bool AskQuestion(std::int32_t ownerWindow, const std::string& title, const std::vector<std::string>& lines);

}  // namespace Visual
