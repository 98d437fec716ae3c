#include "CoreObjLib/Process/DeletePrc.h"

#include "CoreObjLib/ModeGuard.h"
#include "CoreObjLib/Process/AssocSupport.h"
#include "CoreObjLib/Process/MessageList.h"
#include "CoreObjLib/ProcessCall.h"
#include "CoreObjLib/QVExcept.h"
#include "CoreObjLib/TextTemplate.h"

namespace Core {

void DeletePrc::DeclareAttrs(Decl& d)
{
    COLVANE_ATTR(d, Form, Meta::NotStored).SetGetterHook(&DeletePrc::FormDefault);
    COLVANE_ATTR(d, DisplayMessage);
    COLVANE_ATTR(d, AssocAttr);
    COLVANE_ATTR(d, Title).SetGetterHook(&DeletePrc::TitleDefault);
}

void DeletePrc::ClassStringDefault(std::string& stored, const std::string& name) const
{
    if (!stored.empty())
        return;
    for (const Meta::IClassInfo* cls = &GetClassInfo(); cls; cls = cls->GetParent()) {
        std::string text = cls->GetStrings().GetString(name);
        if (!text.empty()) {
            stored = std::move(text);
            return;
        }
    }
}

void DeletePrc::FormDefault(std::string& stored)
{
    ClassStringDefault(stored, "Form");
}

void DeletePrc::TitleDefault(std::string& stored)
{
    ClassStringDefault(stored, "Title");
}

std::shared_ptr<VisualAction> DeletePrc::CreateVisualAction()
{
    std::shared_ptr<VisualAction> action = MakeVisualAction("ShowFormAction");
    action->GetAttr("Form").SetString(Form.Get());
    return action;
}

IBizObjPtr DeletePrc::GetTargetObject(ProcessCall& call)
{
    auto confirmation = MessageList::Create();
    confirmation->Title = Title.Get();
    for (const IBizObjPtr& obj : call.selection)
        confirmation->AddItem(ExpandTemplate(DisplayMessage.Get(), obj));
    return confirmation;
}

bool DeletePrc::Run(ProcessCall& call, const IBizObjPtr&, std::vector<std::string>& messages)
{
    const IBizObjPtr target = call.GetTarget();
    const ModeGuard editing(*target, bomEdit);
    // Inside an edit of the target the rows are left to the edit.
    const bool deferred = editing.Old() == bomEdit;
    bool deleted = true;
    {
        IOne2ManyAssocAttr& collection = ProcessSupport::CollectionOf(*target, assoc_, AssocAttr.Get(), *this);
        for (const IBizObjPtr& selected : call.selection) {
            // The collection's own instance: the selection may hold another
            // object with the same identifier.
            IBizObjPtr held = selected ? collection.FindByOID(selected->GetOID()) : nullptr;
            if (!held)
                continue;
            const BizObjMode heldMode = held->GetMode();
            held->SetMode(bomEdit);
            if (!deferred && !ProcessSupport::DeleteStoredObject(held, messages)) {
                held->SetMode(heldMode);
                deleted = false;
                continue;
            }
            collection.DeleteObject(held);
        }
    }
    return deleted;
}

bool DeletePrc::IsAvailable(const IBizObjPtr&, const std::vector<IBizObjPtr>& selection)
{
    return !selection.empty() && selection.front() && &selection.front()->GetClassInfo() == GetObjectClassInfo();
}

void DeletePrc::CheckInit()
{
    if (Form.IsEmpty())
        QV_THROW("Form for DeletePrc '{}' object '{}", Name.Get(), GetObjectClassName());
    if (DisplayMessage.IsEmpty())
        QV_THROW("DisplayMessage for DeletePrc '{}' object '{}' is empty", Name.Get(), GetObjectClassName());
    if (!assoc_ && AssocAttr.IsEmpty())
        QV_THROW("AssocAttr for DeletePrc '{}' object '{}' is empty (must be set in code or metainfo)", Name.Get(),
                 GetObjectClassName());
}

}  // namespace Core
