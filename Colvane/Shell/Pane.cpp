#include "Colvane/Shell/Pane.h"

#include "CoreObjLib/Condition.h"
#include "CoreObjLib/Persistent/PersistentCore.h"

namespace Visual {

void Pane::DeclareAttrs(Decl& d)
{
    d.Final();
    d.Attr(&Pane::Form, "Form");
    d.Attr(&Pane::ObjectClass, "ObjectClass");
    d.Attr(&Pane::PaneID, "PaneID");
    d.Attr(&Pane::ObjectXML, "ObjectXML");
}

std::string Pane::GetStoredSettings(const std::string& id)
{
    auto record = WidgetConfig::Find(Form.Get(), id);
    return record ? record->Data.Get() : std::string();
}

void Pane::SetStoredSettings(const std::string& id, const std::string& text)
{
    auto record = WidgetConfig::Find(Form.Get(), id);
    if (!record) {
        record = WidgetConfig::Create();
        record->Form = Form.Get();
        record->ID = id;
    }
    record->Data = text;
    Core::Persistent::Save(record);
}

void WidgetConfig::DeclareAttrs(Decl& d)
{
    d.Final();
    d.Attr(&WidgetConfig::Form, "Form");
    d.Attr(&WidgetConfig::ID, "ID");
    d.Attr(&WidgetConfig::Data, "Data");
}

std::shared_ptr<WidgetConfig> WidgetConfig::Find(const std::string& form, const std::string& id)
{
    auto& info = Core::Meta::ClassInfo<WidgetConfig>::Instance();
    const Core::ComplexCondition both(
        Core::AttrCondition(*info.GetAttrInfoByName("Form", true), Core::StringValue(form)),
        Core::AttrCondition(*info.GetAttrInfoByName("ID", true), Core::StringValue(id)));
    return Core::Persistent::GetObject<WidgetConfig>(info, both);
}

}  // namespace Visual
