#include "CoreObjLib/Meta/IAttrInfo.h"

#include <boost/core/demangle.hpp>
#include <boost/property_tree/ptree.hpp>

#include "CoreObjLib/Meta/IClassInfo.h"
#include "CoreObjLib/Meta/IRestriction.h"
#include "CoreObjLib/QVExcept.h"

namespace Core::Meta {

void IAttrInfo::Declare(IClassInfo& owner, ValueType type, std::string_view name, bool persistent)
{
    required_ = false;
    classInfo_ = &owner;
    id_ = owner.GetNextAttrId();
    type_ = type;
    name_ = name;
    persistent_ = persistent;
}

void ThrowUndeclaredAttr(const std::type_info& member)
{
    QV_THROW("The attribute member '{}' is used but its class never declared it (COLVANE_ATTR in DeclareAttrs)",
             boost::core::demangle(member.name()));
}

void IAttrInfo::CheckUniqueName() const
{
    if (!classInfo_)
        return;
    for (const IAttrInfo* other : classInfo_->GetAttrInfos())
        if (other != this && other->name_ == name_)
            QV_THROW("Attribute '{}' already registered for class '{}'", name_, classInfo_->GetName());
}

void IAttrInfo::LoadMetainfo(const boost::property_tree::ptree& node)
{
    if (auto screenName = node.get_optional<std::string>("<xmlattr>.ScreenName"))
        screenName_ = *screenName;
    if (auto value = node.get_optional<std::string>("<xmlattr>.Value"))
        value_ = *value;
    if (auto description = node.get_child_optional("Description"))
        description_ = description->data();
}

IAttrInfo& IAttrInfo::AddNotEmptyRestriction()
{
    classInfo_->AddRestriction(std::make_unique<NotEmptyRestriction>(*this));
    required_ = true;
    return *this;
}

IAttrInfo& IAttrInfo::AddMinMaxRestriction(double min, double max)
{
    if (type_ != vtInt && type_ != vtLong && type_ != vtDouble)
        QV_THROW("MinMaxRestriction not allowed on type '{}' attribute '{}' class '{}'", ValueTypeToString(type_),
                 name_, classInfo_->GetName());
    classInfo_->AddRestriction(std::make_unique<MinMaxRestriction>(*this, min, max));
    return *this;
}

}  // namespace Core::Meta
