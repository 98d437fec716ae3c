#pragma once
// The program wired as it starts, and its client logged in as "trader"
// (right admin, owner of the demo's accounts) to a SimServer on loopback:
// the fixture the views' loopback tests stand on. A test's own fixture
// derives from it, starts the session with its server's market and book,
// and lets go of its views before the session ends.
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "ClientBizObjLib/Instruments/InstrumentWithOptions.h"
#include "ClientBizObjLib/Instruments/Option.h"
#include "CoreObjLib/TimeService.h"
#include "Colvane/Remote/Client.h"
#include "Colvane/Settings/Settings.h"
#include "Colvane/Shell/AppPaths.h"
#include "Colvane/Startup.h"
#include "tests/Colvane/Startup/ProgramStart.h"
#include "Platform/Html/Engine.h"
#include "Platform/Ui/UiLoop.h"
#include "Platform/Ui/Window.h"
#include "SimServer/Pki/TestPki.h"
#include "SimServer/SimServer.h"

namespace ColvaneTest {

class LoopbackSession : public ::testing::Test {
protected:
    // Starts the server with this market and book and connects; false when
    // the program did not start or the client could not connect.
    bool StartSession(SimServer::Market::MarketOptions market, SimServer::Book::BookOptions book)
    {
        if (!ProgramStart::Started())
            return false;
        engine.SetFormsFolder(Colvane::GetFormsFolder());
        wiring = std::make_unique<Colvane::ScopedProgramWiring>(loop, windows, engine);
        SimServer::Options options;
        options.CertificateFile = pki.MakeServer().string();
        options.CaFile = pki.CaFile().string();
        options.Market = market;
        options.Book = book;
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
        return client->Connect();
    }

    void TearDown() override
    {
        if (client) {
            client->StopSession();
            RunUntil([&] { return !client->IsThreadAlive(); });
            loop.RunPending();
            client->Shutdown();
        }
        if (server)
            server->Stop();
    }

    bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds bound = std::chrono::seconds(20))
    {
        const auto deadline = std::chrono::steady_clock::now() + bound;
        while (!done() && std::chrono::steady_clock::now() < deadline)
            loop.RunFor(std::chrono::milliseconds(5));
        return done();
    }

    // A call of the index's futures at or just above the futures' price and
    // the put of its strike, from the first series that has both and does not
    // expire within a day (the demo's series expiring later today is worth
    // nothing in the last minutes before midnight).
    bool FindCallAndPut()
    {
        auto index = std::dynamic_pointer_cast<Exchange::InstrumentWithOptions>(Exchange::FindInstrument("SXI"));
        if (!index)
            return false;
        for (std::size_t i = 0; i < index->Derived.GetCount() && !call; ++i) {
            auto futures = std::dynamic_pointer_cast<Exchange::InstrumentWithOptions>(index->Derived.GetObjectAt(i));
            if (!futures || futures->OptionSeries.GetSize() == 0 || !(futures->Last.Get() > 0))
                continue;
            for (const auto& [expiry, series] : futures->OptionSeries) {
                if (expiry < Core::Now() + boost::posix_time::hours(24))
                    continue;
                for (const auto& [strike, option] : series->Calls)
                    if (strike >= futures->Last.Get()) {
                        call = option;
                        put = series->GetOptionByStrike(true, strike);
                        break;
                    }
                if (call && put)
                    break;
                call = nullptr;
            }
        }
        return call && put;
    }

    Platform::Ui::UiLoop loop;
    Platform::Ui::WindowManager windows{loop};
    Platform::Html::Engine engine{loop};
    std::unique_ptr<Colvane::ScopedProgramWiring> wiring;
    TestPki::Pki pki;
    std::unique_ptr<SimServer::Server> server;
    std::shared_ptr<Remote::Client> client;
    std::shared_ptr<Exchange::Option> call;
    std::shared_ptr<Exchange::Option> put;
};

}  // namespace ColvaneTest
