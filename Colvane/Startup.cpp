#include "Colvane/Startup.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "Colvane/AppIdentity.h"
#include "CoreObjLib/CoreServices.h"
#include "CoreObjLib/Logger.h"
#include "CoreObjLib/Meta/BizObjFactory.h"
#include "CoreObjLib/Meta/Registration.h"
#include "CoreObjLib/Persistent/PersistentCore.h"
#include "Colvane/Persistent/ColvaneDbContext.h"
#include "CoreObjLib/QVExcept.h"
#include "CoreObjLib/ResourceData.h"
#include "CoreObjLib/TimeService.h"

namespace fs = std::filesystem;

namespace Colvane {

std::string ResolveDataFolder(const std::string& datapath)
{
    if (!datapath.empty())
        return datapath;
    fs::path base;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
        base = xdg;
    else if (const char* home = std::getenv("HOME"); home && *home)
        base = fs::path(home) / ".local" / "share";
    else
        QV_THROW("Can't find the user's data folder: neither XDG_DATA_HOME nor HOME is set");
    const fs::path folder = base / kMakerName / kProgramName;
    fs::create_directories(folder);
    return folder.generic_string();
}

bool InitApplication(const std::string& dataFolder)
{
    try {
        Core::Meta::RegisterProgramClasses();
        Core::CoreServices::Instance().ReplaceTimeService(std::make_unique<Core::RemoteTimeService>());
        Core::Meta::BizObjFactory::Instance().LoadMetainfo(Core::ResourceData::Load("metainfo", "xml"));
        const std::string dbPath = (fs::path(dataFolder) / "qv.sqlite").generic_string();
        Core::Persistent::PersistentCore::RegisterContext(std::make_unique<Persistent::ColvaneDbContext>(dbPath));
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
    Core::Logging::Flush();
}

}  // namespace Colvane
