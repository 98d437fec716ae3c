#include "Colvane/Startup.h"

#include <filesystem>
#include <chrono>
#include <iostream>
#include <thread>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>

#include <fmt/format.h>

#include "Colvane/Grid/GridBhv.h"
#include "Colvane/Script/ScriptBridge.h"
#include "Colvane/Shell/AppClasses.h"
#include "Colvane/Shell/AppPaths.h"
#include "Colvane/Shell/CommandLine.h"
#include "Colvane/Shell/Logger.h"
#include "Colvane/Shell/Splash.h"
#include "Colvane/Visual/MessageListBhv.h"
#include "Colvane/DragDrop/DragStarter.h"
#include "Colvane/Visual/UiContext.h"
#include "Colvane/Visual/WindowUiHost.h"
#include "CoreObjLib/CoreServices.h"
#include "CoreObjLib/Logger.h"
#include "CoreObjLib/Meta/BizObjFactory.h"
#include "CoreObjLib/Persistent/PersistentCore.h"
#include "Colvane/Persistent/ColvaneDbContext.h"
#include "CoreObjLib/QVExcept.h"
#include "CoreObjLib/ResourceData.h"
#include "CoreObjLib/SystemInfo.h"
#include "CoreObjLib/TimeService.h"
#include "Platform/Display/Display.h"
#include "Platform/Display/Launch.h"
#include "Platform/Html/Engine.h"
#include "Platform/Ui/UiLoop.h"
#include "Platform/Ui/Window.h"

extern char** environ;

namespace Colvane {

namespace {

constexpr const char* kLoggerFailure =
    "Can't start logger - file blocked.\nClose application or use 'start_portable.cmd' to start.";

// Opens a folder in the desktop's file manager; no shell is involved and the
// outcome does not matter.
void OpenFolderInShell(const std::string& folder)
{
    std::cout << folder << "\n" << std::flush;
    char* argv[] = {const_cast<char*>("xdg-open"), const_cast<char*>(folder.c_str()), nullptr};
    pid_t pid = 0;
    if (::posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ) == 0) {
        int status = 0;
        ::waitpid(pid, &status, 0);
    }
}

// What went wrong with the command line, on stderr at once.
void ReportOptionErrors(const std::vector<std::string>& errors)
{
    for (const std::string& error : errors)
        std::cerr << "colvane: " << error << " (see --help)\n";
}

// Every window is shown and used in the browser display. The main window's loop
// runs here once it exists; until then a run ends as soon as everything has
// started. Closing the browser page does not end the program; quitting the main
// window does.
void RunDisplay(bool openBrowser)
{
    Platform::Ui::UiLoop loop;
    Platform::Ui::WindowManager windows(loop);
    Platform::Html::Engine engine(loop);
    engine.SetFormsFolder(GetFormsFolder());
    Visual::RegisterVisualBehaviors(engine);
    Grid::GridBhv::Register(engine.Behaviors());
    // The forms' scripts reach business objects through the script classes.
    Script::ScopedScriptBridge scriptBridge(engine);
    // From here on processes reach the user through the program's windows.
    Visual::ScopedUiContext uiContext({&loop, &windows, &engine});
    Visual::WindowUiHost uiHost;
    Visual::SetUiHost(&uiHost);
    // Forms drag business objects to one another.
    Visual::InstallDragDrop();
    struct HostGuard {
        ~HostGuard()
        {
            Visual::UninstallDragDrop();
            Visual::SetUiHost(nullptr);
        }
    } hostGuard;
    // Nothing to show (the main window does not exist yet): no server is
    // started and no address printed.
    if (windows.Windows().empty())
        return;
    Platform::Display::Display display(loop, windows, engine);
    display.Start();
    Platform::Display::ShowDisplay(
        display, {.openBrowser = openBrowser, .profileFolder = std::filesystem::path(GetDataPath()) / "browser"},
        [](const std::string& line) { Core::Logging::Info(line); });
    loop.Run();
    display.Stop();
}

}  // namespace

std::unique_ptr<Core::Persistent::IContext> MakeLocalDatabase(const std::string& path)
{
    auto context = std::make_unique<Colvane::Persistent::ColvaneDbContext>(path);
    RegisterMappers(*context);
    return context;
}

bool InitApplication()
{
    InitAppNames();
    if (!CreateLogger(GetLogFolder(), kLogFileName)) {
        std::cerr << GetAppTitle() << ": " << kLoggerFailure << "\n";
        return false;
    }
    for (const std::string& error : GetCommandLineOptions().GetErrors())
        Core::Logging::Error(fmt::format("Command line: {}", error));
    Core::Logging::Info(Core::BuildStartupLine(GetAppTitle()));
    try {
        RegisterAllClasses();
        Core::CoreServices::Instance().ReplaceTimeService(std::make_unique<Core::RemoteTimeService>());
        Core::Meta::BizObjFactory::Instance().LoadMetainfo(Core::ResourceData::Load("metainfo", "xml"));
        Core::Persistent::PersistentCore::RegisterContext(MakeLocalDatabase(GetDatabasePath()));
        Core::Logging::Info("System started");
        return true;
    }
    QV_CATCH_ALL_LOG
    std::this_thread::sleep_for(std::chrono::milliseconds(2000));
    return false;
}

void ShutdownApplication()
{
    Core::Persistent::PersistentCore::ShutdownAll();
    Core::Logging::Info("System stopped");
}

int RunApplication(int argc, const char* const* argv)
{
    InstallStartupLogger();
    try {
        SetProgramArguments(argc, argv);
        CommandLineOptions& options = GetCommandLineOptions();
        options.ParseCommandLine();
        ReportOptionErrors(options.GetErrors());
        if (options.HelpRequested(std::cout))
            return kExitOk;
        if (options.ShowLogFileRequested()) {
            OpenFolderInShell(GetLogFolder());
            return kExitOk;
        }

        Visual::SplashScreen splash(std::make_unique<Visual::HeadlessSplashDisplay>());
        splash.Show(GetFormsFolder());
        const bool started = InitApplication();
        splash.Stop();
        if (!started) {
            ShutdownLogger();
            return kExitFailure;
        }
        RunDisplay(!options.NoBrowserRequested());
        ShutdownApplication();
        ShutdownLogger();
        return kExitOk;
    } catch (const std::exception& e) {
        std::cerr << "colvane: " << e.what() << "\n";
        if (LogFileDescriptor() >= 0)
            Core::Logging::Error(fmt::format("Start-up failed: {}", e.what()));
    } catch (...) {
        std::cerr << "colvane: start-up failed\n";
        if (LogFileDescriptor() >= 0)
            Core::Logging::Error("Start-up failed");
    }
    ShutdownLogger();
    return kExitFailure;
}

}  // namespace Colvane
