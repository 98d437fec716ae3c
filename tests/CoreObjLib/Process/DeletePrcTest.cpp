// The delete process: confirmation, removal from the collection and from
// storage, deferral inside an edit, failures.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/CoreObjLib/Support/FakeMapper.h"
#include "tests/CoreObjLib/Process/ProcessClasses.h"

namespace {

using namespace ProcessTest;
using Core::Meta::ClassInfo;
using TestSupport::MapperScope;

using LegsInfo = Core::Meta::O2MAssocInfo<decltype(Portfolio::Legs)>;

class DeletePrcTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        UseProcessClasses();
        TestSupport::LoadFrameworkMetainfo();
        host.Reset();
        process = MakeProcess<Core::DeletePrc, Leg>("Delete Leg");
        process->SetAssocAttr(&LegsInfo::Instance());
        process->DisplayMessage = "[Ticker] x [Shares]";
        portfolio = Portfolio::Create();
        for (const char* ticker : {"ES", "NQ", "CL"}) {
            auto leg = MakeLeg(ticker);
            portfolio->Legs.AddObject(leg, true);
            legs->Save(leg);
        }
    }
    void TearDown() override { host.Reset(); }

    // Runs the process on the selection, confirming.
    bool Confirmed(const std::vector<Core::IBizObjPtr>& selection)
    {
        host.Push(Visual::drOK);
        Core::ProcessCall call("Leg", selection, portfolio, 0);
        return call.Execute(process);
    }

    Visual::HeadlessUiHost& host = Visual::GetHeadlessUiHost();
    MapperScope legs{ClassInfo<Leg>::Instance()};
    std::shared_ptr<Core::DeletePrc> process;
    std::shared_ptr<Portfolio> portfolio;
};

TEST_F(DeletePrcTest, ConfirmsThenDeletesWhatTheCollectionHolds)
{
    auto es = portfolio->Legs.At(0);
    auto nq = portfolio->Legs.At(1);
    auto stranger = MakeLeg("GC", 2.0);
    portfolio->SetMode(Core::bomWork);
    EXPECT_TRUE(Confirmed({es, stranger, nq}));

    ASSERT_EQ(host.dialogs.size(), 1u);
    EXPECT_EQ(host.dialogs[0].form, "Common/MsgBoxQuestion.htm");
    auto confirmation = std::dynamic_pointer_cast<Core::MessageList>(host.dialogs[0].object);
    ASSERT_NE(confirmation, nullptr);
    EXPECT_EQ(confirmation->Title.Get(), "Delete this objects?");
    EXPECT_EQ(confirmation->GetLines(), (std::vector<std::string>{"ES x 1.0", "GC x 2.0", "NQ x 1.0"}));

    ASSERT_EQ(portfolio->Legs.GetSize(), 1u);
    EXPECT_EQ(portfolio->Legs.At(0)->Ticker.Get(), "CL");
    EXPECT_FALSE(legs->Has(es->GetOID()));
    EXPECT_FALSE(legs->Has(nq->GetOID()));
    EXPECT_EQ(legs->RowCount(), 1u);
    EXPECT_EQ(es->GetMode(), Core::bomEdit);
    EXPECT_EQ(portfolio->GetMode(), Core::bomWork);
}

TEST_F(DeletePrcTest, TheTargetKeepsItsModeAndInsideAnEditTheRowsStay)
{
    struct Case {
        const char* what;
        Core::BizObjMode mode;
        bool rowsDeleted;
    };
    const Case cases[] = {
        {"new target", Core::bomCreated, true},
        {"target being edited: deletion left to the edit", Core::bomEdit, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        portfolio->SetMode(c.mode);
        auto es = portfolio->Legs.At(0);
        EXPECT_TRUE(Confirmed({es}));
        EXPECT_EQ(portfolio->Legs.GetSize(), 2u);
        EXPECT_EQ(legs->Has(es->GetOID()), !c.rowsDeleted);
        EXPECT_EQ(portfolio->GetMode(), c.mode);
    }
}

TEST_F(DeletePrcTest, AnotherInstanceWithTheIdentifierDeletesTheHeldOne)
{
    auto es = portfolio->Legs.At(0);
    auto twin = MakeLeg("ES");
    twin->SetOID(es->GetOID());
    EXPECT_TRUE(Confirmed({twin}));
    EXPECT_EQ(portfolio->Legs.GetSize(), 2u);
    EXPECT_EQ(portfolio->Legs.FindByOID(es->GetOID()), nullptr);
}

TEST_F(DeletePrcTest, AFailedDeletionFailsTheRunAndKeepsTheObject)
{
    auto es = portfolio->Legs.At(0);
    auto nq = portfolio->Legs.At(1);
    std::vector<std::string> messages;
    legs->failDelete = -1;
    Core::ProcessCall call("Leg", {es, nq}, portfolio, 0);
    EXPECT_FALSE(process->Run(call, nullptr, messages));
    EXPECT_EQ(messages,
              (std::vector<std::string>{"Failed to delete object 'Leg' with OID=" + es->GetOID().ToString(),
                                        "Failed to delete object 'Leg' with OID=" + nq->GetOID().ToString()}));
    EXPECT_EQ(portfolio->Legs.GetSize(), 3u);
    EXPECT_EQ(es->GetMode(), Core::bomCreated);
}

TEST_F(DeletePrcTest, AvailabilityAndConfigurationChecks)
{
    EXPECT_TRUE(process->IsAvailable(portfolio, {portfolio->Legs.At(0)}));
    EXPECT_FALSE(process->IsAvailable(portfolio, {SpreadLeg::Create()}));
    EXPECT_FALSE(process->IsAvailable(portfolio, {}));
    EXPECT_NO_THROW(process->CheckInit());

    auto bare = MakeProcess<Core::DeletePrc, Leg>("Delete");
    EXPECT_EQ(bare->Form.Get(), "Common/MsgBoxQuestion.htm");  // the class's strings
    EXPECT_QV_THROW(bare->CheckInit(), "DisplayMessage for DeletePrc 'Delete' object 'Leg' is empty");
    bare->DisplayMessage = "[Ticker]";
    EXPECT_QV_THROW(bare->CheckInit(),
                    "AssocAttr for DeletePrc 'Delete' object 'Leg' is empty (must be set in code or metainfo)");
    bare->AssocAttr = "Legs";
    EXPECT_NO_THROW(bare->CheckInit());
}

}  // namespace
