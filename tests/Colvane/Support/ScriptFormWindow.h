#pragma once
// A window showing a form bound to one object, without the program's window
// classes: its script reaches the object through view.GetBizObj().
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Colvane/Script/HostRegistry.h"
#include "Colvane/Script/QVBizObj.h"
#include "Platform/Html/Engine.h"
#include "Platform/Html/View.h"

namespace ColvaneTest {

class ScriptFormWindow : public Script::IScriptHost, public Platform::Html::EventHandler {
public:
    ScriptFormWindow(Platform::Html::Engine& engine, std::uint64_t id, Core::IBizObjPtr obj)
        : view(engine, id), obj_(std::move(obj))
    {
        view.SetEventHandler(this);
        view.SetViewMethods({"GetBizObj"});
        Script::HostRegistry::Instance().RegisterHost(*this);
    }
    ~ScriptFormWindow() override
    {
        view.Unload();
        Script::HostRegistry::Instance().UnregisterHost(*this);
    }
    std::uint64_t GetWindowHandle() const override { return view.Window(); }
    Platform::Html::Script::Machine& GetScriptMachine() const override { return view.GetEngine().GetMachine(); }
    Core::IBizObjPtr GetBizObj() const override { return obj_; }
    std::uint32_t Subscription() const override { return Platform::Html::Group::ScriptCall; }
    bool OnScriptCall(const Platform::Html::Element&, const std::string& name,
                      const std::vector<Platform::Html::Value>&, Platform::Html::Value& result) override
    {
        if (name != "GetBizObj")
            return false;
        result = obj_
            ? Script::IQVBizObj::ToScriptObject(GetScriptMachine(), std::make_unique<Script::QVBizObjStrong>(obj_))
            : Platform::Html::Value::Null();
        return true;
    }

    Platform::Html::View view;

private:
    Core::IBizObjPtr obj_;
};

}  // namespace ColvaneTest
