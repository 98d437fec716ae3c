// Selection attributes: values from code, from a section of the class's
// strings or from the owner; choosing by id and by text; notification.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/CoreObjLib/Convert/ConvertClasses.h"
#include "CoreObjLib/AttrConverter.h"
#include "CoreObjLib/AttrSignal.h"
#include "CoreObjLib/ConnectionGuard.h"
#include "CoreObjLib/Meta/ClassInfo.h"

namespace {

using Convert::Picker;
using Core::ISelectAttr;
using Core::SelectValues;

class SelectAttrTest : public ::testing::Test {
protected:
    void SetUp() override { Convert::InitConvertClasses(); }
};

// Counts the change notifications of one attribute.
struct Watch {
    explicit Watch(Core::IAttr& attr)
    {
        Core::Subscribe(
            attr, [this](const Core::IAttrChangedInfo& info) { kinds.push_back(info.GetKind()); }, guard.Get());
    }
    Core::ConnectionGuard guard;
    std::vector<int> kinds;
};

using Set = std::vector<std::pair<std::string, std::int64_t>>;

TEST_F(SelectAttrTest, ANewObjectReadsTheDefault)
{
    auto obj = Picker::Create();
    EXPECT_EQ(obj->Side.GetValueId(), 1);
    EXPECT_FALSE(obj->Side.IsEmpty());
    EXPECT_EQ(obj->Side.GetValueText(), "Sell");
    auto copy = obj->Side.Clone();
    EXPECT_EQ(copy->GetType(), Core::vtString);
    EXPECT_EQ(copy->GetString(), "Sell");
    EXPECT_EQ(obj->Side.GetType(), Core::vtSelectAttr);
    EXPECT_FALSE(obj->Side.IsModified());

    // Without a default the smallest id; the declaration keeps the first text of an id.
    EXPECT_EQ(obj->Plain.GetValueId(), 3);
    EXPECT_EQ(obj->Twice.GetValueId(), 5);
    EXPECT_EQ(obj->Twice.GetValueText(), "first");
    std::vector<std::string> texts;
    obj->Side.GetValueTexts(texts);
    EXPECT_EQ(texts, (std::vector<std::string>{"Buy", "Sell", "Sell"}));
}

TEST_F(SelectAttrTest, ChoosingByIdAndByText)
{
    struct Case {
        const char* what;
        void (*choose)(ISelectAttr&);
        std::int64_t id;  // afterwards
        Set hook;  // value-set hook calls
        std::vector<int> notifications;  // change kinds
        const char* error;  // empty: none
    };
    const Case cases[] = {
        {"id 0", [](ISelectAttr& a) { a.SetValueId(0); }, 0, {{"Buy", 0}}, {0}, ""},
        {"id -1", [](ISelectAttr& a) { a.SetValueId(-1); }, -1, {{"", -1}}, {0}, ""},
        {"unknown id",
         [](ISelectAttr& a) { a.SetValueId(9); },
         -1,
         {},
         {},
         "Value ID='9' not register for attribute 'Side' of object 'Picker'"},
        {"text", [](ISelectAttr& a) { a.SetValueText("Buy"); }, 0, {{"Buy", 0}}, {0}, ""},
        {"shared text: the smaller id", [](ISelectAttr& a) { a.SetValueText("Sell"); }, 1, {{"Sell", 1}}, {0}, ""},
        {"silent text", [](ISelectAttr& a) { a.SetValueText("Buy", true); }, 0, {}, {}, ""},
        {"empty text", [](ISelectAttr& a) { a.SetValueText(""); }, -1, {{"", -1}}, {0}, ""},
        {"empty text, silent", [](ISelectAttr& a) { a.SetValueText("", true); }, -1, {}, {}, ""},
        {"unknown text: the choice stays",
         [](ISelectAttr& a) { a.SetValueText("sell"); },
         1,
         {},
         {},
         "Value 'sell' not register for attribute 'Side' of object 'Picker'"},
        {"string setter, unknown text: the choice stays",
         [](ISelectAttr& a) { a.SetString("Hold"); },
         1,
         {},
         {},
         "Value 'Hold' not register for attribute 'Side' of object 'Picker'"},
        {"clear", [](ISelectAttr& a) { a.Clear(); }, -1, {{"", -1}}, {0}, ""},
        {"string setter", [](ISelectAttr& a) { a.SetString("Buy"); }, 0, {{"Buy", 0}}, {0}, ""},
        {"text conversion",
         [](ISelectAttr& a) { Core::AttrConverter::FromString(&a, "Buy"); },
         0,
         {{"Buy", 0}},
         {0},
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto obj = Picker::Create();
        obj->Side.GetValues();  // values taken: default 1 chosen
        Watch watch(obj->Side);
        if (*c.error) {
            EXPECT_QV_THROW(c.choose(obj->Side), c.error);
        } else {
            c.choose(obj->Side);
        }
        EXPECT_EQ(obj->Side.GetValueId(), c.id);
        EXPECT_EQ(obj->Side.IsEmpty(), c.id == -1);
        EXPECT_EQ(obj->valueSets, c.hook);
        EXPECT_EQ(watch.kinds, c.notifications);
        EXPECT_EQ(obj->Side.IsModified(), !c.notifications.empty());
    }

    // Every choice notifies, the same one again too.
    auto obj = Picker::Create();
    Watch watch(obj->Side);
    obj->Side.SetValueId(0);
    obj->Side.SetValueId(0);
    EXPECT_EQ(watch.kinds.size(), 2u);
}

TEST_F(SelectAttrTest, ValuesFromAnEnumerationSection)
{
    auto obj = Picker::Create();
    EXPECT_EQ(obj->Lookup.GetValueId(), 0);
    EXPECT_EQ(obj->Lookup.GetValueText(), "by ticker");
    const SelectValues expected = {{0, "by ticker"},
                                   {1, "by name"},
                                   {2, "by base instrument"},
                                   {3, "by base instrument and exp.date"},
                                   {4, "by ticker and exp.date"}};
    EXPECT_EQ(obj->Lookup.GetValues(), expected);
    obj->Lookup.SetValueText("by name");
    EXPECT_EQ(obj->Lookup.GetValueId(), 1);

    // Names that are not numbers all read as 0: one value.
    EXPECT_EQ(obj->Kind.GetValues().size(), 1u);
    EXPECT_EQ(obj->Kind.GetValues().begin()->first, 0);

    // No section: every use says so.
    for (int i = 0; i < 2; ++i)
        EXPECT_QV_THROW(obj->Missing.GetValues(), "Enum Section 'Missing' not found in StringStorage");
}

TEST_F(SelectAttrTest, ValueListsOfOneObject)
{
    struct Case {
        std::vector<std::string> texts;
        std::string current;
        std::int64_t id;
    };
    const Case cases[] = {
        {{"<ALL>", "FORTS", "MICEX"}, "<ALL>", 0},
        {{"<ALL>", "FORTS", "MICEX"}, "MICEX", 2},
        {{"<ALL>", "FORTS", "MICEX"}, "LSE", 0},
        {{"A", "B", "A"}, "A", 2},  // a later equal text wins
        {{}, "A", 1},  // an empty list is filled from the description on use: its default
    };
    for (const Case& c : cases) {
        auto obj = Picker::Create();
        Watch watch(obj->Side);
        obj->Side.SetValueList(c.texts, c.current);
        EXPECT_EQ(obj->Side.GetValueId(), c.id);
        std::vector<std::string> texts;
        obj->Side.GetValueTexts(texts);
        if (!c.texts.empty()) {
            EXPECT_EQ(texts, c.texts);
        }
        EXPECT_EQ(watch.kinds, std::vector<int>{0});
        EXPECT_TRUE(obj->valueSets.empty());
    }
    // The other objects keep the declared values.
    EXPECT_EQ(Picker::Create()->Side.GetValues().size(), 3u);
}

TEST_F(SelectAttrTest, ANewValueListKeepsTheChoiceGivenAsTheAttributesOwnText)
{
    // Texts longer than a short string, so that the old values' memory is
    // really given back when the list is replaced.
    const std::vector<std::string> before{"every board of the exchange", "the futures and options board"};
    const std::vector<std::string> after{"a board that came later on", "every board of the exchange",
                                         "the futures and options board"};
    auto obj = Picker::Create();
    obj->Side.SetValueList(before, before[1]);
    obj->Side.SetValueList(after, obj->Side.GetValueText());
    EXPECT_EQ(obj->Side.GetValueId(), 2);
    EXPECT_EQ(obj->Side.GetValueText(), after[2]);
}

TEST_F(SelectAttrTest, TheOwnerMaySupplyTheValues)
{
    auto obj = Picker::Create();
    EXPECT_TRUE(obj->Filter.IsEmpty());  // nothing declared, nothing supplied
    EXPECT_EQ(obj->Filter.GetValueText(), "");

    auto other = Picker::Create();
    other->exchanges = {"FORTS", "MICEX"};
    EXPECT_EQ(other->Filter.GetValueId(), 10);
    EXPECT_EQ(other->Filter.GetValueText(), "FORTS");
    other->Filter.SetValueText("MICEX");
    EXPECT_EQ(other->Filter.GetValueId(), 11);
    EXPECT_EQ(other->valueSets, (Set{{"MICEX", 11}}));
}

TEST_F(SelectAttrTest, DescriptionDefaults)
{
    auto& info = Core::Meta::SelectAttrInfo<Core::SelectAttr<Picker, 5>>::Instance();
    EXPECT_EQ(info.GetDefaultId(), 3);
    info.AddValue(1, "One");
    EXPECT_EQ(info.GetDefaultId(), 3);  // the smallest id became the default and stays
    EXPECT_EQ(info.GetValues().at(1), "One");
    info.AddValue(7, "Other", true);
    EXPECT_EQ(info.GetDefaultId(), 7);
    EXPECT_EQ(info.GetValues().at(7), "Seven");
    // The description is the class's, for the rest of the process: the
    // default goes back to what a new object reads.
    info.AddValue(3, "Three", true);
}

}  // namespace
