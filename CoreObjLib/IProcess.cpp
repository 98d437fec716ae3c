#include "CoreObjLib/IProcess.h"

#include "CoreObjLib/Meta/BizObjFactory.h"

namespace Core {

static const Meta::ClassRegistrar<IProcess> processRegistrar("IProcess", 0);
static const Meta::ClassRegistrar<VisualAction> visualActionRegistrar("VisualAction", 0);

void IProcess::DeclareAttrs(Decl& d)
{
    d.Attr(&IProcess::Name, "Name");
    d.Attr(&IProcess::ScreenName, "ScreenName");
    d.Attr(&IProcess::IsHidden, "IsHidden");
    d.Attr(&IProcess::Icon, "Icon").SetGetterHook(&IProcess::IconDefault);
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

bool IProcess::IsAvailable(const IBizObjPtr&, const std::vector<IBizObjPtr>&)
{
    return GetVisualAction()->CanRun();
}

std::shared_ptr<VisualAction> IProcess::GetVisualAction()
{
    if (visualAction_)
        return visualAction_;
    std::shared_ptr<VisualAction> action = CreateVisualAction();
    if (!action)
        action = Meta::BizObjFactory::Instance().CreateObjectWithOID<VisualAction>("NoAction", Uuid{});
    action->SetProcess(std::static_pointer_cast<IProcess>(shared_from_this()));
    visualAction_ = action;
    return visualAction_;
}

const std::string& IProcess::GetDisplayName() const
{
    return ScreenName.IsEmpty() ? Name.GetValueRef() : ScreenName.GetValueRef();
}

}  // namespace Core
