// Inner processes: member operations of a class run as processes, on an
// object of the right class only.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/CoreObjLib/Process/ProcessClasses.h"

namespace {

using namespace ProcessTest;
using Core::Meta::ClassInfo;

// A portfolio of another kind: the operation of Portfolio runs on it too.
class HedgePortfolio : public Core::BizObjImpl<HedgePortfolio, Portfolio> {};

class InnerProcessTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        UseProcessClasses();
        TestSupport::Use<HedgePortfolio>("HedgePortfolio");
        Visual::GetHeadlessUiHost().Reset();
    }

    std::shared_ptr<Core::InnerProcess> Refresh(bool withTest)
    {
        auto process = withTest ? Core::InnerProcess::Make<Portfolio>(&Portfolio::Refresh, &Portfolio::CanRefresh)
                                : Core::InnerProcess::Make<Portfolio>(&Portfolio::Refresh);
        process->Name = "Refresh";
        process->SetObjectClassInfo(&ClassInfo<Portfolio>::Instance());
        return process;
    }
};

TEST_F(InnerProcessTest, TargetRules)
{
    auto process = Refresh(false);
    auto portfolio = Portfolio::Create();
    auto hedge = HedgePortfolio::Create();
    auto leg = MakeLeg("ES");
    struct Case {
        const char* what;
        std::vector<Core::IBizObjPtr> selection;
        Core::IBizObjPtr target;
        Core::IBizObjPtr expected;  // null: "Wrong process 'Refresh' initialization"
    };
    const Case cases[] = {
        {"target of the class", {}, portfolio, portfolio},
        {"target of a derived class", {}, hedge, hedge},
        {"target of another class", {}, leg, nullptr},
        {"selected object of a derived class", {hedge}, leg, hedge},
        {"unrelated selection, target of the class itself", {leg}, portfolio, portfolio},
        {"unrelated selection, target of a derived class", {leg}, hedge, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Core::ProcessCall call("Portfolio", c.selection, c.target, 0);
        if (c.expected)
            EXPECT_EQ(process->GetTargetObject(call), c.expected);
        else
            EXPECT_QV_THROW(process->GetTargetObject(call), "Wrong process 'Refresh' initialization");
    }
}

TEST_F(InnerProcessTest, Availability)
{
    auto plain = Refresh(false);
    auto tested = Refresh(true);
    auto portfolio = Portfolio::Create();
    auto busy = Portfolio::Create();
    busy->canRefresh = false;
    auto hedge = HedgePortfolio::Create();
    auto leg = MakeLeg("ES");
    struct Case {
        const char* what;
        Core::IBizObjPtr target;
        std::vector<Core::IBizObjPtr> selection;
        bool plain;
        bool tested;
    };
    const Case cases[] = {
        {"no target, nothing selected", nullptr, {}, false, false},
        {"target of the class: the test is not asked", busy, {}, true, true},
        {"target of a derived class", hedge, {}, true, true},
        {"target of another class", leg, {}, false, false},
        {"first selected object asked", leg, {busy, portfolio}, true, false},
        {"first selected object able", leg, {portfolio, busy}, true, true},
        {"first selected object of another class", portfolio, {leg}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(plain->IsAvailable(c.target, c.selection), c.plain);
        EXPECT_EQ(tested->IsAvailable(c.target, c.selection), c.tested);
    }
}

TEST_F(InnerProcessTest, RunsTheOperationWithoutAFormOrWithTheNamedAction)
{
    auto process = Refresh(true);
    auto portfolio = Portfolio::Create();
    portfolio->Name = "Spread";
    Core::ProcessCall call("Portfolio", {}, portfolio, 0);
    EXPECT_TRUE(call.Execute(process));
    EXPECT_EQ(portfolio->refreshes, 1);
    EXPECT_EQ(process->GetVisualAction()->GetClassName(), "NoAction");

    auto closing = Refresh(false);
    closing->visualActionClass = "CloseFormAction";
    Core::ProcessCall second = Core::ProcessCall::ProcessCallForObject("Portfolio", portfolio, nullptr, 3);
    EXPECT_TRUE(second.Execute(closing));
    EXPECT_EQ(portfolio->refreshes, 2);
    EXPECT_EQ(Visual::GetHeadlessUiHost().closedWindows, (std::vector<std::int32_t>{3}));

    // The operation is never called on an object of another class.
    std::vector<std::string> messages;
    Core::ProcessCall wrong("Leg", {}, nullptr, 0);
    EXPECT_QV_THROW(process->Run(wrong, MakeLeg("ES"), messages),
                    "Inner process of class 'Portfolio' called on object of class 'Leg'");
    auto bare = Core::InnerProcess::Create();
    bare->Name = "Bare";
    bare->SetObjectClassInfo(&ClassInfo<Portfolio>::Instance());
    EXPECT_QV_THROW(bare->Run(wrong, portfolio, messages),
                    "Wrong innerprocess initialization! SetDo() must be called. Process 'Bare', object 'Portfolio'");
}

}  // namespace
