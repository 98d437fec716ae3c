// The option series chart in the program against SimServer on loopback: the
// chart as "Show option series chart" builds it takes a futures through its
// "Drop", shows the smile of its second series at the ask, bid and last
// prices with the day volumes, follows the market every UpdatePeriod seconds,
// takes a mark, and keeps its underlying with a layout.
#include <chrono>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

#include <boost/property_tree/ptree.hpp>
#include <boost/property_tree/xml_parser.hpp>
#include <gtest/gtest.h>

#include "ClientBizObjLib/Instruments/InstrumentWithOptions.h"
#include "CoreObjLib/TimeService.h"
#include "ClientBizObjLib/OptionCharts/OptionSeriesChart.h"
#include "Colvane/Remote/Client.h"
#include "Colvane/Settings/Settings.h"
#include "Colvane/Shell/AppPaths.h"
#include "Colvane/Startup.h"
#include "tests/Colvane/Startup/ProgramStart.h"
#include "CoreObjLib/IProcess.h"
#include "CoreObjLib/Meta/BizObjFactory.h"
#include "CoreObjLib/Persistent/XML/SimpleXMLMapper.h"
#include "CoreObjLib/Persistent/XML/XmlMapperWriter.h"
#include "CoreObjLib/ProcessCall.h"
#include "Platform/Html/Engine.h"
#include "Platform/Ui/UiLoop.h"
#include "Platform/Ui/Window.h"
#include "SimServer/Pki/TestPki.h"
#include "SimServer/SimServer.h"

namespace {

using namespace ColvaneTest;
using namespace std::chrono_literals;
using Charts::OptionSeriesChart;

class OptionSeriesChartLoopback : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(ProgramStart::Started());
        engine.SetFormsFolder(Colvane::GetFormsFolder());
        wiring = std::make_unique<Colvane::ScopedProgramWiring>(loop, windows, engine);
        SimServer::Options options;
        options.CertificateFile = pki.MakeServer().string();
        options.CaFile = pki.CaFile().string();
        options.Market = SimServer::Market::MarketOptions{.Seed = 39, .Tick = 50ms};
        // The program's timers run on the server's clock.
        options.TimePacketEvery = 200ms;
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
        ASSERT_TRUE(client->Connect());
        ASSERT_TRUE(RunUntil([&] { return client->Connected.Get(); }));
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

    bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds bound = 20s)
    {
        const auto deadline = std::chrono::steady_clock::now() + bound;
        while (!done() && std::chrono::steady_clock::now() < deadline)
            loop.RunFor(5ms);
        return done();
    }

    Platform::Ui::UiLoop loop;
    Platform::Ui::WindowManager windows{loop};
    Platform::Html::Engine engine{loop};
    std::unique_ptr<Colvane::ScopedProgramWiring> wiring;
    TestPki::Pki pki;
    std::unique_ptr<SimServer::Server> server;
    std::shared_ptr<Remote::Client> client;
};

TEST_F(OptionSeriesChartLoopback, ADroppedFuturesShowsTheSmileOfItsSeriesAndFollowsTheMarket)
{
    // A futures of the index with two series or more and a price.
    std::shared_ptr<Exchange::InstrumentWithOptions> futures;
    ASSERT_TRUE(RunUntil([&] {
        auto index = std::dynamic_pointer_cast<Exchange::InstrumentWithOptions>(Exchange::FindInstrument("SXI"));
        for (std::size_t i = 0; index && i < index->Derived.GetCount() && !futures; ++i) {
            auto f = std::dynamic_pointer_cast<Exchange::InstrumentWithOptions>(index->Derived.GetObjectAt(i));
            if (f && f->OptionSeries.GetSize() >= 2 && f->Last.Get() > 0)
                futures = f;
        }
        return futures != nullptr;
    }));

    auto info = Core::Meta::BizObjFactory::Instance().FindClassInfo("OptionSeriesChart", true);
    Core::ProcessCall show("OptionSeriesChart", {}, nullptr, 0);
    auto chart = std::dynamic_pointer_cast<OptionSeriesChart>(
        info->FindProcess("Show option series chart", true)->GetTargetObject(show));
    ASSERT_TRUE(chart);
    ASSERT_EQ(chart->GetMode(), Core::bomWork);
    auto drop = info->FindProcess("Drop", true);
    drop->GetAttr("DragData").SetString("<DragData><Item Ticker=\"" + futures->Ticker.Get() + "\"/></DragData>");
    Core::ProcessCall run = Core::ProcessCall::ProcessCallForObject("OptionSeriesChart", chart, chart, 0);
    ASSERT_TRUE(run.Execute(drop));
    EXPECT_EQ(chart->BaseInstrument.Get(), futures);
    EXPECT_EQ(chart->SelectedSeries.Get(), Exchange::DefaultSeries(*futures, Core::Now()));  // not today's

    // The second series (the first expires today).
    chart->SelectedSeries.Set(std::next(futures->OptionSeries.begin())->second);
    chart->UpdatePeriod = 1;
    chart->SeriesType.SetValueText("Last");
    const std::vector<double> strikes = chart->Strikes.Get();
    ASSERT_EQ(strikes.size(), 11u);
    EXPECT_LT(strikes.front(), futures->Last.Get());
    EXPECT_GT(strikes.back(), futures->Last.Get());
    ASSERT_EQ(chart->Items.GetCount(), 11u);
    EXPECT_EQ(chart->Items.At(0)->Instrument.Get()->ExpDate.Get(), chart->SelectedSeries.Get()->ExpDate.Get());

    // The market's smile at the three prices, by the followed strikes.
    const std::int64_t kinds[] = {OptionSeriesChart::kAsk, OptionSeriesChart::kBid, OptionSeriesChart::kLast};
    ASSERT_TRUE(RunUntil([&] {
        for (std::int64_t kind : kinds)
            if (!chart->LineOf(kind) || chart->LineOf(kind)->ValuesX.Get().size() < 6)
                return false;
        return true;
    }));
    for (std::int64_t kind : kinds)
        for (double iv : chart->LineOf(kind)->ValuesY.Get()) {
            EXPECT_GT(iv, 1);
            EXPECT_LT(iv, 300);
        }
    EXPECT_EQ(chart->VolumeLine()->ValuesX.Get(), strikes);
    // The market moves: the lines follow every second.
    const auto bid = chart->LineOf(OptionSeriesChart::kBid);
    const std::vector<double> first = bid->ValuesY.Get();
    const double firstDate = bid->Date.Get();
    ASSERT_TRUE(RunUntil([&] { return bid->Date.Get() > firstDate && bid->ValuesY.Get() != first; }));

    // A mark on the last prices' line at the money.
    Core::ProcessCall mark = Core::ProcessCall::ProcessCallForObject("OptionSeriesChart", chart, chart, 0);
    ASSERT_TRUE(mark.Run("Add mark"));
    ASSERT_EQ(chart->Marks.GetCount(), 1u);
    EXPECT_EQ(chart->Marks.At(0)->SeriesType.GetValueText(), "Last");

    // A layout keeps the underlying; the chart built from it shows its series.
    boost::property_tree::ptree doc;
    Core::Persistent::XmlMapperWriter::SaveObject(*chart, doc.add_child("Object", {}));
    std::ostringstream out;
    boost::property_tree::write_xml(out, doc);
    std::istringstream in(out.str());
    boost::property_tree::ptree read;
    boost::property_tree::read_xml(in, read);
    auto back = OptionSeriesChart::Create(Core::Uuid::New());
    Core::Persistent::SimpleXMLMapper::LoadObject(read.get_child("Object"), back);
    back->SetMode(Core::bomWork);
    EXPECT_EQ(back->BaseInstrument.Get(), futures);
    EXPECT_EQ(back->SelectedSeries.Get(), Exchange::DefaultSeries(*futures, Core::Now()));
    EXPECT_EQ(back->Items.GetCount(), back->Strikes.Get().size());
    EXPECT_TRUE(back->Marks.IsEmpty());
}

}  // namespace
