#include "CoreObjLib/BizObj.h"

#include "CoreObjLib/Meta/ClassInfo.h"
#include "CoreObjLib/QVExcept.h"

namespace Core {

// --- system attributes ---

std::unique_ptr<IValue> IOIDAttr::Clone() const
{
    return std::make_unique<UuidValue>(GetOwner()->GetOID());
}

const Uuid& IOIDAttr::GetUuid() const
{
    return GetOwner()->GetOID();
}

void IOIDAttr::SetUuid(const Uuid& v, bool)
{
    GetOwner()->SetOID(v);
}

bool IOIDAttr::IsEqual(const IValue& other) const
{
    return GetOwner()->GetOID() == other.GetUuid();
}

std::unique_ptr<IValue> IClassNameAttr::Clone() const
{
    return std::make_unique<StringValue>(GetString());
}

const std::string& IClassNameAttr::GetString() const
{
    return GetOwner()->GetClassName();
}

bool IClassNameAttr::IsEqual(const IValue& other) const
{
    return GetString() == other.GetString();
}

// --- business object ---

void BizObj::DeclareAttrs(Decl& d)
{
    d.Attr(&BizObj::oidAttr_, "OID");
    d.Attr(&BizObj::classNameAttr_, "ClassName");
}

void BizObj::SetOID(const Uuid& oid)
{
    if (oid == oid_)
        return;
    if (IsOIDPinned())
        QV_THROW("Can't change the OID of object '{}' with OID={} to {}: a collection holds it under its OID",
                 GetClassName(), oid_.ToString(), oid.ToString());
    oid_ = oid;
}

void BizObj::SetMode(BizObjMode mode)
{
    if (mode == mode_)
        return;
    mode_ = mode;
    OnModeChanged(mode);
}

IAttr& BizObj::GetAttr(std::string_view name)
{
    return GetClassInfo().GetAttrInfoByName(name, true)->GetAttr(*this);
}

IAttr& BizObj::GetAttr(std::uint8_t id)
{
    return GetClassInfo().GetAttrInfoById(id).GetAttr(*this);
}

bool BizObj::IsModified() const
{
    for (const Meta::IAttrInfo* info : GetClassInfo().GetAttrInfos())
        if (info->GetAttr(*this).IsModified())
            return true;
    return false;
}

void BizObj::ResetModified()
{
    for (const Meta::IAttrInfo* info : GetClassInfo().GetAttrInfos())
        info->GetAttr(*this).ResetModified();
}

void BizObj::CheckRestrictions(std::vector<std::string>* messages)
{
    if (messages) {
        CheckUserRestrictions(*messages);
        return;
    }
    std::vector<std::string> own;
    CheckUserRestrictions(own);
    if (!own.empty())
        QV_THROW("User-defined restriction failed on '{}':{}", GetClassName(), own.front());
}

}  // namespace Core
