#include "CoreObjLib/One2OneAssocAttr.h"

#include "CoreObjLib/Condition.h"
#include "CoreObjLib/Persistent/IMapper.h"
#include "CoreObjLib/QVExcept.h"

namespace Core {

namespace Meta {

std::unique_ptr<IValue> IO2OAssocInfo::KeyOf(const IBizObjPtr& target) const
{
    if (!target)
        return nullptr;
    return GetKeyAttrInfo().GetAttr(*target).Clone();
}

const IAttrInfo& IO2OAssocInfo::GetKeyAttrInfo() const
{
    if (keyAttr_)
        return *keyAttr_;
    return SystemAttrInfo<OIDAttr<BizObj, 0>>::Instance();
}

IBizObjPtr IO2OAssocInfo::LoadTarget(const IValue& key) const
{
    if (!IsPersistent())
        return nullptr;
    Persistent::IMapper* mapper = GetTargetClassInfo().GetMapper();
    if (!mapper)
        return nullptr;
    const AttrCondition condition(GetKeyAttrInfo().GetID(), key);
    std::vector<IBizObjPtr> found;
    mapper->Load(condition, found, -1, nullptr);
    return found.empty() ? nullptr : found.front();
}

}  // namespace Meta

void IOne2OneAssocAttr::SetModified(bool modified)
{
    SetFlag(afModified, modified);
    if (!modified)
        return;
    IBizObjPtr target = GetObject();
    if (IsWatched())
        Notify(One2OneAssocChangedInfo(GetOwner(), this, target));
}

const IValue* IOne2OneAssocAttr::GetKey() const
{
    if (!key_)
        key_ = GetAssocInfo().KeyOf(GetObject());
    return key_.get();
}

void IOne2OneAssocAttr::SetKey(const IValue& key)
{
    std::unique_ptr<IValue> copy = key.Clone();
    SetObject(nullptr, true);
    key_ = std::move(copy);
}

ValueType IOne2OneAssocAttr::GetKeyType() const
{
    return GetAssocInfo().GetKeyAttrInfo().GetType();
}

void IOne2OneAssocAttr::ThrowEmptyAssoc() const
{
    const IBizObj* owner = GetOwner();
    QV_THROW("Empty assoc called in attribute {}.{}:{}", owner->GetClassName(), GetAssocInfo().GetName(),
             owner->GetOID().ToString());
}

void IOne2OneAssocAttr::ThrowWrongTarget(const IBizObj& obj) const
{
    QV_THROW("Object of class '{}' can't be linked by attribute {}.{}", obj.GetClassName(), GetOwner()->GetClassName(),
             GetAssocInfo().GetName());
}

}  // namespace Core
