#include <sstream>

#include <boost/property_tree/ptree.hpp>
#include <boost/property_tree/xml_parser.hpp>
#include <gtest/gtest.h>

#include "CoreObjLib/QVExcept.h"
#include "CoreObjLib/StringStorage.h"

using Core::StringStorage;

namespace {
StringStorage Load(const std::string& objectXml)
{
    std::istringstream in(objectXml);
    boost::property_tree::ptree doc;
    boost::property_tree::read_xml(in, doc);
    StringStorage s;
    s.Load(doc.get_child("Object"));
    return s;
}

std::string Message(const std::function<void()>& f)
{
    try {
        f();
    } catch (const Core::QVExcept& e) {
        return e.what();
    }
    return "<none>";
}

const char* kObject = R"(<Object Class="Pane">
  <Strings>
    <String name="Title">Pane</String>
    <String name="Title">Second</String>
    <String name="Side">default side</String>
    <StringsSection name="Side">
      <String name="0">Buy</String>
      <String name="1">Sell</String>
    </StringsSection>
  </Strings>
  <Strings><String name="Other">ignored</String></Strings>
</Object>)";
}  // namespace

TEST(StringStorage, Lookups)
{
    const StringStorage s = Load(kObject);
    struct Case {
        const char* name;
        const char* section;
        const char* expected;
    };
    const Case cases[] = {
        {"Title", nullptr, "Pane"},  // first occurrence wins
        {"Other", nullptr, ""},  // only the first Strings element is read
        {"0", nullptr, ""},  // sections are not searched
        {"Side", nullptr, "default side"},
        {"1", "Side", "Sell"},
        {"2", "Side", ""},
        {"0", "Missing", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(s.GetString(c.name, c.section), c.expected) << c.name;
    EXPECT_EQ(s.GetEnumSection("Side").size(), 2u);
}

TEST(StringStorage, Errors)
{
    const StringStorage s = Load(kObject);
    std::string out;
    EXPECT_EQ(Message([&] { s.GetString(out, "x", "Missing", true); }),
              "(StringStorage:24) Section 'Missing' not found in StringStorage");
    EXPECT_EQ(Message([&] { s.GetString(out, "x", nullptr, true); }),
              "(StringStorage:35) String 'x' not found in StringStorage");
    EXPECT_EQ(Message([&] { s.GetString(out, "9", "Side", true); }),
              "(StringStorage:35) String '9' not found in StringStorage");
    EXPECT_EQ(Message([&] { s.GetEnumSection("Nope"); }),
              "(StringStorage:76) Enum Section 'Nope' not found in StringStorage");
    EXPECT_EQ(Message([] {
                  Load(R"(<Object><Strings><StringsSection name="A"/><StringsSection name="A"/></Strings></Object>)");
              }),
              "(StringStorage:50) Duplicate section 'A' found");
    EXPECT_ANY_THROW(Load(R"(<Object><Strings><String>no name</String></Strings></Object>)"));
}

TEST(StringStorage, ClassWithoutStrings)
{
    const StringStorage s = Load("<Object Class=\"X\"/>");
    EXPECT_EQ(s.GetString("Title"), "");
}
