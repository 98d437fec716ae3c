#include "CoreObjLib/Process/UiHost.h"

#include <algorithm>

#include "CoreObjLib/Process/MessageList.h"

namespace Visual {

namespace {
IUiHost* installed = nullptr;
}

HeadlessUiHost& GetHeadlessUiHost()
{
    static HeadlessUiHost host;
    return host;
}

IUiHost& GetUiHost()
{
    return installed ? *installed : GetHeadlessUiHost();
}

void SetUiHost(IUiHost* host)
{
    installed = host;
}

void HeadlessUiHost::Reset()
{
    script.clear();
    dialogs.clear();
    views.clear();
    messageBoxes.clear();
    openDialogs.clear();
    closedDialogs.clear();
    closedWindows.clear();
    waitCursorDepth = 0;
    waitCursorRuns = 0;
}

int HeadlessUiHost::ShowModalForm(const std::string& form, const Core::IBizObjPtr& obj, const std::string& title, int x,
                                  int y, std::int32_t ownerWindow)
{
    dialogs.push_back({form, obj, title, x, y, ownerWindow});
    if (script.empty())
        return drCancel;
    Step step = std::move(script.front());
    script.pop_front();
    return step(obj);
}

void HeadlessUiHost::ShowView(const std::string& form, const Core::IBizObjPtr& obj)
{
    views.push_back({form, obj});
}

void HeadlessUiHost::ShowMessageBox(const std::string& form, const std::shared_ptr<Core::MessageList>& messages,
                                    std::int32_t)
{
    messageBoxes.push_back({form, messages->Title.Get(), messages->GetLines()});
}

void HeadlessUiHost::SetWaitCursor(bool on)
{
    waitCursorDepth += on ? 1 : -1;
    if (on)
        ++waitCursorRuns;
}

bool HeadlessUiHost::CloseDialogOf(const Core::IBizObjPtr& obj)
{
    if (std::find(openDialogs.begin(), openDialogs.end(), obj) == openDialogs.end())
        return false;
    closedDialogs.push_back(obj);
    return true;
}

}  // namespace Visual
