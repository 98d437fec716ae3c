#pragma once
// The stored records of the docking panes: a Pane for every open pane (its
// form, the object it shows and the pane's id in the docking host) and a
// WidgetConfig for every settings text a form keeps under an id of its own.
#include <memory>
#include <string>
#include <utility>

#include "CoreObjLib/BizObjImpl.h"
#include "Colvane/Visual/SciterWndContainer.h"
#include "CoreObjLib/PlainAttr.h"

namespace Platform::Automation {
class IDispatch;
}

namespace Visual {

class DockPaneHostWnd;
class SciterWnd;

class Pane final : public Core::BizObjImpl<Pane, Core::BizObj>, public ISciterWndContainer {
public:
    Core::StringAttr<Pane, 0> Form;  // the form file, under the forms folder
    Core::StringAttr<Pane, 1> ObjectClass;  // class of the shown object; empty: none
    Core::IntAttr<Pane, 2> PaneID;  // the pane's id in the docking host
    Core::StringAttr<Pane, 3> ObjectXML;  // the shown object: its identifier or its XML

    Pane();
    ~Pane() override;

    static void DeclareAttrs(Decl& d);

    // Data of the WidgetConfig record of this pane's form and the id; empty
    // when there is none.
    std::string GetStoredSettings(const std::string& id) override;
    // Updates or creates that record and stores it.
    void SetStoredSettings(const std::string& id, const std::string& text) override;
    // The caption of the pane's item.
    void SetCaption(const std::string& text) override;
    // Forces the pane's client size, then leaves it free to resize.
    void SetPaneSize(int width, int height) override;
    std::pair<int, int> GetClientSize() override;

    // A new pane with that id showing the form on the object: docked where a
    // trader expects it (tabbed into a docked group of the same form, else
    // beside the largest docked group, else filling the docked area); with a
    // control that keeps a free centre, floating below the main window at the mouse.
    // Opened from another pane (sourceId, 0 for none) it docks beside that
    // pane, else below it, else in the largest other group, so that both
    // stay in view. The new pane is shown and takes the keys.
    static std::shared_ptr<Pane> Open(DockPaneHostWnd& host, int paneId, const std::string& form,
                                      const Core::IBizObjPtr& obj, int sourceId = 0);
    // The control shows this pane's item: re-attaches the window, or
    // rebuilds the object from ObjectClass and ObjectXML and a new window.
    void Restore(DockPaneHostWnd& host, const std::shared_ptr<Platform::Automation::IDispatch>& item);
    // A new window for the form on the object, shown in the item.
    void AttachWindow(DockPaneHostWnd& host, const std::shared_ptr<Platform::Automation::IDispatch>& item,
                      const Core::IBizObjPtr& obj);
    // Writes the pane as a new record (a new identifier) with the object its
    // window shows. False when the record could not be written.
    bool Save();
    void Select();
    // Shown in its group, its window the active one (the keys go to it).
    void Activate();
    // The id of the pane this one was opened from in this run; 0 for none.
    int GetOpenerId() const;
    // The object of the pane this one was opened from, while that pane is
    // open; null otherwise.
    Core::IBizObjPtr GetOpenerObject() override;
    // Enables or disables the form (not for log and test objects).
    void EnableContent(bool enable);
    // Floats the pane over its monitor's work area, or puts the layout back.
    void ToggleMaximized();
    bool IsMaximized() const { return maximized_; }
    bool HasTitle(const std::string& text);
    std::string GetTitle();
    // The object the pane's window shows; null without one.
    Core::IBizObjPtr GetDataObject() const;
    SciterWnd* GetWindow() const { return window_.get(); }
    // Unloads the form, destroys the window and deletes it.
    void DestroyPaneWindow();

private:
    // The control's item of this pane; null when the control has none.
    std::shared_ptr<Platform::Automation::IDispatch> FindItem() const;
    Core::IBizObjPtr RestoreObject() const;

    DockPaneHostWnd* host_ = nullptr;
    std::unique_ptr<SciterWnd> window_;
    bool maximized_ = false;
    int openerId_ = 0;
    std::string savedLayout_;
};

class WidgetConfig final : public Core::BizObjImpl<WidgetConfig, Core::BizObj> {
public:
    Core::StringAttr<WidgetConfig, 0> Form;
    Core::StringAttr<WidgetConfig, 1> ID;
    Core::StringAttr<WidgetConfig, 2> Data;

    static void DeclareAttrs(Decl& d);

    // The stored record of the form and id; null when there is none.
    static std::shared_ptr<WidgetConfig> Find(const std::string& form, const std::string& id);
};

}  // namespace Visual
