#pragma once
// The registry of script hosts: every HTML window registers itself under its
// window handle, so that code holding only an element (a grid) or a window
// handle finds the window that owns it and the business object it shows.
//
// The first window to register while none is registered defines the script
// classes through which forms reach the program ("ZODade", "QVBizObj",
// "QVAttr", "QVDispatch") in the script machine; every window of the UI
// thread shares that machine.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>

namespace Core {
class IBizObj;
}

namespace Platform::Html::Script {
class Machine;
}

namespace Script {

// What a window that shows a form offers the script bridge.
class IScriptHost {
public:
    virtual ~IScriptHost() = default;
    // The window handle (0 before the window exists).
    virtual std::uint64_t GetWindowHandle() const = 0;
    // The script machine its documents run in.
    virtual Platform::Html::Script::Machine& GetScriptMachine() const = 0;
    // The business object the window shows (its data object); may be empty.
    virtual std::shared_ptr<Core::IBizObj> GetBizObj() const = 0;
};

class HostRegistry {
public:
    static HostRegistry& Instance();

    // Throws "GetHost failed - host not registered".
    IScriptHost& GetHost(std::uint64_t window) const;
    IScriptHost* FindHost(std::uint64_t window) const;
    // Defines the script classes first when no host is registered; a handle
    // already present keeps its first host.
    void RegisterHost(IScriptHost& host);
    // Throws "host not registered" (also for a host whose handle is
    // registered to another host).
    void UnregisterHost(IScriptHost& host);
    std::size_t Count() const { return hosts_.size(); }

private:
    std::unordered_map<std::uint64_t, IScriptHost*> hosts_;
};

// Defines the script classes in the machine (what RegisterHost does on an
// empty registry).
void DefineScriptClasses(Platform::Html::Script::Machine& machine);
// Defines "QVAttr" alone.
void DefineAttrClass(Platform::Html::Script::Machine& machine);

}  // namespace Script
