// Restrictions: bounds, messages and whose rules apply.
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <boost/property_tree/ptree.hpp>
#include <gtest/gtest.h>

#include "tests/CoreObjLib/Convert/ConvertClasses.h"
#include "CoreObjLib/Meta/IRestriction.h"

namespace {

using Convert::LimitOrder;
using Convert::Order;
using Core::Meta::ClassInfo;

using Messages = std::vector<std::string>;

class RestrictionTest : public ::testing::Test {
protected:
    void SetUp() override { Convert::InitConvertClasses(); }

    static Messages Check(Core::IBizObj& obj)
    {
        Messages messages;
        obj.GetClassInfo().CheckRestrictions(obj, nullptr, messages);
        return messages;
    }
};

TEST_F(RestrictionTest, BoundsAreInclusive)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double price;
        int volume;
        Messages messages;
    };
    const std::string priceMessage = "The value of 'Price' must be between 0.5 and 100.25";
    const std::string volumeMessage = "The value of 'Volume' must be between 1.0 and 1000.0";
    const Case cases[] = {
        {0.5, 1, {}},
        {100.25, 1000, {}},
        {0.49, 1000, {priceMessage}},
        {100.26, 0, {priceMessage, volumeMessage}},
        {1, 1001, {volumeMessage}},
        {nan, -1, {priceMessage, volumeMessage}},  // not a number fails
        {-INFINITY, 5, {priceMessage}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.price << " " << c.volume);
        auto obj = Order::Create();
        obj->Price = c.price;
        obj->Volume = c.volume;
        EXPECT_EQ(Check(*obj), c.messages);
    }
}

TEST_F(RestrictionTest, RulesOfEveryAncestorApplyInOrder)
{
    auto obj = LimitOrder::Create();
    obj->Price = 0;
    obj->Account = "";
    obj->Comment = "";
    EXPECT_EQ(Check(*obj),
              (Messages{"The value of 'Price' must be between 0.5 and 100.25", "Value of 'Account' should not be empty",
                        "Value of 'Comment' should not be empty"}));
    obj->Price = 1;
    obj->Account = "A1";
    obj->Comment = "c";
    EXPECT_TRUE(Check(*obj).empty());
}

TEST_F(RestrictionTest, MessagesNameTheAttributeAsShown)
{
    auto& info = *ClassInfo<Order>::Instance().GetAttrInfoByName("Account");
    boost::property_tree::ptree node;
    node.put("<xmlattr>.ScreenName", "Trading account");
    info.LoadMetainfo(node);
    auto obj = Order::Create();
    obj->Price = 1;
    obj->Account = "";
    EXPECT_EQ(Check(*obj), Messages{"Value of 'Trading account' should not be empty"});
    node.put("<xmlattr>.ScreenName", "");
    info.LoadMetainfo(node);
    EXPECT_EQ(Check(*obj), Messages{"Value of 'Account' should not be empty"});

    // Without a list the first failure throws.
    const auto& rule = *ClassInfo<Order>::Instance().GetRestrictions().back();
    EXPECT_QV_THROW(rule.Apply(*obj, nullptr, nullptr), "Value of 'Account' should not be empty  on object: Order");
}

// A rule without a message format of its own.
class Unnamed final : public Core::Meta::IRestriction {
public:
    using IRestriction::IRestriction;
    bool Check(Core::IBizObj&) const override { return false; }
    const char* GetName() const override { return "VolumeStepRestriction"; }
};

TEST_F(RestrictionTest, ARuleWithoutAFormatIsNamed)
{
    auto& info = *ClassInfo<Order>::Instance().GetAttrInfoByName("Volume");
    Unnamed rule(info);
    auto obj = Order::Create();
    Messages messages;
    rule.Apply(*obj, nullptr, &messages);
    EXPECT_EQ(messages, Messages{"Restriction 'VolumeStepRestriction' failed "});
}

}  // namespace
