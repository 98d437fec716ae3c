// The program's class metadata document against the program's classes.
#include <gtest/gtest.h>

#include "CoreObjLib/Meta/BizObjFactory.h"
#include "Colvane/Startup/ProgramStart.h"

namespace {

TEST(ProgramMetainfo, LoadsAtStartUp)
{
    ASSERT_TRUE(ColvaneTest::ProgramStart::Started());
    struct Case {
        const char* cls;
        const char* name;
        const char* text;
    };
    const Case cases[] = {
        {"AddPrc", "Icon", "Common/images/Add.png"},
        {"EditPrc", "Icon", "Common/images/edit.png"},
        {"DeletePrc", "Form", "Common/MsgBoxQuestion.htm"},
        {"DeletePrc", "Title", "Delete this objects?"},
        {"MessageList", "RestrictionFailTitle", "The following restrictions violated:"},
        {"MessageList", "MinMaxRestriction", "The value of '{}' must be between {} and {}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto* cls = Core::Meta::BizObjFactory::Instance().FindClassInfo(c.cls);
        EXPECT_EQ(cls->GetStrings().GetString(c.name), c.text);
        EXPECT_EQ(cls->GetScreenName(), c.cls);
    }
    EXPECT_EQ(Core::Meta::BizObjFactory::Instance().FindClassInfo("Settings")->GetScreenName(), "Settings");
}

}  // namespace
