#pragma once
// Test support of the options views: an in-memory option market (a futures
// with its option series, an index and an equity without options) whose
// quotes reach the instruments through the data feed's own packet handler
// and so through the real quote signal; the calls to the server recorded by
// a port of its own; the server's time stepped by hand;
// and a steady clock stepped by hand. Everything runs on the test's thread,
// which stands for the UI thread.
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ClientBizObjLib/Instruments/Futures.h"
#include "ClientBizObjLib/Instruments/InstrumentFeed.h"
#include "ClientBizObjLib/Instruments/InstrumentWithOptions.h"
#include "ClientBizObjLib/Instruments/Option.h"
#include "ClientBizObjLib/Instruments/OptionSeries.h"
#include "ClientBizObjLib/Instruments/RemoteDataFeed.h"
#include "CoreObjLib/SteadyClock.h"
#include "CoreObjLib/TimeService.h"
#include "Protocol/Packets/PacketHandlerRegistry.h"
#include "Protocol/Packets/Packets.h"
#include "Protocol/Session/ServerPort.h"
#include "Protocol/Session/SessionServices.h"
#include "tests/ClientBizObjLib/Instruments/Records.h"
#include "tests/Support/FakeSteadyClock.h"
#include "tests/ClientBizObjLib/Support/ProcessServices.h"

namespace OptionsTest {

using TestSupport::FakeSteadyClock;

// The server's time, set as time packets set it: timers fire on each step.
class SteppedTime {
public:
    explicit SteppedTime(boost::posix_time::ptime start) : now_(start) { Set(now_); }
    void Step(boost::posix_time::time_duration by) { Set(now_ + by); }
    boost::posix_time::ptime Now() const { return now_; }

private:
    void Set(boost::posix_time::ptime t)
    {
        now_ = t;
        Core::GetTimeService().SetTime(t);
    }
    boost::posix_time::ptime now_;
};

// A quote of one instrument: the fields that are set are sent.
struct Quote {
    double bid = -1;
    double ask = -1;
    double last = -1;
    double volatility = -1;
    double openInterest = -1;
};

class OptionMarket {
public:
    // Strikes of every series of the futures.
    static std::vector<double> Strikes(double from, double to, double step)
    {
        std::vector<double> strikes;
        for (double k = from; k <= to + 1e-9; k += step)
            strikes.push_back(k);
        return strikes;
    }

    OptionMarket()
    {
        InstrumentsTest::RegisterClasses();
        port_->Call = [this](const Remote::SessionCall& call) { calls.push_back(call); };
        Domain::InstrumentsModule().install(session_, ServicesTest::CatalogueServices(port_));
        for (const auto& registerHandlers : session_.RegisterPacketHandlers)
            registerHandlers(packets_);
        Remote::SecBoardsResponse boards;
        boards.Boards = {{4, "FORTS"}, {9, "SIMX"}};
        Handle(boards);
    }
    OptionMarket(const OptionMarket&) = delete;
    OptionMarket& operator=(const OptionMarket&) = delete;

    // Packet 3 with a futures whose series expire in the given days from
    // now, each with calls and puts at the strikes (tickers: futures, "C" or
    // "P", the series' index, the strike), an index and an equity without
    // options. A series may leave out strikes of one side.
    struct SeriesSpec {
        int days;
        std::vector<double> calls;
        std::vector<double> puts;
    };
    void List(const std::string& futures, const std::vector<SeriesSpec>& series)
    {
        Remote::InitialInstrumentsResponse list;
        Exchange::InstrumentDataEx f = InstrumentsTest::FuturesRecord(futures, InstrumentsTest::InDays(400));
        for (std::size_t i = 0; i < series.size(); ++i) {
            const auto expiry = InstrumentsTest::InDays(series[i].days);
            f.Derived.push_back(
                InstrumentsTest::Group(futures + "C" + std::to_string(i + 1) + "-", expiry, false, series[i].calls));
            f.Derived.push_back(
                InstrumentsTest::Group(futures + "P" + std::to_string(i + 1) + "-", expiry, true, series[i].puts));
        }
        list.Instruments.push_back(f);
        list.Instruments.push_back(InstrumentsTest::Underlying(Exchange::InstrumentType::Index, futures + "-IDX"));
        list.Instruments.push_back(InstrumentsTest::Underlying(Exchange::InstrumentType::Equity, futures + "-EQ"));
        Handle(list);
    }

    static std::shared_ptr<Exchange::Instrument> Find(const std::string& ticker)
    {
        return Exchange::FindInstrument(ticker);
    }
    static std::shared_ptr<Exchange::Option> Option(const std::string& ticker)
    {
        return std::dynamic_pointer_cast<Exchange::Option>(Find(ticker));
    }

    // One feed packet: the quote reaches the instrument through the data
    // feed, which raises its quote signal.
    void Send(const std::string& ticker, const Quote& q)
    {
        std::shared_ptr<Exchange::Instrument> instrument = Find(ticker);
        Remote::FeedSubscriptionData e;
        e.RequestId = Remote::RemoteDataFeed::Instance().GetInstrumentFeed(*instrument).GetRequestId();
        auto set = [&](double v, Remote::Decimal& field, std::uint8_t bit) {
            if (v >= 0) {
                field = InstrumentsTest::Dec(v);
                e.Tick.Mask |= bit;
            }
        };
        set(q.bid, e.Tick.Bid, Exchange::Tick::BidBit);
        set(q.ask, e.Tick.Ask, Exchange::Tick::AskBit);
        set(q.volatility, e.Tick.Volatility, Exchange::Tick::VolatilityBit);
        if (q.last >= 0 || q.openInterest >= 0) {
            e.Tick.Mask |= Exchange::Tick::LastTradeBit;
            e.Tick.Last = InstrumentsTest::Dec(q.last >= 0 ? q.last : instrument->Last.Get());
            e.Tick.OpenInterest =
                InstrumentsTest::Dec(q.openInterest >= 0 ? q.openInterest : instrument->OpenInterest.Get());
            e.Tick.LastTime = Core::Now();
        }
        Remote::FeedResponse feed;
        feed.Subscriptions.push_back(e);
        Handle(feed);
    }

    void Handle(const Remote::IPacket& packet) { packets_.RunPacketHandler(packet); }

    std::vector<Remote::SessionCall> calls;

private:
    std::shared_ptr<Remote::ServerPort> port_ = ServicesTest::OwnPort();
    Remote::SessionServices session_;
    Remote::PacketHandlerRegistry packets_;
};

}  // namespace OptionsTest
