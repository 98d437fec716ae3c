// Price charts and market-depth ladders opened and closed many times against
// SimServer, through the program's own start-up and session: each one fills,
// and once closed is gone with its feed (the server streams the closed charts
// nothing more). A chart and a ladder left open across a logout and a new
// login ask again and go on updating from the new session.
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <boost/date_time/posix_time/posix_time.hpp>
#include <gtest/gtest.h>

#include "ClientBizObjLib/Instruments/InstrumentAttr.h"
#include "ClientBizObjLib/Instruments/RemoteDataFeed.h"
#include "ClientBizObjLib/MarketDepth/MarketDepthView.h"
#include "ClientBizObjLib/OHLCChart/OHLCChart.h"
#include "Colvane/Remote/Client.h"
#include "Colvane/Script/ScriptServices.h"
#include "Colvane/Settings/Settings.h"
#include "Colvane/Shell/AppPaths.h"
#include "Colvane/Startup.h"
#include "tests/Colvane/Startup/ProgramStart.h"
#include "Platform/Html/Engine.h"
#include "Platform/Ui/UiLoop.h"
#include "Platform/Ui/Window.h"
#include "SimServer/Pki/TestPki.h"
#include "SimServer/SimServer.h"

namespace {

using namespace ColvaneTest;
using Exchange::MarketDepthView;
using Exchange::OHLCChart;

// The ladder's levels as price and volume, to see it move.
std::vector<std::pair<double, double>> Levels(const MarketDepthView& view)
{
    std::vector<std::pair<double, double>> levels;
    for (const auto& [id, row] : view.Records)
        levels.emplace_back(row->Price.Get(), row->BuyVolume.Get() + row->SellVolume.Get());
    return levels;
}

TEST(ChartLadderLifetimeLoopback, ManyOpenedAndClosedLeaveNothingAndTheOpenOnesGoOnAfterANewLogin)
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
    // A 1-minute bar completes every 40 ms.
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
    const std::string certificate = pki.MakeClient("trader").string();
    client->CertFile.Set(certificate);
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
    const auto& createLadder = Script::GetScriptServices().createMarketDepthView;
    ASSERT_TRUE(createLadder);
    const auto openChart = [&] {
        auto chart = OHLCChart::Create();
        chart->Ticker.Set(Exchange::FindInstrument(ticker));
        chart->SetMode(Core::bomWork);
        return chart;
    };

    // 30 of each, opened, filled and closed: nothing of them stays.
    std::vector<std::weak_ptr<OHLCChart>> closedCharts;
    std::vector<std::weak_ptr<MarketDepthView>> closedLadders;
    for (int i = 0; i < 30; ++i) {
        SCOPED_TRACE(i);
        auto chart = openChart();
        auto ladder = std::dynamic_pointer_cast<MarketDepthView>(createLadder(ticker, 0, 0));
        ASSERT_TRUE(ladder);
        ASSERT_TRUE(runUntil([&] { return chart->Points.GetSize() > 0 && ladder->Records.GetSize() > 0; }));
        closedCharts.push_back(chart);
        closedLadders.push_back(ladder);
    }
    for (const auto& chart : closedCharts)
        EXPECT_TRUE(chart.expired());
    for (const auto& ladder : closedLadders)
        EXPECT_TRUE(ladder.expired());
    const std::uint64_t firstSession = server.CallsOf(Remote::ISession::Id_StartOHLCFeed).back().SessionId;
    Remote::RemoteDataFeed::Instance().OnTimer();
    ASSERT_TRUE(runUntil([&] { return server.GetMarket()->OHLCFeedCount(firstSession) == 0; }));

    // A chart and a ladder open across a logout and a new login.
    auto chart = openChart();
    auto ladder = std::dynamic_pointer_cast<MarketDepthView>(createLadder(ticker, 0, 0));
    ASSERT_TRUE(ladder);
    ASSERT_TRUE(runUntil([&] { return chart->Points.GetSize() >= 840 && ladder->Records.GetSize() == 20; }));
    client->Disconnect();
    ASSERT_TRUE(runUntil([&] { return !client->Connected.Get() && !client->IsThreadAlive(); }));
    loop.RunFor(std::chrono::milliseconds(100));
    server.ClearCalls();
    client->CertFile.Set(certificate);
    client->CertPassword.Set("");
    ASSERT_TRUE(client->Connect());
    ASSERT_TRUE(runUntil([&] { return client->Connected.Get() && Exchange::FindInstrument(ticker) != nullptr; }));

    // The chart asks the new session for its history, gets it and then each
    // new bar; the ladder follows the new session's book as it moves.
    ASSERT_TRUE(runUntil([&] { return !server.CallsOf(Remote::ISession::Id_StartOHLCFeed).empty(); }));
    const auto starts = server.CallsOf(Remote::ISession::Id_StartOHLCFeed);
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].As<Remote::Calls::StartOHLCFeed>()->Ticker, ticker);
    EXPECT_NE(starts[0].SessionId, firstSession);
    ASSERT_TRUE(runUntil([&] { return chart->Points.GetSize() >= 840; }));
    const std::size_t history = chart->Points.GetSize();
    ASSERT_TRUE(runUntil([&] { return chart->Points.GetSize() >= history + 3; }));
    // One feed's bars: a minute apart from the first to the last.
    for (std::size_t i = 1; i < chart->Points.GetSize(); ++i) {
        const auto at = [&](std::size_t k) { return chart->Points.begin()[static_cast<std::ptrdiff_t>(k)]; };
        ASSERT_EQ(at(i)->Idx.Get().ToDouble(), static_cast<double>(i));
        ASSERT_EQ(at(i)->Time.Get(), at(i - 1)->Time.Get() + boost::posix_time::minutes(1)) << i;
    }
    ASSERT_TRUE(runUntil([&] { return ladder->Records.GetSize() == 20; }));
    EXPECT_EQ(ladder->Ticker.Get(), Exchange::FindInstrument(ticker));
    const auto seen = Levels(*ladder);
    ASSERT_TRUE(runUntil([&] { return Levels(*ladder) != seen && ladder->Records.GetSize() == 20; }));

    // Closed, they are gone, and the chart's feed with them.
    std::weak_ptr<OHLCChart> lastChart = chart;
    std::weak_ptr<MarketDepthView> lastLadder = ladder;
    chart.reset();
    ladder.reset();
    EXPECT_TRUE(lastChart.expired());
    EXPECT_TRUE(lastLadder.expired());
    Remote::RemoteDataFeed::Instance().OnTimer();
    ASSERT_TRUE(runUntil([&] { return server.GetMarket()->OHLCFeedCount(starts[0].SessionId) == 0; }));

    client->StopSession();
    runUntil([&] { return !client->IsThreadAlive(); });
    loop.RunPending();
    client->Shutdown();
}

}  // namespace
