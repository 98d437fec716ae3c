// A class taking its element of the class metadata document, and the
// program's own document.
#include <memory>
#include <string>

#include <boost/property_tree/exceptions.hpp>
#include <gtest/gtest.h>

#include "CoreObjLib/ResourceData.h"
#include "CoreObjLib/TextUtils.h"
#include "tests/CoreObjLib/Metainfo/MetainfoClasses.h"

namespace {

using namespace MetainfoTest;
using Core::Meta::ClassInfo;

class ClassMetainfoTest : public ::testing::Test {
protected:
    void SetUp() override { UseMetainfoClasses(); }

    Core::Meta::IClassInfo& base = ClassInfo<Base>::Instance();
    Core::Meta::IClassInfo& child = ClassInfo<Child>::Instance();
};

TEST_F(ClassMetainfoTest, ScreenNames)
{
    struct Case {
        const char* xml;
        const char* screenName;
    };
    const Case cases[] = {
        {"<Object Class='MetaChild'/>", "MetaChild"},
        {"<Object Class='MetaChild' ScreenName=''/>", ""},
        {"<Object Class='MetaChild' ScreenName='Child desk'/>", "Child desk"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xml);
        child.LoadMetainfo(Element(c.xml));
        EXPECT_EQ(child.GetScreenName(), c.screenName);
        EXPECT_EQ(child.GetWideScreenName(), Core::ToWide(c.screenName));
    }
}

TEST_F(ClassMetainfoTest, StringsAndAttributeTexts)
{
    ClassInfo<Record>::Instance().LoadMetainfo(Element(R"(
        <Object Class="Record">
          <Strings>
            <String name="Icon">Records/icon.png</String>
            <StringsSection name="Kinds"><String name="0">Plain</String></StringsSection>
          </Strings>
          <Attrs>
            <Attr Name="Name" ScreenName="Record name"><Description>What it is called</Description></Attr>
            <Attr Name="OID" Value="id"/>
          </Attrs>
        </Object>)"));
    const auto& strings = ClassInfo<Record>::Instance().GetStrings();
    EXPECT_EQ(strings.GetString("Icon"), "Records/icon.png");
    EXPECT_EQ(strings.GetString("0", "Kinds"), "Plain");
    const auto* name = ClassInfo<SpecialRecord>::Instance().GetAttrInfoByName("Name");  // shared with the parent
    EXPECT_EQ(name->GetScreenName(), "Record name");
    EXPECT_EQ(name->GetDescription(), "What it is called");
    EXPECT_EQ(ClassInfo<Record>::Instance().GetAttrInfoByName("OID")->GetValueText(), "id");

    EXPECT_NO_THROW(child.LoadMetainfo(Element("<Object Class='MetaChild'><Attrs/></Object>")));
    EXPECT_QV_THROW(child.LoadMetainfo(Element("<Object><Attrs><Attr Name='Missing'/></Attrs></Object>")),
                    "Attribute name='Missing' not found in class 'MetaChild'");
    EXPECT_THROW(child.LoadMetainfo(Element("<Object><Attrs><Attr/></Attrs></Object>")),
                 boost::property_tree::ptree_bad_path);
}

TEST_F(ClassMetainfoTest, ProcessesAreCreatedOnceAndConfiguredByName)
{
    base.LoadMetainfo(Element(R"(
        <Object Class="MetaBase">
          <Processes>
            <Process Name="Show base" Class="BuildObjectPrc" Form="Base/Base.htm" IsHidden="true" Unknown="x">
              <Description>Shows it</Description>
              <SetAttr src="Title" dst="Title"/>
            </Process>
            <Process Name="Show base" ScreenName="Show" IsModal="true"/>
          </Processes>
        </Object>)"));
    auto show = std::dynamic_pointer_cast<Core::BuildObjectPrc>(base.FindProcess("Show base"));
    ASSERT_NE(show, nullptr);
    EXPECT_EQ(show->GetObjectClassInfo(), &base);
    EXPECT_EQ(show->ScreenName.Get(), "Show");
    EXPECT_TRUE(show->IsHidden.Get());
    EXPECT_TRUE(show->IsModal.Get());
    EXPECT_EQ(show->GetDescription(), "Shows it");  // the second element has none
    EXPECT_EQ(show->GetAttrCopies().size(), 1u);
    EXPECT_EQ(show->GetMode(), Core::bomCreated);
    // The action was made by the first element (not modal then) and read both.
    auto view = std::dynamic_pointer_cast<Visual::ShowViewAction>(show->GetVisualAction());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->Form.Get(), "Base/Base.htm");

    // A derived class's element configures the inherited process itself.
    child.LoadMetainfo(Element(R"(
        <Object Class="MetaChild">
          <Processes><Process Name="Show base" IsHidden="false"><Description>Shared</Description></Process></Processes>
        </Object>)"));
    EXPECT_EQ(child.FindProcess("Show base"), show);
    EXPECT_TRUE(child.GetProcesses().empty());
    EXPECT_FALSE(show->IsHidden.Get());
    EXPECT_EQ(show->GetDescription(), "Shared");

    struct Case {
        const char* xml;
        const char* message;  // null: the XML library's missing-node error
    };
    const Case failures[] = {
        {"<Process Name='Nowhere'/>", nullptr},
        {"<Process Class='FakePrc'/>", nullptr},
        {"<Process Name='Bad' Class='Missing'/>", "Class name='Missing' not found."},
        {"<Process Name='Bad' Class='IProcess'/>", "Can't create abstract class 'IProcess'"},
        {"<Process Name='Bad' Class='Record'/>",
         "Class 'Record' of process 'Bad' in object 'MetaChild' is not a process"},
    };
    for (const Case& c : failures) {
        SCOPED_TRACE(c.xml);
        const auto element = Element(std::string("<Object><Processes>") + c.xml + "</Processes></Object>");
        if (c.message)
            EXPECT_QV_THROW(child.LoadMetainfo(element), c.message);
        else
            EXPECT_THROW(child.LoadMetainfo(element), boost::property_tree::ptree_bad_path);
    }
    EXPECT_EQ(child.FindProcess("Bad", false), nullptr);
}

TEST_F(ClassMetainfoTest, OwnProcessesAreCheckedOnlyWhenTheElementHasProcesses)
{
    auto& record = ClassInfo<SpecialRecord>::Instance();
    auto edit = Core::EditPrc::Create();
    edit->Name = "Edit SpecialRecord";
    record.RegisterProcess(edit);

    EXPECT_NO_THROW(record.LoadMetainfo(Element("<Object Class='SpecialRecord'/>")));
    EXPECT_QV_THROW(record.LoadMetainfo(Element("<Object><Processes/></Object>")),
                    "Form for EditProcess 'Edit SpecialRecord' object 'SpecialRecord' is empty");
    EXPECT_NO_THROW(record.LoadMetainfo(
        Element("<Object><Processes><Process Name='Edit SpecialRecord' Form='R.htm'/></Processes></Object>")));
    EXPECT_EQ(edit->Form.Get(), "R.htm");
    EXPECT_EQ(std::static_pointer_cast<Visual::ShowFormAction>(edit->GetVisualAction())->Form.Get(), "R.htm");
}

}  // namespace
