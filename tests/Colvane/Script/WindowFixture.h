#pragma once
// The program's own windows on a UI loop, an engine whose forms folder is a
// temporary folder, and the script bridge installed: forms reach business
// objects through `view` and the script classes as they do in the program.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Colvane/Script/ScriptBridge.h"
#include "tests/Colvane/Support/ChildProcess.h"
#include "Colvane/Visual/SciterDlg.h"
#include "Colvane/Visual/UiContext.h"
#include "Platform/Html/Document.h"
#include "Platform/Ui/ErrorReport.h"
#include "Platform/Ui/Screen.h"
#include "Platform/Ui/UiLoop.h"
#include "Platform/Ui/Window.h"
#include "tests/Colvane/Script/ScriptFixture.h"

namespace ScriptTest {

class WindowFixture : public ::testing::Test {
protected:
    WindowFixture()
    {
        UseClasses();
        engine.SetFormsFolder(dir.Path());
        Platform::Ui::Screen::Instance().Reset();
        previousReporter_ =
            Platform::Ui::SetErrorReporter([this](const Platform::Ui::ErrorReport& r) { errors.push_back(r.message); });
    }
    ~WindowFixture() override
    {
        Drain();
        Platform::Ui::SetErrorReporter(previousReporter_);
        Runs().clear();
    }

    void WriteForm(const std::string& name, const std::string& html)
    {
        const auto path = dir.Path() / name;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path) << html;
    }
    // Runs posted work until nothing is left.
    void Drain()
    {
        while (loop.RunPending() > 0) {}
    }
    // A plain window of the program showing the form.
    std::unique_ptr<Visual::SciterWnd> Show(const std::string& form, Core::IBizObjPtr obj)
    {
        auto wnd = std::make_unique<Visual::SciterWnd>(nullptr, form, std::move(obj));
        wnd->CreateFrame(0, 0, 0, Platform::Ui::Rect::FromSize(0, 0, 800, 600));
        Drain();
        return wnd;
    }
    static Platform::Html::Document& Doc(Visual::SciterWnd& wnd) { return wnd.GetView()->GetDocument(); }
    static std::string Text(Visual::SciterWnd& wnd, const std::string& selector)
    {
        return Doc(wnd).Select(selector).Text();
    }
    // The text of the script error the code raises in the window ("no error" when none).
    static std::string ErrorIn(Platform::Html::View& view, const std::string& code)
    {
        try {
            view.Eval(code);
        } catch (const Platform::Html::Script::ScriptError& e) {
            return Stripped(e.what());
        }
        return "no error";
    }

    ColvaneTest::TempDir dir;
    Platform::Ui::UiLoop loop;
    Platform::Ui::WindowManager windows{loop};
    Platform::Html::Engine engine{loop};
    Script::ScopedScriptBridge bridge{engine};
    Visual::ScopedUiContext context{{&loop, &windows, &engine}};
    std::vector<std::string> errors;

private:
    Platform::Ui::ErrorReporter previousReporter_;
};

}  // namespace ScriptTest
