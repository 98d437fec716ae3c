#include "CoreObjLib/Process/CopyPrc.h"

#include "CoreObjLib/Meta/BizObjFactory.h"
#include "CoreObjLib/One2ManyAssocAttr.h"
#include "CoreObjLib/Process/AssocSupport.h"
#include "CoreObjLib/ProcessCall.h"
#include "CoreObjLib/QVExcept.h"

namespace Core {

void CopyPrc::DeclareAttrs(Decl& d)
{
    COLVANE_ATTR(d, AssocAttr);
}

void CopyPrc::CopyObject(const IBizObjPtr& source, const IBizObjPtr& destination)
{
    const auto& infos = source->GetClassInfo().GetAttrInfos();
    for (std::size_t id = 2; id < infos.size(); ++id) {
        IAttr& from = infos[id]->GetAttr(*source);
        IAttr& to = infos[id]->GetAttr(*destination);
        if (from.GetType() != vtOne2ManyAssoc) {
            to.Assign(from, false);
            continue;
        }
        auto& members = static_cast<IOne2ManyAssocAttr&>(from);
        auto& copies = static_cast<IOne2ManyAssocAttr&>(to);
        copies.MarkLoaded();  // a new object has nothing stored
        const std::size_t count = members.GetCount();
        for (std::size_t i = 0; i < count; ++i) {
            IBizObjPtr member = members.GetObjectAt(i);
            IBizObjPtr copy = member->GetClassInfo().CreateObject(Uuid{});
            CopyObject(member, copy);
            copies.AddObject(copy, true);
            copy->SetMode(member->GetMode());
            copy->ResetModified();  // linking it back marked it
        }
    }
    destination->ResetModified();
}

IBizObjPtr CopyPrc::GetTargetObject(ProcessCall& call)
{
    const IBizObjPtr& source = call.selection.at(0);
    IBizObjPtr copy = source->GetClassInfo().CreateObject(Uuid{});
    CopyObject(source, copy);
    copy->SetMode(bomEdit);
    return copy;
}

bool CopyPrc::Run(ProcessCall& call, const IBizObjPtr& obj, std::vector<std::string>& messages)
{
    return ProcessSupport::AddToCollection(call, obj, assoc_, AssocAttr.Get(), *this, messages);
}

bool CopyPrc::IsAvailable(const IBizObjPtr&, const std::vector<IBizObjPtr>& selection)
{
    return !selection.empty();
}

void CopyPrc::CheckInit()
{
    if (!assoc_ && AssocAttr.IsEmpty())
        QV_THROW("AssocAttr for CopyPrc '{}' object '{}' is empty (must be set in code or metainfo)", Name.Get(),
                 GetObjectClassName());
}

std::shared_ptr<VisualAction> CopyPrc::CreateVisualAction()
{
    return MakeVisualAction("ShowFormAction");
}

}  // namespace Core
