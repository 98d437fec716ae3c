#include "Colvane/Script/ZODade.h"

#include "Colvane/Script/Members.h"
#include "Colvane/Script/ScriptServices.h"
#include "CoreObjLib/BizObj.h"
#include "CoreObjLib/Meta/BizObjFactory.h"

namespace Script::ZODade {

namespace {

constexpr const char* kZODadeSource = "Script/ZODade";

using Platform::Html::Value;
using Platform::Html::Script::CallArgs;
using Platform::Html::Script::ClassDef;
using Platform::Html::Script::Machine;

IPaneHost& Panes()
{
    IPaneHost* panes = GetScriptServices().panes;
    if (!panes)
        throw Core::QVExcept(kZODadeSource, __LINE__, "Docking panes are not available");
    return *panes;
}

ISessionAccess* Session()
{
    return GetScriptServices().session;
}

bool HasRight(const std::string& right)
{
    ISessionAccess* session = Session();
    return session && session->HasRight(right);
}

template <typename Body>
void Method(ClassDef& def, const char* name, int line, Body body)
{
    def.methods.emplace_back(name, [line, body](CallArgs& a) -> Value {
        return Raising(kZODadeSource, line, [&]() -> Value { return body(a); });
    });
}

}  // namespace

Platform::Html::Script::ClassId DefineClass(Machine& machine)
{
    ClassDef def;
    def.name = "ZODade";
    Method(def, "DoSrvCommand", __LINE__, [](CallArgs& a) -> Value {
        const std::string command = a.String(0);
        if (!HasRight(kAdminRight))
            return Value::Null();
        ISessionAccess* session = Session();
        if (!session->IsConnected())
            throw Core::QVExcept(kZODadeSource, __LINE__, "Not connected to the server: the command was not sent");
        session->RunConsoleCommand(command);
        return Value::Null();
    });
    Method(def, "EnablePaneWindows", __LINE__, [](CallArgs& a) -> Value {
        const bool enable = a.Bool(0);
        Panes().EnablePaneWindows(enable);
        return Value::Null();
    });
    Method(def, "ClosePane", __LINE__, [](CallArgs& a) -> Value {
        const std::string caption = a.String(0);
        Panes().ClosePane(caption);
        return Value::Null();
    });
    Method(def, "SelectPane", __LINE__, [](CallArgs& a) -> Value {
        const std::string caption = a.String(0);
        Panes().SelectPane(caption);
        return Value::Null();
    });
    Method(def, "GetPanesCaptions", __LINE__, [](CallArgs& a) -> Value {
        const std::string className = a.String(0);
        Value::Array captions;
        for (std::string& c : Panes().GetPanesCaptions(className))
            captions.emplace_back(std::move(c));
        return Value(std::move(captions));
    });
    Method(def, "CloseAllPanes", __LINE__, [](CallArgs& a) -> Value {
        const std::string className = a.String(0);
        Panes().CloseAllPanes(className);
        return Value::Null();
    });
    Method(def, "PlaySound", __LINE__, [](CallArgs& a) -> Value {
        const std::string file = a.String(0);
        const auto& play = GetScriptServices().playSound;
        if (play)
            play(file);
        else
            PlaySoundFile(file);
        return Value::Null();
    });
    Method(def, "HasRole", __LINE__, [](CallArgs& a) -> Value { return Value(HasRight(a.String(0))); });
    Method(def, "HasClass", __LINE__, [](CallArgs& a) -> Value {
        return Value(Core::Meta::BizObjFactory::Instance().FindClassInfo(a.String(0), false) != nullptr);
    });
    Method(def, "OpenMDView", __LINE__, [](CallArgs& a) -> Value {
        const std::string ticker = a.String(0);
        const double price = a.Float(1);
        const double shares = a.Float(2);
        a.Bool(3);  // required, no further effect
        const auto& create = GetScriptServices().createMarketDepthView;
        if (!create)
            throw Core::QVExcept(kZODadeSource, __LINE__, "Market depth views are not available");
        IPaneHost& panes = Panes();
        Core::IBizObjPtr view = create(ticker, price, shares);
        panes.ShowPane(kMarketDepthForm, view);
        return Value::Null();
    });
    return machine.DefineClass(std::move(def));
}

}  // namespace Script::ZODade
