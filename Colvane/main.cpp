// Entry point of Colvane.
#include <filesystem>
#include <iostream>
#include <string>

#include <spawn.h>
#include <sys/wait.h>

#include <boost/program_options.hpp>

#include "Colvane/AppIdentity.h"
#include "Colvane/Startup.h"
#include "CoreObjLib/Logger.h"
#include "CoreObjLib/QVExcept.h"
#include "CoreObjLib/SystemInfo.h"
// Browser display
#include "Platform/Display/Display.h"
#include "Platform/Display/Launch.h"
#include "Platform/Html/Engine.h"
#include "Platform/Ui/UiLoop.h"
#include "Platform/Ui/Window.h"

extern char** environ;

namespace po = boost::program_options;

namespace {

// Opens a folder in the desktop's file manager; no shell is involved.
void OpenFolder(const std::string& folder)
{
    std::cout << folder << "\n";
    char* argv[] = {const_cast<char*>("xdg-open"), const_cast<char*>(folder.c_str()), nullptr};
    pid_t pid = 0;
    if (::posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ) == 0) {
        int status = 0;
        ::waitpid(pid, &status, 0);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    Core::Logging::InitDefault();
    Core::InstallStructuredExceptionTranslator();
    try {
        po::options_description desc("Allowed options");
        desc.add_options()("help", "produce help message")("datapath", po::value<std::string>()->default_value(""),
                                                           "folder of the database and the log file")(
            "showlogfile", "open the folder of the log file")(
            "no-browser", "do not open a browser: print the display's address instead");
        po::variables_map vm;
        po::store(po::parse_command_line(argc, argv, desc), vm);
        po::notify(vm);
        if (vm.count("help")) {
            std::cout << desc << "\n";
            return 0;
        }
        const std::string dataFolder = Colvane::ResolveDataFolder(vm["datapath"].as<std::string>());
        if (vm.count("showlogfile")) {
            OpenFolder(dataFolder);
            return 0;
        }
        Core::Logging::Info(Core::BuildStartupLine(Colvane::kProgramName));
        if (!Colvane::InitApplication(dataFolder))
            return 1;
        {
            // ---- Browser display: every window is shown and used in the page.
            Platform::Ui::UiLoop loop;
            Platform::Ui::WindowManager windows(loop);
            Platform::Html::Engine engine(&loop);
            Platform::Display::Display display(loop, windows, engine);
            display.Start();
            Platform::Display::ShowDisplay(display,
                                           {.openBrowser = !vm.count("no-browser"),
                                            .profileFolder = std::filesystem::path(dataFolder) / "browser"},
                                           [](const std::string& line) { Core::Logging::Info(line); });
            // The main window keeps the loop running; quitting it ends the program.
            // Closing the browser page does not.
            if (!windows.Windows().empty())
                loop.Run();
            display.Stop();
            // ---- end of the browser display
        }
        Colvane::ShutdownApplication();
        return 0;
    }
    QV_CATCH_ALL_LOG
    return 1;
}
