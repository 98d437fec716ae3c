#include "CoreObjLib/One2ManyAssocAttr.h"

#include "CoreObjLib/Condition.h"
#include "CoreObjLib/Persistent/IMapper.h"
#include "CoreObjLib/QVExcept.h"

namespace Core {

namespace Meta {

std::unique_ptr<IValue> IO2MAssocInfo::KeyOfOwner(const IBizObj* owner) const
{
    if (!owner)
        return nullptr;
    return GetOwnerKeyAttrInfo().GetAttr(*owner).Clone();
}

const IAttrInfo& IO2MAssocInfo::GetOwnerKeyAttrInfo() const
{
    if (ownerKey_)
        return *ownerKey_;
    return SystemAttrInfo<OIDAttr<BizObj, 0>>::Instance();
}

void IO2MAssocInfo::SetBackRef(const IBizObjPtr& element, const IBizObjPtr& owner) const
{
    const IAttrInfo* backRef = GetBackRefAttrInfo();
    if (!backRef || !element)
        return;
    IAttr& attr = backRef->GetAttr(*element);
    if (attr.GetType() == vtOne2OneAssoc)
        attr.SetObject(owner, false);
    else if (owner)
        attr.Assign(GetOwnerKeyAttrInfo().GetAttr(*owner), false);
}

namespace {

// Which stored elements belong to the owner: those whose back reference holds
// the owner's key; without a back reference, every stored object of the class.
std::unique_ptr<ICondition> ElementsOf(const IO2MAssocInfo& info, const IBizObj* owner)
{
    if (const IAttrInfo* backRef = info.GetBackRefAttrInfo()) {
        std::unique_ptr<IValue> key = info.KeyOfOwner(owner);
        return std::make_unique<AttrCondition>(backRef->GetID(), key.get());
    }
    return std::make_unique<ICondition>();
}

}  // namespace

}  // namespace Meta

IBizObjPtr IOne2ManyAssocAttr::OwnerPtr() const
{
    IBizObj* owner = GetOwner();
    return owner ? owner->shared_from_this() : nullptr;
}

void IOne2ManyAssocAttr::LoadCollection() const
{
    if (IsLoaded())
        return;
    // Marked first: a failed or re-entrant load is not repeated.
    auto* self = const_cast<IOne2ManyAssocAttr*>(this);
    self->SetFlag(afLoaded, true);
    const Meta::IO2MAssocInfo& info = GetAssocInfo();
    if (!info.IsPersistent())
        return;
    Persistent::IMapper* mapper = info.GetTargetClassInfo().GetMapper();
    if (!mapper)
        return;
    const IBizObjPtr owner = OwnerPtr();
    std::vector<IBizObjPtr> loaded;
    mapper->Load(*Meta::ElementsOf(info, owner.get()), loaded, -1, nullptr);
    for (const IBizObjPtr& element : loaded) {
        info.SetBackRef(element, owner);
        self->Insert(element);
        element->SetMode(bomWork);
    }
}

std::size_t IOne2ManyAssocAttr::GetCount() const
{
    if (IsLoaded())
        return GetSize();
    const Meta::IO2MAssocInfo& info = GetAssocInfo();
    if (!info.IsPersistent())
        return GetSize();
    Persistent::IMapper* mapper = info.GetTargetClassInfo().GetMapper();
    if (!mapper)
        return 0;
    const std::int64_t count = mapper->Aggregate(Persistent::agCount, 0, *Meta::ElementsOf(info, GetOwner()));
    return count > 0 ? static_cast<std::size_t>(count) : 0;
}

IBizObjPtr IOne2ManyAssocAttr::GetObjectAt(std::size_t position) const
{
    LoadCollection();
    const std::size_t size = GetSize();
    if (position >= size) {
        const IBizObj* owner = GetOwner();
        QV_THROW("Wrong index for object in collection:{}.{} idx={}, size ={}", owner->GetClassName(),
                 GetAssocInfo().GetName(), position, size);
    }
    return GetAt(position);
}

IBizObjPtr IOne2ManyAssocAttr::FindByOID(const Uuid& oid) const
{
    LoadCollection();
    return FindItem(oid);
}

void IOne2ManyAssocAttr::AddObject(const IBizObjPtr& element, bool silent)
{
    COLVANE_DCHECK_UI_THREAD();
    LoadCollection();
    if (!element || Holds(*element))
        return;
    GetAssocInfo().SetBackRef(element, OwnerPtr());
    Insert(element);
    if (silent)
        return;
    SetFlag(afModified, true);
    if (IsWatched())
        Notify(AddObjectChangedInfo(GetOwner(), this, element));
}

void IOne2ManyAssocAttr::ChangeObjects(const std::vector<IBizObjPtr>& removed, const std::vector<IBizObjPtr>& added)
{
    LoadCollection();
    bool changed = false;
    for (const IBizObjPtr& element : removed)
        changed = (element && Erase(element)) || changed;
    for (const IBizObjPtr& element : added) {
        if (!element || Holds(*element))
            continue;
        GetAssocInfo().SetBackRef(element, OwnerPtr());
        changed = Insert(element) || changed;
    }
    if (changed)
        NotifyReset();
}

void IOne2ManyAssocAttr::NotifyReset()
{
    SetFlag(afModified, true);
    if (IsWatched())
        Notify(CollectionResetChangedInfo(GetOwner(), this));
}

void IOne2ManyAssocAttr::DeleteObject(const IBizObjPtr& element)
{
    COLVANE_DCHECK_UI_THREAD();
    LoadCollection();
    if (!Erase(element))
        QV_THROW("Object '{}' with OID={} does not exist", element->GetClassName(), element->GetOID().ToString());
    SetFlag(afModified, true);
    if (IsWatched())
        Notify(DeleteObjectChangedInfo(GetOwner(), this, element->GetOID()));
}

void IOne2ManyAssocAttr::Clear()
{
    COLVANE_DCHECK_UI_THREAD();
    if (GetSize() == 0)
        return;
    SetFlag(afModified, true);
    SetFlag(afLoaded, true);
    ClearItems();
    if (IsWatched())
        Notify(CollectionClearedChangedInfo(GetOwner(), this));
}

}  // namespace Core
