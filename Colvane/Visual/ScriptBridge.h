#pragma once
// What the HTML windows need of the script bridge, installed by it: the
// "QVBizObj" script objects of business objects, and notice of the windows
// whose scripts may reach the program. Until one is installed, the view
// methods that hand out business objects fail with a clear error.
#include <memory>
#include <string>

#include "CoreObjLib/Value.h"

namespace Platform::Html {
class Value;
class View;
}  // namespace Platform::Html

namespace Visual {

class SciterWnd;

class IScriptBridge {
public:
    virtual ~IScriptBridge() = default;
    // The window's scripts may now reach the program (its document is about
    // to load), or may no longer (it is being unloaded).
    virtual void RegisterHost(SciterWnd& wnd) {}
    virtual void UnregisterHost(SciterWnd& wnd) {}
    // A new script object that holds the object strongly, in the view's
    // script machine.
    virtual Platform::Html::Value MakeBizObj(Platform::Html::View& view, const Core::IBizObjPtr& obj) = 0;
    // The business object of a script object; null when the value holds none.
    virtual Core::IBizObjPtr GetBizObj(const Platform::Html::Value& value) = 0;
};

IScriptBridge* GetScriptBridge();
// Installs the bridge (not owned); null uninstalls it.
void SetScriptBridge(IScriptBridge* bridge);

// The system drag of a payload text out of a window: the drag-and-drop layer
// installs it; without one a drag is logged and goes nowhere.
using DragStarter = void (*)(SciterWnd& source, const std::string& payload);
void SetDragStarter(DragStarter starter);
DragStarter GetDragStarter();

}  // namespace Visual
