#include "CoreObjLib/One2OneAssocAttr.h"

#include "CoreObjLib/QVExcept.h"

namespace Core {

void IOne2OneAssocAttr::SetModified(bool modified)
{
    SetFlag(afModified, modified);
    if (!modified || !HasChangeSignal())
        return;
    IBizObjPtr target = GetObject();
    Notify(One2OneAssocChangedInfo(GetOwner(), this, target));
}

void IOne2OneAssocAttr::ThrowEmptyAssoc() const
{
    const IBizObj* owner = GetOwner();
    QV_THROW("Empty assoc called in attribute {}.{}:{}", owner->GetClassName(), GetAssocInfo().GetName(),
        owner->GetOID().ToString());
}

void IOne2OneAssocAttr::ThrowWrongTarget(const IBizObj& obj) const
{
    QV_THROW("Object of class '{}' can't be linked by attribute {}.{}", obj.GetClassName(),
        GetOwner()->GetClassName(), GetAssocInfo().GetName());
}

}  // namespace Core
