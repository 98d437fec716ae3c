// The price chart against SimServer, through the program's own start-up and
// session: the chart that "Show OHLC chart" builds gets an instrument, asks
// for two days of 5-minute bars and receives them oldest first, then each
// bar the server completes is appended; closed, its feed is stopped by the
// data feed's minute check and the server sends it no more bars.
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <boost/date_time/posix_time/posix_time.hpp>
#include <gtest/gtest.h>

#include "ClientBizObjLib/Instruments/InstrumentAttr.h"
#include "ClientBizObjLib/Instruments/RemoteDataFeed.h"
#include "ClientBizObjLib/OHLCChart/OHLCChart.h"
#include "Colvane/Remote/Client.h"
#include "Colvane/Settings/Settings.h"
#include "Colvane/Shell/AppPaths.h"
#include "Colvane/Startup.h"
#include "tests/Colvane/Startup/ProgramStart.h"
#include "CoreObjLib/IProcess.h"
#include "CoreObjLib/Meta/BizObjFactory.h"
#include "CoreObjLib/ProcessCall.h"
#include "Platform/Html/Engine.h"
#include "Platform/Ui/UiLoop.h"
#include "Platform/Ui/Window.h"
#include "SimServer/Pki/TestPki.h"
#include "SimServer/SimServer.h"

namespace {

using namespace ColvaneTest;
using Exchange::OHLCChart;

TEST(OHLCChartLoopback, TheChartGetsItsHistoryThenEachNewBarAndItsFeedEndsWhenItCloses)
{
    ASSERT_TRUE(ProgramStart::Started());
    Platform::Ui::UiLoop loop;
    Platform::Ui::WindowManager windows(loop);
    Platform::Html::Engine engine(loop);
    engine.SetFormsFolder(Colvane::GetFormsFolder());
    Colvane::ScopedProgramWiring wiring(loop, windows, engine);

    TestPki::Pki pki;
    SimServer::Options options;
    options.CertificateFile = pki.MakeServer().string();
    options.CaFile = pki.CaFile().string();
    options.Market = SimServer::Market::MarketOptions{};
    options.Market->Seed = 32;
    options.Market->Tick = std::chrono::milliseconds(20);
    // A 5-minute bar completes every 200 ms.
    options.Market->BarMinute = std::chrono::milliseconds(40);
    options.Book = SimServer::Book::BookOptions{};
    SimServer::Server server(options);
    server.AddUser("trader", {.Rights = {"trader"}});
    server.Start();
    auto settings = Core::Settings::GetInstance();
    settings->SetMode(Core::bomWork);
    settings->UseServerOverride.Set(true);
    settings->ServerIP.Set("127.0.0.1");
    settings->ServerPort.Set(server.Port());
    auto client = Remote::Client::GetInstance();
    client->ListSource().Url.clear();
    client->Init(loop.Poster());
    client->Username.Set("trader");
    client->CertFile.Set(pki.MakeClient("trader").string());
    client->CertPassword.Set("");
    const auto runUntil = [&](const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done() && std::chrono::steady_clock::now() < deadline)
            loop.RunFor(std::chrono::milliseconds(5));
        return done();
    };
    ASSERT_TRUE(client->Connect());
    const std::string ticker = server.GetMarket()->GetUniverse().DefaultLists[0][0];
    ASSERT_TRUE(runUntil([&] { return client->Connected.Get() && Exchange::FindInstrument(ticker) != nullptr; }));

    // The chart as its class's process builds it, in working mode with the
    // five indicators; an instrument given to it (as a drop does) asks.
    Core::IProcessPtr show =
        Core::Meta::BizObjFactory::Instance().FindClassInfo("OHLCChart", true)->FindProcess("Show OHLC chart", true);
    Core::ProcessCall call("OHLCChart", {}, nullptr, 0);
    auto chart = std::dynamic_pointer_cast<OHLCChart>(show->GetTargetObject(call));
    ASSERT_TRUE(chart);
    EXPECT_EQ(chart->GetMode(), Core::bomWork);
    EXPECT_EQ(chart->Indicators.GetSize(), 5u);
    chart->DataTimeFrame.SetValueText("5");
    chart->DaysBack = 2;
    server.ClearCalls();
    chart->Ticker.Set(Exchange::FindInstrument(ticker));

    // Two days of 840 minutes: 336 bars, oldest first, 5 minutes apart.
    constexpr std::size_t kHistory = 2 * 840 / 5;
    ASSERT_TRUE(runUntil([&] { return chart->Points.GetSize() >= kHistory; }));
    const auto starts = server.CallsOf(Remote::ISession::Id_StartOHLCFeed);
    ASSERT_EQ(starts.size(), 1u);
    const auto* start = starts[0].As<Remote::Calls::StartOHLCFeed>();
    EXPECT_EQ(start->Ticker, ticker);
    EXPECT_EQ(start->BarMinutes, 5);
    EXPECT_EQ(start->DaysBack, 2);

    // New bars append as the server completes them, the times going on.
    ASSERT_TRUE(runUntil([&] { return chart->Points.GetSize() >= kHistory + 3; }));
    for (std::size_t i = 0; i < chart->Points.GetSize(); ++i) {
        const auto& p = *chart->Points.begin()[static_cast<std::ptrdiff_t>(i)];
        ASSERT_EQ(p.Idx.Get().ToDouble(), static_cast<double>(i));
        ASSERT_LE(p.Low.Get(), p.Open.Get());
        ASSERT_LE(p.Close.Get(), p.High.Get());
        if (i > 0) {
            ASSERT_EQ(p.Time.Get(),
                      chart->Points.begin()[static_cast<std::ptrdiff_t>(i - 1)]->Time.Get() +
                          boost::posix_time::minutes(5))
                << i;
        }
    }

    // Closed: the minute check stops its feed, and no bar comes any more.
    const std::uint16_t id = start->RequestId;
    std::weak_ptr<OHLCChart> closed = chart;
    chart.reset();
    ASSERT_TRUE(closed.expired());
    Remote::RemoteDataFeed::Instance().OnTimer();
    ASSERT_TRUE(runUntil([&] {
        return !server.CallsOf(Remote::ISession::Id_StopOHLCFeed).empty() &&
            server.GetMarket()->OHLCFeedCount(starts[0].SessionId) == 0;
    }));
    EXPECT_EQ(server.CallsOf(Remote::ISession::Id_StopOHLCFeed)[0].As<Remote::Calls::StopOHLCFeed>()->RequestId, id);

    client->StopSession();
    runUntil([&] { return !client->IsThreadAlive(); });
    loop.RunPending();
    client->Shutdown();
}

}  // namespace
