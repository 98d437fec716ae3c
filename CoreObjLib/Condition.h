#pragma once
// Query conditions: which stored objects of a class a load, count or delete
// selects. A condition is a small owned tree: the bare base selects every
// object, an attribute condition compares one attribute with a value, a complex
// condition joins two conditions with "and" or "or". The persistence layer turns
// them into SQL; nothing evaluates them in memory.
#include <cstdint>
#include <memory>

#include "CoreObjLib/Value.h"

namespace Core {

namespace Meta {
class IAttrInfo;
}

class ICondition {
public:
    enum Kind : int {
        ckAll = 0,  // every object
        ckAttr = 1,  // AttrCondition
        ckComplex = 2,  // ComplexCondition
    };

    ICondition() = default;
    virtual ~ICondition() = default;

    virtual int GetKind() const { return ckAll; }
    // A deep copy of the same class; shares nothing with this one.
    virtual std::unique_ptr<ICondition> Clone() const;

protected:
    ICondition(const ICondition&) = default;
    ICondition& operator=(const ICondition&) = delete;
};

// Comparison of an attribute condition.
enum ConditionOperator : int {
    coEqual = 0,
    coNotEqual = 1,
    coLess = 2,
    coGreater = 3,
    coLike = 4,
};

// Junction of a complex condition.
enum LogicOperator : int {
    loAnd = 0,
    loOr = 1,
};

class AttrCondition final : public ICondition {
public:
    // The attribute of that id equals a copy of the value.
    AttrCondition(std::uint8_t attrId, const IValue& value, int op = coEqual);
    AttrCondition(const Meta::IAttrInfo& attr, const IValue& value, int op = coEqual);
    // A condition without a value (value may be null); the value is copied.
    AttrCondition(std::uint8_t attrId, const IValue* value, int op = coEqual);
    AttrCondition(const AttrCondition& other);

    int GetKind() const override { return ckAttr; }
    std::unique_ptr<ICondition> Clone() const override;

    std::uint8_t GetAttrId() const noexcept { return attrId_; }
    int GetOperator() const noexcept { return operator_; }
    // The compared value; null for none.
    const IValue* GetValue() const noexcept { return value_.get(); }

private:
    std::uint8_t attrId_;
    int operator_;
    std::unique_ptr<IValue> value_;
};

class ComplexCondition final : public ICondition {
public:
    // Both operands are copied; "and" unless told otherwise.
    ComplexCondition(const ICondition& left, const ICondition& right, int op = loAnd);
    ComplexCondition(const ComplexCondition& other);
    ~ComplexCondition() override;

    int GetKind() const override { return ckComplex; }
    std::unique_ptr<ICondition> Clone() const override;

    const ICondition* GetLeft() const noexcept { return left_.get(); }
    int GetOperator() const noexcept { return operator_; }
    const ICondition* GetRight() const noexcept { return right_.get(); }

private:
    std::unique_ptr<ICondition> left_;
    int operator_;
    std::unique_ptr<ICondition> right_;
};

}  // namespace Core
