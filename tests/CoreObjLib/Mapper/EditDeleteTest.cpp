// An edit on the database: what a delete removes inside an edit loses its
// row when the edit is saved, and only then.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CoreObjLib/Condition.h"
#include "tests/CoreObjLib/Support/TestModel.h"
#include "CoreObjLib/Persistent/PersistentCore.h"
#include "tests/CoreObjLib/Persistent/TestDb.h"
#include "CoreObjLib/Process/DeletePrc.h"
#include "CoreObjLib/Process/EditPrc.h"
#include "CoreObjLib/ProcessCall.h"
#include "tests/CoreObjLib/Support/FrameworkClasses.h"

using namespace Test;

namespace {

using LegsInfo = Core::Meta::O2MAssocInfo<decltype(Basket::Legs)>;

class EditOnDatabase : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestSupport::UseFrameworkClasses();
        OpenDatabase(context, path);
        auto basket = Basket::Create();
        basket->Name = "hedge";
        for (int qty : {1, 2, 3}) {
            auto leg = Leg::Create();
            leg->Qty = qty;
            basket->Legs.AddObject(leg);
        }
        basket->SetMode(Core::bomWork);
        ASSERT_TRUE(Core::Persistent::Save(basket));
        basketId = basket->GetOID();
    }
    void TearDown() override { CloseDatabase(context); }

    // The basket as the database has it, after a restart.
    std::shared_ptr<Basket> Reload()
    {
        CloseDatabase(context);
        OpenDatabase(context, path);
        std::vector<Core::IBizObjPtr> found;
        Core::Meta::ClassInfo<Basket>::Instance().GetMapper()->Load(Core::ICondition(), found);
        EXPECT_EQ(found.size(), 1u);
        auto basket = std::dynamic_pointer_cast<Basket>(found.at(0));
        basket->SetMode(Core::bomWork);
        return basket;
    }
    static std::vector<int> Quantities(const std::shared_ptr<Basket>& basket)
    {
        std::vector<int> out;
        for (std::size_t i = 0; i < basket->Legs.GetCount(); ++i)
            out.push_back(std::static_pointer_cast<Leg>(basket->Legs.GetObjectAt(i))->Qty.Get());
        std::sort(out.begin(), out.end());
        return out;
    }
    static std::shared_ptr<Core::EditPrc> Edit()
    {
        auto edit = Core::EditPrc::Create();
        edit->Name = "Edit Basket";
        edit->SetObjectClassInfo(&Core::Meta::ClassInfo<Basket>::Instance());
        return edit;
    }
    // Runs the delete process on the leg of that quantity inside the edit's working copy.
    static void DeleteInEdit(const Core::IBizObjPtr& copy, int qty)
    {
        auto remove = Core::DeletePrc::Create();
        remove->Name = "Delete Leg";
        remove->SetObjectClassInfo(&Core::Meta::ClassInfo<Leg>::Instance());
        remove->SetAssocAttr(&LegsInfo::Instance());
        auto& legs = std::static_pointer_cast<Basket>(copy)->Legs;
        Core::IBizObjPtr leg;
        for (std::size_t i = 0; i < legs.GetCount(); ++i)
            if (std::static_pointer_cast<Leg>(legs.GetObjectAt(i))->Qty.Get() == qty)
                leg = legs.GetObjectAt(i);
        ASSERT_NE(leg, nullptr);
        Core::ProcessCall call("Leg", {leg}, copy, 0);
        std::vector<std::string> messages;
        ASSERT_TRUE(remove->Run(call, nullptr, messages));
        EXPECT_TRUE(messages.empty());
        EXPECT_EQ(legs.FindByOID(leg->GetOID()), nullptr);
    }

    PersistTest::TempDir dir;
    std::string path = dir.File("edit.sqlite");
    std::unique_ptr<TestDbContext> context;
    Core::Uuid basketId;
};

TEST_F(EditOnDatabase, ADeleteInsideAnEditIsStoredWhenTheEditIsSaved)
{
    auto basket = Reload();
    auto edit = Edit();
    Core::ProcessCall call = Core::ProcessCall::ProcessCallForObject("Basket", basket, nullptr, 0);
    Core::IBizObjPtr copy = edit->GetTargetObject(call);
    DeleteInEdit(copy, 2);
    // Removed straight from the working copy as well.
    auto& copyLegs = std::static_pointer_cast<Basket>(copy)->Legs;
    for (std::size_t i = 0; i < copyLegs.GetCount(); ++i)
        if (std::static_pointer_cast<Leg>(copyLegs.GetObjectAt(i))->Qty.Get() == 3) {
            copyLegs.DeleteObject(copyLegs.GetObjectAt(i));
            break;
        }
    copy->GetAttr("Name").SetString("trimmed");
    std::vector<std::string> messages;
    ASSERT_TRUE(edit->Run(call, copy, messages));
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(Quantities(basket), (std::vector<int>{1}));
    basket.reset();
    copy.reset();
    call.selection.clear();

    auto reloaded = Reload();
    EXPECT_EQ(reloaded->Name.Get(), "trimmed");
    EXPECT_EQ(Quantities(reloaded), (std::vector<int>{1}));
}

TEST_F(EditOnDatabase, ACancelledEditKeepsTheRowsOfWhatItsDeleteRemoved)
{
    auto basket = Reload();
    {
        auto edit = Edit();
        Core::ProcessCall call = Core::ProcessCall::ProcessCallForObject("Basket", basket, nullptr, 0);
        Core::IBizObjPtr copy = edit->GetTargetObject(call);
        DeleteInEdit(copy, 2);
        // Cancelled: the working copy is dropped without running the edit.
    }
    EXPECT_EQ(Quantities(basket), (std::vector<int>{1, 2, 3}));
    basket.reset();
    EXPECT_EQ(Quantities(Reload()), (std::vector<int>{1, 2, 3}));
}

}  // namespace
