#include "Colvane/Script/PaneHostAdapter.h"

#include "Colvane/Docking/IDockingPaneHost.h"

namespace Script {

void PaneHostAdapter::ClosePane(const std::string& caption)
{
    host_.ClosePane(caption);
}

void PaneHostAdapter::SelectPane(const std::string& caption)
{
    host_.SelectPane(caption);
}

std::vector<std::string> PaneHostAdapter::GetPanesCaptions(const std::string& className)
{
    std::vector<std::string> captions;
    host_.GetPanesCaptions(className, captions);
    return captions;
}

void PaneHostAdapter::CloseAllPanes(const std::string& className)
{
    host_.CloseAllPanes(className);
}

void PaneHostAdapter::EnablePaneWindows(bool enable)
{
    host_.EnablePaneWindows(enable);
}

void PaneHostAdapter::ShowPane(const std::string& form, const std::shared_ptr<Core::IBizObj>& object)
{
    host_.ShowPane(form, object);
}

ScopedMainWindowServices::ScopedMainWindowServices(Visual::IDockingPaneHost& host,
                                                   std::function<std::int32_t()> mainWindow)
    : adapter_(host),
      previousPanes_(GetScriptServices().panes),
      previousMainWindow_(std::move(GetScriptServices().mainWindow))
{
    GetScriptServices().panes = &adapter_;
    GetScriptServices().mainWindow = std::move(mainWindow);
}

ScopedMainWindowServices::~ScopedMainWindowServices()
{
    GetScriptServices().panes = previousPanes_;
    GetScriptServices().mainWindow = std::move(previousMainWindow_);
}

}  // namespace Script
