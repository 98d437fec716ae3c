// The log viewer as the program shows it, for its browser test: the program's
// logger (with its log file and the viewer's sink) in a data folder of its
// own, the program's class metadata and log forms, and a desk window whose
// "Log" button runs "Show log view". Views open in windows of their own (the
// stand-in of the docking panes). Three lines are logged before the viewer
// opens, then one every 250 ms ("tick N", every fifth a warning). The file
// manager is a stand-in that prints "OPENED <folder>" (with --no-file-manager,
// one that fails as xdg-open does without one). Prints "URL <url>" once the
// display listens, then runs until its standard input ends.
//
//   colvane_log_test_host --forms DIR [--no-file-manager]
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "tests/Support/BrowserHost.h"
#include "Colvane/AppClasses.h"
#include "Colvane/Shell/AppPaths.h"
#include "Colvane/Shell/Logger.h"
#include "Colvane/Visual/SciterTitle.h"
#include "Colvane/Visual/SciterWnd.h"
#include "CoreObjLib/Logger.h"
#include "CoreObjLib/Meta/BizObjFactory.h"
#include "CoreObjLib/ResourceData.h"
#include "Platform/Html/Engine.h"
#include "Platform/Ui/UiLoop.h"
#include "Platform/Ui/Window.h"
#include "tests/Colvane/Support/StubUI.h"
#include "tests/Colvane/Support/FormWindows.h"

using namespace Platform;
namespace fs = std::filesystem;

namespace {

constexpr const char* kDeskForm = R"(<html><head><title>Colvane</title>
<link rel="stylesheet" href="../Common/colvane.css"></head><body>
<div class="toolbar"><button id="log">Log</button><span class="grow"></span>
<span class="muted">Session RIZ6 · SiZ6</span></div>
<script>
document.getElementById("log").addEventListener("buttonclick", function() {
  QVBizObj.RunProcess("LoggerViewer", "Show log view", self);
  return true;
});
</script></body></html>)";

constexpr const char* kFileManager = "#!/bin/sh\necho \"OPENED $1\"\n";
// With --no-file-manager: the opener of a desktop without one.
constexpr const char* kNoFileManager =
    "#!/bin/sh\necho \"xdg-open: no method available for opening '$1'\" >&2\nexit 3\n";

// The main window as far as the log viewer needs it: calls posted to the UI thread.
struct MainWindow : ShellTest::StubUI {
    explicit MainWindow(Ui::UiLoop& loop) : loop(loop) {}
    bool PostToUiThread(std::function<void()> call) override { return loop.Post(std::move(call)); }
    Ui::UiLoop& loop;
};

// Each view in a window of its own, sized by its form.
class ViewWindows final : public Visual::IViewHost {
public:
    void ShowPane(const std::string& form, const Core::IBizObjPtr& obj) override
    {
        auto wnd = std::make_unique<Visual::SciterWnd>(nullptr, form, obj);
        wnd->CreateFrame(kFrame, 0, 0, Ui::Rect::FromSize(120, 160, 1100, 500));
        const Ui::Size size = wnd->GetFormSize();
        auto& windows = *Visual::GetUiContext().windows;
        windows.SetRect(wnd->GetHwnd(), Ui::Rect::FromSize(120, 160, size.width, size.height));
        windows.SetTitle(wnd->GetHwnd(), wnd->GetTitle().GetTitle());
        windows.Activate(wnd->GetHwnd());
        views_.push_back(std::move(wnd));
    }
    void DestroyAll()
    {
        for (auto& wnd : views_)
            if (wnd->GetHwnd())
                wnd->DestroyWindow();
    }

private:
    static constexpr std::uint32_t kFrame = 0x00C00000u | 0x00080000u | 0x00040000u;  // caption, menu, sizing
    std::vector<std::unique_ptr<Visual::SciterWnd>> views_;
};

}  // namespace

int main(int argc, char** argv)
{
    const TestHost::Options options(argc, argv);
    const TestHost::FormsFolder folder(
        options.Forms(),
        {{"Test/Desk.htm", kDeskForm},
         {"bin/xdg-open", options.Has("--no-file-manager") ? kNoFileManager : kFileManager}},
        {"Common", "Log"});
    // The program's data (its log folder) and the file manager stand-in.
    ::chmod((folder.Path() / "bin/xdg-open").c_str(), 0755);
    ::setenv("XDG_DATA_HOME", (folder.Path() / "data").c_str(), 1);
    ::setenv("PATH", ((folder.Path() / "bin").string() + ":" + std::getenv("PATH")).c_str(), 1);
    Colvane::InitAppNames();
    Colvane::LoggerConfig config;
    if (!Colvane::CreateLogger(Colvane::GetLogFolder(), Colvane::kLogFileName, config))
        return 1;
    Colvane::RegisterAllClasses();
    Colvane::LoadAllMetainfo();
    Core::Logging::Info("System started");
    Core::Logging::Info("Connecting to 127.0.0.1:7000 as trader1");
    Core::Logging::Warn("Quote feed of RIZ6 is 3 s late");

    Ui::UiLoop loop;
    Ui::WindowManager windows(loop);
    Html::Engine engine(loop);
    engine.SetFormsFolder(folder.Path());
    MainWindow ui(loop);
    Visual::SetUI(&ui);
    ViewWindows views;
    {
        ColvaneTest::ProgramForms program(loop, windows, engine);
        program.Host().SetViewHost(&views);
        ColvaneTest::DeskWindow desk(nullptr, "Test/Desk.htm", nullptr);
        desk.CreateFrame(0x00C00000u | 0x00080000u, 0, 0, Ui::Rect::FromSize(0, 0, 1920, 60));
        windows.SetTitle(desk.GetHwnd(), "Colvane");
        windows.Activate(desk.GetHwnd());
        int ticks = 0;
        loop.SetTimer(
            std::chrono::milliseconds(250),
            [&] {
                const std::string line = "tick " + std::to_string(++ticks);
                if (ticks % 5 == 0)
                    Core::Logging::Warn(line);
                else
                    Core::Logging::Info(line);
            },
            true);
        TestHost::Serve(loop, windows, engine);
        views.DestroyAll();
        desk.DestroyWindow();
    }
    Visual::SetUI(nullptr);
    Colvane::ShutdownLogger();
    TestHost::Exit();
}
