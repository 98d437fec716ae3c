#pragma once
// The stored records of the docking panes: a Pane for every open pane (its
// form, the object it shows and the pane's id in the docking host) and a
// WidgetConfig for every settings text a form keeps under an id of its own.
#include <string>
#include <utility>

#include "CoreObjLib/BizObjImpl.h"
#include "Colvane/Visual/SciterWndContainer.h"
#include "CoreObjLib/PlainAttr.h"

namespace Visual {

class Pane final : public Core::BizObjImpl<Pane, Core::BizObj>, public ISciterWndContainer {
public:
    Core::StringAttr<Pane, 0> Form;  // the form file, under the forms folder
    Core::StringAttr<Pane, 1> ObjectClass;  // class of the shown object; empty: none
    Core::IntAttr<Pane, 2> PaneID;  // the pane's id in the docking host
    Core::StringAttr<Pane, 3> ObjectXML;  // the shown object: its identifier or its XML

    static void DeclareAttrs(Decl& d);

    // Data of the WidgetConfig record of this pane's form and the id; empty
    // when there is none.
    std::string GetStoredSettings(const std::string& id) override;
    // Updates or creates that record and stores it.
    void SetStoredSettings(const std::string& id, const std::string& text) override;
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
