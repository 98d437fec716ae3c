// Attribute descriptions: display texts, restrictions declared on them, and
// the registration of classes.
#include <stdexcept>
#include <string>

#include <boost/property_tree/ptree.hpp>
#include <gtest/gtest.h>

#include "CoreObjLib/Meta/BizObjFactory.h"
#include "CoreObjLib/Meta/IRestriction.h"
#include "tests/CoreObjLib/Support/TestModel.h"

namespace {

using Core::Meta::ClassInfo;
using namespace Test;

// One attribute of every kind, for restriction declarations.
class Restricted : public Core::BizObjImpl<Restricted, Core::BizObj> {
public:
    Core::IntAttr<Restricted, 0> I;
    Core::LongAttr<Restricted, 1> L;
    Core::DoubleAttr<Restricted, 2> D;
    Core::Int64Attr<Restricted, 3> I64;
    Core::BoolAttr<Restricted, 4> B;
    Core::StringAttr<Restricted, 5> S;
    Core::Decimal6Attr<Restricted, 6> Dec;

    static void DeclareAttrs(Decl& d)
    {
        COLVANE_ATTR(d, I);
        COLVANE_ATTR(d, L);
        COLVANE_ATTR(d, D);
        COLVANE_ATTR(d, I64);
        COLVANE_ATTR(d, B);
        COLVANE_ATTR(d, S);
        COLVANE_ATTR(d, Dec).SetFlagsWord(2);
    }
};

// A constructor that fails part-way: the members built so far are released.
class Failing : public Core::BizObjImpl<Failing, Core::BizObj> {
public:
    Core::StringAttr<Failing, 0> Text{std::string(100, 'x')};
    Core::DoubleVectorAttr<Failing, 1> Values{std::vector<double>(100, 1.0)};
    Failing() { throw std::runtime_error("no room"); }
};

const Core::Meta::ClassRow kLocalClasses[] = {
    COLVANE_CLASS_ROW(, Restricted, Core::Meta::kReal, 666),
    COLVANE_CLASS_ROW(, Failing, Core::Meta::kReal, 666),
};

class AttrInfoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterTestClasses(kLocalClasses);
        InitTestClasses();
    }
};

TEST_F(AttrInfoTest, MinMaxOnlyOnIntLongAndDouble)
{
    auto& cls = ClassInfo<Restricted>::Instance();
    cls.Initialize();
    struct Case {
        const char* attr;
        const char* error;  // empty: accepted
    };
    const Case cases[] = {
        {"I", ""},
        {"L", ""},
        {"D", ""},
        {"Dec", ""},  // a decimal presents itself as a double
        {"I64", "MinMaxRestriction not allowed on type 'vtInt64' attribute 'I64' class 'Restricted'"},
        {"B", "MinMaxRestriction not allowed on type 'vtBool' attribute 'B' class 'Restricted'"},
        {"S", "MinMaxRestriction not allowed on type 'vtString' attribute 'S' class 'Restricted'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attr);
        Core::Meta::IAttrInfo& info = *cls.GetAttrInfoByName(c.attr);
        const std::size_t before = cls.GetRestrictions().size();
        if (*c.error) {
            EXPECT_QV_THROW(info.AddMinMaxRestriction(0, 1), c.error);
            EXPECT_EQ(cls.GetRestrictions().size(), before);
        } else {
            EXPECT_EQ(&info.AddMinMaxRestriction(5, 1), &info);  // min above max is accepted
            EXPECT_EQ(cls.GetRestrictions().size(), before + 1);
        }
        EXPECT_FALSE(info.IsRequired());
    }
    EXPECT_EQ(cls.GetAttrInfoByName("Dec")->GetFlagsWord(), 2);

    // With min above max every value fails.
    auto obj = Restricted::Create();
    for (const auto& restriction : cls.GetRestrictions())
        EXPECT_FALSE(restriction->Check(*obj));
    std::vector<std::string> messages;
    cls.CheckRestrictions(*obj, nullptr, messages);
    EXPECT_EQ(messages.front(), "The value of 'I' must be between 5.0 and 1.0");
    EXPECT_QV_THROW(cls.GetRestrictions().front()->Apply(*obj, nullptr, nullptr),
                    "The value of 'I' must be between 5.0 and 1.0  on object: Restricted");

    // A strings class may give the rule's format.
    boost::property_tree::ptree element;
    boost::property_tree::ptree& section = element.add("Strings.StringsSection", "");
    section.put("<xmlattr>.name", "MinMaxRestriction");
    section.add("String", "'{}' out of [{}, {}]").put("<xmlattr>.name", "Restrictions");
    auto& texts = ClassInfo<Message>::Instance();
    texts.GetStrings().Load(element);
    messages.clear();
    cls.GetRestrictions().front()->Apply(*obj, &texts, &messages);
    EXPECT_EQ(messages, std::vector<std::string>{"'I' out of [5.0, 1.0]"});
}

TEST_F(AttrInfoTest, NotEmptySetsRequired)
{
    auto& cls = ClassInfo<Sample>::Instance();
    EXPECT_TRUE(cls.GetAttrInfoByName("Title")->IsRequired());
    EXPECT_FALSE(cls.GetAttrInfoByName("Name")->IsRequired());
    EXPECT_FALSE(cls.GetAttrInfoByName("Count")->IsRequired());  // MinMax does not
}

TEST_F(AttrInfoTest, DisplayTextsFromMetadata)
{
    auto& info = *ClassInfo<Message>::Instance().GetAttrInfoByName("Text");
    EXPECT_EQ(info.GetScreenName(), "Text");  // without metadata: the name
    boost::property_tree::ptree node;
    node.put("<xmlattr>.Name", "Text");
    node.put("<xmlattr>.ScreenName", "Message text");
    node.put("<xmlattr>.Value", "v");
    node.put("Description", "What the server said");
    info.LoadMetainfo(node);
    EXPECT_EQ(info.GetScreenName(), "Message text");
    EXPECT_EQ(info.GetValueText(), "v");
    EXPECT_EQ(info.GetDescription(), "What the server said");

    boost::property_tree::ptree partial;
    partial.put("<xmlattr>.ScreenName", "");
    info.LoadMetainfo(partial);  // present but empty: back to the name; the rest stays
    EXPECT_EQ(info.GetScreenName(), "Text");
    EXPECT_EQ(info.GetValueText(), "v");
    EXPECT_EQ(info.GetDescription(), "What the server said");
}

TEST_F(AttrInfoTest, AClassIsRegisteredOnceWhicheverTableNamesItFirst)
{
    const Core::Meta::ClassRow again[] = {COLVANE_CLASS_ROW(::Test, Sample, Core::Meta::kReal, 0)};
    const std::size_t count = Core::Meta::BizObjFactory::Instance().GetClassCount();
    Core::Meta::RegisterClasses(again);
    EXPECT_EQ(ClassInfo<Sample>::Instance().GetName(), "Sample");
    EXPECT_EQ(Core::Meta::BizObjFactory::Instance().GetClassCount(), count);
}

TEST_F(AttrInfoTest, AFailedConstructionLeavesNothingBehind)
{
    EXPECT_THROW(ClassInfo<Failing>::Instance().CreateObject(Core::Uuid{}), std::runtime_error);
}

}  // namespace
