// The accounts' hot paths on one core: an account packet with 2,000 orders
// and 2,000 trades applied (the account, its positions, and the orders and
// trades taken by the order processor, which each login empties as the
// program's does), the aggregated positions rebuilt from 1,000
// shown positions over 50 underlyings of which 30 % are options (one greeks
// call each), a quote that stays inside a book's band of five steps, and a
// history page of 10,000 trades, orders or money states applied to the
// history viewer; the profit-and-loss graph of a book of 50 option positions
// (the live curve alone, then all five curves); a packet 26 among 1,000
// market-making rows.
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <boost/date_time/posix_time/posix_time.hpp>

#include "ClientBizObjLib/Accounting/HistoryViewer.h"
#include "ClientBizObjLib/Accounting/MMGuarantyViewer.h"
#include "ClientBizObjLib/Accounting/Module.h"
#include "ClientBizObjLib/Accounting/MoneyProcessor.h"
#include "ClientBizObjLib/Execution/Module.h"
#include "ClientBizObjLib/Instruments/InstrumentAttr.h"
#include "ClientBizObjLib/Instruments/Module.h"
#include "CoreObjLib/CoreServices.h"
#include "CoreObjLib/Meta/BizObjFactory.h"
#include "CoreObjLib/TimeService.h"
#include "Protocol/Packets/PacketHandlerRegistry.h"
#include "Protocol/Packets/Packets.h"
#include "Protocol/Session/ServerPort.h"
#include "Protocol/Session/SessionServices.h"
#include "tests/ClientBizObjLib/Support/ProcessServices.h"

namespace {

using Remote::Decimal;

constexpr int kUnderlyings = 50;
constexpr int kStrikes = 10;

Decimal Dec(double v)
{
    return Decimal::FromDouble(v, Decimal::OutOfRange::Throw);
}

boost::posix_time::ptime InDays(int days)
{
    return boost::posix_time::second_clock::local_time() + boost::posix_time::hours(24 * days);
}

std::string FutTicker(int u)
{
    return "F" + std::to_string(u);
}
std::string OptTicker(int u, int k)
{
    return "F" + std::to_string(u) + "C" + std::to_string(100 + k * 5);
}

// The modules' classes and handlers, a port that takes every call, and 50
// futures with ten calls each, all priced.
struct Book {
    Remote::SessionServices session;
    Remote::PacketHandlerRegistry packets;
    std::shared_ptr<Exchange::MoneyProcessor> mp;

    Book()
    {
        Core::Meta::RegisterProgramClasses();
        Core::CoreServices::Instance().ReplaceTimeService(std::make_unique<Core::RemoteTimeService>());
        Core::GetTimeService().SetTime(boost::posix_time::second_clock::local_time());
        Core::Meta::RegisterClasses(Domain::InstrumentsClasses());
        Core::Meta::RegisterClasses(Domain::ExecutionClasses());
        Core::Meta::RegisterClasses(Domain::AccountingClasses());
        Core::Meta::BizObjFactory::Instance().InitializeClasses();
        Domain::InstrumentsModule().install(session, ServicesTest::AccountServices());
        // In the program's order: the accounts' handlers before the orders'.
        Domain::AccountingModule().install(session, ServicesTest::AccountServices());
        Domain::ExecutionModule().install(session, ServicesTest::AccountServices());
        for (const auto& registerHandlers : session.RegisterPacketHandlers)
            registerHandlers(packets);
        Remote::ServerPort::Instance().Call = [](const Remote::SessionCall&) {};
        mp = Exchange::MoneyProcessor::GetInstance();

        Remote::SecBoardsResponse boards;
        boards.Boards = {{4, "FORTS"}};
        packets.RunPacketHandler(boards);
        Remote::InitialInstrumentsResponse list;
        for (int u = 0; u < kUnderlyings; ++u) {
            Exchange::InstrumentDataEx f;
            f.Type = Exchange::InstrumentType::Futures;
            f.Ticker = FutTicker(u);
            f.BoardCode = "4";
            f.PriceStep = Dec(1);
            f.ExpDate = InDays(90);
            Exchange::InstrumentDataEx group;
            group.Type = Exchange::InstrumentType::OptionGroup;
            group.BoardCode = "4";
            group.ExpDate = InDays(60);
            group.PriceStep = Dec(0.05);
            for (int k = 0; k < kStrikes; ++k) {
                Exchange::InstrumentDataEx o;
                o.Type = Exchange::InstrumentType::Option;
                o.Ticker = OptTicker(u, k);
                o.Strike = Dec(100 + k * 5);
                group.Derived.push_back(o);
            }
            f.Derived.push_back(group);
            list.Instruments.push_back(f);
        }
        packets.RunPacketHandler(list);
        for (int u = 0; u < kUnderlyings; ++u) {
            Exchange::FindInstrument(FutTicker(u))->Last = 120.0;
            for (int k = 0; k < kStrikes; ++k)
                Exchange::FindInstrument(OptTicker(u, k))->Volatility = 30.0;
        }
    }

    void Login()
    {
        for (const auto& step : session.ResetForLogin)
            step();
    }

    static Remote::PositionData Position(const std::string& ticker, double shares)
    {
        Remote::PositionData p;
        p.Ticker = ticker;
        p.Shares = Dec(shares);
        p.OpenPrice = Dec(100);
        return p;
    }
};

Book& TheBook()
{
    static Book book;
    return book;
}

void BM_AccountPacketWith2000OrdersAnd2000Trades(benchmark::State& state)
{
    Book& book = TheBook();
    Remote::AddAccountResponse packet;
    packet.Account.Number = "BIG";
    packet.Account.Money = Dec(1e6);
    packet.Account.AllowTransaction = true;
    for (int u = 0; u < kUnderlyings; ++u)
        packet.Positions.push_back(Book::Position(FutTicker(u), u % 2 ? 3 : -2));
    for (int i = 0; i < 2000; ++i) {
        Exchange::FullOrderData order;
        order.ID = i + 1;
        order.OrderId = Core::Uuid::New();
        order.Account = "BIG";
        order.Ticker = FutTicker(i % kUnderlyings);
        order.Price = Dec(100 + i % 7);
        order.Shares = Dec(1);
        order.SharesRest = Dec(1);
        order.Status = Exchange::OrderStatusType::Pending;
        packet.Orders.push_back(order);
        Exchange::TradeData trade;
        trade.ID = i + 1;
        trade.OrderID = i + 1;
        trade.Ticker = order.Ticker;
        trade.Price = order.Price;
        trade.Shares = Dec(1);
        packet.Trades.push_back(trade);
    }
    for (auto _ : state) {
        state.PauseTiming();
        book.Login();
        state.ResumeTiming();
        book.packets.RunPacketHandler(packet);
    }
    benchmark::DoNotOptimize(book.mp->Accounts.GetSize());
}
BENCHMARK(BM_AccountPacketWith2000OrdersAnd2000Trades)->Unit(benchmark::kMillisecond);

// 20 accounts: 35 futures positions each (700), and 300 option positions.
void ShowThousandPositions(Book& book)
{
    book.Login();
    for (int a = 0; a < 20; ++a) {
        Remote::AddAccountResponse packet;
        packet.Account.Number = "A" + std::to_string(a);
        packet.Account.Money = Dec(1e6);
        for (int i = 0; i < 35; ++i)
            packet.Positions.push_back(Book::Position(FutTicker((a * 35 + i) % kUnderlyings), 1 + i % 3));
        for (int i = 0; i < 15; ++i) {
            const int n = a * 15 + i;  // 300 distinct (account, option) pairs
            packet.Positions.push_back(Book::Position(OptTicker(n % kUnderlyings, (n / kUnderlyings) % kStrikes), 2));
        }
        book.packets.RunPacketHandler(packet);
    }
}

void BM_RebuildAggPositions1000Positions50Underlyings(benchmark::State& state)
{
    Book& book = TheBook();
    ShowThousandPositions(book);
    if (book.mp->AllPositions.GetSize() != 1000 || book.mp->AggPositions.GetSize() != kUnderlyings)
        state.SkipWithError("the book is not 1,000 positions over 50 underlyings");
    for (auto _ : state)
        book.mp->RebuildAggPositions();
    state.counters["positions"] = static_cast<double>(book.mp->AllPositions.GetSize());
    // The options were priced: their books carry gamma.
    double gamma = 0;
    for (const auto& agg : book.mp->AggPositions)
        gamma += agg->Gamma.Get();
    if (!(gamma > 0))
        state.SkipWithError("the options were not priced");
}
BENCHMARK(BM_RebuildAggPositions1000Positions50Underlyings)->Unit(benchmark::kMillisecond);

void BM_AggPositionQuoteInsideTheBand(benchmark::State& state)
{
    Book& book = TheBook();
    ShowThousandPositions(book);
    std::shared_ptr<Exchange::AggPosition> agg = book.mp->AggPositions.At(0);
    std::shared_ptr<Exchange::Instrument> futures = agg->Ticker.Get();
    futures->Last = 120.0;
    agg->OnQuote(*futures);  // sets the reference price
    double last = 120.0;
    for (auto _ : state) {
        last = last == 120.0 ? 122.0 : 120.0;  // two steps: inside the band
        futures->Last.Set(last, true);
        agg->OnQuote(*futures);
    }
    benchmark::DoNotOptimize(agg->Delta.Get());
}
BENCHMARK(BM_AggPositionQuoteInsideTheBand);

// A page of 10,000 rows of each kind, as its packet reaches the viewer
// (the previous page's rows are dropped first, as a request does).
void BM_HistoryPageOf10000Rows(benchmark::State& state)
{
    Book& book = TheBook();
    auto viewer = Exchange::HistoryViewer::GetInstance();
    Remote::TradeHistoryResponse trades;
    Remote::OrderHistoryResponse orders;
    Remote::AccountHistoryResponse states;
    trades.TotalCount = orders.TotalCount = states.TotalCount = 20000;
    const auto start = InDays(-10);
    for (int i = 0; i < 10000; ++i) {
        Exchange::TradeData trade;
        trade.ID = 7'000'000'001 + i;
        trade.OrderID = 4'000'000'001 + i;
        trade.Ticker = FutTicker(i % kUnderlyings);
        trade.Price = Dec(100 + i % 7);
        trade.Shares = Dec(1);
        trade.Time = start + boost::posix_time::minutes(i);
        trades.Rows.push_back(trade);
        Exchange::FullOrderData order;
        order.ID = trade.OrderID;
        order.OrderId = Core::Uuid::New();
        order.Account = "SIM-01";
        order.Ticker = trade.Ticker;
        order.Price = trade.Price;
        order.Shares = Dec(1);
        order.CreationDate = trade.Time;
        order.Status = Exchange::OrderStatusType::Filled;
        orders.Rows.push_back(order);
        Remote::AccountHistoryData s;
        s.ChangeDate = trade.Time;
        s.Money = Dec(1e6 + i);
        s.GM = Dec(5e4);
        s.TransactionCount = static_cast<std::uint32_t>(i);
        states.Rows.push_back(s);
    }
    const Remote::IPacket* pages[] = {&trades, &orders, &states};
    const Remote::IPacket& page = *pages[state.range(0)];
    for (auto _ : state) {
        viewer->ClearResults();
        book.packets.RunPacketHandler(page);
        benchmark::DoNotOptimize(viewer->NextAvailable.Get());
    }
    viewer->ClearResults();
    state.SetLabel(state.range(0) == 0 ? "trades" : state.range(0) == 1 ? "orders" : "account states");
}
BENCHMARK(BM_HistoryPageOf10000Rows)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// UpdateGraph of the shown book of 50 option positions (five accounts, ten
// calls each, on one underlying): 100 grid prices x 50 valuations a curve.
// Argument 0: the live curve alone (the dated curves were valued less than
// a minute ago); 1: all five curves.
void BM_UpdateGraph50OptionPositions(benchmark::State& state)
{
    Book& book = TheBook();
    book.Login();
    for (int a = 0; a < 5; ++a) {
        Remote::AddAccountResponse packet;
        packet.Account.Number = "G" + std::to_string(a);
        packet.Account.Money = Dec(1e6);
        for (int k = 0; k < kStrikes; ++k)
            packet.Positions.push_back(Book::Position(OptTicker(0, k), k % 2 ? -2 : 3));
        book.packets.RunPacketHandler(packet);
    }
    for (const auto& step : book.session.LoginCompleted)
        step();
    if (book.mp->AggPositions.GetSize() != 1) {
        state.SkipWithError("the book is not one aggregated position");
        return;
    }
    std::shared_ptr<Exchange::AggPosition> agg = book.mp->AggPositions.At(0);
    if (agg->Positions.GetSize() != 50)
        state.SkipWithError("the book is not 50 option positions");
    // The form shows the money processor in work mode, where a selection
    // shows its book's graph.
    book.mp->SetMode(Core::bomWork);
    book.mp->SelectedAggPosition.Set(agg);
    if (book.mp->PLGraphItem.GetSize() != 5 || book.mp->XAxis.Get().size() != 100) {
        state.SkipWithError("the graph was not shown");
        return;
    }
    const bool all = state.range(0) == 1;
    for (auto _ : state) {
        agg->LastDatedUpdate = all ? Core::DateTime() : Core::Now();
        agg->UpdateGraph();
    }
    benchmark::DoNotOptimize(book.mp->PLGraphItem.At(0)->Values.Get().data());
    state.counters["valuations"] = (all ? 5.0 : 1.0) * 100 * 50;
    state.SetLabel(all ? "five curves" : "live curve");
    book.mp->SelectedAggPosition.Set(nullptr);
}
BENCHMARK(BM_UpdateGraph50OptionPositions)->DenseRange(0, 1)->Unit(benchmark::kMicrosecond);

// A packet 26 that changes one figure of one of 1,000 market-making rows
// (two accounts on the 500 options), through the packet handler.
void BM_GuarantyPacketAmong1000Rows(benchmark::State& state)
{
    Book& book = TheBook();
    auto viewer = Exchange::MMGuarantyViewer::GetInstance();
    viewer->ClearForLogin();
    std::vector<Remote::UpdateMMGuarantyResponse> packets;
    for (int u = 0; u < kUnderlyings; ++u) {
        for (int k = 0; k < kStrikes; ++k) {
            for (const char* account : {"MM-1", "MM-2"}) {
                Remote::UpdateMMGuarantyResponse packet;
                packet.Guaranty = std::make_shared<Exchange::MMGuaranty>();
                packet.Guaranty->Account = account;
                packet.Guaranty->Ticker = OptTicker(u, k);
                packet.Guaranty->ActiveSign = true;
                packet.Guaranty->Spread = Dec(2);
                packet.Guaranty->AmountBuys = Dec(20);
                packet.Guaranty->MMAmount = Dec(10);
                book.packets.RunPacketHandler(packet);
                packets.push_back(std::move(packet));
            }
        }
    }
    if (viewer->Items.GetSize() != 1000)
        state.SkipWithError("the viewer does not hold 1,000 rows");
    std::size_t next = 0;
    std::int64_t spread = 0;
    for (auto _ : state) {
        // Rows in a spread order, so that the walk meets every place.
        Remote::UpdateMMGuarantyResponse& packet = packets[next];
        next = (next + 337) % packets.size();
        packet.Guaranty->Spread = Decimal::FromCount(2'000'000 + (++spread % 7) * 10'000);
        book.packets.RunPacketHandler(packet);
    }
    if (viewer->Items.GetSize() != 1000)
        state.SkipWithError("rows were added or lost");
    viewer->ClearForLogin();
}
BENCHMARK(BM_GuarantyPacketAmong1000Rows)->Unit(benchmark::kMicrosecond);

}  // namespace
