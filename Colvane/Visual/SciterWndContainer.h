#pragma once
// What an object that hosts a form's window offers the form's script: the
// main window, a dialog (its own host) and a docking pane. The defaults do
// nothing, so only the hosts that keep settings or size a pane override them.
#include <memory>
#include <string>
#include <utility>

namespace Core {
class IBizObj;
}

namespace Visual {

class ISciterWndContainer {
public:
    virtual ~ISciterWndContainer() = default;
    virtual std::string GetStoredSettings(const std::string& id) { return {}; }
    virtual void SetStoredSettings(const std::string& id, const std::string& text) {}
    // The window's title changed (a dialog's caption, a pane's caption).
    virtual void SetCaption(const std::string& text) {}
    virtual void SetPaneSize(int width, int height) {}
    // Width and height of the client area.
    virtual std::pair<int, int> GetClientSize() { return {0, 0}; }
    // The object of the window this one was opened from, while that window
    // is open; null otherwise.
    virtual std::shared_ptr<Core::IBizObj> GetOpenerObject() { return nullptr; }
};

}  // namespace Visual
