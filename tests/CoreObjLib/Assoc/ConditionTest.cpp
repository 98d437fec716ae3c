// Conditions are owned trees: clones share nothing with their source.
#include <memory>

#include <gtest/gtest.h>

#include "CoreObjLib/Condition.h"

namespace {

using Core::AttrCondition;
using Core::ComplexCondition;
using Core::ICondition;

TEST(ConditionTest, ClonesCopyTheWholeTree)
{
    const ICondition all;
    const AttrCondition noValue(3, static_cast<const Core::IValue*>(nullptr));
    const AttrCondition byText(2, Core::StringValue("ES"), Core::coLike);
    const ComplexCondition nested(ComplexCondition(byText, noValue), ComplexCondition(all, byText, Core::loOr));

    struct Case {
        const char* what;
        const ICondition& source;
        int kind;
    };
    const Case cases[] = {
        {"base", all, ICondition::ckAll},
        {"attribute without value", noValue, ICondition::ckAttr},
        {"attribute with value", byText, ICondition::ckAttr},
        {"complex of complex", nested, ICondition::ckComplex},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<ICondition> copy = c.source.Clone();
        EXPECT_EQ(copy->GetKind(), c.kind);
        EXPECT_NE(copy.get(), &c.source);
    }

    auto attr = noValue.Clone();
    EXPECT_EQ(static_cast<AttrCondition&>(*attr).GetValue(), nullptr);
    EXPECT_EQ(static_cast<AttrCondition&>(*attr).GetAttrId(), 3);

    auto text = byText.Clone();
    const auto& textCopy = static_cast<AttrCondition&>(*text);
    EXPECT_EQ(textCopy.GetOperator(), Core::coLike);
    EXPECT_NE(textCopy.GetValue(), byText.GetValue());
    EXPECT_EQ(textCopy.GetValue()->GetString(), "ES");

    // A deep copy: destroying it leaves the source whole.
    auto tree = nested.Clone();
    const auto& treeCopy = static_cast<ComplexCondition&>(*tree);
    const auto* right = static_cast<const ComplexCondition*>(treeCopy.GetRight());
    EXPECT_NE(right, nested.GetRight());
    EXPECT_EQ(right->GetOperator(), Core::loOr);
    EXPECT_EQ(right->GetLeft()->GetKind(), ICondition::ckAll);
    tree.reset();
    const auto* sourceLeft = static_cast<const ComplexCondition*>(nested.GetLeft());
    EXPECT_EQ(static_cast<const AttrCondition*>(sourceLeft->GetLeft())->GetValue()->GetString(), "ES");
}

TEST(ConditionTest, TheConditionOwnsACopyOfItsValue)
{
    auto value = std::make_unique<Core::UuidValue>(Core::Uuid::New());
    const Core::Uuid id = value->GetUuid();
    {
        AttrCondition condition(0, *value);
        EXPECT_NE(condition.GetValue(), value.get());
        value->SetUuid(Core::Uuid::New());
        EXPECT_EQ(condition.GetValue()->GetUuid(), id);
    }
    EXPECT_NE(value->GetUuid(), id);  // still ours after the condition is gone
}

}  // namespace
