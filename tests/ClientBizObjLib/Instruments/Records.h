#pragma once
// Server records of instruments for the catalogue's tests, and the classes
// and boards the tests share.
#include <string>
#include <vector>

#include <boost/date_time/posix_time/posix_time.hpp>

#include "ClientBizObjLib/Instruments/InstrumentProvider.h"
#include "ClientBizObjLib/Instruments/Module.h"
#include "CoreObjLib/CoreServices.h"
#include "CoreObjLib/Meta/BizObjFactory.h"
#include "CoreObjLib/TimeService.h"
#include "CoreObjLib/Meta/Registration.h"
#include "ClientBizObjLib/Instruments/ExchangeName.h"
#include "Protocol/Packets/Records.h"
#include "tests/CoreObjLib/Support/FakeMapper.h"

namespace InstrumentsTest {

using Exchange::InstrumentDataEx;
using Exchange::InstrumentType;

// Boards 4 "FORTS" (known), 9 "SIMX" (unknown).
inline Exchange::InstrumentProvider::BoardMap Boards()
{
    return {{4, "FORTS"}, {9, "SIMX"}};
}

// The module's classes, an in-memory store of board rows and the boards:
// once per process, as the catalogue is.
inline TestSupport::FakeMapper& RegisterClasses()
{
    static TestSupport::FakeMapper& rows = []() -> TestSupport::FakeMapper& {
        Core::Meta::RegisterProgramClasses();
        // As the program: the server's time, whose timers the data feed uses.
        Core::CoreServices::Instance().ReplaceTimeService(std::make_unique<Core::RemoteTimeService>());
        Core::Meta::RegisterClasses(Domain::InstrumentsClasses());
        Core::Meta::BizObjFactory::Instance().InitializeClasses();
        auto& info = Core::Meta::ClassInfo<Exchange::ExchangeName>::Instance();
        static TestSupport::FakeMapper mapper(info);
        info.SetMapper(&mapper);
        Exchange::InstrumentProvider::GetInstance()->SetSecBoards(Boards());
        return mapper;
    }();
    return rows;
}

// Days from now, at 18:45: never expired while a test runs.
inline boost::posix_time::ptime InDays(int days)
{
    const auto today = boost::posix_time::second_clock::local_time().date();
    return boost::posix_time::ptime(today + boost::gregorian::days(days),
                                    boost::posix_time::hours(18) + boost::posix_time::minutes(45));
}

inline Remote::Decimal Dec(double v)
{
    return Remote::Decimal::FromDouble(v, Remote::Decimal::OutOfRange::Throw);
}

inline InstrumentDataEx Underlying(InstrumentType::Enum type, const std::string& ticker, const std::string& board = "4")
{
    InstrumentDataEx r;
    r.Type = type;
    r.Ticker = ticker;
    r.FullName = ticker + " full name";
    r.BoardCode = board;
    r.PriceStep = Dec(1);
    return r;
}

inline InstrumentDataEx FuturesRecord(const std::string& ticker, boost::posix_time::ptime expiry,
                                      const std::string& board = "4")
{
    InstrumentDataEx r = Underlying(InstrumentType::Futures, ticker, board);
    r.ExpDate = expiry;
    r.LotVolume = 1;
    r.BGM = Dec(1500);
    return r;
}

// An option group of one side and expiry with one option per strike,
// tickers prefix + strike.
inline InstrumentDataEx Group(const std::string& prefix, boost::posix_time::ptime expiry, bool isPut,
                              const std::vector<double>& strikes, const std::string& board = "4")
{
    InstrumentDataEx g;
    g.Type = InstrumentType::OptionGroup;
    g.BoardCode = board;
    g.ExpDate = expiry;
    g.IsPut = isPut;
    g.LotVolume = 10;
    g.PriceStep = Dec(0.05);
    for (double strike : strikes) {
        InstrumentDataEx o;
        o.Type = InstrumentType::Option;
        o.Ticker = prefix + std::to_string(static_cast<int>(strike));
        o.FullName = o.Ticker;
        o.Strike = Dec(strike);
        g.Derived.push_back(o);
    }
    return g;
}

}  // namespace InstrumentsTest
