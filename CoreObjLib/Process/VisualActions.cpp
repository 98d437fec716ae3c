#include "CoreObjLib/Process/VisualActions.h"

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

// True when the object satisfies its restrictions; otherwise shows them.
bool RestrictionsHold(Core::IBizObj& obj, const Core::ProcessCall& call)
{
    std::vector<std::string> failures;
    obj.GetClassInfo().CheckRestrictions(obj, &Core::Meta::ClassInfo<Core::MessageList>::Instance(), failures);
    if (failures.empty())
        return true;
    GetUiHost().ShowMessageBox(
        kMsgBoxError, Core::MessageList::Make(MessageListString("RestrictionFailTitle"), failures), call.ownerWindow);
    return false;
}

// Runs the process under the wait cursor; reports its messages when asked.
bool RunProcess(Core::IProcess& process, Core::ProcessCall& call, const IBizObjPtr& obj, bool showResult)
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
        succeeded = process.Run(call, obj, messages);
    }
    if (showResult && !messages.empty()) {
        if (succeeded)
            GetUiHost().ShowMessageBox(kMsgBoxOK, Core::MessageList::Make(process.GetDisplayName(), messages),
                                       call.ownerWindow);
        else
            GetUiHost().ShowMessageBox(kMsgBoxError,
                                       Core::MessageList::Make(MessageListString("ProcessErrorTitle"), messages),
                                       call.ownerWindow);
    }
    return succeeded;
}

}  // namespace

void ShowFormAction::DeclareAttrs(Decl& d)
{
    d.Attr(&ShowFormAction::Form, "Form");
    d.Attr(&ShowFormAction::ShowResult, "ShowResult");
    d.Attr(&ShowFormAction::X, "X");
    d.Attr(&ShowFormAction::Y, "Y");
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
        if (!RestrictionsHold(*obj, call))
            continue;
        if (RunProcess(*process, call, obj, ShowResult.Get()))
            return;
    }
}

void ShowViewAction::DeclareAttrs(Decl& d)
{
    d.Attr(&ShowViewAction::Form, "Form");
}

void ShowViewAction::Run(Core::ProcessCall& call)
{
    try {
        IBizObjPtr obj = ProcessOf(*this)->GetTargetObject(call);
        GetUiHost().ShowView(Form.Get(), obj);
    }
    QV_CATCH_ALL_LOG
}

void NoAction::DeclareAttrs(Decl& d)
{
    d.Attr(&NoAction::ShowResult, "ShowResult");
}

void NoAction::Run(Core::ProcessCall& call)
{
    IProcessPtr process = ProcessOf(*this);
    IBizObjPtr obj = process->GetTargetObject(call);
    // A process that works on no object (opening a folder) has nothing to check.
    if (obj && !RestrictionsHold(*obj, call))
        return;
    RunProcess(*process, call, obj, ShowResult.Get());
}

void CloseFormAction::DeclareAttrs(Decl& d)
{
    d.Attr(&CloseFormAction::ShowResult, "ShowResult");
}

void CloseFormAction::Run(Core::ProcessCall& call)
{
    IProcessPtr process = ProcessOf(*this);
    IBizObjPtr obj = process->GetTargetObject(call);
    if (!RunProcess(*process, call, obj, ShowResult.Get()))
        return;
    if (!GetUiHost().CloseDialogOf(obj))
        GetUiHost().CloseWindow(call.ownerWindow);
}

}  // namespace Visual
