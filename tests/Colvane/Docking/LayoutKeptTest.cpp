// The arrangement the user made is what is kept: a maximised pane is a
// passing view of one pane (the panes opened meanwhile stay open when it is
// put back, and a layout saved meanwhile is the arrangement), and a save that
// failed leaves nothing of itself behind, in the store or in memory.
#include <gtest/gtest.h>

#include "Colvane/Docking/SaveLayout.h"
#include "Colvane/Settings/Settings.h"
#include "tests/Colvane/Docking/DockFixture.h"
#include "Platform/Docking/Layout.h"

namespace DockTest {
namespace {

class LayoutKept : public DockFixture {
protected:
    void Arrange()
    {
        if (!host)
            StartHost();
        host->ShowPane(kNoteForm, Note("one"));
        host->ShowPane(kPlainForm, nullptr);
        Control().MovePane(1, {.kind = Docking::DropTarget::Kind::Side, .side = Docking::Side::Left});
        Control().MovePane(2, {.kind = Docking::DropTarget::Kind::Side, .side = Docking::Side::Bottom});
        arranged = Control().GetLayout();
    }
    bool Shown(int id)
    {
        const auto& pane = host->Panes().at(id);
        return Control().HasPane(id) && !Control().IsClosed(id) && pane->GetWindow() &&
            windows.IsVisible(pane->GetWindow()->GetHwnd());
    }
    Docking::Layout arranged;
};

TEST_F(LayoutKept, APaneOpenedWhileAnotherIsMaximisedStaysOpen)
{
    Arrange();
    host->Panes().at(1)->ToggleMaximized();
    host->ShowPane(kNoteForm, Note("three"));
    ASSERT_TRUE(Shown(3));
    host->Panes().at(1)->ToggleMaximized();
    EXPECT_FALSE(host->Panes().at(1)->IsMaximized());
    EXPECT_TRUE(Shown(1));
    EXPECT_TRUE(Shown(3));
    EXPECT_NE(Control().FrameOf(3), 0u);  // floating, where it was
    EXPECT_EQ(Control().GetLayout().docked, arranged.docked) << Docking::WriteLayout(Control().GetLayout()) << "\n"
                                                             << Docking::WriteLayout(arranged);
}

TEST_F(LayoutKept, ASaveWhileMaximisedStoresTheArrangementTheUserMade)
{
    Arrange();
    const std::string layout = Control().SaveLayout();
    auto& pane = *host->Panes().at(1);
    pane.ToggleMaximized();
    const Docking::Layout maximised = Control().GetLayout();
    ASSERT_TRUE(Visual::SaveLayout(*host, 0, 0));
    EXPECT_EQ(Core::Settings::GetInstance()->LayoutXML.Get(), layout);
    // The pane stays maximised on the screen and comes back as before.
    EXPECT_TRUE(pane.IsMaximized());
    EXPECT_EQ(Control().GetLayout(), maximised);
    pane.ToggleMaximized();
    EXPECT_EQ(Control().GetLayout(), arranged);
}

TEST_F(LayoutKept, AFailedSaveLeavesTheSettingsAsStored)
{
    Arrange();
    ASSERT_TRUE(Visual::SaveLayout(*host, 10, 20));
    const std::string stored = Query("select MainFrameX, MainFrameY, LayoutXML from Settings");
    Control().MovePane(2, {.kind = Docking::DropTarget::Kind::Side, .side = Docking::Side::Right});
    {
        PersistTest::RawDb raw(db.path);
        raw.Exec("CREATE TRIGGER fail_settings BEFORE UPDATE ON Settings "
                 "BEGIN SELECT RAISE(ABORT, 'forced failure'); END");
    }
    EXPECT_FALSE(Visual::SaveLayout(*host, 300, 400));
    Query("DROP TRIGGER fail_settings");
    // Saving the settings later (the settings form) writes what was stored.
    auto settings = Core::Settings::GetInstance();
    ASSERT_TRUE(Core::Persistent::Save(std::static_pointer_cast<Core::IBizObj>(settings)));
    EXPECT_EQ(Query("select MainFrameX, MainFrameY, LayoutXML from Settings"), stored);
}

}  // namespace
}  // namespace DockTest
