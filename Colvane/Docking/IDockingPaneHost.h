#pragma once
// What forms, script objects and view actions do with the docking panes of
// the main window. Titles are compared exactly; class names too (an empty
// class name in CloseAllPanes means every class). UI thread only.
#include <memory>
#include <string>
#include <vector>

namespace Core {
class IBizObj;
}

namespace Visual {

class IDockingPaneHost {
public:
    virtual ~IDockingPaneHost() = default;
    // Closes the first pane whose window shows that title; nothing when none does.
    virtual void ClosePane(const std::string& title) = 0;
    // Selects the first pane whose window shows that title.
    virtual void SelectPane(const std::string& title) = 0;
    // Appends the titles of the panes that show an object of that class.
    virtual void GetPanesCaptions(const std::string& className, std::vector<std::string>& titles) = 0;
    // Closes every pane that shows an object of that class (empty: any object).
    virtual void CloseAllPanes(const std::string& className) = 0;
    virtual void EnablePaneWindows(bool enable) = 0;
    // Opens the form on the object in a new floating pane; a singleton object
    // that a pane already shows selects that pane instead.
    virtual void ShowPane(const std::string& form, const std::shared_ptr<Core::IBizObj>& obj) = 0;
    // The object of every pane in pane order; null for a pane without window.
    virtual std::vector<std::shared_ptr<Core::IBizObj>> GetPaneObjects() = 0;
};

}  // namespace Visual
