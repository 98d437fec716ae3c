// Entry point of Colvane.
#include <iostream>
#include <string>

#include <boost/program_options.hpp>

#include "Colvane/AppIdentity.h"
#include "CoreObjLib/Logger.h"
#include "CoreObjLib/QVExcept.h"
#include "CoreObjLib/SystemInfo.h"

namespace po = boost::program_options;

int main(int argc, char** argv)
{
    Core::Logging::InitDefault();
    Core::InstallStructuredExceptionTranslator();
    try {
        po::options_description desc("Allowed options");
        desc.add_options()
            ("help", "produce help message")
            ("datapath", po::value<std::string>(), "folder of the database and the log file")
            ("showlogfile", "open the folder of the log file");
        po::variables_map vm;
        po::store(po::parse_command_line(argc, argv, desc), vm);
        po::notify(vm);
        if (vm.count("help")) {
            std::cout << desc << "\n";
            return 0;
        }
        Core::Logging::Info(Core::BuildStartupLine(Colvane::kProgramName));
        Core::Logging::Info("System started");
        Core::Logging::Info("System stopped");
        Core::Logging::Flush();
        return 0;
    }
    QV_CATCH_ALL_LOG
    return 1;
}
