// The price chart as the program registers it: its requests through the
// data feed (the calls it sends), the bars of the feed's answers, its
// default indicators, the days-back bounds and the indicators' colours.
#include <cstdlib>
#include <deque>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include <boost/property_tree/ptree.hpp>
#include <boost/property_tree/xml_parser.hpp>
#include <gtest/gtest.h>

#include "ClientBizObjLib/Instruments/RemoteDataFeed.h"
#include "ClientBizObjLib/OHLCChart/Module.h"
#include "ClientBizObjLib/OHLCChart/OHLCChart.h"
#include "tests/CoreObjLib/Foundation/LogCapture.h"
#include "CoreObjLib/AttrSignal.h"
#include "CoreObjLib/ConnectionGuard.h"
#include "CoreObjLib/Persistent/XML/SimpleXMLMapper.h"
#include "CoreObjLib/Process/InnerProcess.h"
#include "CoreObjLib/ProcessCall.h"
#include "CoreObjLib/QVExcept.h"
#include "Protocol/Packets/PacketHandlerRegistry.h"
#include "Protocol/Packets/Packets.h"
#include "Protocol/Session/ServerPort.h"
#include "Protocol/Session/SessionServices.h"
#include "tests/ClientBizObjLib/Instruments/Records.h"
#include "tests/ClientBizObjLib/Support/ProcessServices.h"

namespace {

using namespace InstrumentsTest;
using Exchange::ChartIndicator;
using Exchange::OHLCChart;
using Remote::Calls::StartOHLCFeed;
using Remote::Calls::StopOHLCFeed;

class OHLCChartTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        RegisterClasses();
        static const bool registered = [] {
            Core::Meta::RegisterClasses(Domain::OHLCChartClasses());
            Core::Meta::BizObjFactory::Instance().InitializeClasses();
            return true;
        }();
        (void)registered;
    }
    void SetUp() override
    {
        port->Call = [this](const Remote::SessionCall& call) { calls.push_back(call); };
        Domain::InstrumentsModule().install(session, ServicesTest::CatalogueServices(port));
        for (const auto& registerHandlers : session.RegisterPacketHandlers)
            registerHandlers(packets);
        List({"BARF"});
        calls.clear();
    }
    // A chart using the test's services.
    std::shared_ptr<OHLCChart> NewChart() const
    {
        auto chart = OHLCChart::Create();
        chart->UseServices(ServicesTest::CatalogueServices(port));
        return chart;
    }

    void Handle(const Remote::IPacket& packet) { packets.RunPacketHandler(packet); }
    // Futures of these tickers through packets 37 and 3.
    void List(const std::vector<std::string>& tickers)
    {
        Remote::SecBoardsResponse boards;
        boards.Boards = {{4, "FORTS"}};
        Handle(boards);
        Remote::InitialInstrumentsResponse list;
        for (const std::string& ticker : tickers)
            list.Instruments.push_back(FuturesRecord(ticker, InDays(90)));
        Handle(list);
    }
    template <class Call>
    std::vector<Call> Sent() const
    {
        std::vector<Call> sent;
        for (const auto& call : calls)
            if (const Call* c = std::get_if<Call>(&call))
                sent.push_back(*c);
        return sent;
    }
    // A working chart of BARF.
    std::shared_ptr<OHLCChart> Working() const
    {
        auto chart = NewChart();
        chart->Ticker.Set(Exchange::FindInstrument("BARF"));
        chart->SetMode(Core::bomWork);
        return chart;
    }
    static Exchange::OHLCDto Record(double close, int minute)
    {
        return Exchange::OHLCDto{Dec(close - 1), Dec(close + 2), Dec(close - 2),
                                 Dec(close),     Dec(10),        InDays(-1) + boost::posix_time::minutes(minute)};
    }
    // Packet 27 of the last bar feed started.
    void Answer(std::deque<Exchange::OHLCDto> records)
    {
        Remote::OHLCResponse packet;
        packet.FeedId = Sent<StartOHLCFeed>().back().RequestId;
        packet.Candles = std::move(records);
        Handle(packet);
    }
    static std::vector<std::string> Names(const OHLCChart& chart)
    {
        std::vector<std::string> names;
        for (const auto& indicator : chart.Indicators)
            names.push_back(indicator->Name.Get());
        return names;
    }

    std::vector<Remote::SessionCall> calls;
    std::shared_ptr<Remote::ServerPort> port = ServicesTest::OwnPort();
    Remote::SessionServices session;
    Remote::PacketHandlerRegistry packets;
};

TEST_F(OHLCChartTest, WorkingModeAddsTheFiveIndicatorsOnceAndAsksForTheBars)
{
    auto chart = Working();
    EXPECT_EQ(Names(*chart), (std::vector<std::string>{"Bollinger", "ExpMovAvg", "ExpTrend", "MovAvg", "ExpAvg"}));
    for (const auto& indicator : chart->Indicators) {
        EXPECT_FALSE(indicator->Enabled.Get());
        EXPECT_EQ(indicator->Period.Get(), 10.0);
    }
    EXPECT_EQ(chart->Indicators.begin()[0]->Color.Get(), "#FF0000");
    ASSERT_EQ(Sent<StartOHLCFeed>().size(), 1u);
    EXPECT_EQ(Sent<StartOHLCFeed>()[0].Ticker, "BARF");
    EXPECT_EQ(Sent<StartOHLCFeed>()[0].BarMinutes, 1);
    EXPECT_EQ(Sent<StartOHLCFeed>()[0].DaysBack, 1);
    chart->SetMode(Core::bomWork);
    EXPECT_EQ(chart->Indicators.GetSize(), 5u);
}

TEST_F(OHLCChartTest, ARestoredIndicatorIsKeptAndOnlyTheMissingOnesAreAdded)
{
    auto chart = NewChart();
    auto movAvg = ChartIndicator::Create();
    movAvg->Name = std::string("MovAvg");
    movAvg->Period = 20.0;
    movAvg->Enabled = true;
    movAvg->Color = std::string("#123456");
    chart->Indicators.AddObject(movAvg);
    chart->SetMode(Core::bomWork);
    EXPECT_EQ(Names(*chart), (std::vector<std::string>{"MovAvg", "Bollinger", "ExpMovAvg", "ExpTrend", "ExpAvg"}));
    EXPECT_EQ(movAvg->Period.Get(), 20.0);
    EXPECT_TRUE(movAvg->Enabled.Get());
    EXPECT_EQ(movAvg->Color.Get(), "#123456");
}

TEST_F(OHLCChartTest, AnswersAppendTheirRecordsOldestFirstWithIdxContinuing)
{
    auto chart = Working();
    // The server sends the newest first.
    Answer({Record(103, 2), Record(102, 1), Record(101, 0)});
    ASSERT_EQ(chart->Points.GetSize(), 3u);
    std::vector<double> closes, idx;
    for (const auto& p : chart->Points) {
        closes.push_back(p->Close.Get().ToDouble());
        idx.push_back(p->Idx.Get().ToDouble());
    }
    EXPECT_EQ(closes, (std::vector<double>{101, 102, 103}));
    EXPECT_EQ(idx, (std::vector<double>{0, 1, 2}));
    const auto& first = *chart->Points.begin()[0];
    EXPECT_EQ(first.Open.Get().ToDouble(), 100);
    EXPECT_EQ(first.High.Get().ToDouble(), 103);
    EXPECT_EQ(first.Low.Get().ToDouble(), 99);
    EXPECT_EQ(first.Volume.Get().ToDouble(), 10);
    EXPECT_EQ(first.Time.Get(), InDays(-1));

    Answer({});
    EXPECT_EQ(chart->Points.GetSize(), 3u);
    Answer({Record(105, 4), Record(104, 3)});
    ASSERT_EQ(chart->Points.GetSize(), 5u);
    EXPECT_EQ(chart->Points.begin()[3]->Idx.Get().ToDouble(), 3);
    EXPECT_EQ(chart->Points.begin()[4]->Idx.Get().ToDouble(), 4);
    EXPECT_EQ(chart->Points.begin()[4]->Close.Get().ToDouble(), 105);
}

TEST_F(OHLCChartTest, SettingsAskAgainAsTheyChange)
{
    auto chart = Working();
    Answer({Record(101, 0)});
    calls.clear();

    // The same days back: nothing sent, the bars stay.
    chart->DaysBack = 1;
    EXPECT_TRUE(Sent<StartOHLCFeed>().empty());
    EXPECT_EQ(chart->Points.GetSize(), 1u);

    // The same time frame asks again and empties the bars.
    chart->DataTimeFrame.SetValueText("1");
    ASSERT_EQ(Sent<StartOHLCFeed>().size(), 1u);
    EXPECT_EQ(chart->Points.GetSize(), 0u);

    chart->DataTimeFrame.SetValueText("day");
    EXPECT_EQ(Sent<StartOHLCFeed>().back().BarMinutes, 840);
    chart->DataTimeFrame.SetValueText("15");
    chart->DaysBack = 2;
    EXPECT_EQ(Sent<StartOHLCFeed>().back().BarMinutes, 15);
    EXPECT_EQ(Sent<StartOHLCFeed>().back().DaysBack, 2);

    // The process "Request" asks again as well.
    const std::size_t before = Sent<StartOHLCFeed>().size();
    Core::IProcessPtr request = chart->GetClassInfo().FindProcess("Request", false);
    ASSERT_TRUE(request);
    EXPECT_TRUE(request->IsHidden.Get());
    Core::ProcessCall call("OHLCChart", {chart}, chart, 0);
    std::vector<std::string> messages;
    EXPECT_TRUE(request->Run(call, chart, messages));
    EXPECT_EQ(Sent<StartOHLCFeed>().size(), before + 1);

    // An answer of the old feed no longer reaches the chart.
    Remote::OHLCResponse old;
    old.FeedId = Sent<StartOHLCFeed>().front().RequestId;
    old.Candles = {Record(1, 0)};
    Handle(old);
    EXPECT_EQ(chart->Points.GetSize(), 0u);
}

// Days back travels as an unsigned 16-bit count: outside 1..65535 the value
// is refused with a message, the old one kept and nothing sent.
TEST_F(OHLCChartTest, DaysBackOutsideItsWireRangeIsRefused)
{
    auto chart = Working();
    struct Case {
        int value;
        bool accepted;
    };
    const Case cases[] = {{70000, false}, {65536, false}, {0, false}, {-1, false}, {65535, true}, {1, true}, {3, true}};
    int kept = chart->DaysBack.Get();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        calls.clear();
        if (c.accepted) {
            chart->DaysBack = c.value;
            ASSERT_EQ(Sent<StartOHLCFeed>().size(), kept == c.value ? 0u : 1u);
            if (kept != c.value) {
                EXPECT_EQ(Sent<StartOHLCFeed>()[0].DaysBack, c.value);
            }
            kept = c.value;
        } else {
            try {
                chart->DaysBack = c.value;
                ADD_FAILURE() << "accepted";
            } catch (const Core::QVExcept& e) {
                EXPECT_TRUE(e.message.ends_with("Days back must be a whole number from 1 to 65535")) << e.message;
            }
            EXPECT_TRUE(Sent<StartOHLCFeed>().empty());
        }
        EXPECT_EQ(chart->DaysBack.Get(), kept);
    }
}

TEST_F(OHLCChartTest, NothingIsAskedOutsideWorkingModeOrWithoutAnInstrument)
{
    auto idle = NewChart();
    idle->Ticker.Set(Exchange::FindInstrument("BARF"));
    idle->DataTimeFrame.SetValueText("5");
    auto empty = NewChart();
    empty->SetMode(Core::bomWork);
    empty->Request();
    EXPECT_TRUE(Sent<StartOHLCFeed>().empty());
    EXPECT_EQ(empty->Indicators.GetSize(), 5u);
}

// A chart restored with the layout names a ticker the catalogue does not
// hold yet: it asks once the instruments arrive, and again at the next
// login's list (the server forgot its feeds).
TEST_F(OHLCChartTest, ARestoredChartAsksWhenItsInstrumentArrives)
{
    auto chart = NewChart();
    Core::Persistent::SimpleXMLMapper::SetLinkKey(chart->Ticker, "LATEF");
    chart->DataTimeFrame.SetValueText("5");
    chart->SetMode(Core::bomWork);
    EXPECT_TRUE(Sent<StartOHLCFeed>().empty());
    List({"LATEF"});
    ASSERT_EQ(Sent<StartOHLCFeed>().size(), 1u);
    EXPECT_EQ(Sent<StartOHLCFeed>()[0].Ticker, "LATEF");
    EXPECT_EQ(Sent<StartOHLCFeed>()[0].BarMinutes, 5);
    List({"LATEF"});
    EXPECT_EQ(Sent<StartOHLCFeed>().size(), 2u);
}

// The followers of a restored chart's Ticker (its form's ticker field and
// quote, the drawing's legend) hear when the kept ticker finds its
// instrument, and again when a login makes the instruments anew; the chart
// is not marked changed by it.
TEST_F(OHLCChartTest, ARestoredChartTellsItsFollowersWhenItsTickerResolves)
{
    auto chart = NewChart();
    Core::Persistent::SimpleXMLMapper::SetLinkKey(chart->Ticker, "LATEG");
    chart->Ticker.ResetModified();
    chart->SetMode(Core::bomWork);
    std::vector<std::string> heard;
    Core::ConnectionGuard guard;
    Core::Subscribe(
        chart->Ticker,
        [&](const Core::IAttrChangedInfo&) {
            const auto instrument = chart->Ticker.Get();
            heard.push_back(instrument ? instrument->Ticker.Get() : std::string());
        },
        guard.Get());
    List({"OTHER"});
    EXPECT_TRUE(heard.empty());
    List({"LATEG"});
    EXPECT_EQ(heard, std::vector<std::string>{"LATEG"});
    EXPECT_FALSE(chart->Ticker.IsModified());
    // Asked again with nothing new resolved: nobody is told.
    chart->Request();
    EXPECT_EQ(heard.size(), 1u);
}

// A stored chart whose days back the server cannot take (a layout edited by
// hand, or written by an older build) is still read, with its other
// settings; it asks with the count it had, never with a count cut to 16 bits.
TEST_F(OHLCChartTest, AStoredChartWithDaysBackOutOfRangeIsReadWithItsOtherSettings)
{
    for (const char* days : {"70000", "0", "-3"}) {
        SCOPED_TRACE(days);
        calls.clear();
        boost::property_tree::ptree element;
        element.put("<xmlattr>.Ticker", "BARF");
        element.put("<xmlattr>.DataTimeFrame", "15");
        element.put("<xmlattr>.DaysBack", days);
        auto chart = NewChart();
        const int before = chart->DaysBack.Get();
        ASSERT_NO_THROW(Core::Persistent::SimpleXMLMapper::LoadObject(element, chart));
        EXPECT_EQ(chart->DaysBack.Get(), before);
        chart->SetMode(Core::bomWork);
        ASSERT_EQ(Sent<StartOHLCFeed>().size(), 1u);
        EXPECT_EQ(Sent<StartOHLCFeed>()[0].Ticker, "BARF");
        EXPECT_EQ(Sent<StartOHLCFeed>()[0].BarMinutes, 15);
        EXPECT_EQ(Sent<StartOHLCFeed>()[0].DaysBack, before);
        // Typed in the working chart, the same count is refused with its message.
        EXPECT_THROW(chart->DaysBack = std::atoi(days), Core::QVExcept);
    }
}

// A stored chart whose bar length or candle style is not one the chart
// offers (a layout edited by hand, or written by another build) is read with
// a warning and that setting's default, its other settings as stored; it
// asks with the default bar length.
TEST_F(OHLCChartTest, AStoredChartWithAnUnknownBarLengthOrStyleIsReadWithTheDefault)
{
    struct Case {
        const char* frame;
        const char* style;
        const char* warned;
        const char* readFrame;
        const char* readStyle;
        int minutes;
    };
    const Case cases[] = {
        {"7", "Bar", "DataTimeFrame '7'", "1", "Bar", 1},
        {"-1", "Line", "DataTimeFrame '-1'", "1", "Line", 1},
        {"weekly", "Bar", "DataTimeFrame 'weekly'", "1", "Bar", 1},
        {"15", "Candle", "CandleType 'Candle'", "15", "Stick", 15},
        {"day", "9", "CandleType '9'", "day", "Stick", 840},
        {"15", "line", "CandleType 'line'", "15", "Stick", 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.frame) + " " + c.style);
        calls.clear();
        // As a pane keeps it.
        std::istringstream in("<Object Ticker=\"BARF\" DataTimeFrame=\"" + std::string(c.frame) + "\" CandleType=\"" +
                              c.style + "\" DaysBack=\"3\" ShowVolume=\"true\" HorizontalLine=\"true\"/>");
        boost::property_tree::ptree doc;
        boost::property_tree::read_xml(in, doc);
        auto chart = NewChart();
        LogCapture log;
        ASSERT_NO_THROW(Core::Persistent::SimpleXMLMapper::LoadObject(doc.get_child("Object"), chart));
        EXPECT_NE(log.Text().find(std::string("warning|") + c.warned), std::string::npos) << log.Text();
        EXPECT_EQ(chart->DataTimeFrame.GetValueText(), c.readFrame);
        EXPECT_EQ(chart->CandleType.GetValueText(), c.readStyle);
        EXPECT_EQ(chart->DaysBack.Get(), 3);
        EXPECT_TRUE(chart->ShowVolume.Get());
        EXPECT_TRUE(chart->HorizontalLine.Get());
        chart->SetMode(Core::bomWork);
        ASSERT_EQ(Sent<StartOHLCFeed>().size(), 1u);
        EXPECT_EQ(Sent<StartOHLCFeed>()[0].Ticker, "BARF");
        EXPECT_EQ(Sent<StartOHLCFeed>()[0].BarMinutes, c.minutes);
        EXPECT_EQ(Sent<StartOHLCFeed>()[0].DaysBack, 3);
        // Chosen in the working chart, the same text is refused with its message.
        EXPECT_THROW(chart->DataTimeFrame.SetValueText("weekly"), Core::QVExcept);
        EXPECT_THROW(chart->CandleType.SetValueText("Candle"), Core::QVExcept);
    }
}

// A closed chart's feed is stopped by the data feed's minute check.
TEST_F(OHLCChartTest, TheFeedOfAClosedChartIsStoppedByTheMinuteCheck)
{
    Remote::RemoteDataFeed::Instance().OnTimer();  // the feeds of earlier charts
    auto chart = Working();
    const std::uint16_t id = Sent<StartOHLCFeed>().back().RequestId;
    calls.clear();
    Remote::RemoteDataFeed::Instance().OnTimer();
    EXPECT_TRUE(Sent<StopOHLCFeed>().empty());
    chart.reset();
    Remote::RemoteDataFeed::Instance().OnTimer();
    ASSERT_EQ(Sent<StopOHLCFeed>().size(), 1u);
    EXPECT_EQ(Sent<StopOHLCFeed>()[0].RequestId, id);
    Remote::RemoteDataFeed::Instance().OnTimer();
    EXPECT_EQ(Sent<StopOHLCFeed>().size(), 1u);
}

// Only "#RRGGBB" is a colour: a layout or an imported file holding anything
// else draws in the indicator's default colour. (The chart's fixture
// registers the classes: ctest runs each test in a process of its own.)
class ChartIndicatorColor : public OHLCChartTest {};

TEST_F(ChartIndicatorColor, OnlySixHexDigitsAreUsed)
{
    struct Case {
        const char* name;
        const char* color;
        std::uint32_t drawn;
    };
    const Case cases[] = {
        {"MovAvg", "#12ab9F", 0x12AB9F},
        {"MovAvg", "", 0xFFFF00},
        {"MovAvg", "red", 0xFFFF00},
        {"MovAvg", "#12345", 0xFFFF00},
        {"MovAvg", "#1234567", 0xFFFF00},
        {"MovAvg", "#GG0000", 0xFFFF00},
        {"MovAvg", "#000000\" onload=\"x", 0xFFFF00},
        {"Bollinger", "url(#a)", 0xFF0000},
        {"ExpAvg", " #00FFFF", 0x00FFFF},
        {"Unknown", "javascript:1", ChartIndicator::kFallbackColor},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.color);
        auto indicator = ChartIndicator::Create();
        indicator->Name = std::string(c.name);
        indicator->Color = std::string(c.color);
        EXPECT_EQ(indicator->DrawColor(), c.drawn);
    }
}

}  // namespace
