// Panes as stored records and the layout saved in one transaction: what a
// restart restores, what a failure part-way keeps, and the pane's services
// to its form (settings, size, enabling).
#include <gtest/gtest.h>

#include "Colvane/Docking/SaveLayout.h"
#include "Colvane/Remote/ServerInfo.h"
#include "Colvane/Settings/Settings.h"
#include "tests/Colvane/Docking/DockFixture.h"
#include "Platform/Docking/Layout.h"
#include "Platform/Html/Element.h"

namespace DockTest {
namespace {

using Visual::Pane;

class LayoutSave : public DockFixture {
protected:
    std::shared_ptr<Remote::ServerInfo> StoredServer(const std::string& name)
    {
        auto server = Remote::ServerInfo::Create();
        server->Name = name;
        EXPECT_TRUE(Core::Persistent::Save(server));
        return server;
    }
    std::string StoredPanes()
    {
        return Query("select OID, Form, ObjectClass, PaneID, ObjectXML from Pane order by PaneID");
    }
    std::string StoredLayout() { return Query("select MainFrameX, MainFrameY, LayoutXML from Settings"); }
};

TEST_F(LayoutSave, AHostWithoutItsControlLeavesTheStoredLayoutAlone)
{
    StorePane(4, kPlainForm);
    const std::string panes = StoredPanes();
    const std::string layout = StoredLayout();
    host = std::make_unique<Visual::DockPaneHostWnd>();  // never created: no docking control
    EXPECT_FALSE(Visual::SaveLayout(*host, 120, 60));
    EXPECT_EQ(StoredPanes(), panes);
    EXPECT_EQ(StoredLayout(), layout);
}

TEST_F(LayoutSave, SavedPanesComeBackInTheirPlacesWithTheirObjects)
{
    auto server = StoredServer("Primary");
    StartHost();
    host->ShowPane(kNoteForm, Note("alpha"));  // 1: kept as XML
    host->ShowPane(kPlainForm, server);  // 2: kept by identifier
    host->ShowPane(kPlainForm, nullptr);  // 3: no object
    auto& control = Control();
    control.MovePane(1, {.kind = Docking::DropTarget::Kind::Side, .side = Docking::Side::Left});
    control.MovePane(3, {.kind = Docking::DropTarget::Kind::Pane, .pane = 1, .tab = true});
    const Core::Uuid firstOid = host->Panes().at(1)->GetOID();

    ASSERT_TRUE(Visual::SaveLayout(*host, 120, 60));
    const std::string layout = control.SaveLayout();
    const Docking::Layout arrangement = control.GetLayout();
    EXPECT_EQ(Query("select count(*) from Pane"), "3\n");
    EXPECT_NE(host->Panes().at(1)->GetOID(), firstOid);  // every save writes new records
    EXPECT_EQ(Query("select ObjectClass, ObjectXML from Pane where PaneID=2"),
              "ServerInfo|" + server->GetOID().ToString() + "\n");
    EXPECT_EQ(Query("select ObjectClass, ObjectXML from Pane where PaneID=3"), "|\n");
    const std::string noteXml = Query("select ObjectXML from Pane where PaneID=1");
    EXPECT_NE(noteXml.find("<Object "), std::string::npos) << noteXml;
    EXPECT_NE(noteXml.find("Text=\"alpha\""), std::string::npos) << noteXml;
    EXPECT_EQ(StoredLayout(), "120|60|" + layout + "\n");

    // Saving again replaces the records, never adds to them.
    const std::string firstSave = StoredPanes();
    ASSERT_TRUE(Visual::SaveLayout(*host, 120, 60));
    EXPECT_EQ(Query("select count(*) from Pane"), "3\n");
    EXPECT_NE(StoredPanes(), firstSave);

    // A restart: the host of the next run, then the stored layout.
    host.reset();
    server->Name = "Renamed";  // the pane shows the stored object as it is now
    ASSERT_TRUE(Core::Persistent::Save(server));
    StartHost();
    EXPECT_EQ(host->Panes().size(), 3u);
    host->LoadLayout(layout);
    EXPECT_EQ(Control().GetLayout(), arrangement);
    auto note = std::dynamic_pointer_cast<DockNote>(host->Panes().at(1)->GetDataObject());
    ASSERT_TRUE(note);
    EXPECT_EQ(note->Text.Get(), "alpha");
    EXPECT_EQ(host->Panes().at(2)->GetDataObject(), server);
    EXPECT_EQ(host->Panes().at(3)->GetDataObject(), nullptr);
    EXPECT_NE(host->Panes().at(3)->GetWindow(), nullptr);
    EXPECT_EQ(Control().Pane(1).caption, "Note alpha");
    EXPECT_EQ(host->NextPaneId(), 4);
}

TEST_F(LayoutSave, AFailureInTheMiddleKeepsThePreviousLayout)
{
    StartHost();
    host->ShowPane(kNoteForm, Note("one"));
    host->ShowPane(kPlainForm, nullptr);
    ASSERT_TRUE(Visual::SaveLayout(*host, 10, 20));
    const std::string panes = StoredPanes();
    const std::string settings = StoredLayout();

    // The third pane cannot be written: the first two were, and the old ones deleted.
    host->ShowPane(kNoteForm, Note("three"));
    Control().MovePane(2, {.kind = Docking::DropTarget::Kind::Side, .side = Docking::Side::Right});
    {
        PersistTest::RawDb raw(db.path);
        raw.Exec("CREATE TRIGGER fail_third BEFORE INSERT ON Pane WHEN NEW.PaneID = 3 "
                 "BEGIN SELECT RAISE(ABORT, 'forced failure'); END");
    }
    EXPECT_FALSE(Visual::SaveLayout(*host, 300, 400));
    EXPECT_EQ(StoredPanes(), panes);
    EXPECT_EQ(StoredLayout(), settings);

    // Once the store works again the whole layout is written.
    Query("DROP TRIGGER fail_third");
    ASSERT_TRUE(Visual::SaveLayout(*host, 300, 400));
    EXPECT_EQ(Query("select count(*) from Pane"), "3\n");
    EXPECT_EQ(StoredLayout(), "300|400|" + Control().SaveLayout() + "\n");
}

TEST_F(LayoutSave, SavingWithNoPaneKeepsOnlyThePositionAndLayout)
{
    StorePane(5, kPlainForm);
    StartHost();
    host->ClosePaneById(5);
    ASSERT_TRUE(Visual::SaveLayout(*host, -5, 7));
    EXPECT_EQ(Query("select count(*) from Pane"), "0\n");
    EXPECT_EQ(StoredLayout(), "-5|7|" + Control().SaveLayout() + "\n");
}

TEST_F(LayoutSave, PanesNotYetAttachedAreStoredAsTheyWere)
{
    // A layout that could not be read leaves the stored panes without windows;
    // the next save keeps them.
    StorePane(4, kNoteForm, "DockNote", "<?xml version=\"1.0\" encoding=\"utf-8\"?><Object Text=\"kept\"/>");
    StartHost();
    ASSERT_TRUE(Visual::SaveLayout(*host, 0, 0));
    EXPECT_EQ(Query("select Form, ObjectClass, PaneID, ObjectXML from Pane"),
              std::string(kNoteForm) +
                  "|DockNote|4|<?xml version=\"1.0\" encoding=\"utf-8\"?><Object Text=\"kept\"/>\n");
}

TEST_F(LayoutSave, TheFormKeepsItsSettingsAndSizesItsPane)
{
    StartHost();
    host->ShowPane(kNoteForm, Note("one"));
    host->ShowPane(kNoteForm, Note("two"));
    auto& one = *host->Panes().at(1);
    auto& two = *host->Panes().at(2);
    EXPECT_EQ(one.GetStoredSettings("columns"), "");
    one.SetStoredSettings("columns", "Strike,Bid");
    two.SetStoredSettings("columns", "Strike,IV");  // the same form shares its settings
    EXPECT_EQ(one.GetStoredSettings("columns"), "Strike,IV");
    EXPECT_EQ(Query("select count(*) from WidgetConfig"), "1\n");

    auto& control = Control();
    control.MovePane(1, {.kind = Docking::DropTarget::Kind::Side, .side = Docking::Side::Left});
    one.SetPaneSize(300, 200);
    EXPECT_EQ(one.GetClientSize().first, 300);  // docked at the side: the height is the side's
    EXPECT_EQ(control.Pane(1).minSize, (Ui::Size{0, 0}));
    EXPECT_EQ(control.Pane(1).maxSize, (Ui::Size{32000, 32000}));

    // A pane whose item is gone answers 0 x 0 and ignores the rest.
    control.RemovePane(2);
    EXPECT_EQ(two.GetClientSize(), (std::pair<int, int>{0, 0}));
    two.SetPaneSize(10, 10);
    two.SetCaption("x");
    two.Select();
}

TEST_F(LayoutSave, DisablingPanesSparesLogAndTestObjects)
{
    StartHost();
    host->ShowPane(kNoteForm, Note("one"));
    host->ShowPane(kPlainForm, DockLogNote::Create());
    host->ShowPane(kPlainForm, nullptr);
    auto disabled = [&](int id) {
        return host->Panes().at(id)->GetWindow()->GetView()->Root().HasState(Platform::Html::State::Disabled);
    };
    host->EnablePaneWindows(false);
    EXPECT_TRUE(disabled(1));
    EXPECT_FALSE(disabled(2));
    EXPECT_FALSE(disabled(3));
    host->EnablePaneWindows(true);
    EXPECT_FALSE(disabled(1));
}

}  // namespace
}  // namespace DockTest
