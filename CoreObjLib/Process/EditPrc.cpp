#include "CoreObjLib/Process/EditPrc.h"

#include "CoreObjLib/Meta/BizObjFactory.h"
#include "CoreObjLib/ModeGuard.h"
#include "CoreObjLib/One2ManyAssocAttr.h"
#include "CoreObjLib/Persistent/IContext.h"
#include "CoreObjLib/Persistent/IMapper.h"
#include "CoreObjLib/Process/AssocSupport.h"
#include "CoreObjLib/ProcessCall.h"
#include "CoreObjLib/QVExcept.h"

namespace Core {

void EditPrc::DeclareAttrs(Decl& d)
{
    COLVANE_ATTR(d, Form);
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

void EditPrc::MergeBack(const IBizObjPtr& copy, const IBizObjPtr& edited, std::vector<IBizObjPtr>* removed)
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
        for (bool dropped = true; dropped;) {
            dropped = false;
            for (std::size_t i = 0; i < members.GetCount(); ++i) {
                IBizObjPtr member = members.GetObjectAt(i);
                if (!copies.FindByOID(member->GetOID())) {
                    members.DeleteObject(member);
                    if (removed)
                        removed->push_back(member);
                    dropped = true;
                    break;
                }
            }
        }
        std::vector<IBizObjPtr> taken;
        const std::size_t count = copies.GetCount();
        for (std::size_t i = 0; i < count; ++i) {
            IBizObjPtr memberCopy = copies.GetObjectAt(i);
            if (IBizObjPtr member = members.FindByOID(memberCopy->GetOID())) {
                MergeBack(memberCopy, member, removed);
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

namespace {

// Whether the object has a stored row to delete: a mapper that tells stored
// objects apart must know it; otherwise the mapper is asked anyway.
bool MayBeStored(const IBizObjPtr& obj)
{
    Persistent::IMapper* mapper = obj->GetClassInfo().GetMapper();
    return mapper && mapper->IsStored(obj->GetOID());
}

Persistent::IContext* ContextOf(const IBizObj& obj)
{
    Persistent::IMapper* mapper = obj.GetClassInfo().GetMapper();
    return mapper ? mapper->GetContext() : nullptr;
}

}  // namespace

bool EditPrc::Run(ProcessCall& call, const IBizObjPtr& obj, std::vector<std::string>& messages)
{
    if (!obj->IsModified())
        return true;
    const IBizObjPtr edited = call.selection.at(0);
    const ModeGuard editing(*edited, bomEdit);
    bool saved = false;
    {
        // The save and the deletion of what the edit removed: together or not at all.
        Persistent::WorkUnit work(ContextOf(*edited));
        std::vector<IBizObjPtr> removed;
        MergeBack(obj, edited, &removed);
        saved = ProcessSupport::SaveObject(edited, messages);
        // Members removed inside the edit (a delete process run on the working
        // copy, or removed from it directly) lose their rows only now that
        // the edit is saved; a cancelled or failed edit keeps them.
        if (saved)
            for (const IBizObjPtr& member : removed)
                if (MayBeStored(member) && !ProcessSupport::DeleteStoredObject(member, messages))
                    saved = false;
        work.Commit();
    }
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
