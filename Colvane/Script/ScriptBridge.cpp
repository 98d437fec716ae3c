#include "Colvane/Script/ScriptBridge.h"

#include "Colvane/Script/HostRegistry.h"
#include "Colvane/Script/Members.h"
#include "Colvane/Script/QVBizObj.h"
#include "Colvane/Visual/SciterWnd.h"
#include "CoreObjLib/BizObj.h"
#include "Platform/Html/Engine.h"
#include "Platform/Html/Script/Machine.h"
#include "Platform/Html/View.h"
#include "Platform/System/ThreadCheck.h"

namespace Script {

// A window as the script host registry sees it.
class ScriptBridge::WindowHost final : public IScriptHost {
public:
    WindowHost(Visual::SciterWnd& wnd, Platform::Html::Script::Machine& machine)
        : wnd_(wnd), machine_(machine), window_(wnd.GetHwnd())
    {}
    std::uint64_t GetWindowHandle() const override { return window_; }
    Platform::Html::Script::Machine& GetScriptMachine() const override { return machine_; }
    std::shared_ptr<Core::IBizObj> GetBizObj() const override { return wnd_.GetBizObj(); }

private:
    Visual::SciterWnd& wnd_;
    Platform::Html::Script::Machine& machine_;
    std::uint64_t window_;  // the handle it was registered under
};

ScriptBridge::ScriptBridge(Platform::Html::Engine& engine) : engine_(engine)
{
    DefineScriptClasses(engine.GetMachine());
}

ScriptBridge::~ScriptBridge()
{
    // Windows that outlive the bridge are no hosts any more.
    for (auto& [wnd, host] : hosts_)
        if (HostRegistry::Instance().FindHost(host->GetWindowHandle()) == host.get())
            HostRegistry::Instance().UnregisterHost(*host);
}

void ScriptBridge::RegisterHost(Visual::SciterWnd& wnd)
{
    COLVANE_DCHECK_UI_THREAD();
    if (!wnd.GetHwnd() || !wnd.GetView() || hosts_.contains(&wnd))
        return;
    auto host = std::make_unique<WindowHost>(wnd, wnd.GetView()->GetEngine().GetMachine());
    HostRegistry::Instance().RegisterHost(*host);
    hosts_.emplace(&wnd, std::move(host));
}

void ScriptBridge::UnregisterHost(Visual::SciterWnd& wnd)
{
    COLVANE_DCHECK_UI_THREAD();
    const auto it = hosts_.find(&wnd);
    if (it == hosts_.end())
        return;
    const std::unique_ptr<WindowHost> host = std::move(it->second);
    hosts_.erase(it);
    // A handle registered first by another host keeps that host.
    if (HostRegistry::Instance().FindHost(host->GetWindowHandle()) == host.get())
        HostRegistry::Instance().UnregisterHost(*host);
}

Platform::Html::Value ScriptBridge::MakeBizObj(Platform::Html::View& view, const Core::IBizObjPtr& obj)
{
    return IQVBizObj::ToScriptObject(view.GetEngine().GetMachine(), std::make_unique<QVBizObjStrong>(obj));
}

Core::IBizObjPtr ScriptBridge::GetBizObj(const Platform::Html::Value& value)
{
    Platform::Html::Script::Machine& machine = engine_.GetMachine();
    auto* holder = UnwrapNative<IQVBizObj>(machine, value, "QVBizObj");
    return holder ? holder->GetBizObj() : nullptr;
}

ScopedScriptBridge::ScopedScriptBridge(Platform::Html::Engine& engine)
    : bridge_(engine), previous_(Visual::GetScriptBridge())
{
    Visual::SetScriptBridge(&bridge_);
}

ScopedScriptBridge::~ScopedScriptBridge()
{
    Visual::SetScriptBridge(previous_);
}

}  // namespace Script
