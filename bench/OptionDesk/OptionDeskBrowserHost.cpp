// The program's desktop (classes, metadata, database, the wiring around its
// windows, the main window with the session's hooks) shown through the
// browser display, logging in to a SimServer found through the server list
// given, for the option desk's display bench. Prints "URL <url>" once the
// display listens. Lines on standard input:
//   board N  an option desk of N strikes a side on the first futures (in
//            ticker order) with at least three option series, shown docked;
//            prints "base TICKER" and "rows C P" (call and put rows), or
//            "error WHAT" when it cannot
//   stats    prints "ticks T": quotes its underlying has taken
// The host ends with its input.
//
//   colvane_optiondesk_bench_host --forms DIR --data DIR --list-url URL
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "ClientBizObjLib/Desks/OptionDesk.h"
#include "ClientBizObjLib/Instruments/Futures.h"
#include "ClientBizObjLib/Instruments/Instrument.h"
#include "ClientBizObjLib/Instruments/InstrumentProvider.h"
#include "Colvane/AppClasses.h"
#include "Colvane/Docking/MainToolbar.h"
#include "Colvane/Remote/Client.h"
#include "Colvane/Remote/MainWindowHooks.h"
#include "Colvane/Shell/AppPaths.h"
#include "Colvane/Startup.h"
#include "CoreObjLib/CoreServices.h"
#include "CoreObjLib/Meta/BizObjFactory.h"
#include "CoreObjLib/Persistent/PersistentCore.h"
#include "CoreObjLib/Process/BuildObjectPrc.h"
#include "CoreObjLib/Process/UiHost.h"
#include "CoreObjLib/QVExcept.h"
#include "CoreObjLib/TimeService.h"
#include "Platform/Display/Display.h"
#include "Platform/Html/Engine.h"
#include "Platform/Signals/Signal.h"
#include "Platform/Ui/UiLoop.h"
#include "Platform/Ui/Window.h"

namespace fs = std::filesystem;

namespace {

std::shared_ptr<Desks::OptionDesk> g_desk;
sigslot::scoped_connection g_ticks;
std::uint64_t g_tickCount = 0;

void MakeBoard(int strikes)
{
    const auto& all = Exchange::InstrumentProvider::GetInstance()->Instruments();
    std::map<std::string, std::shared_ptr<Exchange::Instrument>> byTicker(all.begin(), all.end());
    std::shared_ptr<Exchange::Instrument> base;
    for (const auto& [ticker, instrument] : byTicker) {
        if (std::dynamic_pointer_cast<Exchange::Futures>(instrument) && !instrument->IsExpired(Core::Now()) &&
            instrument->GetOptionSeriesCount() >= 3) {
            base = instrument;
            break;
        }
    }
    if (!base)
        QV_THROW("No futures with three option series");
    // Opened as the instrument desk's row opens it.
    auto* cls = Core::Meta::BizObjFactory::Instance().FindClassInfo("OptionDesk", true);
    auto show = std::dynamic_pointer_cast<Core::BuildObjectPrc>(cls->FindProcess("Show option desk", true));
    g_desk = std::dynamic_pointer_cast<Desks::OptionDesk>(show->BuildObject(nullptr));
    g_desk->Strikes.Set(strikes);
    g_desk->BaseInstrument.Set(base);
    g_ticks = base->GetQuoteSignal().connect(
        [](const Exchange::Instrument&, const Exchange::QuoteChange&) { ++g_tickCount; });
    Visual::GetUiHost().ShowView("Desks/OptionDesk.htm", g_desk);
    std::cout << "base " << base->Ticker.Get() << std::endl;
    std::cout << "rows " << g_desk->CallRows.GetCount() << " " << g_desk->PutRows.GetCount() << std::endl;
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
                            if (line.rfind("board ", 0) == 0)
                                MakeBoard(std::stoi(line.substr(6)));
                            else if (line == "stats")
                                std::cout << "ticks " << g_tickCount << std::endl;
                        } catch (const std::exception& e) {
                            // Said, so that the driver need not wait for an answer that never comes.
                            std::cout << "error " << e.what() << std::endl;
                        }
                    });
                }
                loop.Post([&] { loop.Quit(); });
            });
            input.detach();
            if (toolbar.Create()) {
                const auto window = toolbar.GetHwnd();
                loop.RunUntil([&] { return !windows.Exists(window) || loop.QuitRequested(); });
            }
            g_ticks.disconnect();
            g_desk.reset();
            Remote::Client::GetInstance()->Shutdown();
            display.Stop();
        }
    } catch (const std::exception& e) {
        std::cerr << "option desk bench host: " << e.what() << "\n";
        std::_Exit(1);
    }
    std::_Exit(0);  // the input thread may still block on its read
}
