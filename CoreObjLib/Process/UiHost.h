#pragma once
// What processes need of the application shell to reach the user: modal forms,
// docked views, message boxes, the wait cursor and closing windows. The shell
// installs its own host; until then, and in tests, a headless host answers
// from a script and records what would have been shown.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CoreObjLib/Value.h"

namespace Core {
class MessageList;
}

namespace Visual {

// The result of a modal form.
enum DialogResult : int {
    drOK = 1,
    drCancel = 2,
};

// The message-box forms.
inline constexpr const char* kMsgBoxOK = "Common/MsgBoxOK.htm";
inline constexpr const char* kMsgBoxError = "Common/MsgBoxError.htm";

class IUiHost {
public:
    virtual ~IUiHost() = default;
    // Shows the form as a modal dialog on the object; returns how it ended.
    virtual int ShowModalForm(const std::string& form, const Core::IBizObjPtr& obj, const std::string& title, int x,
                              int y, std::int32_t ownerWindow) = 0;
    // Opens the form as a docked, non-modal view bound to the object.
    virtual void ShowView(const std::string& form, const Core::IBizObjPtr& obj) = 0;
    // The same, asked for in a window (0: none); a host that docks its views
    // opens it next to that window.
    virtual void ShowViewFrom(const std::string& form, const Core::IBizObjPtr& obj, std::int32_t ownerWindow)
    {
        (void)ownerWindow;
        ShowView(form, obj);
    }
    // Shows a message-box form with the list (its title and lines), modally.
    virtual void ShowMessageBox(const std::string& form, const std::shared_ptr<Core::MessageList>& messages,
                                std::int32_t ownerWindow) = 0;
    virtual void SetWaitCursor(bool on) = 0;
    // Asks the modal dialog that shows the object to close; false when no
    // dialog shows it.
    virtual bool CloseDialogOf(const Core::IBizObjPtr& obj) = 0;
    // Asks the window to close.
    virtual void CloseWindow(std::int32_t window) = 0;
};

// The installed host; the headless one while none is.
IUiHost& GetUiHost();
// Installs a host (not owned); null goes back to the headless one.
void SetUiHost(IUiHost* host);

// The host without a display: every modal form ends as its script says
// (Cancel when the script is empty); everything shown is recorded.
class HeadlessUiHost final : public IUiHost {
public:
    struct Dialog {
        std::string form;
        Core::IBizObjPtr object;
        std::string title;
        int x = 0;
        int y = 0;
        std::int32_t ownerWindow = 0;
    };
    struct MessageBox {
        std::string form;
        std::string title;
        std::vector<std::string> lines;
    };
    struct View {
        std::string form;
        Core::IBizObjPtr object;
    };
    // One step of the script: may change the object as a user would, returns
    // the dialog's result.
    using Step = std::function<int(const Core::IBizObjPtr&)>;

    void Push(Step step) { script.push_back(std::move(step)); }
    void Push(int result)
    {
        script.push_back([result](const Core::IBizObjPtr&) { return result; });
    }
    // Forgets the script and everything recorded.
    void Reset();

    int ShowModalForm(const std::string& form, const Core::IBizObjPtr& obj, const std::string& title, int x, int y,
                      std::int32_t ownerWindow) override;
    void ShowView(const std::string& form, const Core::IBizObjPtr& obj) override;
    void ShowMessageBox(const std::string& form, const std::shared_ptr<Core::MessageList>& messages,
                        std::int32_t ownerWindow) override;
    void SetWaitCursor(bool on) override;
    bool CloseDialogOf(const Core::IBizObjPtr& obj) override;
    void CloseWindow(std::int32_t window) override { closedWindows.push_back(window); }

    std::deque<Step> script;
    std::vector<Dialog> dialogs;
    std::vector<View> views;
    std::vector<MessageBox> messageBoxes;
    // Objects shown by open dialogs (CloseDialogOf answers from them).
    std::vector<Core::IBizObjPtr> openDialogs;
    std::vector<Core::IBizObjPtr> closedDialogs;
    std::vector<std::int32_t> closedWindows;
    int waitCursorDepth = 0;
    // How often the wait cursor was turned on.
    int waitCursorRuns = 0;
};

// The headless host of the program (installed while no other is).
HeadlessUiHost& GetHeadlessUiHost();

}  // namespace Visual
