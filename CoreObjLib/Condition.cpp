#include "CoreObjLib/Condition.h"

#include "CoreObjLib/Meta/IAttrInfo.h"

namespace Core {

std::unique_ptr<ICondition> ICondition::Clone() const
{
    return std::make_unique<ICondition>();
}

AttrCondition::AttrCondition(std::uint8_t attrId, const IValue& value, int op)
    : attrId_(attrId), operator_(op), value_(value.Clone())
{}

AttrCondition::AttrCondition(const Meta::IAttrInfo& attr, const IValue& value, int op)
    : AttrCondition(attr.GetID(), value, op)
{}

AttrCondition::AttrCondition(std::uint8_t attrId, const IValue* value, int op)
    : attrId_(attrId), operator_(op), value_(value ? value->Clone() : nullptr)
{}

AttrCondition::AttrCondition(const AttrCondition& other)
    : ICondition(other),
      attrId_(other.attrId_),
      operator_(other.operator_),
      value_(other.value_ ? other.value_->Clone() : nullptr)
{}

std::unique_ptr<ICondition> AttrCondition::Clone() const
{
    return std::make_unique<AttrCondition>(*this);
}

ComplexCondition::ComplexCondition(const ICondition& left, const ICondition& right, int op)
    : left_(left.Clone()), operator_(op), right_(right.Clone())
{}

ComplexCondition::ComplexCondition(const ComplexCondition& other)
    : ICondition(other),
      left_(other.left_ ? other.left_->Clone() : nullptr),
      operator_(other.operator_),
      right_(other.right_ ? other.right_->Clone() : nullptr)
{}

ComplexCondition::~ComplexCondition()
{
    right_.reset();  // the right operand goes first
}

std::unique_ptr<ICondition> ComplexCondition::Clone() const
{
    return std::make_unique<ComplexCondition>(*this);
}

}  // namespace Core
