// Filling objects from XML elements.
#include <memory>
#include <string>

#include <boost/date_time/posix_time/posix_time.hpp>
#include <boost/property_tree/exceptions.hpp>
#include <gtest/gtest.h>

#include "CoreObjLib/Persistent/XML/SimpleXMLMapper.h"
#include "tests/CoreObjLib/Metainfo/MetainfoClasses.h"

namespace {

using namespace MetainfoTest;
using Core::Persistent::SimpleXMLMapper;

class XmlLoaderTest : public ::testing::Test {
protected:
    void SetUp() override { UseMetainfoClasses(); }
};

TEST_F(XmlLoaderTest, AttributesAreReadByTypeAndAbsentOnesKeepTheirValues)
{
    const Core::Uuid oid = Core::Uuid::New();
    const Core::Uuid ref = Core::Uuid::New();
    auto record = Record::Create();
    record->Note = "kept";
    record->Price = 2.5;
    SimpleXMLMapper::LoadObject(Element("<object ClassName='Other' OID='" + oid.ToString() +
                                        "' Name='Alpha' Enabled='true' Moment='20200115 10:30:05'"
                                        " Ref='" +
                                        ref.ToString() + "' ByName='Beta' Note='ignored'/>"),
                                record);
    EXPECT_EQ(record->GetOID(), oid);
    EXPECT_EQ(record->GetClassName(), "Record");
    EXPECT_EQ(record->Name.Get(), "Alpha");
    EXPECT_EQ(record->Count.Get(), 7);
    EXPECT_EQ(record->Price.Get(), 2.5);
    EXPECT_TRUE(record->Enabled.Get());
    EXPECT_EQ(boost::posix_time::to_simple_string(record->Moment.Get()), "2020-Jan-15 10:30:05");
    EXPECT_EQ(record->Ref.GetKey()->GetUuid(), ref);
    EXPECT_EQ(record->ByName.GetKey()->GetString(), "Beta");
    EXPECT_EQ(record->Note.Get(), "kept");
    EXPECT_EQ(record->GetMode(), Core::bomCreated);  // no collection read

    SimpleXMLMapper::LoadObject(Element("<object Enabled='1' Moment='' Count='12abc' Price='-0.5'/>"), record);
    EXPECT_FALSE(record->Enabled.Get());  // only "true" is true
    EXPECT_TRUE(record->Moment.Get().is_not_a_date_time());
    EXPECT_EQ(record->Count.Get(), 12);
    EXPECT_EQ(record->Price.Get(), -0.5);
}

TEST_F(XmlLoaderTest, CollectionsGetNewObjectsAndEverythingTurnsWorking)
{
    auto record = Record::Create();
    SimpleXMLMapper::LoadObject(Element(R"(
        <object Name="Root">
          <collection Name="Other"><object ClassName="Record" Name="Wrong"/></collection>
          <collection Name="Children">
            <object ClassName="Record" Name="First"/>
            <object ClassName="SpecialRecord" Name="Second">
              <collection Name="Children"><object ClassName="Record" Name="Grandchild"/></collection>
            </object>
          </collection>
          <collection Name="Children"><object ClassName="Record" Name="Ignored"/></collection>
        </object>)"),
                                record);
    ASSERT_EQ(record->Children.GetSize(), 2u);
    auto first = record->Children.At(0);
    auto second = record->Children.At(1);
    EXPECT_EQ(first->Name.Get(), "First");
    EXPECT_EQ(second->GetClassName(), "SpecialRecord");
    EXPECT_EQ(first->Parent.Get(), record);
    EXPECT_NE(first->GetOID(), second->GetOID());
    ASSERT_EQ(second->Children.GetSize(), 1u);
    EXPECT_EQ(second->Children.At(0)->GetMode(), Core::bomWork);
    EXPECT_EQ(first->GetMode(), Core::bomWork);
    EXPECT_EQ(second->GetMode(), Core::bomWork);
    EXPECT_EQ(record->GetMode(), Core::bomWork);
    EXPECT_TRUE(record->Children.IsModified());
}

TEST_F(XmlLoaderTest, ObjectsOfTheWrongKindAreRefused)
{
    struct Case {
        const char* xml;
        const char* message;
    };
    const Case cases[] = {
        {"<c Name='Children'><object ClassName='Other'/></c>",
         "Class 'Other' can't be loaded into Record.Children: not a 'Record'"},
        {"<c Name='Children'><object ClassName='SingleRecord'/></c>",
         "Singleton class 'SingleRecord' can't be loaded from XML"},
        {"<c Name='Anything'><object ClassName='AddPrc'/></c>", "Process class 'AddPrc' can't be loaded from XML"},
        {"<c Name='Children'><object ClassName='AbstractRecord'/></c>", "Can't create abstract class 'AbstractRecord'"},
        {"<c Name='Children'><object ClassName='Missing'/></c>", "Class name='Missing' not found."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xml);
        auto record = Record::Create();
        std::string xml = std::string("<object Name='Set before'><collection") + (c.xml + 2);
        xml.replace(xml.rfind("</c>"), 4, "</collection></object>");
        EXPECT_QV_THROW(SimpleXMLMapper::LoadObject(Element(xml), record), c.message);
        EXPECT_EQ(record->Name.Get(), "Set before");  // read before the failure
        EXPECT_EQ(record->Children.GetSize() + record->Anything.GetSize(), 0u);
        EXPECT_EQ(record->GetMode(), Core::bomCreated);
    }
    // An object of any other class is welcome in a collection of every class.
    auto record = Record::Create();
    SimpleXMLMapper::LoadObject(
        Element("<object><collection Name='Anything'><object ClassName='Other'/></collection></object>"), record);
    EXPECT_EQ(record->Anything.GetSize(), 1u);
}

TEST_F(XmlLoaderTest, MalformedInput)
{
    auto record = Record::Create();
    EXPECT_THROW(SimpleXMLMapper::LoadObject(Element("<o><collection/></o>"), record),
                 boost::property_tree::ptree_bad_path);
    EXPECT_THROW(
        SimpleXMLMapper::LoadObject(Element("<o><collection Name='Children'><object/></collection></o>"), record),
        boost::property_tree::ptree_bad_path);
    for (const char* moment : {"2020-01-15 10:30:00", "20200115", "20201315 10:30:00", "20200115 25:00:00"}) {
        SCOPED_TRACE(moment);
        EXPECT_ANY_THROW(SimpleXMLMapper::LoadObject(Element(std::string("<o Moment='") + moment + "'/>"), record));
    }
    EXPECT_QV_THROW(SimpleXMLMapper::LoadObject(Element("<o ByCount='3'/>"), record),
                    "Mapping vtInt as key of One2OneAssoc not yet implemented");
}

}  // namespace
