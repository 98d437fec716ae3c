#pragma once
// A main window's interface that does nothing, for tests that need one
// operation of it.
#include "Colvane/Docking/UI.h"

namespace ShellTest {

struct StubUI : Visual::IUI {
    bool CheckRestrictions(const std::shared_ptr<Core::IBizObj>&) override { return true; }
    bool PostToUiThread(std::function<void()>) override { return false; }
    void UpdateTitle() override {}
    void SaveLayout() override {}
    Platform::Ui::WindowId GetHwnd() override { return 0; }
    Visual::IDockingPaneHost* GetDockingPaneHost() override { return nullptr; }
    void ShowMessageBox(int, const std::string&) override {}
    void SetLogViewer(const std::shared_ptr<Visual::ILoggerViewer>&) override {}
    void SetAutoSaveLayout(bool) override {}
};

}  // namespace ShellTest
