#pragma once
// The docking host of a main window over a local database of the program's
// schema, with a few forms and small business classes of the tests' own: a
// note (kept as XML in its pane), a board (a singleton) and a log note (never
// disabled).
#include <memory>
#include <string>
#include <vector>

#include "Colvane/Docking/DockPaneHostWnd.h"
#include "Colvane/Docking/Pane.h"
#include "tests/Colvane/Support/ShellSupport.h"
#include "Colvane/Visual/SciterWnd.h"
#include "tests/Colvane/Visual/Unit/VisualFixture.h"
#include "CoreObjLib/Condition.h"
#include "CoreObjLib/Meta/BizObjFactory.h"
#include "CoreObjLib/Persistent/PersistentCore.h"
#include "tests/CoreObjLib/Persistent/TestDb.h"
#include "tests/CoreObjLib/Support/TestSupport.h"
#include "Platform/Docking/DockingControl.h"

namespace DockTest {

namespace Ui = Platform::Ui;
namespace Docking = Platform::Docking;

class DockNote final : public Core::BizObjImpl<DockNote, Core::BizObj> {
public:
    Core::StringAttr<DockNote, 0> Text;
    static void DeclareAttrs(Decl& d) { COLVANE_ATTR(d, Text); }
};

class DockLogNote final : public Core::BizObjImpl<DockLogNote, Core::BizObj> {
public:
    static void DeclareAttrs(Decl&) {}
};

class DockBoard final : public Core::BizObjImpl<DockBoard, Core::BizObj, Core::Meta::ClassKind::Singleton> {
public:
    static void DeclareAttrs(Decl&) {}
};

inline constexpr const char* kNoteForm = "Test/Note.htm";
inline constexpr const char* kPlainForm = "Test/Plain.htm";

class DockFixture : public VisualTest::VisualFixture {
protected:
    static void SetUpTestSuite()
    {
        ShellTest::StartClasses();
        TestSupport::Use<DockNote>("DockNote");
        TestSupport::Use<DockLogNote>("DockLogNote");
        if (!Core::Meta::BizObjFactory::Instance().FindClassInfo("DockBoard", false)) {
            auto& info = Core::Meta::ClassInfo<DockBoard>::Instance();
            info.SetSingletonOID("0123456789abcdef0123dead");
            info.Register("DockBoard", false, 666);
            info.Initialize();
        }
    }

    DockFixture()
    {
        WriteForm(kNoteForm,
                  "<html><head><title>Note [Text]</title></head><body width=\"300\" height=\"200\">note</body></html>");
        WriteForm(kPlainForm,
                  "<html><head><title>Plain</title></head><body width=\"240\" height=\"160\">plain</body></html>");
        // The mouse above the main window's bottom edge: new panes open just below it.
        Ui::Screen::Instance().SetCursorPos({700, 10});
    }
    ~DockFixture() override
    {
        host.reset();
        Visual::ReleaseRetiredViews();
    }

    void StartHost()
    {
        host = std::make_unique<Visual::DockPaneHostWnd>();
        host->Create(mainWindow);
    }
    Docking::DockingControl& Control() { return *host->GetDockingControl(); }

    std::shared_ptr<DockNote> Note(const std::string& text)
    {
        auto note = DockNote::Create();
        note->Text = text;
        return note;
    }

    // A stored pane record as the last save left it.
    void StorePane(int id, const std::string& form, const std::string& objectClass = {},
                   const std::string& objectXml = {})
    {
        auto pane = Visual::Pane::Create();
        pane->Form = form;
        pane->PaneID = id;
        pane->ObjectClass = objectClass;
        pane->ObjectXML = objectXml;
        ASSERT_TRUE(Core::Persistent::Save(pane));
    }

    std::string Query(const std::string& sql)
    {
        PersistTest::RawDb raw(db.path);
        return raw.Query(sql);
    }

    ShellTest::LocalDb db;
    Ui::WindowId mainWindow = windows.Create({.title = "main", .rect = {600, 0, 1150, 40}});
    std::unique_ptr<Visual::DockPaneHostWnd> host;
};

}  // namespace DockTest
