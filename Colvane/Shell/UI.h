#pragma once
// What the rest of the program asks of the main window. Null until the main
// window registers itself and again after it has closed.
#include <functional>
#include <string>

namespace Visual {

// Kinds of ShowMessageBox.
enum MessageBoxKind : int {
    mbOk = 0,  // "Common//MsgBoxOK.htm", title "OK"
    mbError = 1,  // "Common//MsgBoxError.htm", title "Error!"
    mbWrongVersion = 2,  // "Common//WrongVersion.htm", no title
};

class IUI {
public:
    virtual ~IUI() = default;
    // Starts (true) or stops the periodic saving of the window layout.
    virtual void SetAutoSaveLayout(bool enabled) = 0;
    // Any thread: runs the callable later on the UI thread; false when it
    // cannot be posted (the window is gone), and the callable is dropped.
    virtual bool RunOnUIThread(std::function<void()> work) { return false; }
    // UI thread: shows the text in a modal message box of that kind and
    // returns when it is closed.
    virtual void ShowMessageBox(int kind, const std::string& text) {}
};

IUI* GetUI();
void SetUI(IUI* ui);

}  // namespace Visual
