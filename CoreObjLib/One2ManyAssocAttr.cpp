#include "CoreObjLib/One2ManyAssocAttr.h"

#include "CoreObjLib/QVExcept.h"

namespace Core {

IBizObjPtr IOne2ManyAssocAttr::GetObjectAt(std::size_t position) const
{
    const std::size_t size = GetSize();
    if (position >= size) {
        const IBizObj* owner = GetOwner();
        QV_THROW("Wrong index for object in collection:{}.{} idx={}, size ={}", owner->GetClassName(),
            GetAssocInfo().GetName(), position, size);
    }
    return GetAt(position);
}

void IOne2ManyAssocAttr::AddObject(const IBizObjPtr& element, bool silent)
{
    Insert(element);
    if (silent)
        return;
    SetFlag(afModified, true);
    if (HasChangeSignal())
        Notify(AddObjectChangedInfo(GetOwner(), this, element));
}

void IOne2ManyAssocAttr::DeleteObject(const IBizObjPtr& element)
{
    if (!Erase(element))
        QV_THROW("Object '{}' with OID={} does not exist", element->GetClassName(), element->GetOID().ToString());
    SetFlag(afModified, true);
    if (HasChangeSignal())
        Notify(DeleteObjectChangedInfo(GetOwner(), this, element->GetOID()));
}

void IOne2ManyAssocAttr::Clear()
{
    if (GetSize() == 0)
        return;
    SetFlag(afModified, true);
    SetFlag(afLoaded, true);
    ClearItems();
    if (HasChangeSignal())
        Notify(CollectionClearedChangedInfo(GetOwner(), this));
}

}  // namespace Core
