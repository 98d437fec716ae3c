#include "CoreObjLib/Process/EditPrc.h"

#include "CoreObjLib/Meta/BizObjFactory.h"
#include "CoreObjLib/One2ManyAssocAttr.h"
#include "CoreObjLib/Process/AssocSupport.h"
#include "CoreObjLib/ProcessCall.h"
#include "CoreObjLib/QVExcept.h"

namespace Core {

void EditPrc::DeclareAttrs(Decl& d)
{
    d.Attr(&EditPrc::Form, "Form");
}

void EditPrc::MakeWorkingCopy(const IBizObjPtr& source, const IBizObjPtr& destination)
{
    const auto& infos = source->GetClassInfo().GetAttrInfos();
    for (const Meta::IAttrInfo* info : infos) {
        IAttr& from = info->GetAttr(*source);
        IAttr& to = info->GetAttr(*destination);
        if (from.GetType() != vtOne2ManyAssoc) {
            to.Assign(from, false);
            continue;
        }
        auto& members = static_cast<IOne2ManyAssocAttr&>(from);
        auto& copies = static_cast<IOne2ManyAssocAttr&>(to);
        // The copy carries the edited object's identifier: loading its
        // collection would bring the edited object's own members.
        copies.MarkLoaded();
        const std::size_t count = members.GetCount();
        for (std::size_t i = 0; i < count; ++i) {
            IBizObjPtr member = members.GetObjectAt(i);
            IBizObjPtr copy = member->GetClassInfo().CreateObject(member->GetOID());
            MakeWorkingCopy(member, copy);
            copies.AddObject(copy, true);
            copy->SetMode(member->GetMode());
            copy->ResetModified();  // linking it back marked it
        }
    }
    destination->ResetModified();
}

void EditPrc::MergeBack(const IBizObjPtr& copy, const IBizObjPtr& edited)
{
    const auto& infos = edited->GetClassInfo().GetAttrInfos();
    for (const Meta::IAttrInfo* info : infos) {
        IAttr& from = info->GetAttr(*copy);
        IAttr& to = info->GetAttr(*edited);
        if (from.GetType() != vtOne2ManyAssoc) {
            if (from.IsModified())
                to.Assign(from, false);
            continue;
        }
        auto& copies = static_cast<IOne2ManyAssocAttr&>(from);
        auto& members = static_cast<IOne2ManyAssocAttr&>(to);
        // Members that the copy dropped leave the edited object.
        for (bool removed = true; removed;) {
            removed = false;
            for (std::size_t i = 0; i < members.GetCount(); ++i) {
                IBizObjPtr member = members.GetObjectAt(i);
                if (!copies.FindByOID(member->GetOID())) {
                    members.DeleteObject(member);
                    removed = true;
                    break;
                }
            }
        }
        std::vector<IBizObjPtr> taken;
        const std::size_t count = copies.GetCount();
        for (std::size_t i = 0; i < count; ++i) {
            IBizObjPtr memberCopy = copies.GetObjectAt(i);
            if (IBizObjPtr member = members.FindByOID(memberCopy->GetOID())) {
                MergeBack(memberCopy, member);
                taken.push_back(member);
            } else {
                taken.push_back(memberCopy);
            }
        }
        members.Clear();
        for (const IBizObjPtr& member : taken)
            members.AddObject(member, false);
    }
}

IBizObjPtr EditPrc::GetTargetObject(ProcessCall& call)
{
    const IBizObjPtr& edited = call.selection.at(0);
    IBizObjPtr copy = edited->GetClassInfo().CreateObject(Uuid{});
    MakeWorkingCopy(edited, copy);
    copy->SetMode(bomEdit);
    return copy;
}

bool EditPrc::Run(ProcessCall& call, const IBizObjPtr& obj, std::vector<std::string>& messages)
{
    if (!obj->IsModified())
        return true;
    const IBizObjPtr edited = call.selection.at(0);
    const BizObjMode oldMode = edited->GetMode();
    edited->SetMode(bomEdit);
    bool saved = false;
    try {
        MergeBack(obj, edited);
        saved = ProcessSupport::SaveObject(edited, messages);
    } catch (...) {
        edited->SetMode(oldMode);
        throw;
    }
    edited->SetMode(oldMode);
    return saved;
}

bool EditPrc::IsAvailable(const IBizObjPtr&, const std::vector<IBizObjPtr>& selection)
{
    return !selection.empty() && selection.front() && &selection.front()->GetClassInfo() == GetObjectClassInfo();
}

void EditPrc::CheckInit()
{
    if (Form.IsEmpty())
        QV_THROW("Form for EditProcess '{}' object '{}' is empty", Name.Get(), GetObjectClassName());
}

std::shared_ptr<VisualAction> EditPrc::CreateVisualAction()
{
    return MakeVisualAction("ShowFormAction");
}

}  // namespace Core
