#include "Colvane/Script/QVBizObj.h"

#include <vector>

#include "Colvane/Script/Members.h"
#include "Colvane/Script/QVAttr.h"
#include "Colvane/Script/ScriptServices.h"
#include "CoreObjLib/AttrConverter.h"
#include "CoreObjLib/AttrPath.h"
#include "CoreObjLib/BizObj.h"
#include "CoreObjLib/IProcess.h"
#include "CoreObjLib/Meta/BizObjFactory.h"
#include "CoreObjLib/ProcessCall.h"
#include "Platform/System/ThreadCheck.h"

namespace Script {

namespace {

constexpr const char* kQVBizObjSource = "Script/QVBizObj";
constexpr const char* kQVBizObjClass = "QVBizObj";

using Platform::Html::Value;
using Platform::Html::Script::ArgumentError;
using Platform::Html::Script::CallArgs;
using Platform::Html::Script::ClassDef;
using Platform::Html::Script::Machine;
using Platform::Html::Script::ScriptError;

IQVBizObj& Holder(CallArgs& a)
{
    return IQVBizObj::FromScriptObject(a.GetMachine(), a.This());
}

// The window of the element's root; 0 for a value that carries no element
// or an element that is in no window.
std::int32_t OwnerOf(const Value& v)
{
    return static_cast<std::int32_t>(v.AsElement().Window());
}

std::int32_t MainWindow()
{
    const auto& main = GetScriptServices().mainWindow;
    return main ? main() : 0;
}

Core::Meta::IClassInfo& FindClass(const std::string& name)
{
    return *Core::Meta::BizObjFactory::Instance().FindClassInfo(name, true);
}

Value RunProcess(CallArgs& a)
{
    std::int32_t owner = MainWindow();
    std::string className;
    std::string processName;
    Core::IBizObjPtr obj;
    if (a.IsClassCall()) {
        className = a.String(0);
        processName = a.String(1);
        if (a.Count() == 3)
            owner = OwnerOf(a[2]);
    } else {
        processName = a.String(0);
        if (a.Count() >= 2 && !a[1].IsNullOrUndefined())
            owner = OwnerOf(a[1]);
        obj = Holder(a).RequireBizObj();
        className = obj->GetClassName();
    }
    Core::ProcessCall call = Core::ProcessCall::ProcessCallForObject(className, obj, obj, owner);
    // The call's text, as a grid gives the clicked column's path.
    if (!a.IsClassCall() && a.Count() == 3)
        call.text = a.String(2);
    call.Run(processName);
    return Value::Null();
}

Value RunProcessWithoutCheck(CallArgs& a)
{
    if (a.IsClassCall())
        throw ScriptError(
            "RunProcessWithoutCheck available only for obj instance e.q view.GetBizObj(this).RunProcess(...);");
    const std::string processName = a.String(0);
    const std::int32_t owner = a.Count() == 2 ? OwnerOf(a[1]) : MainWindow();
    Core::IBizObjPtr obj = Holder(a).RequireBizObj();
    Core::ProcessCall call = Core::ProcessCall::ProcessCallForObject(obj->GetClassName(), obj, obj, owner);
    Core::IProcessPtr process = obj->GetClassInfo().FindProcess(processName, true);
    std::vector<std::string> messages;  // nothing is shown
    process->Run(call, obj, messages);
    return Value::Null();
}

Value SubscribeOnAttr(CallArgs& a)
{
    const std::string path = a.String(0);
    const Platform::Html::Element element = a.GetElement(1);
    std::string method = "OnAttrChanged";
    if (a.Count() >= 3 && !a[2].IsNullOrUndefined())
        method = a[2].FunctionName();
    const bool perTurn = a.Count() >= 4 && a[3].IsBool() && a[3].AsBool();
    Holder(a).GetAttrEntry(path).Subscribe(a.GetMachine(), element, std::move(method), perTurn);
    return {};
}

Value UnSubscribeFromAttr(CallArgs& a)
{
    const std::string path = a.String(0);
    const Platform::Html::Element element = a.GetElement(1);
    IQVBizObj& holder = Holder(a);
    if (QVAttr* entry = holder.FindAttrEntry(path)) {
        if (entry->Unsubscribe(element))
            holder.EraseAttrEntry(path);
    }
    return {};
}

Value GetAttrValue(CallArgs& a)
{
    const std::string path = a.String(0);
    IQVBizObj& holder = Holder(a);
    QVAttr& entry = holder.GetAttrEntry(path);
    if (a.Count() < 2)
        return entry.ToScript(a.GetMachine());
    const std::string format = a.String(1);
    holder.RequireBizObj();
    return Value(entry.GetText(format));
}

}  // namespace

IQVBizObj::~IQVBizObj() = default;

void IQVBizObj::Dispose()
{
    attrs_.clear();
    ReleaseObject();
}

std::shared_ptr<Core::IBizObj> IQVBizObj::RequireBizObj() const
{
    Core::IBizObjPtr obj = GetBizObj();
    if (!obj)
        throw Core::QVExcept(kQVBizObjSource, __LINE__, "The object of this QVBizObj no longer exists");
    return obj;
}

Value IQVBizObj::ToScriptObject(Machine& machine, std::unique_ptr<IQVBizObj> holder)
{
    Value object = WrapNative(machine, kQVBizObjClass, holder.get(), kQVBizObjSource, __LINE__);
    holder.release();  // the script object owns it now
    return object;
}

IQVBizObj& IQVBizObj::FromScriptObject(Machine& machine, const Value& object)
{
    auto* holder = UnwrapNative<IQVBizObj>(machine, object, kQVBizObjClass);
    if (!holder)
        throw LookupFailure(kQVBizObjSource, __LINE__, "Object must be provided!");
    return *holder;
}

QVAttr& IQVBizObj::GetAttrEntry(const std::string& text)
{
    auto& entry = attrs_[text];
    if (!entry)
        entry = std::make_unique<QVAttr>(*this, text);
    return *entry;
}

QVAttr* IQVBizObj::FindAttrEntry(const std::string& text)
{
    const auto it = attrs_.find(text);
    return it == attrs_.end() ? nullptr : it->second.get();
}

void IQVBizObj::EraseAttrEntry(const std::string& text)
{
    // Out of the map first: the entry's end may run script code.
    const auto it = attrs_.find(text);
    if (it == attrs_.end())
        return;
    std::unique_ptr<QVAttr> entry = std::move(it->second);
    attrs_.erase(it);
}

namespace QVBizObj {

Platform::Html::Script::ClassId DefineClass(Machine& machine)
{
    ClassDef def;
    def.name = kQVBizObjClass;
    def.methods.emplace_back("GetProcessDescription", [](CallArgs& a) -> Value {
        return Quiet(kQVBizObjSource, __LINE__, Value(), [&] {
            const std::string className = a.String(0);
            const std::string processName = a.String(1);
            return Value(FindClass(className).FindProcess(processName, true)->GetDescription());
        });
    });
    def.methods.emplace_back("GetAttrDescription", [](CallArgs& a) -> Value {
        return Quiet(kQVBizObjSource, __LINE__, Value(), [&] {
            const std::string className = a.String(0);
            Core::AttrPath path(a.String(1));
            const Core::Meta::IAttrInfo* info = path.GetAttrInfo(FindClass(className));
            return Value(info ? info->GetDescription() : std::string());
        });
    });
    def.methods.emplace_back("GetAttr", [](CallArgs& a) -> Value {
        return Quiet(kQVBizObjSource, __LINE__, Value(), [&] {
            const std::string path = a.String(0);
            return Holder(a).GetAttrEntry(path).GetScriptObject(a.GetMachine());
        });
    });
    def.methods.emplace_back(
        "RunProcess", [](CallArgs& a) { return Raising(kQVBizObjSource, __LINE__, [&] { return RunProcess(a); }); });
    def.methods.emplace_back("RunProcessWithoutCheck", [](CallArgs& a) {
        return Raising(kQVBizObjSource, __LINE__, [&] { return RunProcessWithoutCheck(a); });
    });
    def.methods.emplace_back("SubscribeOnAttr", [](CallArgs& a) {
        return Quiet(kQVBizObjSource, __LINE__, Value(), [&] { return SubscribeOnAttr(a); });
    });
    def.methods.emplace_back("UnSubscribeFromAttr", [](CallArgs& a) {
        return Quiet(kQVBizObjSource, __LINE__, Value(), [&] { return UnSubscribeFromAttr(a); });
    });
    def.methods.emplace_back("IsSingleton", [](CallArgs& a) {
        return Raising(kQVBizObjSource, __LINE__, [&] {
            if (a.IsClassCall())
                return Value(FindClass(a.String(0)).IsSingleton());
            return Value(Holder(a).RequireBizObj()->GetClassInfo().IsSingleton());
        });
    });
    def.methods.emplace_back("GetAttrValue", [](CallArgs& a) {
        return Raising(kQVBizObjSource, __LINE__, [&] { return GetAttrValue(a); });
    });
    def.methods.emplace_back("SetAttrValue", [](CallArgs& a) {
        return Raising(kQVBizObjSource, __LINE__, [&] {
            const std::string path = a.String(0);
            const Value value = a[1];
            Holder(a).GetAttrEntry(path).AssignFromScript(a.GetMachine(), value);
            return Value();
        });
    });
    def.properties.push_back({"mode",
                              [](CallArgs& a) -> Value {
                                  return Raising(kQVBizObjSource, __LINE__, [&] {
                                      return Value(static_cast<int>(Holder(a).RequireBizObj()->GetMode()));
                                  });
                              },
                              [](CallArgs& a, const Value& v) {
                                  Raising(kQVBizObjSource, __LINE__, [&] {
                                      const int mode = v.IsInt() ? v.AsInt() : 0;
                                      Holder(a).RequireBizObj()->SetMode(static_cast<Core::BizObjMode>(mode));
                                      return Value();
                                  });
                              }});
    def.constants = {{"bomCreated", Core::bomCreated}, {"bomWork", Core::bomWork}, {"bomEdit", Core::bomEdit}};
    def.finalizer = &Finalize;
    return machine.DefineClass(std::move(def));
}

void Finalize(void* holder) noexcept
{
    LogOnly(kQVBizObjSource, __LINE__, [&] {
        auto* h = static_cast<IQVBizObj*>(holder);
        if (!h)
            return;
        h->Dispose();
        delete h;
    });
}

}  // namespace QVBizObj

}  // namespace Script
