#pragma once
// The forms' script reaches the main window's docking panes through the
// script services: this adapter gives the docking host to the "ZODade"
// script functions, and the installer registers it (with the main window as
// the default owner of the forms that scripts show) for as long as the main
// window lives. UI thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Colvane/Script/ScriptServices.h"

namespace Visual {
class IDockingPaneHost;
}

namespace Script {

class PaneHostAdapter final : public IPaneHost {
public:
    explicit PaneHostAdapter(Visual::IDockingPaneHost& host) : host_(host) {}

    void ClosePane(const std::string& caption) override;
    void SelectPane(const std::string& caption) override;
    std::vector<std::string> GetPanesCaptions(const std::string& className) override;
    void CloseAllPanes(const std::string& className) override;
    void EnablePaneWindows(bool enable) override;
    void ShowPane(const std::string& form, const std::shared_ptr<Core::IBizObj>& object) override;

private:
    Visual::IDockingPaneHost& host_;
};

// Registers the panes and the main window in the script services and puts
// back what was there before when it goes.
class ScopedMainWindowServices {
public:
    ScopedMainWindowServices(Visual::IDockingPaneHost& host, std::function<std::int32_t()> mainWindow);
    ~ScopedMainWindowServices();
    ScopedMainWindowServices(const ScopedMainWindowServices&) = delete;
    ScopedMainWindowServices& operator=(const ScopedMainWindowServices&) = delete;

private:
    PaneHostAdapter adapter_;
    IPaneHost* previousPanes_;
    std::function<std::int32_t()> previousMainWindow_;
};

}  // namespace Script
