#include "Colvane/Script/HostRegistry.h"

#include "Colvane/Script/QVAttr.h"
#include "Colvane/Script/QVBizObj.h"
#include "Colvane/Script/QVDispatch.h"
#include "Colvane/Script/QVForm.h"
#include "Colvane/Script/ZODade.h"
#include "CoreObjLib/QVExcept.h"
#include "Platform/System/ThreadCheck.h"

namespace Script {

namespace {
constexpr const char* kHostRegistrySource = "Script/HostRegistry";
}

HostRegistry& HostRegistry::Instance()
{
    static HostRegistry registry;
    return registry;
}

IScriptHost* HostRegistry::FindHost(std::uint64_t window) const
{
    COLVANE_DCHECK_UI_THREAD();
    const auto it = hosts_.find(window);
    return it == hosts_.end() ? nullptr : it->second;
}

IScriptHost& HostRegistry::GetHost(std::uint64_t window) const
{
    IScriptHost* host = FindHost(window);
    if (!host)
        throw Core::QVExcept(kHostRegistrySource, __LINE__, "GetHost failed - host not registered");
    return *host;
}

void HostRegistry::RegisterHost(IScriptHost& host)
{
    COLVANE_DCHECK_UI_THREAD();
    // Classes defined once on a machine stay defined.
    if (hosts_.empty() && !host.GetScriptMachine().FindClass("QVDispatch"))
        DefineScriptClasses(host.GetScriptMachine());
    hosts_.emplace(host.GetWindowHandle(), &host);
}

void HostRegistry::UnregisterHost(IScriptHost& host)
{
    COLVANE_DCHECK_UI_THREAD();
    // Only its own entry: a second window that came with a handle already
    // taken was never entered and must not remove the first one's.
    const auto it = hosts_.find(host.GetWindowHandle());
    if (it == hosts_.end() || it->second != &host)
        throw Core::QVExcept(kHostRegistrySource, __LINE__, "host not registered");
    hosts_.erase(it);
}

void DefineScriptClasses(Platform::Html::Script::Machine& machine)
{
    ZODade::DefineClass(machine);
    QVBizObj::DefineClass(machine);
    QVAttr::DefineClass(machine);
    QVForm::DefineClass(machine);
    QVDispatch::DefineClass(machine);
}

void DefineAttrClass(Platform::Html::Script::Machine& machine)
{
    QVAttr::DefineClass(machine);
}

}  // namespace Script
