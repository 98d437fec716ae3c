#pragma once
// The bridge between the program's HTML windows and the script classes: every
// window is a script host while its document is loaded (so that grids and the
// view methods find its business object by its window), and business objects
// reach the forms' scripts as "QVBizObj" objects. The program installs one at
// start-up (ScopedScriptBridge); the classes are defined on the engine's script
// machine when the bridge is made. UI thread only.
#include <cstddef>
#include <memory>
#include <unordered_map>

#include "Colvane/Visual/ScriptBridge.h"

namespace Platform::Html {
class Engine;
}

namespace Script {

class ScriptBridge final : public Visual::IScriptBridge {
public:
    explicit ScriptBridge(Platform::Html::Engine& engine);
    ~ScriptBridge() override;
    ScriptBridge(const ScriptBridge&) = delete;
    ScriptBridge& operator=(const ScriptBridge&) = delete;

    void RegisterHost(Visual::SciterWnd& wnd) override;
    void UnregisterHost(Visual::SciterWnd& wnd) override;
    // A "QVBizObj" object that holds the object strongly.
    Platform::Html::Value MakeBizObj(Platform::Html::View& view, const Core::IBizObjPtr& obj) override;
    // The object of a "QVBizObj" object; null for any other value and for a
    // holder whose object is gone.
    Core::IBizObjPtr GetBizObj(const Platform::Html::Value& value) override;

    // The windows registered through this bridge.
    std::size_t HostCount() const { return hosts_.size(); }

private:
    class WindowHost;
    Platform::Html::Engine& engine_;
    std::unordered_map<Visual::SciterWnd*, std::unique_ptr<WindowHost>> hosts_;
};

// Makes a bridge on the engine and installs it for the scope, putting back
// the one installed before.
class ScopedScriptBridge {
public:
    explicit ScopedScriptBridge(Platform::Html::Engine& engine);
    ~ScopedScriptBridge();
    ScopedScriptBridge(const ScopedScriptBridge&) = delete;
    ScopedScriptBridge& operator=(const ScopedScriptBridge&) = delete;

    ScriptBridge& Get() { return bridge_; }

private:
    ScriptBridge bridge_;
    Visual::IScriptBridge* previous_;
};

}  // namespace Script
