#include "Colvane/Visual/WindowUiHost.h"

#include <algorithm>

#include "Colvane/Visual/ModalDialogRegistry.h"
#include "Colvane/Visual/SciterDlg.h"
#include "Colvane/Visual/UiContext.h"
#include "CoreObjLib/Process/MessageList.h"
#include "CoreObjLib/QVExcept.h"
#include "Platform/Ui/Screen.h"

namespace Visual {

namespace Ui = Platform::Ui;

namespace {
constexpr const char* kMsgBoxQuestion = "Common/MsgBoxQuestion.htm";
}

std::uint32_t MessageBoxOwner(std::int32_t window)
{
    if (!HasUiContext())
        return 0;
    Ui::WindowManager& windows = *GetUiContext().windows;
    const auto id = static_cast<Ui::WindowId>(window);
    if (id && windows.Exists(id))
        return id;
    return windows.Active();
}

int WindowUiHost::ShowModalForm(const std::string& form, const Core::IBizObjPtr& obj, const std::string& title, int x,
                                int y, std::int32_t ownerWindow)
{
    SciterDlg dialog(form, obj, SciterDlg::kFramed, x, y, title);
    return dialog.DoModal(MessageBoxOwner(ownerWindow));
}

void WindowUiHost::ShowView(const std::string& form, const Core::IBizObjPtr& obj)
{
    if (!viewHost_)
        QV_THROW("Can't show '{}' in a pane: the docking panes are not available", form);
    viewHost_->ShowPane(form, obj);
}

void WindowUiHost::ShowViewFrom(const std::string& form, const Core::IBizObjPtr& obj, std::int32_t ownerWindow)
{
    if (!viewHost_)
        QV_THROW("Can't show '{}' in a pane: the docking panes are not available", form);
    viewHost_->ShowPaneFrom(form, obj, static_cast<std::uint32_t>(ownerWindow));
}

void WindowUiHost::ShowMessageBox(const std::string& form, const std::shared_ptr<Core::MessageList>& messages,
                                  std::int32_t ownerWindow)
{
    SciterDlg dialog(form, messages, SciterDlg::kFramed, 0, 0, {});
    dialog.DoModal(MessageBoxOwner(ownerWindow));
}

void WindowUiHost::SetWaitCursor(bool on)
{
    waitDepth_ = std::max(0, waitDepth_ + (on ? 1 : -1));
    Ui::Screen::Instance().SetWaitCursor(waitDepth_ > 0);
}

bool WindowUiHost::CloseDialogOf(const Core::IBizObjPtr& obj)
{
    const Ui::WindowId dialog = ModalDialogRegistry::Instance().FindDialogWindow(obj.get());
    if (!dialog)
        return false;
    GetUiContext().windows->RequestClose(dialog);
    return true;
}

void WindowUiHost::CloseWindow(std::int32_t window)
{
    if (window && HasUiContext())
        GetUiContext().windows->RequestClose(static_cast<Ui::WindowId>(window));
}

bool AskQuestion(std::int32_t ownerWindow, const std::string& title, const std::vector<std::string>& lines)
{
    SciterDlg dialog(kMsgBoxQuestion, Core::MessageList::Make(title, lines), SciterDlg::kFramed, 0, 0, {});
    return dialog.DoModal(MessageBoxOwner(ownerWindow)) == SciterDlg::kOK;
}

}  // namespace Visual
