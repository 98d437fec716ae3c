#include "Colvane/Startup.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <iostream>
#include <system_error>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>

#include "ClientBizObjLib/MarketDepth/MarketDepthView.h"
#include "ClientBizObjLib/Modules.h"
#include "Colvane/Chart/TeeChartBhv.h"
#include "Colvane/Docking/MainToolbar.h"
#include "Colvane/Grid/GridBhv.h"
#include "Colvane/Remote/Client.h"
#include "Colvane/Remote/MainWindowHooks.h"
#include "Colvane/Remote/ScriptSessionLink.h"
#include "Colvane/Script/PaneHostAdapter.h"
#include "Colvane/Script/ScriptBridge.h"
#include "Colvane/Script/ScriptServices.h"
#include "Colvane/AppClasses.h"
#include "Colvane/Shell/AppPaths.h"
#include "Colvane/Shell/CloseOnSignals.h"
#include "Colvane/Shell/CommandLine.h"
#include "Colvane/Shell/DisplaySplash.h"
#include "Colvane/Shell/Logger.h"
#include "Colvane/Settings/Settings.h"
#include "Colvane/Shell/Splash.h"
#include "Colvane/Visual/MessageListBhv.h"
#include "Colvane/DragDrop/DragStarter.h"
#include "Colvane/DragDrop/ProgramDropResolver.h"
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

// Every window is shown and used in the browser display, the splash first:
// the display starts before the program initialises, and the splash shows
// the start's progress there (the loop runs between the steps). The program
// lives while its main window exists: closing it (or SIGINT, SIGTERM, also
// during the start) saves the layout and ends the run. Closing the browser
// page does not end the program.
int RunDisplay(bool openBrowser)
{
    Platform::Ui::UiLoop loop;
    Platform::Ui::WindowManager windows(loop);
    Platform::Html::Engine engine(loop);
    engine.SetFormsFolder(GetFormsFolder());
    Platform::Display::Display display(loop, windows, engine);
    display.Start();
    struct DisplayGuard {
        Platform::Display::Display& display;
        ~DisplayGuard() { display.Stop(); }
    } displayGuard{display};

    // A close asked for before the main window exists closes it once it is up.
    bool closeAsked = false;
    CloseOnSignals signals(loop, [&windows, &closeAsked] {
        if (auto* toolbar = dynamic_cast<Visual::MainToolbar*>(Visual::GetUI()); toolbar && toolbar->GetHwnd())
            toolbar->CloseWithoutAsking();
        else if (Visual::IUI* ui = Visual::GetUI(); ui && ui->GetHwnd())
            windows.RequestClose(ui->GetHwnd());
        else
            closeAsked = true;
    });
    bool started = false;
    std::vector<std::string> displayLines;
    {
        auto splashDisplay = std::make_unique<Visual::DisplaySplash>(loop, windows, engine, GetFormsFolder());
        const Visual::DisplaySplash::Shown shown = splashDisplay->Watch();
        // Its window closes on this thread, also when the start throws.
        struct Detach {
            std::function<void()> run;
            ~Detach() { run(); }
        } detach{splashDisplay->Detacher()};
        Visual::SplashScreen splash(std::move(splashDisplay));
        splash.Show(GetFormsFolder());
        // The page's address is the last line the start writes on the
        // terminal (what comes after goes to the log file); the page shows
        // the splash at once. Its own lines (the masked address) wait for
        // the log file.
        Platform::Display::ShowDisplay(
            display, {.openBrowser = openBrowser, .profileFolder = std::filesystem::path(GetDataPath()) / "browser"},
            [&displayLines](const std::string& line) { displayLines.push_back(line); });
        // The page gets each step before the next one starts: the loop runs
        // until the splash shows it, and at most kStepShown (a splash that
        // could not open shows nothing).
        const auto runUntilShown = [&loop](const std::function<bool()>& isShown) {
            constexpr auto kStepShown = std::chrono::milliseconds(40);
            const auto until = std::chrono::steady_clock::now() + kStepShown;
            while (!isShown() && std::chrono::steady_clock::now() < until)
                loop.RunFor(std::chrono::milliseconds(1));
            loop.RunPending();
        };
        runUntilShown([&shown] { return shown.Window() != 0; });
        started = InitApplication([&](int percent) {
            splash.PostProgress(percent);
            runUntilShown([&shown, percent] { return shown.Progress() >= percent; });
        });
        for (const std::string& line : displayLines)
            Core::Logging::Info(line);
        splash.Stop();
        runUntilShown([&shown] { return shown.Window() == 0; });
    }
    if (!started)
        return -1;

    ScopedProgramWiring wiring(loop, windows, engine);
    // The stored settings (the main window's place, the layout) are read
    // before the main window places itself.
    Core::Settings::GetInstance()->SetMode(Core::bomWork);
    // The session gives the main window its login form, title and packets.
    Visual::MainToolbar toolbar(Remote::MakeMainWindowHooks());
    // The forms' script opens, finds and closes the main window's panes.
    Script::ScopedMainWindowServices scriptServices(
        toolbar.DockHost(), [&toolbar] { return static_cast<std::int32_t>(toolbar.GetHwnd()); });
    // The panes of the last session come back once the window is up.
    loop.Post([&toolbar, &windows, &closeAsked] {
        toolbar.RestoreLayout();
        if (closeAsked)
            toolbar.CloseWithoutAsking();
    });
    // The session ends before the database does, also when the main window
    // could not be made or something left this function early.
    struct SessionGuard {
        ~SessionGuard()
        {
            try {
                Remote::Client::GetInstance()->Shutdown();
            }
            QV_CATCH_ALL_LOG
        }
    } sessionGuard;
    return Visual::RunMainWindow(toolbar);
}

}  // namespace

void RegisterBehaviors(Platform::Html::Engine& engine)
{
    Visual::RegisterVisualBehaviors(engine);
    Grid::GridBhv::Register(engine.Behaviors());
    Visual::RegisterChartBehavior(engine.Behaviors());
}

struct ScopedProgramWiring::Parts {
    Parts(Platform::Ui::UiLoop& loop, Platform::Ui::WindowManager& windows, Platform::Html::Engine& engine)
        : behaviors(engine), scriptBridge(engine), uiContext({&loop, &windows, &engine})
    {
        Visual::SetUiHost(&uiHost);
        // Forms drag business objects to one another; drops find the
        // instruments they name in the catalogue.
        Visual::InstallDragDrop();
        Visual::SetDropResolver(&dropResolver);
    }
    ~Parts()
    {
        if (Visual::GetDropResolver() == &dropResolver)
            Visual::SetDropResolver(nullptr);
        Visual::UninstallDragDrop();
        Visual::SetUiHost(nullptr);
    }

    struct Behaviors {
        explicit Behaviors(Platform::Html::Engine& engine) { RegisterBehaviors(engine); }
    } behaviors;
    // The forms' scripts reach business objects through the script classes.
    Script::ScopedScriptBridge scriptBridge;
    // From here on processes reach the user through the program's windows.
    Visual::ScopedUiContext uiContext;
    Visual::WindowUiHost uiHost;
    Remote::ScopedScriptSessionLink sessionLink;
    Visual::ProgramDropResolver dropResolver;
    // The scripts' ZODade.OpenMDView opens a market depth view of a ticker.
    struct MarketDepthViews {
        MarketDepthViews() : previous(std::move(Script::GetScriptServices().createMarketDepthView))
        {
            Script::GetScriptServices().createMarketDepthView = [](const std::string& ticker, double price,
                                                                   double shares) -> std::shared_ptr<Core::IBizObj> {
                return Exchange::MarketDepthView::CreateForTicker(ticker, price, shares, ProgramServices());
            };
        }
        ~MarketDepthViews() { Script::GetScriptServices().createMarketDepthView = std::move(previous); }
        decltype(Script::ScriptServices::createMarketDepthView) previous;
    } marketDepthViews;
};

ScopedProgramWiring::ScopedProgramWiring(Platform::Ui::UiLoop& loop, Platform::Ui::WindowManager& windows,
                                         Platform::Html::Engine& engine)
    : parts_(std::make_unique<Parts>(loop, windows, engine))
{}

ScopedProgramWiring::~ScopedProgramWiring() = default;

std::unique_ptr<Core::Persistent::IContext> MakeLocalDatabase(const std::string& path)
{
    auto context = std::make_unique<Colvane::Persistent::ColvaneDbContext>(path, Domain::Modules());
    RegisterMappers(*context);
    return context;
}

bool InitApplication(const std::function<void(int percent)>& step)
{
    auto done = [&step](int percent) {
        if (step)
            step(percent);
    };
    InitAppNames();
    if (!CreateLogger(GetLogFolder(), kLogFileName)) {
        std::cerr << GetAppTitle() << ": " << kLoggerFailure << "\n";
        return false;
    }
    for (const std::string& error : GetCommandLineOptions().GetErrors())
        Core::Logging::Error(fmt::format("Command line: {}", error));
    Core::Logging::Info(Core::BuildStartupLine(GetAppTitle()));
    done(10);
    try {
        RegisterAllClasses();
        done(30);
        Core::CoreServices::Instance().ReplaceTimeService(std::make_unique<Core::RemoteTimeService>());
        LoadAllMetainfo();
        done(60);
        Core::Persistent::PersistentCore::RegisterContext(MakeLocalDatabase(GetDatabasePath()));
        done(100);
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

        // The data folder, its log folder and the log file are checked before
        // anything is shown: a start that cannot keep its log ends here, before
        // the display opens or its address is printed (a folder that cannot
        // be used throws, reported below).
        InitAppNames();
        if (!CanOpenLogFile(GetLogFolder(), kLogFileName)) {
            std::cerr << GetAppTitle() << ": " << kLoggerFailure << "\n";
            return kExitFailure;
        }
        const int result = RunDisplay(!options.NoBrowserRequested());
        if (result < 0) {
            // The start failed (logged); nothing was opened that needs closing.
            ShutdownLogger();
            return kExitFailure;
        }
        ShutdownApplication();
        ShutdownLogger();
        return result == 0 ? kExitOk : kExitFailure;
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
