// The program's desktop (classes, metadata, database, the wiring around its
// windows, the main window with the session's hooks) shown through the
// browser display, logging in to a SimServer found through the server list
// given, for the instrument desk's display bench. Prints "URL <url>" once the
// display listens. Lines on standard input:
//   desk N   an instrument desk of N instruments (those of the option desks
//            open, then the catalogue's in ticker order), shown docked;
//            prints "rows N"
//   stats    prints "ticks T": ticks the desk's instruments have taken
//   boards K N  K option desks of N strikes a side on the futures with the
//            most option series (again from the first when there are fewer
//            than K), shown docked beside it; prints "boards K"
//   watch T1 T2 ...  from now on prints "q <ms since the epoch> <ticker>
//            <bid> <ask> <last> <volume> <last trade's time, ms since the
//            epoch, 0 without one>" (as the desk shows them) for every quote
//            change of these instruments of the desk
//   strategies  prints "strategies R N": of the N strategies the program
//            lists, R are running
// The host ends with its input.
//
//   colvane_desk_bench_host --forms DIR --data DIR --list-url URL
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "ClientBizObjLib/Desks/InstrumentDesk.h"
#include "ClientBizObjLib/Desks/InstrumentDeskItem.h"
#include "ClientBizObjLib/Desks/OptionDesk.h"
#include "ClientBizObjLib/Desks/OptionDeskRow.h"
#include "ClientBizObjLib/Desks/OptionDeskRowInstrument.h"
#include "ClientBizObjLib/ExecStrategy/IClientView.h"
#include "ClientBizObjLib/ExecStrategy/StrategyProcessor.h"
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

std::shared_ptr<Desks::InstrumentDesk> g_desk;
std::vector<std::shared_ptr<Desks::OptionDesk>> g_boards;
std::vector<sigslot::scoped_connection> g_ticks;
std::uint64_t g_tickCount = 0;

void MakeDesk(std::size_t rows)
{
    auto* cls = Core::Meta::BizObjFactory::Instance().FindClassInfo("InstrumentDesk", true);
    auto show = std::dynamic_pointer_cast<Core::BuildObjectPrc>(cls->FindProcess("Show instrument desk", true));
    g_desk = std::dynamic_pointer_cast<Desks::InstrumentDesk>(show->BuildObject(nullptr));
    const auto& all = Exchange::InstrumentProvider::GetInstance()->Instruments();
    std::map<std::string, std::shared_ptr<Exchange::Instrument>> byTicker(all.begin(), all.end());
    // The instruments of the option desks open first: a session's
    // subscriptions are bounded, and the desk shares theirs.
    std::vector<std::shared_ptr<Exchange::Instrument>> order;
    const auto take = [&order](const auto& list) {
        for (std::size_t i = 0; i < list.GetCount(); ++i) {
            auto row = std::static_pointer_cast<Desks::OptionDeskRow>(list.GetObjectAt(i));
            for (const auto& cell : {row->Symbol1.Get(), row->Symbol2.Get(), row->Symbol3.Get()})
                if (cell)
                    order.push_back(cell->Symbol.Get());
        }
    };
    for (const auto& board : g_boards) {
        order.push_back(board->BaseInstrument.Get());
        take(board->CallRows);
        take(board->PutRows);
    }
    for (const auto& [ticker, instrument] : byTicker)
        order.push_back(instrument);
    std::set<const Exchange::Instrument*> added;
    for (const auto& instrument : order) {
        if (g_desk->Items.GetCount() >= rows)
            break;
        if (instrument && !instrument->IsExpired(Core::Now()) && added.insert(instrument.get()).second)
            g_desk->AddInstrument(instrument);
    }
    for (std::size_t i = 0; i < g_desk->Items.GetCount(); ++i) {
        auto item = std::static_pointer_cast<Desks::InstrumentDeskItem>(g_desk->Items.GetObjectAt(i));
        if (auto instrument = item->Ticker.Get())
            g_ticks.emplace_back(instrument->GetQuoteSignal().connect(
                [](const Exchange::Instrument&, const Exchange::QuoteChange&) { ++g_tickCount; }));
    }
    Visual::GetUiHost().ShowView("Desks/InstrumentDesk.htm", g_desk);
    std::cout << "rows " << g_desk->Items.GetCount() << std::endl;
}

void MakeBoards(std::size_t count, int strikes)
{
    // The futures with options, those with the most series first (ticker
    // order among equals); taken again from the first when there are fewer
    // than asked.
    std::vector<std::shared_ptr<Exchange::Instrument>> bases;
    for (const auto& [ticker, instrument] : Exchange::InstrumentProvider::GetInstance()->Instruments())
        if (std::dynamic_pointer_cast<Exchange::Futures>(instrument) && !instrument->IsExpired(Core::Now()) &&
            instrument->GetOptionSeriesCount() > 0)
            bases.push_back(instrument);
    std::sort(bases.begin(), bases.end(), [](const auto& a, const auto& b) {
        const std::size_t x = a->GetOptionSeriesCount(), y = b->GetOptionSeriesCount();
        return x != y ? x > y : a->Ticker.Get() < b->Ticker.Get();
    });
    auto* cls = Core::Meta::BizObjFactory::Instance().FindClassInfo("OptionDesk", true);
    auto show = std::dynamic_pointer_cast<Core::BuildObjectPrc>(cls->FindProcess("Show option desk", true));
    for (std::size_t i = 0; !bases.empty() && i < count; ++i) {
        auto board = std::dynamic_pointer_cast<Desks::OptionDesk>(show->BuildObject(nullptr));
        board->Strikes.Set(strikes);
        board->BaseInstrument.Set(bases[i % bases.size()]);
        Visual::GetUiHost().ShowView("Desks/OptionDesk.htm", board);
        g_boards.push_back(std::move(board));
    }
    std::cout << "boards " << g_boards.size() << std::endl;
}

std::string Shown(double v, const char* format)
{
    char text[64];
    std::snprintf(text, sizeof text, format, v);
    return text;
}

void Watch(const std::string& tickers)
{
    std::istringstream in(tickers);
    std::set<std::string> wanted{std::istream_iterator<std::string>(in), std::istream_iterator<std::string>()};
    for (std::size_t i = 0; g_desk && i < g_desk->Items.GetCount(); ++i) {
        auto item = std::static_pointer_cast<Desks::InstrumentDeskItem>(g_desk->Items.GetObjectAt(i));
        auto instrument = item->Ticker.Get();
        if (!instrument || !wanted.count(instrument->Ticker.Get()))
            continue;
        g_ticks.emplace_back(instrument->GetQuoteSignal().connect([](const Exchange::Instrument& x,
                                                                     const Exchange::QuoteChange&) {
            const auto at =
                std::chrono::duration<double, std::milli>(std::chrono::system_clock::now().time_since_epoch());
            const Core::DateTime traded = x.LastTime.Get();
            const double tradedAt = traded.is_special()
                ? 0.0
                : static_cast<double>(
                      (traded - boost::posix_time::ptime(boost::gregorian::date(1970, 1, 1))).total_microseconds()) /
                    1000.0;
            std::printf("q %.3f %s %s %s %s %s %.3f\n", at.count(), x.Ticker.Get().c_str(),
                        Shown(x.Bid.Get(), "%.10g").c_str(), Shown(x.Ask.Get(), "%.10g").c_str(),
                        Shown(x.Last.Get(), "%.10g").c_str(), Shown(x.DayVolume.Get(), "%.0f").c_str(), tradedAt);
            std::fflush(stdout);
        }));
    }
    std::cout << "watching" << std::endl;
}

void CountStrategies()
{
    std::size_t running = 0, all = 0;
    for (const ExecStrategy::IClientViewPtr& view : ExecStrategy::StrategyProcessor::GetInstance()->Strategies) {
        ++all;
        running += view->CurrentStatus.Get() == 3;
    }
    std::cout << "strategies " << running << " " << all << std::endl;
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
                            if (line.rfind("desk ", 0) == 0)
                                MakeDesk(std::stoul(line.substr(5)));
                            else if (line.rfind("boards ", 0) == 0) {
                                std::istringstream words(line.substr(7));
                                std::size_t count = 0;
                                int strikes = 0;
                                words >> count >> strikes;
                                MakeBoards(count, strikes);
                            } else if (line.rfind("watch ", 0) == 0)
                                Watch(line.substr(6));
                            else if (line == "strategies")
                                CountStrategies();
                            else if (line == "stats")
                                std::cout << "ticks " << g_tickCount << std::endl;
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
            g_ticks.clear();
            g_boards.clear();
            g_desk.reset();
            Remote::Client::GetInstance()->Shutdown();
            display.Stop();
        }
    } catch (const std::exception& e) {
        std::cerr << "desk bench host: " << e.what() << "\n";
        std::_Exit(1);
    }
    std::_Exit(0);  // the input thread may still block on its read
}
