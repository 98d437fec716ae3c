// Pane and widget configuration records through their database mappers.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Colvane/Docking/Pane.h"
#include "CoreObjLib/Condition.h"
#include "CoreObjLib/Persistent/PersistentCore.h"
#include "tests/CoreObjLib/Persistent/TestDb.h"
#include "tests/Colvane/Support/ShellSupport.h"

namespace {

using Visual::Pane;
using Visual::WidgetConfig;

class Records : public ::testing::Test {
protected:
    ShellTest::LocalDb db;
};

TEST_F(Records, PaneRoundTripsThroughItsTable)
{
    auto pane = Pane::Create();
    EXPECT_FALSE(pane->GetOID().IsNull());
    EXPECT_EQ(pane->PaneID.Get(), 0);
    pane->Form = "MarketDepth/MarketDepth.htm";
    pane->ObjectClass = "MarketDepthView";
    pane->PaneID = 7;
    pane->ObjectXML = "<Object Ticker=\"Si-12.26\"/>";
    ASSERT_TRUE(Core::Persistent::Save(pane));
    const Core::Uuid oid = pane->GetOID();
    pane.reset();  // gone from the identity cache: the row is read back

    std::vector<Core::IBizObjPtr> found;
    ASSERT_EQ(Core::Persistent::LoadObjects("Pane", Core::ICondition(), found), 1u);
    auto loaded = std::dynamic_pointer_cast<Pane>(found.front());
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->GetOID(), oid);
    EXPECT_EQ(loaded->Form.Get(), "MarketDepth/MarketDepth.htm");
    EXPECT_EQ(loaded->ObjectClass.Get(), "MarketDepthView");
    EXPECT_EQ(loaded->PaneID.Get(), 7);
    EXPECT_EQ(loaded->ObjectXML.Get(), "<Object Ticker=\"Si-12.26\"/>");
    EXPECT_FALSE(loaded->IsModified());

    // A pane without an object stores empty texts; the table has no class column.
    auto bare = Pane::Create();
    bare->Form = "Log/Log.htm";
    ASSERT_TRUE(Core::Persistent::Save(bare));
    PersistTest::RawDb raw(db.path);
    EXPECT_EQ(raw.Query("select Form, ObjectClass, PaneID, ObjectXML from Pane where OID='" +
                        bare->GetOID().ToString() + "'"),
              "Log/Log.htm||0|\n");
}

TEST_F(Records, WidgetSettingsAreOneRecordPerFormAndId)
{
    auto pane = Pane::Create();
    pane->Form = "Desks/OptionDesk.htm";
    EXPECT_EQ(pane->GetStoredSettings("columns"), "");
    pane->SetStoredSettings("columns", "Strike,Bid,Ask");
    pane->SetStoredSettings("columns", "Strike,IV");
    pane->SetStoredSettings("filter", "Si");
    EXPECT_EQ(pane->GetStoredSettings("columns"), "Strike,IV");
    EXPECT_EQ(pane->GetStoredSettings("filter"), "Si");

    // Another form with the same id keeps its own.
    auto other = Pane::Create();
    other->Form = "Desks/InstrumentDesk.htm";
    EXPECT_EQ(other->GetStoredSettings("columns"), "");
    other->SetStoredSettings("columns", "Ticker");

    PersistTest::RawDb raw(db.path);
    EXPECT_EQ(raw.Query("select Form, ID, Data from WidgetConfig order by Form, ID"),
              "Desks/InstrumentDesk.htm|columns|Ticker\n"
              "Desks/OptionDesk.htm|columns|Strike,IV\n"
              "Desks/OptionDesk.htm|filter|Si\n");

    // Read back after the objects are gone.
    auto record = WidgetConfig::Find("Desks/OptionDesk.htm", "filter");
    ASSERT_TRUE(record);
    EXPECT_EQ(record->Data.Get(), "Si");
    EXPECT_FALSE(WidgetConfig::Find("Desks/OptionDesk.htm", "Si"));
}

TEST_F(Records, ClassesAreFinalAndRegistered)
{
    for (const char* name : {"Pane", "WidgetConfig"}) {
        SCOPED_TRACE(name);
        auto* info = Core::Meta::BizObjFactory::Instance().FindClassInfo(name, true);
        EXPECT_TRUE(info->IsFinal());
        EXPECT_FALSE(info->IsAbstract());
        EXPECT_FALSE(info->IsSingleton());
        EXPECT_NE(info->GetMapper(), nullptr);
    }
}

}  // namespace
