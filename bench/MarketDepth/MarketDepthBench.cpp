// A 50-level book (25 a side) of one futures with a market depth view open
// and 20 of the trader's orders working in it: the view's work per depth
// record as the feed applies it (a level's volume changed at its price, and
// one in ten a level moved to another price), no display attached, in a
// small book and in one at the most levels a book keeps; and a full book
// that takes ever new levels.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "ClientBizObjLib/Accounting/Module.h"
#include "ClientBizObjLib/Execution/Module.h"
#include "ClientBizObjLib/Execution/OrderProcessor.h"
#include "ClientBizObjLib/Instruments/InstrumentAttr.h"
#include "ClientBizObjLib/Instruments/InstrumentProvider.h"
#include "ClientBizObjLib/Instruments/Module.h"
#include "ClientBizObjLib/MarketDepth/MarketDepthView.h"
#include "ClientBizObjLib/MarketDepth/Module.h"
#include "CoreObjLib/CoreServices.h"
#include "CoreObjLib/Meta/BizObjFactory.h"
#include "CoreObjLib/TimeService.h"
#include "Protocol/Packets/PacketHandlerRegistry.h"
#include "Protocol/Session/ServerPort.h"
#include "Protocol/Session/SessionServices.h"
#include "tests/ClientBizObjLib/Support/ProcessServices.h"

namespace {

using Remote::Decimal;

Decimal Dec(double v)
{
    return Decimal::FromDouble(v, Decimal::OutOfRange::Throw);
}

struct Ladder {
    Remote::SessionServices session;
    Remote::PacketHandlerRegistry packets;
    std::shared_ptr<Exchange::MarketDepthView> view;
    Exchange::MarketDepth* depth = nullptr;

    int levels;  // a side

    explicit Ladder(int levelsASide = 25) : levels(levelsASide)
    {
        static const bool registered = [] {
            Core::Meta::RegisterProgramClasses();
            Core::CoreServices::Instance().ReplaceTimeService(std::make_unique<Core::RemoteTimeService>());
            Core::Meta::RegisterClasses(Domain::InstrumentsClasses());
            Core::Meta::RegisterClasses(Domain::ExecutionClasses());
            Core::Meta::RegisterClasses(Domain::AccountingClasses());
            Core::Meta::RegisterClasses(Domain::MarketDepthClasses());
            Core::Meta::BizObjFactory::Instance().InitializeClasses();
            return true;
        }();
        (void)registered;
        Domain::InstrumentsModule().install(session, ServicesTest::AccountServices());
        // In the program's order: the accounts' handlers before the orders'.
        Domain::AccountingModule().install(session, ServicesTest::AccountServices());
        Domain::ExecutionModule().install(session, ServicesTest::AccountServices());
        for (const auto& registerHandlers : session.RegisterPacketHandlers)
            registerHandlers(packets);
        Remote::ServerPort::Instance().Call = [](const Remote::SessionCall&) {};
        Exchange::InstrumentProvider::GetInstance()->SetSecBoards({{4, "FORTS"}});
        Exchange::InstrumentDataEx r;
        r.Type = Exchange::InstrumentType::Futures;
        r.Ticker = "MDF";
        r.BoardCode = "4";
        r.PriceStep = Dec(1);
        Exchange::InstrumentProvider::GetInstance()->ApplyInstrumentList({r});
        auto instrument = Exchange::FindInstrument("MDF");
        instrument->Last = 1000.0;
        depth = &instrument->GetMarketDepth();
        depth->Clear();
        for (int k = 0; k < 2 * levels; ++k)
            depth->Apply(k + 1, Record(k, 0));
        auto& orders = *Exchange::OrderProcessor::GetInstance();
        orders.Clear();
        for (int i = 0; i < 20; ++i) {
            Exchange::FullOrderData o;
            o.OrderId = Core::Uuid::New();
            o.Ticker = "MDF";
            o.Account = "B-1";
            o.Price = Dec(1000 - 1 - i % 10);
            o.Shares = Dec(i % 2 ? 2 : -2);
            o.SharesRest = o.Shares;
            o.Status = Exchange::OrderStatusType::Pending;
            o.ID = 100 + i;
            orders.AddOrder(o);
        }
        view = Exchange::MarketDepthView::CreateForTicker("MDF", 0, 0, ServicesTest::AccountServices());
    }
    // Level k (bids 0..levels-1 below 1000, offers above), shifted by
    // `move` steps.
    Exchange::MarketDepthRecord Record(int k, int move, double volume = 10) const
    {
        const bool buy = k < levels;
        const double price = buy ? 1000 - 1 - k + move : 1000 + 1 + (k - levels) + move;
        return {Dec(price), Dec(volume), buy};
    }
};

// The argument: levels a side (25, or the most a book keeps). The cost per
// record does not grow with the rows the view shows.
void BM_DepthRecordIntoTheView(benchmark::State& state)
{
    Ladder ladder(static_cast<int>(state.range(0)));
    const int levels = ladder.levels;
    std::uint64_t n = 0;
    for (auto _ : state) {
        const int k = static_cast<int>(n % (2 * levels));
        // One record in ten moves its level by a step; the others change
        // the volume at the level's price.
        const int move = (n / (2 * levels)) % 10 == 9 ? 1 : 0;
        ladder.depth->Apply(k + 1, ladder.Record(k, move, static_cast<double>(1 + n % 50)));
        ++n;
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(n));
    state.counters["rows"] = static_cast<double>(ladder.view->Records.GetSize());
}
BENCHMARK(BM_DepthRecordIntoTheView)->Arg(25)->Arg(static_cast<std::int64_t>(Exchange::MarketDepth::kMaxLevelsASide));

// A server that sends ever new levels, each nearer than the last, into a
// book at its limit of levels a side, the view open: each record drops the
// farthest level of its side and the row with it.
void BM_NewLevelIntoAFullBook(benchmark::State& state)
{
    Ladder ladder;
    const auto full = static_cast<std::int64_t>(Exchange::MarketDepth::kMaxLevelsASide);
    ladder.depth->Clear();
    std::int64_t id = 0;
    auto level = [&](std::int64_t k) {
        const bool buy = k % 2 == 0;
        const double step = static_cast<double>(k) * 0.000001;
        ladder.depth->Apply(++id, {Dec(buy ? 500 + step : 1500 - step), Dec(10), buy});
    };
    std::int64_t k = 0;
    for (; k < 2 * full; ++k)
        level(k);
    for (auto _ : state)
        level(k++);
    state.SetItemsProcessed(state.iterations());
    state.counters["rows"] = static_cast<double>(ladder.view->Records.GetSize());
}
BENCHMARK(BM_NewLevelIntoAFullBook);

}  // namespace
