#include "ClientBizObjLib/OptionStrategies/OptionStrategy.h"

#include <fmt/format.h>

#include "ClientBizObjLib/OptionStrategies/OptionStrategyMonitor.h"
#include "CoreObjLib/Condition.h"
#include "CoreObjLib/Persistent/PersistentCore.h"
#include "CoreObjLib/Process/CopyPrc.h"
#include "CoreObjLib/Value.h"

namespace OptionStrategies {

void OptionStrategy::DeclareAttrs(Decl& d)
{
    d.Final();
    COLVANE_ATTR(d, Name).AddNotEmptyRestriction();
    COLVANE_ATTR(d, Items).SetBackRefAttr(&OptionStrategyItem::Strategy).AddNotEmptyRestriction();
    COLVANE_ATTR(d, Comments);
    COLVANE_ATTR(d, StrategyClass);
    COLVANE_ATTR(d, ItemCount, Core::Meta::NotStored).SetGetterHook(&OptionStrategy::CountItems);
    auto& models = decltype(OptionStrategyMonitor::StrategyModels)::InfoType::Instance();
    d.GetClassInfo().AddStandardProcesses(models);
    auto copy = Core::CopyPrc::Create();
    copy->Name = "Copy";
    copy->IsHidden = false;
    copy->SetAssocAttr(&models);
    d.GetClassInfo().RegisterProcess(copy);
}

void OptionStrategy::CountItems(int& value)
{
    value = static_cast<int>(Items.GetCount());
}

void OptionStrategy::OnModeChanged(Core::BizObjMode)
{
    // A form showing the count reads it again.
    ItemCount.SetModified(true);
}

bool OptionStrategy::NameTaken(const std::string& name, const OptionStrategy* self)
{
    Core::Meta::IClassInfo& info = Core::Meta::ClassInfo<OptionStrategy>::Instance();
    if (!info.GetMapper())
        return false;
    std::vector<std::shared_ptr<Core::IBizObj>> found;
    Core::Persistent::LoadObjects(
        info, Core::AttrCondition(decltype(Name)::InfoType::Instance(), Core::StringValue(name)), found);
    for (const auto& other : found)
        if (!self || other->GetOID() != self->GetOID())
            return true;
    return false;
}

void OptionStrategy::CheckUserRestrictions(std::vector<std::string>& messages)
{
    if (!Name.Get().empty() && NameTaken(Name.Get(), this))
        messages.push_back(fmt::format("A strategy named '{}' exists", Name.Get()));
}

}  // namespace OptionStrategies
