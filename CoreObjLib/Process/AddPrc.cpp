#include "CoreObjLib/Process/AddPrc.h"

#include "CoreObjLib/Meta/BizObjFactory.h"
#include "CoreObjLib/Process/AssocSupport.h"
#include "CoreObjLib/ProcessCall.h"
#include "CoreObjLib/QVExcept.h"

namespace Core {

void AddPrc::DeclareAttrs(Decl& d)
{
    COLVANE_ATTR(d, AssocAttr);
}

IBizObjPtr AddPrc::GetTargetObject(ProcessCall& call)
{
    IBizObjPtr obj = GetObjectClassInfo()->CreateObject(Uuid{});
    const IBizObjPtr& target = call.GetTarget();
    const Meta::IO2MAssocInfo& assoc =
        ProcessSupport::CollectionInfoOf(target->GetClassInfo(), assoc_, AssocAttr.Get(), *this);
    assoc.SetBackRef(obj, target);  // the form reaches the owner
    obj->SetMode(bomEdit);
    return obj;
}

bool AddPrc::Run(ProcessCall& call, const IBizObjPtr& obj, std::vector<std::string>& messages)
{
    return ProcessSupport::AddToCollection(call, obj, assoc_, AssocAttr.Get(), *this, messages);
}

void AddPrc::CheckInit()
{
    if (!assoc_ && AssocAttr.IsEmpty())
        QV_THROW("AssocAttr for AddPrc '{}' object '{}' is empty (must be set in code or metainfo)", Name.Get(),
                 GetObjectClassName());
}

std::shared_ptr<VisualAction> AddPrc::CreateVisualAction()
{
    return MakeVisualAction("ShowFormAction");
}

}  // namespace Core
