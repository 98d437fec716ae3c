// The settings object: defaults, its one row, the read-only server fields,
// the hooks and the "Save" process.
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Colvane/Settings/Settings.h"
#include "Colvane/Docking/UI.h"
#include "CoreObjLib/AttrSignal.h"
#include "CoreObjLib/ConnectionGuard.h"
#include "CoreObjLib/Process/BuildObjectPrc.h"
#include "tests/CoreObjLib/Foundation/LogCapture.h"
#include "CoreObjLib/Process/MessageList.h"
#include "CoreObjLib/Process/UiHost.h"
#include "CoreObjLib/ProcessCall.h"
#include "tests/CoreObjLib/Persistent/TestDb.h"
#include "tests/Colvane/Support/ShellSupport.h"
#include "tests/Colvane/Support/StubUI.h"

namespace {

using Core::Settings;
using ::testing::HasSubstr;
using ::testing::Not;

struct FakeUI : ShellTest::StubUI {
    void SetAutoSaveLayout(bool enabled) override { calls.push_back(enabled); }
    std::vector<bool> calls;
};

// The one settings object, back at its defaults and not yet in work mode.
std::shared_ptr<Settings> FreshSettings()
{
    auto s = Settings::GetInstance();
    s->SetMode(Core::bomCreated);
    s->DefaultAccount.Set("", true);
    s->PingBackIntervalMs.Set(10000, true);
    s->ConnectTimeoutMs.Set(10000, true);
    s->RemoteCallTimeoutMs.Set(100000, true);
    s->ReadPeriod.Set(100, true);
    s->ServerIP.Set("", true);
    s->ServerPort.Set(21000, true);
    s->MainFrameX.Set(0, true);
    s->MainFrameY.Set(0, true);
    s->LayoutXML.Set("", true);
    s->AutoSaveLayout.Set(false, true);
    s->UseServerOverride.Set(false, true);
    s->ServerIP.SetReadOnly(false);
    s->ServerPort.SetReadOnly(false);
    s->ResetModified();
    return s;
}

class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override { settings = FreshSettings(); }
    void TearDown() override
    {
        Visual::SetUI(nullptr);
        Visual::GetHeadlessUiHost().Reset();
    }

    // Runs "Save" as the settings form does: through its visual action.
    void RunSave()
    {
        Core::ProcessCall call("Settings", {}, settings, 1);
        call.Run("Save");
    }

    ShellTest::LocalDb db;
    std::shared_ptr<Settings> settings;
};

TEST_F(SettingsTest, FreshDatabaseGivesTheDefaultsAndReadOnlyServerFields)
{
    EXPECT_EQ(settings->GetOID().ToString(), "5162f539ae079810ee65c7b8");
    EXPECT_EQ(Core::Meta::ClassInfo<Settings>::Instance().CreateObject(Core::Uuid::New()), settings);
    EXPECT_TRUE(Core::Meta::ClassInfo<Settings>::Instance().IsFinal());
    EXPECT_FALSE(settings->ServerIP.IsReadOnly());
    settings->SetMode(Core::bomWork);
    EXPECT_EQ(settings->PingBackIntervalMs.Get(), 10000);
    EXPECT_EQ(settings->ConnectTimeoutMs.Get(), 10000);
    EXPECT_EQ(settings->RemoteCallTimeoutMs.Get(), 100000);
    EXPECT_EQ(settings->ReadPeriod.Get(), 100);
    EXPECT_EQ(settings->ServerPort.Get(), 21000);
    EXPECT_EQ(settings->ServerIP.Get(), "");
    EXPECT_FALSE(settings->AutoSaveLayout.Get());
    EXPECT_TRUE(settings->ServerIP.IsReadOnly());
    EXPECT_TRUE(settings->ServerPort.IsReadOnly());
}

TEST_F(SettingsTest, StoredRowIsReadOnceOnEnteringWorkMode)
{
    {
        PersistTest::RawDb raw(db.path);
        raw.Exec("insert into Settings(OID, DefaultAccount, PingBackIntervalMs, ReadPeriod, ServerIP, ServerPort,"
                 " GMType, MainFrameX, LayoutXML, AutoSaveLayout, UseServerOverride) values"
                 " ('5162f539ae079810ee65c7b8', 'A-17', 5000, 250, '10.0.0.5', 21001, 'ignored', 40, '<L/>', 1, 1)");
    }
    FakeUI ui;
    Visual::SetUI(&ui);
    settings->SetMode(Core::bomWork);
    EXPECT_EQ(settings->DefaultAccount.Get(), "A-17");
    EXPECT_EQ(settings->PingBackIntervalMs.Get(), 5000);
    EXPECT_EQ(settings->ReadPeriod.Get(), 250);
    EXPECT_EQ(settings->ServerIP.Get(), "10.0.0.5");
    EXPECT_EQ(settings->MainFrameX.Get(), 40);
    EXPECT_EQ(settings->LayoutXML.Get(), "<L/>");
    EXPECT_TRUE(settings->UseServerOverride.Get());
    EXPECT_FALSE(settings->ServerIP.IsReadOnly());  // the override is on
    EXPECT_FALSE(settings->IsModified());
    EXPECT_TRUE(ui.calls.empty());  // read silently: no hook ran

    {
        PersistTest::RawDb raw(db.path);
        raw.Exec("update Settings set ReadPeriod = 999");
    }
    settings->SetMode(Core::bomWork);  // no change of mode: nothing is read again
    EXPECT_EQ(settings->ReadPeriod.Get(), 250);
}

TEST_F(SettingsTest, OverrideSwitchesTheServerFieldsAndNotifies)
{
    settings->SetMode(Core::bomWork);
    int notified = 0;
    Core::ConnectionGuard guard;
    Core::Subscribe(
        settings->ServerIP, [&](const Core::IAttrChangedInfo&) { ++notified; }, guard.Get());
    settings->UseServerOverride = true;
    EXPECT_FALSE(settings->ServerIP.IsReadOnly());
    EXPECT_FALSE(settings->ServerPort.IsReadOnly());
    EXPECT_EQ(notified, 1);
    settings->UseServerOverride = false;
    EXPECT_TRUE(settings->ServerIP.IsReadOnly());
    EXPECT_TRUE(settings->ServerPort.IsReadOnly());
    EXPECT_EQ(notified, 2);
}

TEST_F(SettingsTest, AutoSaveLayoutReachesTheMainWindowOnlyOnChange)
{
    settings->AutoSaveLayout = true;  // no main window yet: stored, nothing fails
    EXPECT_TRUE(settings->AutoSaveLayout.Get());
    FakeUI ui;
    Visual::SetUI(&ui);
    settings->AutoSaveLayout = true;
    EXPECT_TRUE(ui.calls.empty());
    settings->AutoSaveLayout = false;
    settings->AutoSaveLayout = true;
    EXPECT_EQ(ui.calls, (std::vector<bool>{false, true}));
}

TEST_F(SettingsTest, SaveWritesTheRowAndClosesTheForm)
{
    settings->SetMode(Core::bomWork);
    LogCapture log;
    settings->ReadPeriod = 50;
    settings->DefaultAccount = "B-2";
    RunSave();
    RunSave();  // nothing changed: written again, still a success
    PersistTest::RawDb raw(db.path);
    EXPECT_EQ(raw.Query("select OID, DefaultAccount, ReadPeriod, ServerPort from Settings"),
              "5162f539ae079810ee65c7b8|B-2|50|21000\n");
    EXPECT_THAT(log.Text(), HasSubstr("info|Settings saved\ninfo|Settings saved\n"));
    auto& host = Visual::GetHeadlessUiHost();
    EXPECT_EQ(host.closedWindows.size(), 2u);  // the form closes after each save
    EXPECT_TRUE(host.messageBoxes.empty());
}

TEST_F(SettingsTest, FailedSaveIsReportedAndTheFormStays)
{
    settings->SetMode(Core::bomWork);
    {
        PersistTest::RawDb raw(db.path);
        raw.Exec("drop table Settings");
    }
    LogCapture log;
    settings->ReadPeriod = 70;
    RunSave();
    EXPECT_THAT(log.Text(), Not(HasSubstr("Settings saved")));
    EXPECT_THAT(log.Text(), HasSubstr("error|Settings not saved"));
    auto& host = Visual::GetHeadlessUiHost();
    ASSERT_EQ(host.messageBoxes.size(), 1u);
    EXPECT_EQ(host.messageBoxes[0].form, Visual::kMsgBoxError);
    EXPECT_THAT(host.messageBoxes[0].lines, ::testing::ElementsAre(HasSubstr("Settings not saved")));
    EXPECT_TRUE(host.closedWindows.empty());
    EXPECT_FALSE(settings->SaveLayout(1, 2, "<L/>"));
    EXPECT_THAT(log.Text(), Not(HasSubstr("Layout saved")));
}

TEST_F(SettingsTest, SaveLayoutStoresPositionAndLayout)
{
    settings->SetMode(Core::bomWork);
    LogCapture log;
    settings->DefaultAccount = "C-3";  // changed earlier, written with the layout
    EXPECT_TRUE(settings->SaveLayout(120, 80, "<Layout/>"));
    EXPECT_TRUE(settings->SaveLayout(120, 80, "<Layout/>"));
    PersistTest::RawDb raw(db.path);
    EXPECT_EQ(raw.Query("select MainFrameX, MainFrameY, LayoutXML, DefaultAccount from Settings"),
              "120|80|<Layout/>|C-3\n");
    EXPECT_THAT(log.Text(), HasSubstr("info|Layout saved\ninfo|Layout saved\n"));
}

TEST_F(SettingsTest, ProcessesOfTheClass)
{
    auto& info = Core::Meta::ClassInfo<Settings>::Instance();
    auto save = info.FindProcess("Save", false);
    ASSERT_TRUE(save);
    EXPECT_TRUE(save->IsHidden.Get());
    EXPECT_EQ(save->GetVisualAction()->GetClassName(), "CloseFormAction");
    auto show = std::dynamic_pointer_cast<Core::BuildObjectPrc>(info.FindProcess("Show settings", false));
    ASSERT_TRUE(show);
    EXPECT_TRUE(show->IsModal.Get());
    EXPECT_TRUE(show->IsHidden.Get());
    EXPECT_EQ(show->GetVisualAction()->GetClassName(), "ShowFormAction");
}

}  // namespace
