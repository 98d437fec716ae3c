#include "ClientBizObjLib/ExecStrategy/BuildCopyStgPrc.h"

#include "ClientBizObjLib/ExecStrategy/BatchCommands.h"
#include "ClientBizObjLib/ExecStrategy/IClientView.h"
#include "CoreObjLib/Meta/IAttrInfo.h"
#include "CoreObjLib/Meta/IClassInfo.h"
#include "CoreObjLib/One2ManyAssocAttr.h"
#include "CoreObjLib/QVExcept.h"

namespace ExecStrategy {

bool BuildCopyStgPrc::IsAvailable(const Core::IBizObjPtr&, const std::vector<Core::IBizObjPtr>& selection)
{
    return !selection.empty();
}

bool BuildCopyStgPrc::Run(Core::ProcessCall& call, const Core::IBizObjPtr&, std::vector<std::string>& messages)
{
    auto copy = [](IClientView& source) {
        auto view = std::dynamic_pointer_cast<IClientView>(source.GetClassInfo().CreateObject(Core::Uuid::New()));
        if (!view)
            QV_THROW("'{}' is no strategy view", source.GetClassName());
        CopyPersistentAttrs(source, *view);
        return view;
    };
    return PlaceFromSelected(call, copy, messages);
}

std::shared_ptr<Core::VisualAction> BuildCopyStgPrc::CreateVisualAction()
{
    return ResultShowingAction();
}

void BuildCopyStgPrc::CopyPersistentAttrs(const Core::IBizObj& source, Core::IBizObj& destination)
{
    for (const Core::Meta::IAttrInfo* info : source.GetClassInfo().GetAttrInfos()) {
        if (info->GetID() < 2 || !info->IsPersistent())
            continue;
        const Core::IAttr& from = info->GetAttr(source);
        Core::IAttr& to = destination.GetAttr(info->GetID());
        if (from.GetType() != Core::vtOne2ManyAssoc) {
            to.Assign(from);
            continue;
        }
        const auto& members = static_cast<const Core::IOne2ManyAssocAttr&>(from);
        auto& copies = static_cast<Core::IOne2ManyAssocAttr&>(to);
        for (std::size_t i = 0; i < members.GetCount(); ++i) {
            const Core::IBizObjPtr member = members.GetObjectAt(i);
            // A member of the copy is an object of its own, under a new id.
            const Core::IBizObjPtr copy = member->GetClassInfo().CreateObject(Core::Uuid::New());
            copies.AddObject(copy, true);
            CopyPersistentAttrs(*member, *copy);
            copy->SetMode(member->GetMode());
        }
    }
}

}  // namespace ExecStrategy
