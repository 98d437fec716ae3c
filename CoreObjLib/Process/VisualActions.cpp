#include "CoreObjLib/Process/VisualActions.h"

#include <exception>
#include <string>

#include "CoreObjLib/Process/MessageList.h"
#include "CoreObjLib/Process/UiHost.h"
#include "CoreObjLib/ProcessCall.h"
#include "CoreObjLib/QVExcept.h"

namespace Visual {

namespace {

using Core::IBizObjPtr;
using Core::IProcessPtr;

IProcessPtr ProcessOf(const Core::VisualAction& action)
{
    IProcessPtr process = action.GetProcess();
    if (!process)
        QV_THROW("Visual action '{}' has no process", action.GetClassName());
    return process;
}

std::string MessageListString(const char* name)
{
    return Core::Meta::ClassInfo<Core::MessageList>::Instance().GetStrings().GetString(name);
}

// The text of the exception in flight (call from a catch block), without
// the source place the log line carries.
std::string FailureText()
{
    try {
        throw;
    } catch (const Core::QVExcept& e) {
        const std::string& text = e.message;
        if (text.starts_with('(')) {
            const std::size_t end = text.find(") ");
            if (end != std::string::npos)
                return text.substr(end + 2);
        }
        return text;
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "Unknown (...) exception";
    }
}

}  // namespace

void ShowMessageList(std::int32_t ownerWindow, bool success, const std::string& title,
                     const std::vector<std::string>& messages)
{
    GetUiHost().ShowMessageBox(success ? kMsgBoxOK : kMsgBoxError, Core::MessageList::Make(title, messages),
                               ownerWindow);
}

bool CheckRestrictions(const IBizObjPtr& target, std::int32_t ownerWindow)
{
    if (!target)
        return true;
    std::vector<std::string> failures;
    target->GetClassInfo().CheckRestrictions(*target, &Core::Meta::ClassInfo<Core::MessageList>::Instance(), failures);
    if (failures.empty())
        return true;
    ShowMessageList(ownerWindow, false, MessageListString("RestrictionFailTitle"), failures);
    return false;
}

bool RunProcessAndReport(Core::IProcess& process, const IBizObjPtr& target, Core::ProcessCall& call, bool showResult)
{
    std::vector<std::string> messages;
    bool succeeded = false;
    {
        IUiHost& host = GetUiHost();
        host.SetWaitCursor(true);
        struct Restore {
            IUiHost& host;
            ~Restore() { host.SetWaitCursor(false); }
        } restore{host};
        succeeded = process.Run(call, target, messages);
    }
    if (showResult && !messages.empty())
        ShowProcessResult(call.ownerWindow, process, succeeded, messages);
    return succeeded;
}

void ShowProcessResult(std::int32_t ownerWindow, const Core::IProcess& process, bool succeeded,
                       const std::vector<std::string>& messages)
{
    ShowMessageList(ownerWindow, succeeded,
                    succeeded ? process.GetDisplayName() : MessageListString("ProcessErrorTitle"), messages);
}

bool RunCheckedProcess(Core::IProcess& process, const IBizObjPtr& target, Core::ProcessCall& call, bool showResult)
{
    if (!CheckRestrictions(target, call.ownerWindow))
        return false;
    return RunProcessAndReport(process, target, call, showResult);
}

void ShowFormAction::DeclareAttrs(Decl& d)
{
    COLVANE_ATTR(d, Form);
    COLVANE_ATTR(d, ShowResult);
    COLVANE_ATTR(d, X);
    COLVANE_ATTR(d, Y);
}

void ShowFormAction::Run(Core::ProcessCall& call)
{
    IProcessPtr process = ProcessOf(*this);
    IBizObjPtr obj = process->GetTargetObject(call);
    for (;;) {
        const int result =
            GetUiHost().ShowModalForm(Form.Get(), obj, process->ScreenName.Get(), X.Get(), Y.Get(), call.ownerWindow);
        if (result != drOK)
            return;
        if (RunCheckedProcess(*process, obj, call, ShowResult.Get()))
            return;
    }
}

void ShowViewAction::DeclareAttrs(Decl& d)
{
    COLVANE_ATTR(d, Form);
}

void ShowViewAction::Run(Core::ProcessCall& call)
{
    try {
        IBizObjPtr obj = ProcessOf(*this)->GetTargetObject(call);
        GetUiHost().ShowViewFrom(Form.Get(), obj, call.ownerWindow);
    } catch (...) {
        // Logged, and said to the trader who asked for the view.
        Core::LogCurrentException(__FILE__, __LINE__);
        try {
            ShowMessageList(call.ownerWindow, false, MessageListString("ProcessErrorTitle"), {FailureText()});
        }
        QV_CATCH_ALL_LOG
    }
}

void NoAction::DeclareAttrs(Decl& d)
{
    COLVANE_ATTR(d, ShowResult);
}

void NoAction::Run(Core::ProcessCall& call)
{
    IProcessPtr process = ProcessOf(*this);
    IBizObjPtr obj = process->GetTargetObject(call);
    RunCheckedProcess(*process, obj, call, ShowResult.Get());
}

void CloseFormAction::DeclareAttrs(Decl& d)
{
    COLVANE_ATTR(d, ShowResult);
}

void CloseFormAction::Run(Core::ProcessCall& call)
{
    IProcessPtr process = ProcessOf(*this);
    IBizObjPtr obj = process->GetTargetObject(call);
    if (!RunProcessAndReport(*process, obj, call, ShowResult.Get()))
        return;
    if (!GetUiHost().CloseDialogOf(obj))
        GetUiHost().CloseWindow(call.ownerWindow);
}

}  // namespace Visual
