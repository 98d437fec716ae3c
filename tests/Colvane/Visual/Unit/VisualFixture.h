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

#include "Colvane/Support/ChildProcess.h"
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
class TestBridge final : public Visual::IScriptBridge {
public:
    explicit TestBridge(Html::Engine& engine) : engine_(engine)
    {
        Html::Script::ClassDef def;
        def.name = "TestBizObj";
        def.methods.push_back({"GetAttrValue", [this](Html::Script::CallArgs& a) -> Html::Value {
                                   std::string text;
                                   Core::AttrConverter::AttrToString(&Of(a)->GetAttr(a.String(0)), text);
                                   return Html::Value(text);
                               }});
        def.methods.push_back({"SetAttrValue", [this](Html::Script::CallArgs& a) -> Html::Value {
                                   Core::AttrConverter::FromString(&Of(a)->GetAttr(a.String(0)), a[1].ToString());
                                   return {};
                               }});
        cls_ = engine.GetMachine().DefineClass(std::move(def));
    }
    Html::Value MakeBizObj(Html::View&, const Core::IBizObjPtr& obj) override
    {
        objects.push_back(obj);
        return engine_.GetMachine().CreateObject(cls_, reinterpret_cast<void*>(objects.size()));
    }
    Core::IBizObjPtr GetBizObj(const Html::Value& v) override
    {
        auto index = reinterpret_cast<std::size_t>(engine_.GetMachine().GetInstanceData(v, cls_));
        return index ? objects[index - 1] : nullptr;
    }
    void RegisterHost(Visual::SciterWnd&) override { ++registered; }
    void UnregisterHost(Visual::SciterWnd&) override { ++unregistered; }

    std::vector<Core::IBizObjPtr> objects;
    int registered = 0;
    int unregistered = 0;

private:
    Core::IBizObjPtr Of(Html::Script::CallArgs& a)
    {
        return objects.at(reinterpret_cast<std::size_t>(a.ThisData()) - 1);
    }
    Html::Engine& engine_;
    Html::Script::ClassId cls_ = 0;
};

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
    TestBridge bridge{engine};
    Visual::ScopedUiContext context{{&loop, &windows, &engine}};
    std::vector<std::string> errors;
    Ui::ErrorReporter previousReporter;
};

}  // namespace VisualTest
