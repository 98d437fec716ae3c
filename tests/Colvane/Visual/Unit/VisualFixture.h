#pragma once
// A UI loop, windows and an engine whose forms folder is a temporary folder,
// installed for the program's windows; a script bridge that hands business
// objects to scripts as small objects with GetAttrValue and SetAttrValue; and
// a record of the log.
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/Colvane/Support/ChildProcess.h"
#include "tests/Colvane/Support/FakeScriptBridge.h"
#include "Colvane/Visual/MessageListBhv.h"
#include "Colvane/Visual/ScriptBridge.h"
#include "Colvane/Visual/UiContext.h"
#include "CoreObjLib/AttrConverter.h"
#include "CoreObjLib/BizObj.h"
#include "Platform/Html/Document.h"
#include "Platform/Html/Engine.h"
#include "Platform/Html/Script/Machine.h"
#include "Platform/Html/View.h"
#include "Platform/Ui/ErrorReport.h"
#include "Platform/Ui/Screen.h"
#include "Platform/Ui/UiLoop.h"
#include "Platform/Ui/Window.h"

namespace VisualTest {

namespace Html = Platform::Html;
namespace Ui = Platform::Ui;

// Script objects of class "TestBizObj" hold an index into a table of objects.
using TestBridge = ColvaneTest::FakeScriptBridge;

// Enter as the display's page gives it: the key, and for a focused button
// the button's own click (the browser presses a button on Enter).
inline void PressEnter(Html::Document& doc)
{
    doc.KeyDown(13);
    const Html::Element focus = doc.Focus();
    if (focus && focus.Tag() == "button")
        doc.Click(focus);
}

class VisualFixture : public ::testing::Test {
protected:
    VisualFixture()
    {
        engine.SetFormsFolder(dir.Path());
        Visual::RegisterVisualBehaviors(engine);
        Visual::SetScriptBridge(&bridge);
        Ui::Screen::Instance().Reset();
        previousReporter = Ui::SetErrorReporter([this](const Ui::ErrorReport& r) { errors.push_back(r.message); });
    }
    ~VisualFixture() override
    {
        Visual::SetScriptBridge(nullptr);
        Ui::SetErrorReporter(previousReporter);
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

    ColvaneTest::TempDir dir;
    Ui::UiLoop loop;
    Ui::WindowManager windows{loop};
    Html::Engine engine{loop};
    TestBridge bridge{engine, "TestBizObj"};
    Visual::ScopedUiContext context{{&loop, &windows, &engine}};
    std::vector<std::string> errors;
    Ui::ErrorReporter previousReporter;
};

}  // namespace VisualTest
