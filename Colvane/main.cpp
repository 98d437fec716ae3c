// Entry point of Colvane.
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
            "showlogfile", "open the folder of the log file");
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
        Colvane::ShutdownApplication();
        return 0;
    }
    QV_CATCH_ALL_LOG
    return 1;
}
