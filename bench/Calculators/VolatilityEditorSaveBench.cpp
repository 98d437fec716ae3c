// "Save to server" of the volatility editor in the program against SimServer
// on loopback (TLS, compression): 21 rows of a futures' series, each with its
// MM and position volatilities, sent as one call per row and answered by the
// server. The server's packets that follow each save (its defaults back to
// the instruments) are handled between rounds, outside the time.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "ClientBizObjLib/Calculators/VolatilityEditor.h"
#include "ClientBizObjLib/Instruments/InstrumentProvider.h"
#include "ClientBizObjLib/Instruments/InstrumentWithOptions.h"
#include "ClientBizObjLib/Instruments/OptionSeries.h"
#include "Colvane/Remote/Client.h"
#include "Colvane/Settings/Settings.h"
#include "Colvane/Shell/AppPaths.h"
#include "Colvane/Shell/CommandLine.h"
#include "Colvane/Shell/Logger.h"
#include "Colvane/Startup.h"
#include "Platform/Html/Engine.h"
#include "Platform/Ui/UiLoop.h"
#include "Platform/Ui/Window.h"
#include "SimServer/Pki/TestPki.h"
#include "SimServer/SimServer.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct Program {
    fs::path data = [] {
        std::string pattern = (fs::temp_directory_path() / "colvane-savebench-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("no temporary folder");
        return fs::path(pattern);
    }();
    std::string dataText = data.string();
    bool started = [this] {
        Colvane::InstallStartupLogger();
        const char* argv[] = {"colvane", "--datapath", dataText.c_str(), "--no-browser"};
        Colvane::SetProgramArguments(4, argv);
        Colvane::GetCommandLineOptions().ParseCommandLine();
        return Colvane::InitApplication();
    }();
    Platform::Ui::UiLoop loop;
    Platform::Ui::WindowManager windows{loop};
    Platform::Html::Engine engine{loop};
    std::unique_ptr<Colvane::ScopedProgramWiring> wiring;
    TestPki::Pki pki;
    std::unique_ptr<SimServer::Server> server;
    std::shared_ptr<Remote::Client> client;
    std::shared_ptr<Calculators::VolatilityEditor> editor;

    Program()
    {
        if (!started)
            throw std::runtime_error("the program did not start");
        engine.SetFormsFolder(Colvane::GetFormsFolder());
        wiring = std::make_unique<Colvane::ScopedProgramWiring>(loop, windows, engine);
        SimServer::Options options;
        options.CertificateFile = pki.MakeServer().string();
        options.CaFile = pki.CaFile().string();
        options.Market = SimServer::Market::MarketOptions{.Seed = 39, .Tick = 100ms};
        server = std::make_unique<SimServer::Server>(options);
        server->AddUser("trader", {.Rights = {"admin"}});
        server->Start();
        auto settings = Core::Settings::GetInstance();
        settings->SetMode(Core::bomWork);
        settings->UseServerOverride.Set(true);
        settings->ServerIP.Set("127.0.0.1");
        settings->ServerPort.Set(server->Port());
        client = Remote::Client::GetInstance();
        client->ListSource().Url.clear();
        client->Init(loop.Poster());
        client->Username.Set("trader");
        client->CertFile.Set(pki.MakeClient("trader").string());
        client->CertPassword.Set("");
        if (!client->Connect() || !RunUntil([&] { return client->Connected.Get() && Futures(); }))
            throw std::runtime_error("no session with a futures of the index and its options");
        editor = Calculators::VolatilityEditor::Create();
        editor->BaseSymbol.Set(Futures());
        editor->SetMode(Core::bomWork);
        // The series with the most strikes: 21 rows.
        std::shared_ptr<Exchange::OptionSeries> widest;
        for (const auto& [expiry, series] : Futures()->OptionSeries)
            if (!widest || series->Calls.GetSize() > widest->Calls.GetSize())
                widest = series;
        editor->SelectedSeries.Set(widest);
        double v = 20;
        for (const auto& row : editor->OptionCall) {
            row->MMVolatility = v;
            row->PosVolatility = v + 1;
            v += 0.25;
        }
    }

    ~Program()
    {
        editor.reset();
        client->StopSession();
        RunUntil([&] { return !client->IsThreadAlive(); });
        loop.RunPending();
        client->Shutdown();
        server->Stop();
        wiring.reset();
        Colvane::ShutdownApplication();
        Colvane::ShutdownLogger();
        std::error_code ignored;
        fs::remove_all(data, ignored);
    }

    // The index's first futures with option series.
    static std::shared_ptr<Exchange::InstrumentWithOptions> Futures()
    {
        auto index = std::dynamic_pointer_cast<Exchange::InstrumentWithOptions>(Exchange::FindInstrument("SXI"));
        if (!index)
            return nullptr;
        for (std::size_t i = 0; i < index->Derived.GetCount(); ++i)
            if (auto f = std::dynamic_pointer_cast<Exchange::InstrumentWithOptions>(index->Derived.GetObjectAt(i));
                f && f->OptionSeries.GetSize() > 0 && f->Last.Get() > 0)
                return f;
        return nullptr;
    }

    bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds bound = 20s)
    {
        const auto deadline = std::chrono::steady_clock::now() + bound;
        while (!done() && std::chrono::steady_clock::now() < deadline)
            loop.RunFor(5ms);
        return done();
    }
};

void BM_SaveRowsOnLoopback(benchmark::State& state)
{
    Program program;
    const auto rows = static_cast<std::int64_t>(program.editor->OptionCall.GetSize());
    std::vector<std::string> messages;
    for (auto _ : state) {
        messages.clear();
        if (!program.editor->Save(messages)) {
            state.SkipWithError(messages.empty() ? "the save failed" : messages.back().c_str());
            break;
        }
        state.PauseTiming();
        program.loop.RunFor(5ms);
        state.ResumeTiming();
    }
    state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_SaveRowsOnLoopback)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(std::getenv("COLVANE_BENCH_SMOKE") ? 1 : 20);

}  // namespace
