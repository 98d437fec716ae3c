// The program's desktop (classes, metadata, database, the wiring around its
// windows, the main window with the session's hooks) shown through the
// browser display, logging in to a SimServer found through the server list
// given, for the place-to-fill bench. Prints "URL <url>" once the display
// listens. Lines on standard input:
//   buy N ACCOUNT TICKER    a limit order of one share ten steps above the
//                           ticker's ask
//   sell N ACCOUNT TICKER   ten below its bid; the order's comment is "bench N";
//                           prints "placed N" once sent, "refused N" if not
// The host ends with its input.
//
//   colvane_orders_bench_host --forms DIR --data DIR --list-url URL
#include <filesystem>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "ClientBizObjLib/Execution/OrderProcessor.h"
#include "ClientBizObjLib/Instruments/Instrument.h"
#include "ClientBizObjLib/Instruments/InstrumentAttr.h"
#include "Colvane/AppClasses.h"
#include "Colvane/Docking/MainToolbar.h"
#include "Colvane/Remote/Client.h"
#include "Colvane/Remote/MainWindowHooks.h"
#include "Colvane/Shell/AppPaths.h"
#include "Colvane/Startup.h"
#include "CoreObjLib/CoreServices.h"
#include "CoreObjLib/Persistent/PersistentCore.h"
#include "CoreObjLib/QVExcept.h"
#include "CoreObjLib/TimeService.h"
#include "Platform/Display/Display.h"
#include "Platform/Html/Engine.h"
#include "Platform/Ui/UiLoop.h"
#include "Platform/Ui/Window.h"

namespace fs = std::filesystem;

namespace {

void Place(const std::string& line)
{
    std::istringstream in(line);
    std::string side, number, account, ticker;
    in >> side >> number >> account >> ticker;
    const auto instrument = Exchange::FindInstrument(ticker);
    // Ten steps through the quote last seen: marketable though the market
    // moved meanwhile; it fills at the book's prices.
    const double through = instrument ? 10 * instrument->PriceStep.Get() : 0;
    const double price = !instrument ? 0
        : side == "buy"              ? instrument->Ask.Get() + through
                                     : instrument->Bid.Get() - through;
    if (price <= 0) {
        std::cout << "refused " << number << std::endl;
        return;
    }
    Exchange::OrderProcessor::GetInstance()->PlaceOrder(account, ticker, "", "bench " + number, price,
                                                        side == "buy" ? 1 : -1);
    std::cout << "placed " << number << std::endl;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string forms, data, listUrl;
    for (int i = 1; i + 1 < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--forms")
            forms = argv[++i];
        else if (a == "--data")
            data = argv[++i];
        else if (a == "--list-url")
            listUrl = argv[++i];
    }
    if (data.empty() || listUrl.empty()) {
        std::cerr << "--data DIR and --list-url URL are needed\n";
        return 2;
    }
    try {
        Colvane::InitAppNames();
        Colvane::RegisterAllClasses();
        Core::CoreServices::Instance().ReplaceTimeService(std::make_unique<Core::RemoteTimeService>());
        Colvane::LoadAllMetainfo();
        Core::Persistent::PersistentCore::RegisterContext(
            Colvane::MakeLocalDatabase((fs::path(data) / "qv.sqlite").string()));
        Remote::Client::GetInstance()->ListSource().Url = listUrl;

        Platform::Ui::UiLoop loop;
        Platform::Ui::WindowManager windows(loop);
        Platform::Html::Engine engine(loop);
        if (!forms.empty())
            engine.SetFormsFolder(forms);
        {
            Colvane::ScopedProgramWiring wiring(loop, windows, engine);
            Platform::Display::Display display(loop, windows, engine);
            display.Start();
            std::cout << "URL " << display.Url() << std::endl;
            Visual::MainToolbar toolbar(Remote::MakeMainWindowHooks());
            std::thread input([&] {
                std::string line;
                while (std::getline(std::cin, line)) {
                    loop.Post([line] {
                        try {
                            if (line.rfind("buy ", 0) == 0 || line.rfind("sell ", 0) == 0)
                                Place(line);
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
    } catch (const std::exception& e) {
        std::cerr << "orders bench host: " << e.what() << "\n";
        std::_Exit(1);
    }
    std::_Exit(0);  // the input thread may still block on its read
}
