// The program's session against SimServer's seeded market on loopback,
// started as the program starts (its initialisation, its wiring, its
// session's registrations): what the login delivers into the catalogue, ticks
// reaching an instrument's listeners, an order book switched on and, once
// nobody watches it, off by the one-minute check that the server's time
// packets drive, and a dropped connection after which the client logs in
// again with the same instruments and each subscription renewed once.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <boost/date_time/posix_time/posix_time.hpp>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "ClientBizObjLib/Instruments/ExchangeName.h"
#include "ClientBizObjLib/Instruments/InstrumentAttr.h"
#include "ClientBizObjLib/Instruments/InstrumentFeed.h"
#include "ClientBizObjLib/Instruments/InstrumentProvider.h"
#include "ClientBizObjLib/Instruments/MarketDepth.h"
#include "ClientBizObjLib/Instruments/Option.h"
#include "ClientBizObjLib/Pricing/PriceModel.h"
#include "Colvane/Remote/Client.h"
#include "Colvane/Settings/Settings.h"
#include "Colvane/Shell/AppPaths.h"
#include "Colvane/Startup.h"
#include "tests/Colvane/Startup/ProgramStart.h"
#include "Colvane/Docking/MainToolbar.h"
#include "Colvane/DragDrop/DataObject.h"
#include "Colvane/DragDrop/DragStarter.h"
#include "Colvane/Visual/SciterWnd.h"
#include "CoreObjLib/ProcessCall.h"
#include "CoreObjLib/TimeService.h"
#include "Platform/Html/Document.h"
#include "Platform/Html/Drag.h"
#include "Platform/Html/Engine.h"
#include "Platform/Ui/UiLoop.h"
#include "Platform/Ui/Window.h"
#include "SimServer/Pki/TestPki.h"
#include "SimServer/SimServer.h"

namespace {

using namespace ColvaneTest;
using namespace std::chrono_literals;
namespace pt = boost::posix_time;
namespace C = Remote::Calls;
using Exchange::InstrumentType;

class MarketLoopback : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(ProgramStart::Started());
        engine.SetFormsFolder(Colvane::GetFormsFolder());
        wiring = std::make_unique<Colvane::ScopedProgramWiring>(loop, windows, engine);

        SimServer::Options options;
        options.CertificateFile = pki.MakeServer().string();
        options.CaFile = pki.CaFile().string();
        // The market's clock starts now and moves one tick (100 ms) a step;
        // the time packets carry it.
        options.Market = SimServer::Market::MarketOptions{
            .Seed = 11, .Tick = 100ms, .Instruments = 0, .Now = pt::second_clock::universal_time()};
        options.TimePacketEvery = 20ms;
        server = std::make_unique<SimServer::Server>(options);
        server->AddUser("bob", {.Rights = {"trader"}});
        server->GetMarket()->SetPaused(true);  // the test steps it
        server->Start();

        auto settings = Core::Settings::GetInstance();
        settings->SetMode(Core::bomWork);
        settings->UseServerOverride.Set(true);
        settings->ServerIP.Set("127.0.0.1");
        settings->ServerPort.Set(server->Port());
        client = Remote::Client::GetInstance();
        client->ListSource().Url.clear();
        client->Init(loop.Poster());
        client->Username.Set("bob");
        client->CertFile.Set(pki.MakeClient("bob").string());
        client->CertPassword.Set("");
        lists = Catalogue().InstrumentListLoaded.connect([this] { ++listsLoaded; });
        ASSERT_TRUE(client->Connect());
        ASSERT_TRUE(RunUntil([&] { return client->Connected.Get() && listsLoaded == 1; }));
    }

    void TearDown() override
    {
        lists.disconnect();
        if (client) {
            client->StopSession();
            RunUntil([&] { return !client->IsThreadAlive(); });
            loop.RunPending();
            client->Shutdown();
        }
        if (server)
            server->Stop();
    }

    static Exchange::InstrumentProvider& Catalogue() { return *Exchange::InstrumentProvider::GetInstance(); }
    const SimServer::Market::Universe& Universe() const { return server->GetMarket()->GetUniverse(); }

    // The answer of the last asking of done: a condition that steps the
    // market is not asked once more after it held (the walk may have come
    // back to where it was by then).
    bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds bound = 20s)
    {
        const auto deadline = std::chrono::steady_clock::now() + bound;
        for (;;) {
            if (done())
                return true;
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            loop.RunFor(5ms);
        }
    }
    // Keeps the loop going for a while (what arrives is handled).
    void RunFor(std::chrono::milliseconds span)
    {
        RunUntil([] { return false; }, span);
    }

    // The calls of one method that the server received, with their
    // arguments; with a session, only those received on the other sessions.
    template <class Call>
    std::vector<Call> Received(std::optional<std::uint64_t> except = std::nullopt) const
    {
        std::vector<Call> calls;
        for (const SimServer::RecordedCall& call : server->Calls())
            if (const Call* c = call.As<Call>(); c && call.SessionId != except)
                calls.push_back(*c);
        return calls;
    }

    // An option of the index's first futures, and that futures.
    std::string SomeOption() const
    {
        for (const auto& i : Universe().Instruments)
            if (i.Type == InstrumentType::Option && Universe().Instruments[i.Parent].Ticker == FirstFutures())
                return i.Ticker;
        return {};
    }
    std::string FirstFutures() const
    {
        for (const auto& i : Universe().Instruments)
            if (i.Type == InstrumentType::Futures && i.Parent == 0)
                return i.Ticker;
        return {};
    }

    TestPki::Pki pki;
    Platform::Ui::UiLoop loop;
    Platform::Ui::WindowManager windows{loop};
    Platform::Html::Engine engine{loop};
    std::unique_ptr<Colvane::ScopedProgramWiring> wiring;
    std::unique_ptr<SimServer::Server> server;
    std::shared_ptr<Remote::Client> client;
    sigslot::scoped_connection lists;
    int listsLoaded = 0;
};

TEST_F(MarketLoopback, TheLoginDeliversBoardsCalendarInstrumentsFieldsAndDefaultLists)
{
    // 37: every board has its row and is shown.
    for (const auto& [code, name] : Universe().Boards) {
        EXPECT_TRUE(Catalogue().EnabledBoards().count(name)) << name;
        const auto& rows = Catalogue().ExchangeNames();
        EXPECT_EQ(std::count_if(rows.begin(), rows.end(), [&](const auto& r) { return r->Name.Get() == name; }), 1)
            << name;
    }
    // 36: the calendar of the expiries.
    const Exchange::TradeCalendar& calendar = Exchange::PriceModel::Instance().GetTradeCalendar();
    EXPECT_FALSE(calendar.CalendarTime.is_special());
    EXPECT_GT(calendar.MinutesPerYear, 0);
    for (const pt::ptime& expiry : Universe().Expiries)
        EXPECT_TRUE(calendar.MinutesToExpiry.count(expiry.date())) << expiry;
    // 3: every instrument of the market but the expired futures, of its kind
    // and board, options filed in their series.
    int options = 0;
    for (const auto& sim : Universe().Instruments) {
        SCOPED_TRACE(sim.Ticker);
        auto instrument = Exchange::FindInstrument(sim.Ticker);
        if (sim.ExpDate != pt::ptime() && sim.ExpDate < server->GetMarket()->Now()) {
            EXPECT_EQ(instrument, nullptr);
            continue;
        }
        ASSERT_NE(instrument, nullptr);
        EXPECT_EQ(instrument->GetTypeCode(), static_cast<int>(sim.Type));
        EXPECT_EQ(instrument->SecBoard.Get(), Universe().Boards.at(sim.Board));
        if (sim.Type == InstrumentType::Option) {
            ++options;
            auto option = std::dynamic_pointer_cast<Exchange::Option>(instrument);
            ASSERT_TRUE(option->Series.Get());
            EXPECT_EQ(option->Series.Get()->GetOptionByStrike(sim.IsPut, sim.Strike), option);
            EXPECT_EQ(option->ParentInstrumentTicker.Get(), Universe().Instruments[sim.Parent].Ticker);
        }
    }
    EXPECT_EQ(options, static_cast<int>(Universe().OptionCount()));
    // 4: the day's fields of the instruments.
    const SimServer::Market::SimInstrument& sim = *Universe().Find(FirstFutures());
    auto futures = Exchange::FindInstrument(sim.Ticker);
    EXPECT_DOUBLE_EQ(futures->PrevSettlPrice.Get(), sim.StartPrice);
    EXPECT_NEAR(futures->LimitUp.Get(), sim.StartPrice * 1.1, sim.PriceStep);
    EXPECT_NEAR(futures->LimitDown.Get(), sim.StartPrice * 0.9, sim.PriceStep);
    EXPECT_DOUBLE_EQ(futures->PriceStepPrice.Get(), sim.StepPrice);
    // 35: the default lists, each ticker once, in order.
    std::vector<std::string> defaults;
    std::set<std::string> seen;
    for (const auto& list : Universe().DefaultLists)
        for (const std::string& ticker : list)
            if (seen.insert(ticker).second)
                defaults.push_back(ticker);
    EXPECT_FALSE(defaults.empty());
    EXPECT_EQ(Remote::RemoteDataFeed::Instance().DefaultInstruments(), defaults);
}

// The Enabled column of a board's row in the program's database; -1 when
// there is no such row.
int StoredEnabled(const std::string& board)
{
    sqlite3* db = nullptr;
    int enabled = -1;
    if (sqlite3_open_v2(Colvane::GetDatabasePath().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db, "select Enabled from ExchangeName where Name = ?", -1, &stmt, nullptr);
        sqlite3_bind_text(stmt, 1, board.c_str(), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(stmt) == SQLITE_ROW)
            enabled = sqlite3_column_int(stmt, 0);
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return enabled;
}

TEST_F(MarketLoopback, ABoardSwitchedOnOrOffIsStoredAtOnce)
{
    std::shared_ptr<Exchange::ExchangeName> forts;
    for (const auto& row : Catalogue().ExchangeNames())
        if (row->Name.Get() == "FORTS")
            forts = row;
    ASSERT_TRUE(forts);
    ASSERT_EQ(StoredEnabled("FORTS"), 1);
    for (const bool on : {false, true}) {
        forts->Enabled.Set(on);
        EXPECT_EQ(StoredEnabled("FORTS"), on ? 1 : 0);
        EXPECT_EQ(Catalogue().EnabledBoards().count("FORTS"), on ? 1u : 0u);
    }
}

TEST_F(MarketLoopback, TheSelectorOpensByItsClassAndItsResultsDragTheirInstrument)
{
    // The main window with its panes; the selector opened as every class's
    // view is: the class's build process, as a pane.
    Visual::MainToolbar main;
    ASSERT_TRUE(main.Create());
    RunFor(100ms);
    Core::ProcessCall("InstrumentSelector", {}, nullptr, static_cast<std::int32_t>(main.GetHwnd()))
        .Run("Show instrument selector");
    RunFor(100ms);
    Visual::SciterWnd* form = nullptr;
    for (const Platform::Ui::WindowId id : windows.Windows())
        if (Visual::SciterWnd* w = Visual::SciterWnd::FromWindow(id);
            w && w->GetFormFileName() == "Desks/InstrumentSelector.htm")
            form = w;
    ASSERT_NE(form, nullptr);
    Platform::Html::Document& doc = form->GetView()->GetDocument();
    doc.Select("#options").Click();
    doc.UserInput(doc.Select("#text"), Platform::Html::Value(SomeOption()));
    ASSERT_TRUE(RunUntil([&] { return doc.SelectAll("#found tr[draggable]").size() == 1; }));

    // A row dragged: the payload names its instrument.
    Platform::Html::Event drag;
    drag.kind = Platform::Html::Event::Kind::Mouse;
    drag.cmd = Platform::Html::Mouse::DragRequest;
    drag.target = drag.source = doc.SelectAll("#found tr[draggable]").front();
    doc.Dispatch(drag);
    EXPECT_NE(Visual::DragText(*form->GetDragDropPair().data).find("Ticker=\"" + SomeOption() + "\""),
              std::string::npos)
        << Visual::DragText(*form->GetDragDropPair().data);
    Platform::Html::DragExchange::Current().End(false);
    main.CloseWithoutAsking();
    RunFor(100ms);
}

TEST_F(MarketLoopback, TheChosenRowsOfAGridTravelTogether)
{
    Visual::MainToolbar main;
    ASSERT_TRUE(main.Create());
    RunFor(100ms);
    Core::ProcessCall("InstrumentSelector", {}, nullptr, static_cast<std::int32_t>(main.GetHwnd()))
        .Run("Show instrument selector");
    RunFor(100ms);
    Visual::SciterWnd* form = nullptr;
    for (const Platform::Ui::WindowId id : windows.Windows())
        if (Visual::SciterWnd* w = Visual::SciterWnd::FromWindow(id);
            w && w->GetFormFileName() == "Desks/InstrumentSelector.htm")
            form = w;
    ASSERT_NE(form, nullptr);
    Platform::Html::Document& doc = form->GetView()->GetDocument();
    doc.Select("#options").Click();
    ASSERT_TRUE(RunUntil([&] { return doc.SelectAll("#found tr[draggable]").size() >= 5; }));
    const std::vector<Platform::Html::Element> rows = doc.SelectAll("#found tr[draggable]");
    const auto ticker = [&](std::size_t i) { return rows[i].Select("td.ticker").Text(); };
    // The tickers a drag from row `from` carries, in the payload's order.
    const auto dragFrom = [&](std::size_t from) {
        Platform::Html::Event drag;
        drag.kind = Platform::Html::Event::Kind::Mouse;
        drag.cmd = Platform::Html::Mouse::DragRequest;
        drag.target = drag.source = rows[from].Child(0);
        doc.Dispatch(drag);
        const std::string payload = Visual::DragText(*form->GetDragDropPair().data);
        Platform::Html::DragExchange::Current().End(false);
        std::vector<std::string> tickers;
        for (std::size_t at = payload.find("Ticker=\""); at != std::string::npos;
             at = payload.find("Ticker=\"", at + 1)) {
            const std::size_t begin = at + 8;
            tickers.push_back(payload.substr(begin, payload.find('"', begin) - begin));
        }
        return tickers;
    };
    using Tickers = std::vector<std::string>;
    doc.Click(rows[1].Child(0));
    doc.Click(rows[3].Child(0), Platform::Html::Key::Control);
    EXPECT_EQ(dragFrom(3), (Tickers{ticker(1), ticker(3)})) << "Ctrl: the current row and the one added";
    EXPECT_EQ(dragFrom(4), (Tickers{ticker(4)})) << "a row not chosen goes alone";
    doc.Click(rows[0].Child(0), Platform::Html::Key::Shift);
    EXPECT_EQ(dragFrom(0), (Tickers{ticker(0), ticker(1)})) << "Shift: the rows up to the current one";
    doc.Click(rows[2].Child(0));
    EXPECT_EQ(dragFrom(2), (Tickers{ticker(2)})) << "a plain click chooses its row alone";
    main.CloseWithoutAsking();
    RunFor(100ms);
}

TEST_F(MarketLoopback, QuoteTicksReachTheInstrumentsListeners)
{
    auto option = Exchange::FindInstrument(SomeOption());
    auto futures = Exchange::FindInstrument(FirstFutures());
    ASSERT_EQ(option->ParentInstrument.Get(), futures);
    int ticks = 0;
    sigslot::scoped_connection slot =
        futures->GetQuoteSignal().connect([&](const Exchange::Instrument& i, const Exchange::QuoteChange& change) {
            ticks += &i == futures.get() && !change.Empty();
        });
    option->SubscribeQuotes();
    ASSERT_TRUE(RunUntil([&] {
        std::set<std::string> on;
        for (const C::ManageQuoteFeed& call : Received<C::ManageQuoteFeed>())
            on.insert(call.Ticker);
        return on.count(option->Ticker.Get()) && on.count(futures->Ticker.Get());
    }));

    ASSERT_TRUE(RunUntil([&] {
        server->GetMarket()->Step(3);
        RunFor(20ms);
        return ticks > 0 && option->Bid.Get() + option->Ask.Get() > 0;
    }));
    EXPECT_GT(futures->Bid.Get(), 0);
    EXPECT_LT(futures->Bid.Get(), futures->Ask.Get());
    const double before = futures->Bid.Get() + futures->Ask.Get() + futures->Last.Get();
    ASSERT_TRUE(RunUntil([&] {
        server->GetMarket()->Step(5);
        RunFor(20ms);
        return futures->Bid.Get() + futures->Ask.Get() + futures->Last.Get() != before;
    })) << "the quotes move";
}

TEST_F(MarketLoopback, AnUnwatchedBookIsSwitchedOffByTheMinuteCheckThatServerTimeDrives)
{
    auto futures = Exchange::FindInstrument(FirstFutures());
    int levels = 0;
    {
        sigslot::scoped_connection watch = futures->GetMarketDepth().Changed.connect(
            [&](const Exchange::MarketDepth&, const std::int64_t&, const Exchange::MarketDepthRecord&) { ++levels; });
        ASSERT_TRUE(RunUntil([&] {
            const auto on = Received<C::ManageMarketDepthFeed>();
            return !on.empty() && on.back().On && on.back().Ticker == futures->Ticker.Get();
        }));
        server->GetMarket()->Step(3);
        ASSERT_TRUE(RunUntil([&] { return levels >= 10; }));  // a book of both sides arrived
        // A minute of server time with a watcher: the book stays on.
        server->GetMarket()->Step(700);
        RunFor(300ms);
        EXPECT_EQ(Received<C::ManageMarketDepthFeed>().size(), 1u);
    }
    // Nobody watches: the next minute's check stops it, once.
    server->GetMarket()->Step(700);
    ASSERT_TRUE(RunUntil([&] { return Received<C::ManageMarketDepthFeed>().size() == 2; }));
    const C::ManageMarketDepthFeed off = Received<C::ManageMarketDepthFeed>().back();
    EXPECT_EQ(off.Ticker, futures->Ticker.Get());
    EXPECT_FALSE(off.On);
    server->GetMarket()->Step(700);
    RunFor(300ms);
    EXPECT_EQ(Received<C::ManageMarketDepthFeed>().size(), 2u);
    // Asked for again, it is on again.
    sigslot::scoped_connection again = futures->GetMarketDepth().Changed.connect(
        [&](const Exchange::MarketDepth&, const std::int64_t&, const Exchange::MarketDepthRecord&) {});
    ASSERT_TRUE(RunUntil([&] { return Received<C::ManageMarketDepthFeed>().size() == 3; }));
    EXPECT_TRUE(Received<C::ManageMarketDepthFeed>().back().On);
}

TEST_F(MarketLoopback, AfterADroppedConnectionTheSameInstrumentsTickAndEachSubscriptionIsRenewedOnce)
{
    auto option = Exchange::FindInstrument(SomeOption());
    auto futures = Exchange::FindInstrument(FirstFutures());
    option->SubscribeQuotes();
    sigslot::scoped_connection watch = futures->GetMarketDepth().Changed.connect(
        [&](const Exchange::MarketDepth&, const std::int64_t&, const Exchange::MarketDepthRecord&) {});
    ASSERT_TRUE(RunUntil([&] { return !Received<C::ManageMarketDepthFeed>().empty(); }));
    std::map<std::string, std::shared_ptr<Exchange::Instrument>> before(Catalogue().Instruments().begin(),
                                                                        Catalogue().Instruments().end());
    const std::size_t feeds = Remote::RemoteDataFeed::Instance().FeedCount();

    // The renewals are those of the sessions after the dropped one: what the
    // client sent before the drop may still be on its way into the record
    // (the book's call, waited on above, need not be the last one sent).
    const std::uint64_t dropped = server->Calls().back().SessionId;
    server->ClearCalls();
    server->DropAllConnections();
    ASSERT_TRUE(RunUntil([&] { return server->LoginCount() == 2 && listsLoaded == 2 && client->Connected.Get(); }));
    ASSERT_TRUE(RunUntil([&] { return Received<C::ManageQuoteFeed>(dropped).size() >= feeds; }));
    RunFor(300ms);

    // Each entry's quotes once, the book that is on once; nothing else.
    std::map<std::uint16_t, int> quotes;
    for (const C::ManageQuoteFeed& call : Received<C::ManageQuoteFeed>(dropped)) {
        EXPECT_TRUE(call.On);
        ++quotes[call.RequestId];
    }
    EXPECT_EQ(quotes.size(), feeds);
    for (const auto& [id, count] : quotes)
        EXPECT_EQ(count, 1) << id;
    const auto depth = Received<C::ManageMarketDepthFeed>(dropped);
    ASSERT_EQ(depth.size(), 1u);
    EXPECT_EQ(depth[0].Ticker, futures->Ticker.Get());
    EXPECT_EQ(depth[0].RequestId, Remote::RemoteDataFeed::Instance().GetInstrumentFeed(*futures).GetRequestId());

    // The same objects, nothing new, nothing lost.
    EXPECT_EQ(Catalogue().Instruments().size(), before.size());
    for (const auto& [ticker, instrument] : before)
        EXPECT_EQ(Catalogue().GetInstrument(ticker, false), instrument) << ticker;

    // And they tick again.
    const double bid = option->Bid.Get(), ask = option->Ask.Get();
    ASSERT_TRUE(RunUntil([&] {
        server->GetMarket()->Step(5);
        RunFor(20ms);
        return option->Bid.Get() != bid || option->Ask.Get() != ask;
    }));
}

}  // namespace
