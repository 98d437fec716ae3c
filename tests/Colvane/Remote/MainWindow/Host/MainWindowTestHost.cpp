// The program's main window with the session's hooks, shown through the
// browser display, against SimServer on loopback, for the browser tests. It
// starts as the program does (classes, metadata, a database and the UI of
// the desktop) in a data folder of the test's choice, where it also writes
// throw-away certificates: the trader's is DATA/xdg/ORVE/Colvane/trader.pem
// (in the program's data folder), its key locked with the pass phrase given. SimServer serves the user "trader" (with
// the "admin" right), publishes itself as "SimServer" in a server list on loopback, sends a welcome message and the
// trading schedule after each login, and answers console commands.
//
// With --market SEED SimServer runs its seeded market (boards, instruments and
// their quotes at every login, the time every second).
//
// The program's logger writes into DATA, and its lines reach the log view.
// Prints "URL <url>" once the display listens. Each line on standard input
// runs a process of a class: "<class>|<process>" (for instance
// "SrvConsole|Show server console"), except "log|<n>", which logs n lines
// ("line 1" ...); the host ends with its input.
//
//   colvane_main_window_test_host --forms DIR --data DIR --pass PHRASE [--market SEED]
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <thread>

#include <boost/date_time/posix_time/posix_time.hpp>

#include "Colvane/Docking/MainToolbar.h"
#include "Colvane/DragDrop/DragStarter.h"
#include "Colvane/Grid/GridBhv.h"
#include "Colvane/Remote/Client.h"
#include "Colvane/Remote/MainWindowHooks.h"
#include "Colvane/Script/ScriptBridge.h"
#include "Colvane/AppClasses.h"
#include "Colvane/Shell/AppPaths.h"
#include "Colvane/Shell/Logger.h"
#include "Colvane/Startup.h"
#include "Colvane/Visual/MessageListBhv.h"
#include "Colvane/Visual/UiContext.h"
#include "Colvane/Visual/WindowUiHost.h"
#include "CoreObjLib/CoreServices.h"
#include "CoreObjLib/Logger.h"
#include "CoreObjLib/Meta/BizObjFactory.h"
#include "CoreObjLib/Persistent/PersistentCore.h"
#include "CoreObjLib/ProcessCall.h"
#include "CoreObjLib/QVExcept.h"
#include "CoreObjLib/ResourceData.h"
#include "CoreObjLib/TimeService.h"
#include "Platform/Display/Display.h"
#include "Platform/Html/Engine.h"
#include "Platform/Ui/UiLoop.h"
#include "Platform/Ui/Window.h"
#include "SimServer/ListServer.h"
#include "SimServer/Pki/TestPki.h"
#include "SimServer/SimServer.h"
#include "Protocol/Packets/Packets.h"

namespace fs = std::filesystem;
namespace pt = boost::posix_time;

namespace {

std::vector<Remote::PacketPtr> WelcomePackets()
{
    auto welcome = std::make_shared<Remote::NewMessageResponse>();
    Remote::MessageData message;
    message.MsgID = 1;
    message.Moment = pt::second_clock::universal_time();
    message.Text = "Welcome to SimServer. Trading in the evening session closes at 23:50.";
    message.Source = "SimServer";
    welcome->Messages.push_back(message);
    auto schedule = std::make_shared<Remote::SessionInfoResponse>();
    const auto today = pt::second_clock::universal_time().date();
    schedule->Session.State = Exchange::SessionInfo::InProgress;
    schedule->Session.Begin = pt::ptime(today, pt::hours(7));
    schedule->Session.End = pt::ptime(today, pt::hours(21));
    schedule->Session.InterClState = Exchange::SessionInfo::InterClPlanned;
    schedule->Session.InterClBegin = pt::ptime(today, pt::hours(11));
    schedule->Session.InterClEnd = pt::ptime(today, pt::minutes(11 * 60 + 5));
    return {welcome, schedule};
}

}  // namespace

int main(int argc, char** argv)
{
    std::string forms, data, pass, market;
    for (int i = 1; i + 1 < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--forms")
            forms = argv[++i];
        else if (a == "--data")
            data = argv[++i];
        else if (a == "--pass")
            pass = argv[++i];
        else if (a == "--market")
            market = argv[++i];
    }
    if (data.empty()) {
        std::cerr << "--data DIR is needed\n";
        return 2;
    }
    try {
        // The trading server and its list.
        TestPki::Pki pki("SimServer Test CA", fs::path(data) / "pki");
        // The program's data folder is DATA/xdg/ORVE/Colvane, the trader's
        // certificate in it, where the login form finds it.
        fs::create_directories(fs::path(data) / "xdg");
        ::setenv("XDG_DATA_HOME", (fs::path(data) / "xdg").c_str(), 1);
        Colvane::InitAppNames();
        const fs::path trader = fs::path(Colvane::GetDataPath()) / "trader.pem";
        fs::copy_file(pki.MakeClient("trader", pass), trader, fs::copy_options::overwrite_existing);
        SimServer::Options options;
        options.CertificateFile = pki.MakeServer().string();
        options.CaFile = pki.CaFile().string();
        options.WelcomePackets = WelcomePackets();
        if (!market.empty()) {
            SimServer::Market::MarketOptions seeded;
            seeded.Seed = std::stoull(market);
            options.Market = seeded;
            options.TimePacketEvery = std::chrono::seconds(1);
        }
        SimServer::Server server(options);
        server.AddUser("trader", {.Rights = {"admin"}});
        server.Start();
        SimServer::ListServer list;
        list.SetBody(SimServer::ServerListJson({{.Name = "SimServer", .Port = server.Port(), .IsDefault = true}}));
        list.Start();

        // The program's start: its logger, classes, metadata, the server's clock, the database.
        if (!Colvane::CreateLogger(Colvane::GetLogFolder(), Colvane::kLogFileName))
            return 1;
        Colvane::RegisterAllClasses();
        Core::CoreServices::Instance().ReplaceTimeService(std::make_unique<Core::RemoteTimeService>());
        Colvane::LoadAllMetainfo();
        Core::Persistent::PersistentCore::RegisterContext(
            Colvane::MakeLocalDatabase((fs::path(data) / "qv.sqlite").string()));
        Remote::Client::GetInstance()->ListSource().Url = list.Url();

        // The desktop's UI, as the program sets it up.
        Platform::Ui::UiLoop loop;
        Platform::Ui::WindowManager windows(loop);
        Platform::Html::Engine engine(loop);
        if (!forms.empty())
            engine.SetFormsFolder(forms);
        Visual::RegisterVisualBehaviors(engine);
        Grid::GridBhv::Register(engine.Behaviors());
        {
            Script::ScopedScriptBridge scriptBridge(engine);
            Visual::ScopedUiContext uiContext({&loop, &windows, &engine});
            Visual::WindowUiHost uiHost;
            Visual::SetUiHost(&uiHost);
            Visual::InstallDragDrop();

            Platform::Display::Display display(loop, windows, engine);
            display.Start();
            std::cout << "URL " << display.Url() << std::endl;

            Visual::MainToolbar toolbar(Remote::MakeMainWindowHooks());
            std::thread input([&] {
                std::string line;
                while (std::getline(std::cin, line)) {
                    const auto bar = line.find('|');
                    if (bar == std::string::npos)
                        continue;
                    if (line.substr(0, bar) == "log") {
                        const int count = std::atoi(line.c_str() + bar + 1);
                        loop.Post([count] {
                            for (int i = 1; i <= count; ++i)
                                Core::Logging::Info("line " + std::to_string(i));
                        });
                        continue;
                    }
                    loop.Post([className = line.substr(0, bar), process = line.substr(bar + 1), &toolbar] {
                        try {
                            Core::ProcessCall call(className, {}, nullptr,
                                                   static_cast<std::int32_t>(toolbar.GetHwnd()));
                            call.Run(process);
                        }
                        QV_CATCH_ALL_LOG
                    });
                }
                loop.Post([&] { loop.Quit(); });
            });
            input.detach();
            if (toolbar.Create()) {
                const auto window = toolbar.GetHwnd();
                loop.RunUntil([&] { return !windows.Exists(window) || loop.QuitRequested(); });
            }
            Remote::Client::GetInstance()->Shutdown();
            display.Stop();
        }
        list.Stop();
        server.Stop();
    } catch (const std::exception& e) {
        std::cerr << "main window test host: " << e.what() << "\n";
        std::_Exit(1);
    }
    std::_Exit(0);  // the input thread may still block on its read
}
