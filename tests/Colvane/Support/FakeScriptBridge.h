#pragma once
// A script bridge for tests and test hosts: business objects reach the forms'
// scripts as small objects of one class (by default the program's
// "QVBizObj") with GetAttrValue and SetAttrValue, each holding an index into
// the table of the objects handed over.
#include <cstddef>
#include <string>
#include <vector>

#include "Colvane/Visual/ScriptBridge.h"
#include "CoreObjLib/AttrConverter.h"
#include "CoreObjLib/BizObj.h"
#include "Platform/Html/Engine.h"
#include "Platform/Html/Script/Machine.h"
#include "Platform/Html/Value.h"

namespace ColvaneTest {

class FakeScriptBridge final : public Visual::IScriptBridge {
public:
    explicit FakeScriptBridge(Platform::Html::Engine& engine, std::string className = "QVBizObj") : engine_(engine)
    {
        namespace Html = Platform::Html;
        Html::Script::ClassDef def;
        def.name = std::move(className);
        def.methods.push_back({"GetAttrValue", [this](Html::Script::CallArgs& a) -> Html::Value {
                                   std::string text;
                                   Core::AttrConverter::AttrToString(&Of(a).GetAttr(a.String(0)), text);
                                   return Html::Value(text);
                               }});
        def.methods.push_back({"SetAttrValue", [this](Html::Script::CallArgs& a) -> Html::Value {
                                   Core::AttrConverter::FromString(&Of(a).GetAttr(a.String(0)), a[1].ToString());
                                   return {};
                               }});
        cls_ = engine.GetMachine().DefineClass(std::move(def));
    }
    Platform::Html::Value MakeBizObj(Platform::Html::View&, const Core::IBizObjPtr& obj) override
    {
        objects.push_back(obj);
        return engine_.GetMachine().CreateObject(cls_, reinterpret_cast<void*>(objects.size()));
    }
    Core::IBizObjPtr GetBizObj(const Platform::Html::Value& v) override
    {
        auto index = reinterpret_cast<std::size_t>(engine_.GetMachine().GetInstanceData(v, cls_));
        return index ? objects[index - 1] : nullptr;
    }
    void RegisterHost(Visual::SciterWnd&) override { ++registered; }
    void UnregisterHost(Visual::SciterWnd&) override { ++unregistered; }

    std::vector<Core::IBizObjPtr> objects;  // the objects handed over, in order
    int registered = 0;
    int unregistered = 0;

private:
    Core::IBizObj& Of(Platform::Html::Script::CallArgs& a)
    {
        return *objects.at(reinterpret_cast<std::size_t>(a.ThisData()) - 1);
    }
    Platform::Html::Engine& engine_;
    Platform::Html::Script::ClassId cls_ = 0;
};

}  // namespace ColvaneTest
