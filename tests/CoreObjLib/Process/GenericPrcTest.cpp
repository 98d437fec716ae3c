// The generic processes on collections: add, copy, edit; build and fake; the
// configuration checks.
#include <memory>
#include <string>
#include <vector>

#include <boost/property_tree/ptree.hpp>
#include <gtest/gtest.h>

#include "CoreObjLib/AttrSignal.h"
#include "tests/CoreObjLib/Support/DirtyStorage.h"
#include "tests/CoreObjLib/Support/FakeMapper.h"
#include "tests/CoreObjLib/Process/ProcessClasses.h"

namespace {

using namespace ProcessTest;
using Core::Meta::ClassInfo;
using TestSupport::MapperScope;
using Visual::HeadlessUiHost;

using LegsInfo = Core::Meta::O2MAssocInfo<decltype(Portfolio::Legs)>;
using PortfoliosInfo = Core::Meta::O2MAssocInfo<decltype(Desk::Portfolios)>;

class GenericPrcTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        UseProcessClasses();
        TestSupport::LoadFrameworkMetainfo();
        host.Reset();
    }
    void TearDown() override { host.Reset(); }

    std::shared_ptr<Core::AddPrc> AddLeg()
    {
        auto add = MakeProcess<Core::AddPrc, Leg>("Add Leg");
        add->SetAssocAttr(&LegsInfo::Instance());
        std::static_pointer_cast<Visual::ShowFormAction>(add->GetVisualAction())->Form = "Legs/Leg.htm";
        return add;
    }
    // A portfolio stored with two legs.
    std::shared_ptr<Portfolio> StoredPortfolio()
    {
        auto portfolio = Portfolio::Create();
        portfolio->Name.Set("Spread", true);
        portfolio->Legs.AddObject(MakeLeg("ES", 2.0), true);
        portfolio->Legs.AddObject(MakeLeg("NQ", -1.0), true);
        portfolio->SetMode(Core::bomWork);
        portfolios->Save(portfolio);
        for (const auto& leg : portfolio->Legs)
            legs->Save(leg);
        portfolio->ResetModified();
        for (const auto& leg : portfolio->Legs)
            leg->ResetModified();
        return portfolio;
    }

    HeadlessUiHost& host = Visual::GetHeadlessUiHost();
    MapperScope legs{ClassInfo<Leg>::Instance()};
    MapperScope portfolios{ClassInfo<Portfolio>::Instance()};
};

TEST_F(GenericPrcTest, AddStoresTheNewObjectOrLeavesItToTheOuterEdit)
{
    struct Case {
        const char* what;
        Core::BizObjMode targetMode;
        bool stored;
    };
    const Case cases[] = {
        {"working target: stored at once", Core::bomWork, true},
        {"target being edited: left to the edit", Core::bomEdit, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto portfolio = Portfolio::Create();
        portfolio->SetMode(c.targetMode);
        auto add = AddLeg();
        Core::IBizObjPtr shown;
        host.Push([&](const Core::IBizObjPtr& obj) {
            shown = obj;
            EXPECT_EQ(obj->GetMode(), Core::bomEdit);
            EXPECT_EQ(obj->GetAttr("Portfolio").GetObject(), portfolio);  // the form reaches the owner
            EXPECT_EQ(portfolio->Legs.GetSize(), 0u);  // not added yet
            obj->GetAttr("Ticker").SetString("CL");
            return Visual::drOK;
        });
        Core::ProcessCall call("Leg", {}, portfolio, 0);
        EXPECT_TRUE(call.Execute(add));
        ASSERT_EQ(portfolio->Legs.GetSize(), 1u);
        EXPECT_EQ(portfolio->Legs.At(0), shown);
        EXPECT_EQ(shown->GetMode(), Core::bomWork);
        EXPECT_EQ(legs->Has(shown->GetOID()), c.stored);
        EXPECT_EQ(portfolio->GetMode(), c.targetMode);
        EXPECT_TRUE(portfolio->Legs.IsModified());
    }
}

TEST_F(GenericPrcTest, CancellingAnAddChangesNothing)
{
    auto portfolio = Portfolio::Create();
    auto add = AddLeg();
    host.Push(Visual::drCancel);
    Core::ProcessCall call("Leg", {}, portfolio, 0);
    call.Execute(add);
    EXPECT_EQ(portfolio->Legs.GetSize(), 0u);
    EXPECT_FALSE(portfolio->Legs.IsModified());
    EXPECT_EQ(legs->RowCount(), 0u);
}

TEST_F(GenericPrcTest, AFailedSaveFailsTheAddAndTakesTheObjectOutAgain)
{
    auto portfolio = Portfolio::Create();
    portfolio->SetMode(Core::bomWork);
    auto add = AddLeg();
    std::static_pointer_cast<Visual::ShowFormAction>(add->GetVisualAction())->ShowResult = true;
    legs->failSave = true;
    host.Push([](const Core::IBizObjPtr& obj) {
        obj->GetAttr("Ticker").SetString("CL");
        return Visual::drOK;
    });
    host.Push([&](const Core::IBizObjPtr&) {
        legs->failSave = false;  // the second try works
        return Visual::drOK;
    });
    Core::ProcessCall call("Leg", {}, portfolio, 0);
    call.Execute(add);
    ASSERT_EQ(host.dialogs.size(), 2u);  // shown again after the failure
    ASSERT_EQ(host.messageBoxes.size(), 1u);
    EXPECT_EQ(host.messageBoxes[0].title, "The process ended with errors:");
    ASSERT_EQ(host.messageBoxes[0].lines.size(), 1u);
    EXPECT_EQ(host.messageBoxes[0].lines[0].rfind("Failed to save object 'Leg' with OID=", 0), 0u);
    ASSERT_EQ(portfolio->Legs.GetSize(), 1u);
    EXPECT_TRUE(legs->Has(portfolio->Legs.At(0)->GetOID()));
    EXPECT_EQ(portfolio->GetMode(), Core::bomWork);

    // Cancelled after a failure: nothing stays behind.
    auto other = Portfolio::Create();
    legs->failSave = true;
    host.Push([](const Core::IBizObjPtr& obj) {
        obj->GetAttr("Ticker").SetString("GC");
        return Visual::drOK;
    });
    Core::ProcessCall failing("Leg", {}, other, 0);
    failing.Execute(add);
    EXPECT_EQ(other->Legs.GetSize(), 0u);
}

TEST_F(GenericPrcTest, CopyGivesNewIdentifiersThroughoutAndLeavesTheSourceAlone)
{
    auto desk = Desk::Create();
    auto source = StoredPortfolio();
    desk->Portfolios.AddObject(source, true);
    desk->SetMode(Core::bomWork);
    auto copy = MakeProcess<Core::CopyPrc, Portfolio>("Copy Portfolio");
    copy->SetAssocAttr(&PortfoliosInfo::Instance());
    std::static_pointer_cast<Visual::ShowFormAction>(copy->GetVisualAction())->Form = "P.htm";
    EXPECT_FALSE(copy->IsAvailable(desk, {}));

    Core::IBizObjPtr shown;
    host.Push([&](const Core::IBizObjPtr& obj) {
        shown = obj;
        EXPECT_FALSE(obj->IsModified());
        return Visual::drOK;
    });
    Core::ProcessCall call = Core::ProcessCall::ProcessCallForObject("Portfolio", source, desk, 0);
    EXPECT_TRUE(call.Execute(copy));
    auto result = std::dynamic_pointer_cast<Portfolio>(shown);
    ASSERT_NE(result, nullptr);
    EXPECT_NE(result->GetOID(), source->GetOID());
    EXPECT_EQ(result->Name.Get(), "Spread");
    ASSERT_EQ(result->Legs.GetSize(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_NE(result->Legs.At(i)->GetOID(), source->Legs.At(i)->GetOID());
        EXPECT_EQ(result->Legs.At(i)->Ticker.Get(), source->Legs.At(i)->Ticker.Get());
        EXPECT_EQ(result->Legs.At(i)->Portfolio.Get(), result);
    }
    EXPECT_EQ(source->Legs.GetSize(), 2u);
    EXPECT_EQ(source->Legs.At(0)->Portfolio.Get(), source);
    EXPECT_EQ(desk->Portfolios.GetSize(), 2u);
    EXPECT_TRUE(portfolios->Has(result->GetOID()));
    EXPECT_EQ(result->Desk.Get(), desk);
}

TEST_F(GenericPrcTest, EditWithoutChangeTouchesNothing)
{
    auto portfolio = StoredPortfolio();
    auto edit = MakeProcess<Core::EditPrc, Portfolio>("Edit Portfolio");
    edit->Form = "P.htm";
    std::static_pointer_cast<Visual::ShowFormAction>(edit->GetVisualAction())->Form = "P.htm";
    Core::IBizObjPtr shown;
    host.Push([&](const Core::IBizObjPtr& obj) {
        shown = obj;
        return Visual::drOK;
    });
    const int saves = portfolios->saves;
    Core::ConnectionGuard guard;
    int changes = 0;
    Core::Subscribe(
        portfolio->Legs, [&](const Core::IAttrChangedInfo&) { ++changes; }, guard.Get());
    Core::ProcessCall call = Core::ProcessCall::ProcessCallForObject("Portfolio", portfolio, nullptr, 0);
    EXPECT_TRUE(call.Execute(edit));
    ASSERT_NE(shown, nullptr);
    EXPECT_NE(shown, portfolio);
    EXPECT_EQ(shown->GetOID(), portfolio->GetOID());
    EXPECT_EQ(portfolios->saves, saves);
    EXPECT_EQ(changes, 0);
    EXPECT_FALSE(portfolio->IsModified());
    // The working copy has copies of the members, not the members themselves.
    auto copy = std::static_pointer_cast<Portfolio>(shown);
    ASSERT_EQ(copy->Legs.GetSize(), 2u);
    EXPECT_NE(copy->Legs.At(0), portfolio->Legs.At(0));
    EXPECT_EQ(copy->Legs.At(0)->GetOID(), portfolio->Legs.At(0)->GetOID());
    EXPECT_EQ(portfolio->Legs.At(0)->Portfolio.Get(), portfolio);
}

TEST_F(GenericPrcTest, EditMergesChangesRemovalsAndOrderBack)
{
    auto portfolio = StoredPortfolio();
    auto es = portfolio->Legs.At(0);
    auto nq = portfolio->Legs.At(1);
    auto edit = MakeProcess<Core::EditPrc, Portfolio>("Edit Portfolio");
    std::static_pointer_cast<Visual::ShowFormAction>(edit->GetVisualAction())->Form = "P.htm";
    std::shared_ptr<Leg> added;
    host.Push([&](const Core::IBizObjPtr& obj) {
        auto copy = std::static_pointer_cast<Portfolio>(obj);
        copy->Name = "Changed";
        auto esCopy = copy->Legs.At(0);
        auto nqCopy = copy->Legs.At(1);
        nqCopy->Shares = 7.0;
        copy->Legs.DeleteObject(esCopy);
        added = MakeLeg("CL");
        copy->Legs.AddObject(added);
        return Visual::drOK;
    });
    std::vector<int> kinds;
    Core::ConnectionGuard guard;
    Core::Subscribe(
        portfolio->Legs, [&](const Core::IAttrChangedInfo& i) { kinds.push_back(i.GetKind()); }, guard.Get());
    Core::ProcessCall call = Core::ProcessCall::ProcessCallForObject("Portfolio", portfolio, nullptr, 0);
    EXPECT_TRUE(call.Execute(edit));

    EXPECT_EQ(portfolio->Name.Get(), "Changed");
    ASSERT_EQ(portfolio->Legs.GetSize(), 2u);
    EXPECT_EQ(portfolio->Legs.At(0), nq);  // the edited object's own member, merged
    EXPECT_EQ(nq->Shares.Get(), 7.0);
    EXPECT_EQ(portfolio->Legs.At(1), added);
    EXPECT_EQ(added->Portfolio.Get(), portfolio);
    EXPECT_EQ(kinds, (std::vector<int>{3, 4, 2, 2}));  // removal, clear, refill in the copy's order
    EXPECT_EQ(portfolio->GetMode(), Core::bomWork);
    EXPECT_EQ(portfolios->Find(portfolio->GetOID())->at(portfolio->Name.GetID())->GetString(), "Changed");
}

TEST_F(GenericPrcTest, AFailedSaveFailsTheEdit)
{
    auto portfolio = StoredPortfolio();
    auto edit = MakeProcess<Core::EditPrc, Portfolio>("Edit Portfolio");
    std::static_pointer_cast<Visual::ShowFormAction>(edit->GetVisualAction())->Form = "P.htm";
    portfolios->failSave = true;
    std::vector<std::string> messages;
    Core::ProcessCall call = Core::ProcessCall::ProcessCallForObject("Portfolio", portfolio, nullptr, 0);
    auto copy = edit->GetTargetObject(call);
    copy->GetAttr("Name").SetString("Changed");
    EXPECT_FALSE(edit->Run(call, copy, messages));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Failed to save object 'Portfolio' with OID=" + portfolio->GetOID().ToString());
    EXPECT_EQ(portfolio->GetMode(), Core::bomWork);
}

TEST_F(GenericPrcTest, EditAndCopyAvailability)
{
    auto edit = MakeProcess<Core::EditPrc, Leg>("Edit Leg");
    auto copy = MakeProcess<Core::CopyPrc, Leg>("Copy Leg");
    const auto leg = MakeLeg("ES");
    const auto spread = SpreadLeg::Create();
    const auto portfolio = Portfolio::Create();
    struct Case {
        const char* what;
        std::vector<Core::IBizObjPtr> selection;
        bool edit;
        bool copy;
    };
    const Case cases[] = {
        {"nothing selected", {}, false, false},
        {"an object of the class", {leg}, true, true},
        {"an object of a derived class", {spread}, false, true},
        {"an object of another class", {portfolio, leg}, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(edit->IsAvailable(portfolio, c.selection), c.edit);
        EXPECT_EQ(copy->IsAvailable(portfolio, c.selection), c.copy);
    }
}

TEST_F(GenericPrcTest, BuildFillsTheObjectFromTheSelectionAndFakeRunsItsAction)
{
    auto build = MakeProcess<Core::BuildObjectPrc, Leg>("Show desk");
    build->Object = "Desk";
    boost::property_tree::ptree element;
    element.put("<xmlattr>.Form", "Desk/Desk.htm");
    auto& first = element.add("SetAttr", "");
    first.put("<xmlattr>.src", "Portfolio.Name");
    first.put("<xmlattr>.dst", "Caption");
    auto& second = element.add("SetAttr", "");
    second.put("<xmlattr>.src", "Portfolio.Name");
    second.put("<xmlattr>.dst", "Missing");  // the first pair of a source stays
    auto& third = element.add("SetAttr", "");
    third.put("<xmlattr>.src", "Portfolio");
    third.put("<xmlattr>.dst", "Current");
    build->LoadMetainfo(element);
    EXPECT_EQ(build->GetAttrCopies().size(), 2u);
    EXPECT_EQ(build->GetVisualAction()->GetClassName(), "ShowViewAction");

    auto portfolio = Portfolio::Create();
    portfolio->Name = "Spread";
    auto leg = MakeLeg("ES");
    leg->Portfolio.Set(portfolio);
    Core::ProcessCall call = Core::ProcessCall::ProcessCallForObject("Leg", leg, nullptr, 0);
    EXPECT_TRUE(call.Execute(build));
    ASSERT_EQ(host.views.size(), 1u);
    auto desk = std::dynamic_pointer_cast<Desk>(host.views[0].object);
    ASSERT_NE(desk, nullptr);
    EXPECT_EQ(desk->Caption.Get(), "Spread");
    EXPECT_EQ(desk->Current.Get(), portfolio);
    EXPECT_EQ(desk->GetMode(), Core::bomWork);
    EXPECT_EQ(host.views[0].form, "Desk/Desk.htm");

    // Nothing selected: a bare object of the named class.
    EXPECT_EQ(build->BuildObject(nullptr)->GetAttr("Caption").GetString(), "");

    auto fake = MakeProcess<Core::FakePrc, Leg>("Close");
    fake->VisualAction = "CloseFormAction";
    EXPECT_EQ(fake->GetVisualAction()->GetClassName(), "CloseFormAction");
    EXPECT_FALSE(fake->IsAvailable(leg, {}));
    EXPECT_TRUE(fake->IsAvailable(nullptr, {portfolio}));
    Core::ProcessCall close = Core::ProcessCall::ProcessCallForObject("Leg", leg, nullptr, 9);
    EXPECT_TRUE(close.Execute(fake));
    EXPECT_EQ(host.closedWindows, (std::vector<std::int32_t>{9}));

    auto wrong = MakeProcess<Core::FakePrc, Leg>("Wrong");
    wrong->VisualAction = "Leg";
    EXPECT_QV_THROW(wrong->GetVisualAction(), "Class 'Leg' is not a visual action");
}

TEST_F(GenericPrcTest, ConfigurationChecks)
{
    struct Case {
        Core::IProcessPtr process;
        const char* message;
    };
    auto editWithForm = MakeProcess<Core::EditPrc, Leg>("Edit Leg");
    editWithForm->Form = "Leg.htm";
    auto addInCode = MakeProcess<Core::AddPrc, Leg>("Add Leg");
    addInCode->SetAssocAttr(&LegsInfo::Instance());
    auto addByPath = MakeProcess<Core::AddPrc, Leg>("Add Leg");
    addByPath->AssocAttr = "Legs";
    const Case cases[] = {
        {MakeProcess<Core::AddPrc, Leg>("Add Leg"),
         "AssocAttr for AddPrc 'Add Leg' object 'Leg' is empty (must be set in code or metainfo)"},
        {MakeProcess<Core::CopyPrc, Leg>("Copy Leg"),
         "AssocAttr for CopyPrc 'Copy Leg' object 'Leg' is empty (must be set in code or metainfo)"},
        {MakeProcess<Core::EditPrc, Leg>("Edit Leg"), "Form for EditProcess 'Edit Leg' object 'Leg' is empty"},
        {MakeProcess<Core::FakePrc, Leg>("Fake"), "VisualAction for FakePrc 'Fake' object 'Leg' is empty"},
        {MakeProcess<Core::InnerProcess, Leg>("Inner"),
         "Wrong innerprocess initialization! SetDo() must be called. Process 'Inner', object 'Leg'"},
        {editWithForm, ""},
        {addInCode, ""},
        {addByPath, ""},
        {MakeProcess<Core::BuildObjectPrc, Leg>("Build"), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.process->Name.Get());
        if (*c.message)
            EXPECT_QV_THROW(c.process->CheckInit(), c.message);
        else
            EXPECT_NO_THROW(c.process->CheckInit());
    }
}

TEST_F(GenericPrcTest, AnAssociationPathMustNameACollection)
{
    auto desk = Desk::Create();
    auto add = MakeProcess<Core::AddPrc, Portfolio>("Add Portfolio");
    add->AssocAttr = "Caption";
    Core::ProcessCall call("Portfolio", {}, desk, 0);
    EXPECT_QV_THROW(add->GetTargetObject(call),
                    "AssocAttr 'Caption' of process 'Add Portfolio' names no collection of object 'Desk'");
    add->AssocAttr = "Portfolios";
    auto shown = add->GetTargetObject(call);
    EXPECT_EQ(shown->GetAttr("Desk").GetObject(), desk);
}

}  // namespace

namespace {

TEST(GenericPrcInitialState, NewProcessesStartEmpty)
{
    ProcessTest::UseProcessClasses();
    const Core::IProcessPtr processes[] = {Core::AddPrc::Create(),         Core::CopyPrc::Create(),
                                           Core::DeletePrc::Create(),      Core::EditPrc::Create(),
                                           Core::BuildObjectPrc::Create(), Core::FakePrc::Create()};
    for (const Core::IProcessPtr& process : processes) {
        SCOPED_TRACE(process->GetClassName());
        EXPECT_EQ(process->GetMode(), Core::bomCreated);
        EXPECT_FALSE(process->IsModified());
        EXPECT_EQ(process->GetObjectClassInfo(), nullptr);
        const auto& infos = process->GetClassInfo().GetAttrInfos();
        for (std::size_t id = 2; id < infos.size(); ++id) {
            // The stored value, without the defaults that reading supplies.
            const auto value = infos[id]->GetAttr(*process).Clone();
            if (value->GetType() == Core::vtBool)
                EXPECT_FALSE(value->GetBool()) << infos[id]->GetName();
            else
                EXPECT_EQ(value->GetString(), "") << infos[id]->GetName();
        }
    }
    EXPECT_EQ(std::static_pointer_cast<Core::AddPrc>(processes[0])->GetAssocInfo(), nullptr);
    EXPECT_TRUE(std::static_pointer_cast<Core::BuildObjectPrc>(processes[4])->GetAttrCopies().empty());
}

// Storage is never zero-filled: every member a process reads starts from its
// own initialiser.
TEST(GenericPrcInitialState, ProcessesStartFromTheirInitialisersInDirtyStorage)
{
    ProcessTest::UseProcessClasses();
    const auto expectEmpty = [](Core::IProcess& process) {
        SCOPED_TRACE(process.GetClassName());
        EXPECT_EQ(process.GetMode(), Core::bomCreated);
        EXPECT_TRUE(process.GetOID().IsNull());
        EXPECT_FALSE(process.IsModified());
        EXPECT_EQ(process.GetObjectClassInfo(), nullptr);
        EXPECT_FALSE(process.IsHidden.Get());
        EXPECT_EQ(process.Name.Get(), "");
    };
    // A collection process without a collection in code asks for AssocAttr.
    const auto expectNoCollection = [&](Core::IProcess& process, const char* message) {
        expectEmpty(process);
        process.Name = "P";
        for (const char* name : {"Form", "DisplayMessage"})
            if (const Core::Meta::IAttrInfo* info = process.GetClassInfo().GetAttrInfoByName(name, false))
                info->GetAttr(process).SetString("F");
        EXPECT_QV_THROW(process.CheckInit(), message);
    };
    TestSupport::InDirtyStorage<Core::AddPrc>([&](Core::AddPrc& add) {
        EXPECT_EQ(add.GetAssocInfo(), nullptr);
        expectNoCollection(add, "AssocAttr for AddPrc 'P' object '' is empty (must be set in code or metainfo)");
    });
    TestSupport::InDirtyStorage<Core::CopyPrc>([&](Core::CopyPrc& copy) {
        expectNoCollection(copy, "AssocAttr for CopyPrc 'P' object '' is empty (must be set in code or metainfo)");
    });
    TestSupport::InDirtyStorage<Core::DeletePrc>([&](Core::DeletePrc& remove) {
        expectNoCollection(remove, "AssocAttr for DeletePrc 'P' object '' is empty (must be set in code or metainfo)");
    });
    TestSupport::InDirtyStorage<Core::EditPrc>(expectEmpty);
    TestSupport::InDirtyStorage<Core::FakePrc>(expectEmpty);
    TestSupport::InDirtyStorage<Core::BuildObjectPrc>([&](Core::BuildObjectPrc& build) {
        expectEmpty(build);
        EXPECT_TRUE(build.GetAttrCopies().empty());
    });
}

}  // namespace
