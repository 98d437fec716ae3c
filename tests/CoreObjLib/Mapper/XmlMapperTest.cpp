// Objects to XML and back: plain values, links, collections, and the
// single-attribute operations.
#include <sstream>
#include <string>

#include <boost/date_time/posix_time/posix_time.hpp>
#include <boost/property_tree/ptree.hpp>
#include <boost/property_tree/xml_parser.hpp>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/CoreObjLib/Support/TestModel.h"
#include "CoreObjLib/Persistent/XML/SimpleXMLMapper.h"
#include "CoreObjLib/Persistent/XML/XmlMapperWriter.h"

using namespace Test;
using namespace Core;
using boost::posix_time::time_from_string;
using boost::property_tree::ptree;
using Core::Persistent::SimpleXMLMapper;
using Core::Persistent::XmlMapperWriter;

namespace {

class Xml : public ::testing::Test {
protected:
    void SetUp() override { InitTestClasses(); }
};

// The object written as the element "Object" of a document, as text.
std::string Write(IBizObj& object)
{
    ptree doc;
    XmlMapperWriter::SaveObject(object, doc.add_child("Object", ptree()));
    std::ostringstream out;
    boost::property_tree::write_xml(out, doc);
    return out.str();
}

// The element "Object" of a document read from text.
ptree Read(const std::string& text)
{
    std::istringstream in(text);
    ptree doc;
    boost::property_tree::read_xml(in, doc);
    return doc.get_child("Object");
}

std::string XmlAttr(const ptree& element, const std::string& name)
{
    return element.get<std::string>(ptree::path_type("<xmlattr>." + name, '.'));
}

}  // namespace

TEST_F(Xml, PlainValuesRoundTrip)
{
    auto deal = Deal::Create();
    deal->Name = "O'Brien & <Sons> \"100%\"";
    deal->Count = -12;
    deal->Shares = 2147483647;
    deal->OrderID = -(std::int64_t{1} << 60);
    deal->Price = 0.1;
    deal->Money = Decimal6::FromDouble(1234567.891234, Core::Decimal6::OutOfRange::Saturate);
    deal->Moment = time_from_string("2024-02-29 23:59:58.750");
    deal->Enabled = true;
    deal->Ref = Uuid::New();
    deal->Scratch = "not stored";
    deal->Side.SetValueId(1);

    const std::string text = Write(*deal);
    const ptree element = Read(text);
    EXPECT_EQ(XmlAttr(element, "Price"), "0.10000000000000001");
    EXPECT_EQ(XmlAttr(element, "Money"), "1234567.891234");
    EXPECT_EQ(XmlAttr(element, "Moment"), "20240229 23:59:58");
    EXPECT_EQ(XmlAttr(element, "Enabled"), "true");
    EXPECT_EQ(XmlAttr(element, "Side"), "Sell 'short'");
    EXPECT_EQ(XmlAttr(element, "ClassName"), "Deal");
    EXPECT_FALSE(element.get_optional<std::string>("<xmlattr>.Scratch"));
    // OID first, then ClassName, then the class's own attributes.
    auto attrs = element.get_child("<xmlattr>").begin();
    EXPECT_EQ((attrs++)->first, "OID");
    EXPECT_EQ((attrs++)->first, "ClassName");
    EXPECT_EQ(attrs->first, "Name");

    auto back = Deal::Create();
    SimpleXMLMapper::LoadObject(element, back);
    EXPECT_EQ(back->GetOID(), deal->GetOID());
    EXPECT_EQ(back->Name.Get(), deal->Name.Get());
    EXPECT_EQ(back->Count.Get(), -12);
    EXPECT_EQ(back->Shares.Get(), 2147483647);
    EXPECT_EQ(back->OrderID.Get(), deal->OrderID.Get());
    EXPECT_EQ(back->Price.Get(), 0.1);
    EXPECT_EQ(back->Money.Get(), deal->Money.Get());
    EXPECT_EQ(back->Moment.Get(), time_from_string("2024-02-29 23:59:58"));
    EXPECT_TRUE(back->Enabled.Get());
    EXPECT_EQ(back->Ref.Get(), deal->Ref.Get());
    EXPECT_EQ(back->Scratch.Get(), "");
    EXPECT_EQ(back->Side.GetValueId(), 1);
}

TEST_F(Xml, UnsetDateAndEmptyLinkAndEmptyCollection)
{
    auto deal = Deal::Create();
    const ptree dealElement = Read(Write(*deal));
    EXPECT_EQ(XmlAttr(dealElement, "Moment"), "");
    auto back = Deal::Create();
    back->Moment = time_from_string("2020-01-01 00:00:00");
    SimpleXMLMapper::LoadObject(dealElement, back);
    EXPECT_TRUE(back->Moment.Get().is_not_a_date_time());

    auto leg = Leg::Create();
    const ptree legElement = Read(Write(*leg));
    EXPECT_FALSE(legElement.get_optional<std::string>("<xmlattr>.Instrument"));
    EXPECT_FALSE(legElement.get_optional<std::string>("<xmlattr>.Owner"));

    auto basket = Basket::Create();
    const ptree basketElement = Read(Write(*basket));
    ASSERT_EQ(basketElement.count("collection"), 1u);
    const ptree& collection = basketElement.get_child("collection");
    EXPECT_EQ(XmlAttr(collection, "Name"), "Legs");
    EXPECT_EQ(collection.count("object"), 0u);
}

TEST_F(Xml, CollectionsAndLinksRoundTrip)
{
    auto future = Futures::Create();
    future->Ticker = "Si-6.24";
    auto option = OptionContract::Create();
    option->Ticker = "Si-6.24C90000";
    option->Underlying.Set(future);

    auto basket = Basket::Create();
    basket->Name = "spread";
    for (int qty : {3, -1, 2}) {
        auto leg = Leg::Create();
        leg->Qty = qty;
        leg->Instrument.Set(qty > 0 ? std::static_pointer_cast<Instrument>(future) : option);
        basket->Legs.AddObject(leg);
    }

    const ptree element = Read(Write(*basket));
    const ptree& collection = element.get_child("collection");
    auto first = collection.get_child("object");
    auto attrs = first.get_child("<xmlattr>").begin();
    EXPECT_EQ(attrs->first, "ClassName");
    EXPECT_EQ(attrs->second.data(), "Leg");
    EXPECT_EQ((++attrs)->first, "OID");
    EXPECT_EQ(first.get_child("<xmlattr>").count("ClassName"), 1u);
    EXPECT_EQ(XmlAttr(first, "Owner"), basket->GetOID().ToString());
    EXPECT_EQ(XmlAttr(first, "Instrument"), future->GetOID().ToString());

    auto back = Basket::Create();
    SimpleXMLMapper::LoadObject(element, back);
    EXPECT_EQ(back->GetOID(), basket->GetOID());
    EXPECT_EQ(back->Name.Get(), "spread");
    ASSERT_EQ(back->Legs.GetSize(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        auto original = basket->Legs.At(i);
        auto loaded = back->Legs.At(i);
        EXPECT_EQ(loaded->GetOID(), original->GetOID());
        EXPECT_EQ(loaded->Qty.Get(), original->Qty.Get());
        EXPECT_EQ(loaded->Owner.Get(), back);
        ASSERT_NE(loaded->Instrument.GetKey(), nullptr);
        EXPECT_EQ(loaded->Instrument.GetKey()->GetUuid(), original->Instrument.Get()->GetOID());
    }

    // A link keyed by text is written as that text.
    const ptree optionElement = Read(Write(*option));
    EXPECT_EQ(XmlAttr(optionElement, "Underlying"), "Si-6.24");
    auto optionBack = OptionContract::Create();
    SimpleXMLMapper::LoadObject(optionElement, optionBack);
    ASSERT_NE(optionBack->Underlying.GetKey(), nullptr);
    EXPECT_EQ(optionBack->Underlying.GetKey()->GetString(), "Si-6.24");

    // Members already in a collection stay; read members come after them.
    SimpleXMLMapper::LoadObject(Read(Write(*basket)), back);
    EXPECT_EQ(back->Legs.GetSize(), 3u);  // the same identifiers are not added twice
    auto other = Basket::Create();
    auto own = Leg::Create();
    other->Legs.AddObject(own);
    SimpleXMLMapper::LoadObject(element, other);
    ASSERT_EQ(other->Legs.GetSize(), 4u);
    EXPECT_EQ(other->Legs.At(0), own);
}

TEST_F(Xml, SingleAttributes)
{
    auto basket = Basket::Create();
    auto deal = Deal::Create();
    ptree element;
    EXPECT_FALSE(XmlMapperWriter::SaveAttr(basket->Legs, "Legs", element));
    auto leg = Leg::Create();
    EXPECT_TRUE(XmlMapperWriter::SaveAttr(leg->Instrument, "Instrument", element));
    EXPECT_TRUE(element.empty());
    deal->Price = 2.5;
    EXPECT_TRUE(XmlMapperWriter::SaveAttr(deal->Price, "Px", element));
    EXPECT_EQ(XmlAttr(element, "Px"), "2.5");

    auto other = Deal::Create();
    other->Price = 7;
    EXPECT_FALSE(XmlMapperWriter::LoadAttr(element, "Price", other->Price));
    EXPECT_EQ(other->Price.Get(), 7);
    EXPECT_TRUE(XmlMapperWriter::LoadAttr(element, "Px", other->Price));
    EXPECT_EQ(other->Price.Get(), 2.5);
    EXPECT_TRUE(other->Price.IsModified());  // the ordinary setter
    EXPECT_FALSE(XmlMapperWriter::LoadAttr(element, "Legs", basket->Legs));
}
