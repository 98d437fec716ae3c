// What every process shares: display texts, its visual action, availability,
// its metadata, and how the visual actions run it.
#include <memory>
#include <string>
#include <vector>

#include <boost/property_tree/ptree.hpp>
#include <gtest/gtest.h>

#include "CoreObjLib/QVExcept.h"
#include "tests/CoreObjLib/Process/ProcessClasses.h"

namespace {

using namespace ProcessTest;
using Core::Meta::ClassInfo;
using Visual::HeadlessUiHost;

// A process class of its own below AddPrc, without texts of its own.
class SpecialAddPrc : public Core::BizObjImpl<SpecialAddPrc, Core::AddPrc> {};

// Runs as told and records what it received.
class ScriptedPrc : public Core::BizObjImpl<ScriptedPrc, Core::IProcess> {
public:
    std::vector<bool> results;  // one per run; true when exhausted
    std::vector<std::string> lines;
    int runs = 0;
    Core::IBizObjPtr object;
    std::string actionClass;
    std::string failure;  // raised by GetTargetObject when set

    bool Run(Core::ProcessCall&, const Core::IBizObjPtr& obj, std::vector<std::string>& messages) override
    {
        ++runs;
        EXPECT_EQ(obj, object);
        EXPECT_GT(Visual::GetHeadlessUiHost().waitCursorDepth, 0);
        messages.insert(messages.end(), lines.begin(), lines.end());
        if (results.empty())
            return true;
        bool result = results.front();
        results.erase(results.begin());
        return result;
    }
    Core::IBizObjPtr GetTargetObject(Core::ProcessCall&) override
    {
        if (!failure.empty())
            QV_THROW("{}", failure);
        return object;
    }
    std::shared_ptr<Core::VisualAction> CreateVisualAction() override
    {
        return actionClass.empty() ? nullptr : Core::MakeVisualAction(actionClass);
    }
};

class ProcessBaseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        UseProcessClasses();
        TestSupport::Use<SpecialAddPrc>("SpecialAddPrc");
        TestSupport::Use<ScriptedPrc>("ScriptedPrc");
        TestSupport::LoadFrameworkMetainfo();
        host.Reset();
    }
    void TearDown() override { host.Reset(); }

    std::shared_ptr<ScriptedPrc> Scripted(const std::string& action, Core::IBizObjPtr object)
    {
        auto process = MakeProcess<ScriptedPrc, Leg>("Scripted");
        process->actionClass = action;
        process->object = std::move(object);
        return process;
    }

    HeadlessUiHost& host = Visual::GetHeadlessUiHost();
};

TEST_F(ProcessBaseTest, DisplayNameAndIconDefaults)
{
    auto add = MakeProcess<Core::AddPrc, Leg>("Add leg");
    EXPECT_EQ(add->GetDisplayName(), "Add leg");
    add->ScreenName = "New leg";
    EXPECT_EQ(add->GetDisplayName(), "New leg");

    struct Case {
        const char* what;
        Core::IProcessPtr process;
        const char* icon;
    };
    const Case cases[] = {
        {"the class's own string", add, "Common/Images/Add.png"},
        {"inherited from the parent class", MakeProcess<SpecialAddPrc, Leg>("Special"), "Common/Images/Add.png"},
        {"no string anywhere", MakeProcess<Core::InnerProcess, Leg>("Inner"), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.process->Icon.Get(), c.icon);
    }
    add->Icon = "Own.png";
    EXPECT_EQ(add->Icon.Get(), "Own.png");
}

TEST_F(ProcessBaseTest, WithoutAnActionOfItsOwnAProcessRunsWithNoAction)
{
    auto leg = MakeLeg("ES");
    auto process = Scripted("", leg);
    auto action = process->GetVisualAction();
    EXPECT_EQ(action->GetClassName(), "NoAction");
    EXPECT_EQ(action->GetProcess(), process);
    EXPECT_EQ(process->GetVisualAction(), action);  // made once
    EXPECT_TRUE(process->IsAvailable(nullptr, {}));

    Core::ProcessCall call("Leg", {}, leg, 0);
    EXPECT_TRUE(call.Execute(process));
    EXPECT_EQ(process->runs, 1);
    EXPECT_TRUE(host.dialogs.empty());
    EXPECT_EQ(host.waitCursorDepth, 0);

    // A failed restriction stops the run after its message box.
    leg->Ticker.Set("", true);
    Core::ProcessCall again("Leg", {}, leg, 0);
    again.Execute(process);
    EXPECT_EQ(process->runs, 1);
    ASSERT_EQ(host.messageBoxes.size(), 1u);
    EXPECT_EQ(host.messageBoxes[0].form, Visual::kMsgBoxError);
    EXPECT_EQ(host.messageBoxes[0].title, "The following restrictions violated:");
    EXPECT_EQ(host.messageBoxes[0].lines.size(), 1u);
}

TEST_F(ProcessBaseTest, AFormRunsOnOkShowsAgainAfterFailuresAndReportsResults)
{
    auto leg = MakeLeg("ES");
    auto process = Scripted("ShowFormAction", leg);
    process->ScreenName = "Edit the leg";
    process->lines = {"first line", "second line"};
    process->results = {false};
    auto action = std::static_pointer_cast<Visual::ShowFormAction>(process->GetVisualAction());
    EXPECT_FALSE(process->IsAvailable(nullptr, {}));  // no form yet
    action->Form = "Legs/Leg.htm";
    action->ShowResult = true;
    action->X = 10;

    // 1: OK with a broken restriction; 2: OK, the run fails; 3: OK, it succeeds.
    host.Push([](const Core::IBizObjPtr& obj) {
        obj->GetAttr("Ticker").SetString("");
        return Visual::drOK;
    });
    host.Push([](const Core::IBizObjPtr& obj) {
        obj->GetAttr("Ticker").SetString("NQ");
        return Visual::drOK;
    });
    host.Push(Visual::drOK);
    Core::ProcessCall call("Leg", {}, leg, 42);
    EXPECT_TRUE(call.Execute(process));

    ASSERT_EQ(host.dialogs.size(), 3u);
    EXPECT_EQ(host.dialogs[0].form, "Legs/Leg.htm");
    EXPECT_EQ(host.dialogs[0].title, "Edit the leg");
    EXPECT_EQ(host.dialogs[0].x, 10);
    EXPECT_EQ(host.dialogs[0].ownerWindow, 42);
    EXPECT_EQ(process->runs, 2);
    ASSERT_EQ(host.messageBoxes.size(), 3u);
    EXPECT_EQ(host.messageBoxes[0].title, "The following restrictions violated:");
    EXPECT_EQ(host.messageBoxes[1].form, Visual::kMsgBoxError);
    EXPECT_EQ(host.messageBoxes[1].title, "The process ended with errors:");
    EXPECT_EQ(host.messageBoxes[2].form, Visual::kMsgBoxOK);
    EXPECT_EQ(host.messageBoxes[2].title, "Edit the leg");
    EXPECT_EQ(host.messageBoxes[2].lines, (std::vector<std::string>{"first line", "second line"}));

    // Cancel ends the run without running the process.
    host.Push(Visual::drCancel);
    Core::ProcessCall cancelled("Leg", {}, leg, 0);
    cancelled.Execute(process);
    EXPECT_EQ(process->runs, 2);
}

TEST_F(ProcessBaseTest, AProcessWithoutTargetRunsWithoutRestrictionCheck)
{
    for (const char* action : {"NoAction", "ShowFormAction"}) {
        auto process = Scripted(action, nullptr);
        if (auto form = std::dynamic_pointer_cast<Visual::ShowFormAction>(process->GetVisualAction()))
            form->Form = "Legs/Leg.htm";
        host.Push(Visual::drOK);
        Core::ProcessCall call("Leg", {}, nullptr, 0);
        call.Execute(process);
        EXPECT_EQ(process->runs, 1) << action;
        EXPECT_TRUE(host.messageBoxes.empty()) << action;
        host.Reset();
    }
}

TEST_F(ProcessBaseTest, ACloseFormActionClosesTheObjectsDialogOrTheCallsWindow)
{
    auto leg = MakeLeg("");  // restrictions are not checked here
    auto process = Scripted("CloseFormAction", leg);
    host.openDialogs.push_back(leg);
    Core::ProcessCall call("Leg", {}, leg, 5);
    call.Execute(process);
    EXPECT_EQ(host.closedDialogs, (std::vector<Core::IBizObjPtr>{leg}));
    EXPECT_TRUE(host.closedWindows.empty());

    host.openDialogs.clear();
    Core::ProcessCall second("Leg", {}, leg, 5);
    second.Execute(process);
    EXPECT_EQ(host.closedWindows, (std::vector<std::int32_t>{5}));

    process->results = {false};
    Core::ProcessCall failing("Leg", {}, leg, 6);
    failing.Execute(process);
    EXPECT_EQ(host.closedWindows.size(), 1u);
    EXPECT_EQ(process->runs, 3);
}

TEST_F(ProcessBaseTest, AViewActionOpensTheViewAndNeverRuns)
{
    auto leg = MakeLeg("ES");
    auto process = Scripted("ShowViewAction", leg);
    std::static_pointer_cast<Visual::ShowViewAction>(process->GetVisualAction())->Form = "Legs/View.htm";
    Core::ProcessCall call("Leg", {}, leg, 0);
    EXPECT_TRUE(call.Execute(process));
    ASSERT_EQ(host.views.size(), 1u);
    EXPECT_EQ(host.views[0].form, "Legs/View.htm");
    EXPECT_EQ(host.views[0].object, leg);
    EXPECT_EQ(process->runs, 0);
}

TEST_F(ProcessBaseTest, AViewWhoseObjectCannotBeMadeOpensNothingAndSaysWhyInAnErrorBox)
{
    auto process = Scripted("ShowViewAction", MakeLeg("ES"));
    std::static_pointer_cast<Visual::ShowViewAction>(process->GetVisualAction())->Form = "Legs/View.htm";
    process->failure = "No leg (there) to show";
    Core::ProcessCall call("Leg", {}, nullptr, 7);
    EXPECT_NO_THROW(call.Execute(process));
    EXPECT_TRUE(host.views.empty());
    ASSERT_EQ(host.messageBoxes.size(), 1u);
    EXPECT_EQ(host.messageBoxes[0].form, Visual::kMsgBoxError);
    EXPECT_EQ(host.messageBoxes[0].title, "The process ended with errors:");
    EXPECT_EQ(host.messageBoxes[0].lines, std::vector<std::string>{"No leg (there) to show"});
}

TEST_F(ProcessBaseTest, ProcessMetadataConfiguresProcessAndActionFromOneElement)
{
    auto process = Scripted("ShowFormAction", nullptr);
    boost::property_tree::ptree element;
    element.put("<xmlattr>.Form", "Legs/Leg.htm");
    element.put("<xmlattr>.ShowResult", "true");
    element.put("Description", "Edits a leg");
    process->LoadMetainfo(element);
    auto action = std::static_pointer_cast<Visual::ShowFormAction>(process->GetVisualAction());
    EXPECT_EQ(action->Form.Get(), "Legs/Leg.htm");
    EXPECT_TRUE(action->ShowResult.Get());
    EXPECT_EQ(action->GetMode(), Core::bomCreated);
    EXPECT_EQ(process->GetDescription(), "Edits a leg");

    boost::property_tree::ptree without;
    without.put("<xmlattr>.ShowResult", "1");  // only "true" is true
    process->LoadMetainfo(without);
    EXPECT_EQ(process->GetDescription(), "Edits a leg");
    EXPECT_FALSE(action->ShowResult.Get());
    EXPECT_EQ(action->Form.Get(), "Legs/Leg.htm");
}

}  // namespace
