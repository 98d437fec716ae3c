#include "CoreObjLib/IProcess.h"

#include <boost/property_tree/ptree.hpp>

#include "CoreObjLib/Meta/BizObjFactory.h"
#include "CoreObjLib/Persistent/XML/SimpleXMLMapper.h"
#include "CoreObjLib/QVExcept.h"

namespace Core {

void IProcess::DeclareAttrs(Decl& d)
{
    COLVANE_ATTR(d, Name);
    COLVANE_ATTR(d, ScreenName);
    COLVANE_ATTR(d, IsHidden);
    COLVANE_ATTR(d, Icon).SetGetterHook(&IProcess::IconDefault);
}

void IProcess::IconDefault(std::string& stored)
{
    if (!stored.empty())
        return;
    for (const Meta::IClassInfo* cls = &GetClassInfo(); cls; cls = cls->GetParent()) {
        std::string icon = cls->GetStrings().GetString("Icon");
        if (!icon.empty()) {
            stored = std::move(icon);
            return;
        }
    }
}

std::shared_ptr<VisualAction> MakeVisualAction(std::string_view className)
{
    auto action = std::dynamic_pointer_cast<VisualAction>(Meta::BizObjFactory::Instance().CreateObject(className));
    if (!action)
        QV_THROW("Class '{}' is not a visual action", className);
    return action;
}

bool IProcess::IsAvailable(const IBizObjPtr&, const std::vector<IBizObjPtr>&)
{
    return GetVisualAction()->IsReady();
}

std::shared_ptr<VisualAction> IProcess::GetVisualAction()
{
    if (visualAction_)
        return visualAction_;
    std::shared_ptr<VisualAction> action = CreateVisualAction();
    if (!action)
        action = MakeVisualAction("NoAction");
    action->SetProcess(std::static_pointer_cast<IProcess>(shared_from_this()));
    visualAction_ = action;
    return visualAction_;
}

void IProcess::LoadMetainfo(const boost::property_tree::ptree& element)
{
    Persistent::SimpleXMLMapper::LoadObject(element, GetVisualAction());
    if (auto description = element.get_child_optional("Description"))
        description_ = description->data();
}

const std::string& IProcess::GetObjectClassName() const noexcept
{
    static const std::string none;
    return ownerClass_ ? ownerClass_->GetName() : none;
}

const std::string& IProcess::GetDisplayName() const
{
    return ScreenName.IsEmpty() ? Name.GetValueRef() : ScreenName.GetValueRef();
}

}  // namespace Core
