// The program's own composition, started as the program starts it (its
// initialisation and the wiring around its windows), headless: what a form
// and a packet can reach.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <sqlite3.h>

#include <gtest/gtest.h>

#include "ClientBizObjLib/Accounting/MoneyProcessor.h"
#include "ClientBizObjLib/Execution/OrderProcessor.h"
#include "ClientBizObjLib/DomainModule.h"
#include "ClientBizObjLib/Desks/InstrumentDesk.h"
#include "ClientBizObjLib/Desks/InstrumentDeskItem.h"
#include "ClientBizObjLib/Instruments/InstrumentAttr.h"
#include "ClientBizObjLib/Instruments/InstrumentFeed.h"
#include "ClientBizObjLib/Instruments/InstrumentProvider.h"
#include "ClientBizObjLib/MarketDepth/MarketDepthView.h"
#include "ClientBizObjLib/OHLCChart/OHLCChart.h"
#include "ClientBizObjLib/Pricing/PriceModel.h"
#include "Colvane/AppClasses.h"
#include "Colvane/Docking/MainToolbar.h"
#include "Colvane/DragDrop/ProgramDropResolver.h"
#include "Colvane/Remote/Client.h"
#include "Colvane/Settings/Settings.h"
#include "SimServer/Pki/TestPki.h"
#include "SimServer/SimServer.h"
#include "Protocol/Packets/PacketHandlerRegistry.h"
#include "Protocol/Packets/Packets.h"
#include "Protocol/Session/ServerPort.h"
#include "Protocol/Session/SessionServices.h"
#include "Colvane/Shell/AppPaths.h"
#include "Colvane/Shell/CommandLine.h"
#include "Colvane/Shell/Logger.h"
#include "Colvane/Shell/Splash.h"
#include "Colvane/Startup.h"
#include "tests/Colvane/Support/ChildProcess.h"
#include "tests/Colvane/Startup/ProgramStart.h"
#include "CoreObjLib/Meta/BizObjFactory.h"
#include "CoreObjLib/Meta/IClassInfo.h"
#include "CoreObjLib/Process/BuildObjectPrc.h"
#include "CoreObjLib/ProcessCall.h"
#include "CoreObjLib/ResourceData.h"
#include "Platform/Html/Element.h"
#include "Platform/Html/Engine.h"
#include "Platform/Html/View.h"
#include "Platform/Ui/UiLoop.h"
#include "Platform/Ui/Window.h"

namespace {

using namespace ColvaneTest;

// Every match of the pattern's first group in the text.
std::set<std::string> Matches(const std::string& text, const std::regex& pattern)
{
    std::set<std::string> found;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), pattern); it != std::sregex_iterator(); ++it)
        found.insert((*it)[1].str());
    return found;
}

// The program starts once per process, as it does once per run.
class Composition : public ::testing::Test {};

TEST_F(Composition, WhatTheFormsAndPacketsNeedIsWiredAtTheStart)
{
    ASSERT_TRUE(ProgramStart::Started());
    Platform::Ui::UiLoop loop;
    Platform::Ui::WindowManager windows(loop);
    Platform::Html::Engine engine(loop);
    engine.SetFormsFolder(Colvane::GetFormsFolder());
    Colvane::ScopedProgramWiring wiring(loop, windows, engine);

    // Every behaviour a form of the program names, and the chart's, which
    // the trading forms use.
    std::set<std::string> named = {"TeeChartBhv"};
    const std::regex attribute(R"re(behavior\s*=\s*"([^"]+)")re");
    const std::regex style(R"re(behavior\s*:\s*([A-Za-z_][A-Za-z0-9_]*))re");
    for (const auto& entry : fs::recursive_directory_iterator(Colvane::GetFormsFolder())) {
        const std::string ext = entry.path().extension().string();
        if (ext != ".htm" && ext != ".html" && ext != ".css")
            continue;
        const std::string text = ReadFile(entry.path());
        named.merge(Matches(text, attribute));
        named.merge(Matches(text, style));
    }
    EXPECT_GT(named.size(), 2u);
    for (const std::string& name : named)
        EXPECT_TRUE(engine.Behaviors().Has(name)) << name << " is named by a form but not registered";

    // The splash has its picture.
    const Visual::SplashPicture splash =
        Visual::LoadSplashPicture(Colvane::GetFormsFolder() + "/" + Visual::SplashScreen::kPictureFile);
    EXPECT_GT(splash.width, 0);
    EXPECT_GT(splash.height, 0);

    // A form gets its chart, and its script reaches the session.
    Platform::Html::View view(engine, windows.Create({.title = "form", .rect = {0, 0, 800, 600}}));
    ASSERT_TRUE(view.LoadHtml("<html><body><div id=\"chart\" behavior=\"TeeChartBhv\" width=\"300\" height=\"200\">"
                              "</div></body></html>"));
    EXPECT_FALSE(view.Root().Select("#chart").Handlers().empty());
    EXPECT_EQ(view.Eval("ZODade.HasRole('admin')"), Platform::Html::Value(false));

    // A login to a server grants the rights that the script asks about.
    TestPki::Pki pki;
    SimServer::Options options;
    options.CertificateFile = pki.MakeServer().string();
    options.CaFile = pki.CaFile().string();
    SimServer::Server server(options);
    server.AddUser("alice", {.Rights = {"admin", "trader"}});
    server.Start();
    auto settings = Core::Settings::GetInstance();
    settings->SetMode(Core::bomWork);
    settings->UseServerOverride.Set(true);
    settings->ServerIP.Set("127.0.0.1");
    settings->ServerPort.Set(server.Port());
    auto client = Remote::Client::GetInstance();
    client->ListSource().Url.clear();
    client->Init(loop.Poster());
    client->Username.Set("alice");
    client->CertFile.Set(pki.MakeClient("alice").string());
    client->CertPassword.Set("");
    const auto runUntil = [&](const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done() && std::chrono::steady_clock::now() < deadline)
            loop.RunFor(std::chrono::milliseconds(5));
        return done();
    };
    ASSERT_TRUE(client->Connect());
    ASSERT_TRUE(runUntil([&] { return client->HasRight("admin"); }));
    EXPECT_EQ(view.Eval("ZODade.HasRole('admin')"), Platform::Html::Value(true));
    EXPECT_EQ(view.Eval("ZODade.HasRole('trader')"), Platform::Html::Value(true));
    EXPECT_EQ(view.Eval("ZODade.HasRole('risk')"), Platform::Html::Value(false));
    client->StopSession();
    runUntil([&] { return !client->IsThreadAlive(); });
    loop.RunPending();
    client->Shutdown();
    view.Unload();
}

TEST_F(Composition, TheProgramWiresTheCatalogueAndTheQuoteFeed)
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
    SimServer::Server server(options);
    server.AddUser("bob", {.Rights = {"trader"}});
    server.Start();
    // The boards and the instrument list, delivered at login.
    auto boards = std::make_shared<Remote::SecBoardsResponse>();
    boards->Boards = {{4, "FORTS"}};
    auto list = std::make_shared<Remote::InitialInstrumentsResponse>();
    Exchange::InstrumentDataEx futures;
    futures.Type = Exchange::InstrumentType::Futures;
    futures.Ticker = "CMPF";
    futures.BoardCode = "4";
    futures.PriceStep = Remote::Decimal::FromDouble(1, Remote::Decimal::OutOfRange::Throw);
    list->Instruments.push_back(futures);
    server.QueuePackets({boards, list}, "bob");

    auto settings = Core::Settings::GetInstance();
    settings->SetMode(Core::bomWork);
    settings->UseServerOverride.Set(true);
    settings->ServerIP.Set("127.0.0.1");
    settings->ServerPort.Set(server.Port());
    auto client = Remote::Client::GetInstance();
    client->ListSource().Url.clear();
    client->Init(loop.Poster());
    client->Username.Set("bob");
    client->CertFile.Set(pki.MakeClient("bob").string());
    client->CertPassword.Set("");
    const auto runUntil = [&](const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done() && std::chrono::steady_clock::now() < deadline)
            loop.RunFor(std::chrono::milliseconds(5));
        return done();
    };
    EXPECT_NE(Exchange::PriceModel::Instance().GetModel(), nullptr);
    ASSERT_TRUE(client->Connect());
    ASSERT_TRUE(runUntil([] { return Exchange::FindInstrument("CMPF") != nullptr; }));
    auto instrument = Exchange::FindInstrument("CMPF");

    // A quote subscription reaches the server through the program's port,
    // and the server's ticks reach the instrument.
    server.ClearCalls();
    instrument->SubscribeQuotes();
    // ManageQuoteFeed of this instrument (the login renews the process's
    // earlier subscriptions too).
    const auto quoteCalls = [&] {
        std::size_t n = 0;
        for (const auto& call : server.CallsOf(9))
            n += call.As<Remote::Calls::ManageQuoteFeed>()->Ticker == "CMPF";
        return n;
    };
    ASSERT_TRUE(runUntil([&] { return quoteCalls() > 0; }));
    EXPECT_EQ(quoteCalls(), 1u);
    auto feed = std::make_shared<Remote::FeedResponse>();
    Remote::FeedSubscriptionData entry;
    entry.RequestId = Remote::RemoteDataFeed::Instance().GetInstrumentFeed(*instrument).GetRequestId();
    entry.Tick.Mask = Exchange::Tick::BidBit;
    entry.Tick.Bid = Remote::Decimal::FromDouble(123.5, Remote::Decimal::OutOfRange::Throw);
    feed->Subscriptions.push_back(entry);
    server.QueuePacket(feed, "bob");
    EXPECT_TRUE(runUntil([&] { return instrument->Bid.Get() == 123.5; }));

    client->StopSession();
    runUntil([&] { return !client->IsThreadAlive(); });
    loop.RunPending();
    client->Shutdown();
}

TEST_F(Composition, TheInstrumentDeskFillsTicksTakesDropsAndKeepsItsRowsOverAReconnect)
{
    ASSERT_TRUE(ProgramStart::Started());
    Platform::Ui::UiLoop loop;
    Platform::Ui::WindowManager windows(loop);
    Platform::Html::Engine engine(loop);
    engine.SetFormsFolder(Colvane::GetFormsFolder());
    Colvane::ScopedProgramWiring wiring(loop, windows, engine);

    // The toolbar's "Instruments" has its class and process.
    const auto& commands = Visual::MainToolbar::Commands();
    const auto command = std::find_if(commands.begin(), commands.end(),
                                      [](const auto& c) { return std::string(c.id) == "instrumentDesk"; });
    ASSERT_NE(command, commands.end());
    EXPECT_TRUE(Visual::MainToolbar::IsAvailable(*command));

    TestPki::Pki pki;
    SimServer::Options options;
    options.CertificateFile = pki.MakeServer().string();
    options.CaFile = pki.CaFile().string();
    options.Market = SimServer::Market::MarketOptions{};
    options.Market->Seed = 30;
    options.Market->Tick = std::chrono::milliseconds(50);
    SimServer::Server server(options);
    server.AddUser("carol", {.Rights = {"trader"}});
    server.Start();
    auto settings = Core::Settings::GetInstance();
    settings->SetMode(Core::bomWork);
    settings->UseServerOverride.Set(true);
    settings->ServerIP.Set("127.0.0.1");
    settings->ServerPort.Set(server.Port());
    auto client = Remote::Client::GetInstance();
    client->ListSource().Url.clear();
    client->Init(loop.Poster());
    client->Username.Set("carol");
    client->CertFile.Set(pki.MakeClient("carol").string());
    client->CertPassword.Set("");
    const auto runUntil = [&](const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done() && std::chrono::steady_clock::now() < deadline)
            loop.RunFor(std::chrono::milliseconds(5));
        return done();
    };
    ASSERT_TRUE(client->Connect());
    ASSERT_TRUE(runUntil([] { return !Remote::RemoteDataFeed::Instance().DefaultInstruments().empty(); }));

    // What the toolbar runs builds the desk, filled from the default list.
    Core::Meta::IClassInfo* deskClass = Core::Meta::BizObjFactory::Instance().FindClassInfo("InstrumentDesk", true);
    auto show = std::dynamic_pointer_cast<Core::BuildObjectPrc>(deskClass->FindProcess(command->process, true));
    ASSERT_NE(show, nullptr);
    auto desk = std::dynamic_pointer_cast<Desks::InstrumentDesk>(show->BuildObject(nullptr));
    ASSERT_NE(desk, nullptr);
    const std::size_t listed = Remote::RemoteDataFeed::Instance().DefaultInstruments().size();
    ASSERT_GT(listed, 2u);
    EXPECT_EQ(desk->Items.GetCount(), listed);
    auto itemAt = [&](std::size_t i) {
        return std::static_pointer_cast<Desks::InstrumentDeskItem>(desk->Items.GetObjectAt(i));
    };
    // The quotes of the desk's instruments move.
    auto quotes = [&] {
        std::vector<double> q;
        for (std::size_t i = 0; i < desk->Items.GetCount(); ++i)
            if (auto instrument = itemAt(i)->Ticker.Get())
                q.insert(q.end(), {instrument->Bid.Get(), instrument->Ask.Get(), instrument->Last.Get()});
        return q;
    };
    const auto moved = [&](const std::vector<double>& before) {
        const std::vector<double> now = quotes();
        std::size_t changed = 0;
        for (std::size_t i = 0; i < now.size() && i < before.size(); ++i)
            changed += now[i] != before[i] ? 1 : 0;
        return changed >= 3;
    };
    std::vector<double> before = quotes();
    EXPECT_TRUE(runUntil([&] { return moved(before); }));

    // Dropped on the desk through the program's resolver: an instrument not
    // on it yet is added at the end, one already there is not.
    std::shared_ptr<Exchange::Instrument> extra;
    for (std::size_t i = 0; i < desk->Items.GetCount() && !extra; ++i)
        for (std::size_t d = 0; d < itemAt(i)->Ticker.Get()->Derived.GetCount() && !extra; ++d) {
            auto derived =
                std::static_pointer_cast<Exchange::Instrument>(itemAt(i)->Ticker.Get()->Derived.GetObjectAt(d));
            bool onDesk = false;
            for (std::size_t j = 0; j < desk->Items.GetCount(); ++j)
                onDesk |= itemAt(j)->Ticker.Get() == derived;
            if (!onDesk)
                extra = derived;
        }
    ASSERT_NE(extra, nullptr);
    const std::string first = itemAt(0)->Ticker.Get()->Ticker.Get();
    auto drop = deskClass->FindProcess("Drop", true);
    drop->GetAttr("DragData")
        .SetString("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<DragData><Item Ticker=\"" + extra->Ticker.Get() +
                   "\"/><Item Ticker=\"" + first + "\"/></DragData>");
    Core::ProcessCall call = Core::ProcessCall::ProcessCallForObject("InstrumentDesk", desk, desk, 0);
    call.Execute(drop);
    ASSERT_EQ(desk->Items.GetCount(), listed + 1);
    EXPECT_EQ(itemAt(listed)->Ticker.Get(), extra);
    // Dropped on anything but a desk: refused, nothing added.
    const auto row = itemAt(0);
    Core::ProcessCall wrong = Core::ProcessCall::ProcessCallForObject("InstrumentDeskItem", row, row, 0);
    std::vector<std::string> messages;
    try {
        drop->Run(wrong, row, messages);
        ADD_FAILURE() << "a drop on an item was taken";
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find("Wrong object provided - InstrumentDeskItem"), std::string::npos)
            << e.what();
    }
    EXPECT_EQ(desk->Items.GetCount(), listed + 1);

    // The server drops the connection; the client logs in again: the same
    // rows, nothing twice, and they tick again.
    std::vector<std::shared_ptr<Desks::InstrumentDeskItem>> rows;
    for (std::size_t i = 0; i < desk->Items.GetCount(); ++i)
        rows.push_back(itemAt(i));
    server.ClearCalls();
    server.DropAllConnections();
    ASSERT_TRUE(runUntil([&] { return server.CallsOf(9).size() >= rows.size(); }));  // ManageQuoteFeed again
    ASSERT_EQ(desk->Items.GetCount(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(itemAt(i), rows[i]);
    before = quotes();
    EXPECT_TRUE(runUntil([&] { return moved(before); }));

    client->StopSession();
    runUntil([&] { return !client->IsThreadAlive(); });
    loop.RunPending();
    client->Shutdown();
}

TEST_F(Composition, TheServersAccountPacketsReachTheMoneyProcessorAndAReconnectRebuildsThemOnce)
{
    ASSERT_TRUE(ProgramStart::Started());
    Platform::Ui::UiLoop loop;
    Platform::Ui::WindowManager windows(loop);
    Platform::Html::Engine engine(loop);
    engine.SetFormsFolder(Colvane::GetFormsFolder());
    Colvane::ScopedProgramWiring wiring(loop, windows, engine);

    // The toolbar's "Accounts" has its class and process.
    const auto& commands = Visual::MainToolbar::Commands();
    const auto command =
        std::find_if(commands.begin(), commands.end(), [](const auto& c) { return std::string(c.id) == "accounts"; });
    ASSERT_NE(command, commands.end());
    EXPECT_TRUE(Visual::MainToolbar::IsAvailable(*command));
    // The feeds renew their subscriptions after the accounts have been
    // restored: the only step of the session's last list.
    EXPECT_EQ(Remote::SessionServices::Instance().Resubscribe.size(), 1u);

    TestPki::Pki pki;
    SimServer::Options options;
    options.CertificateFile = pki.MakeServer().string();
    options.CaFile = pki.CaFile().string();
    SimServer::Server server(options);
    server.AddUser("erin", {.Rights = {"trader"}});
    server.Start();
    const auto dec = [](double v) { return Remote::Decimal::FromDouble(v, Remote::Decimal::OutOfRange::Throw); };
    // What a login delivers: boards, a futures, two accounts with a position each.
    const auto loginPackets = [&] {
        auto boards = std::make_shared<Remote::SecBoardsResponse>();
        boards->Boards = {{4, "FORTS"}};
        auto list = std::make_shared<Remote::InitialInstrumentsResponse>();
        Exchange::InstrumentDataEx futures;
        futures.Type = Exchange::InstrumentType::Futures;
        futures.Ticker = "ACCF";
        futures.BoardCode = "4";
        futures.PriceStep = dec(1);
        list->Instruments.push_back(futures);
        Remote::PacketList packets{boards, list};
        for (const char* number : {"ACC-1", "ACC-2"}) {
            auto account = std::make_shared<Remote::AddAccountResponse>();
            account->Account.Number = number;
            account->Account.Money = dec(1000);
            account->Account.AllowTransaction = true;
            Remote::PositionData position;
            position.Ticker = "ACCF";
            position.Shares = dec(number == std::string("ACC-1") ? 2 : -1);
            position.OpenPrice = dec(100);
            account->Positions.push_back(position);
            packets.push_back(account);
        }
        return packets;
    };
    server.QueuePackets(loginPackets(), "erin");

    auto settings = Core::Settings::GetInstance();
    settings->SetMode(Core::bomWork);
    settings->UseServerOverride.Set(true);
    settings->ServerIP.Set("127.0.0.1");
    settings->ServerPort.Set(server.Port());
    auto client = Remote::Client::GetInstance();
    client->ListSource().Url.clear();
    client->Init(loop.Poster());
    client->Username.Set("erin");
    client->CertFile.Set(pki.MakeClient("erin").string());
    client->CertPassword.Set("");
    const auto runUntil = [&](const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done() && std::chrono::steady_clock::now() < deadline)
            loop.RunFor(std::chrono::milliseconds(5));
        return done();
    };
    auto mp = Exchange::MoneyProcessor::GetInstance();
    ASSERT_TRUE(client->Connect());
    ASSERT_TRUE(runUntil([&] { return mp->Accounts.GetSize() == 2 && client->Connected.Get(); }));
    EXPECT_EQ(mp->AllPositions.GetSize(), 2u);
    ASSERT_EQ(mp->AggPositions.GetSize(), 1u);
    EXPECT_DOUBLE_EQ(mp->AggPositions.At(0)->Delta.Get(), 1);
    // A dropped item's account is found among them.
    Visual::ProgramDropResolver resolver;
    EXPECT_EQ(resolver.FindAccount("ACC-2"), mp->FindAccount("ACC-2"));
    EXPECT_EQ(resolver.FindAccount("ACC-9"), nullptr);

    // An account update and a position change from the server.
    auto update = std::make_shared<Remote::UpdateAccountResponse>();
    update->Account = "ACC-1";
    update->ChangedMask = Remote::UpdateAccountResponse::MoneyBit | Remote::UpdateAccountResponse::FeeBit;
    update->Money = dec(1200);
    update->Fee = dec(3.5);
    auto position = std::make_shared<Remote::PositionResponse>();
    position->Account = "ACC-1";
    position->Position.Ticker = "ACCF";
    position->Position.Shares = dec(5);
    server.QueuePackets({update, position}, "erin");
    ASSERT_TRUE(runUntil([&] { return mp->FindAccount("ACC-1")->Fee.Get() == 3.5; }));
    EXPECT_DOUBLE_EQ(mp->FindAccount("ACC-1")->Money.Get(), 1200);
    ASSERT_TRUE(runUntil([&] { return mp->AggPositions.GetSize() == 1 && mp->AggPositions.At(0)->Delta.Get() == 4; }));

    // ACC-2 hidden; the server drops the connection and the client logs in
    // again: the accounts once each, ACC-2 still hidden.
    mp->FindAccount("ACC-2")->ShowPositions = false;
    EXPECT_EQ(mp->AllPositions.GetSize(), 1u);
    server.DropAllConnections();
    ASSERT_TRUE(runUntil([&] { return !client->Connected.Get(); }));
    server.QueuePackets(loginPackets(), "erin");
    ASSERT_TRUE(runUntil([&] { return client->Connected.Get() && mp->Accounts.GetSize() == 2; }));
    loop.RunFor(std::chrono::milliseconds(50));
    EXPECT_EQ(mp->Accounts.GetSize(), 2u);
    EXPECT_TRUE(mp->FindAccount("ACC-1")->ShowPositions.Get());
    EXPECT_FALSE(mp->FindAccount("ACC-2")->ShowPositions.Get());
    ASSERT_EQ(mp->AllPositions.GetSize(), 1u);
    EXPECT_EQ(mp->AllPositions.At(0)->Account.Get()->Number.Get(), "ACC-1");
    ASSERT_EQ(mp->AggPositions.GetSize(), 1u);
    EXPECT_DOUBLE_EQ(mp->AggPositions.At(0)->Delta.Get(), 2);

    client->StopSession();
    runUntil([&] { return !client->IsThreadAlive(); });
    loop.RunPending();
    client->Shutdown();
}

TEST_F(Composition, EveryClassHasItsMetadataAndEveryStoredClassItsMapper)
{
    ASSERT_TRUE(ProgramStart::Started());
    auto& factory = Core::Meta::BizObjFactory::Instance();

    std::size_t classes = 0;
    factory.ForEachClass([&](Core::Meta::IClassInfo& info) {
        ++classes;
        EXPECT_TRUE(info.IsInitialized()) << info.GetName();
    });
    EXPECT_GT(classes, 20u);

    // Every class the metadata names (objects and the classes of their
    // processes) is one the program has.
    const std::string metainfo = Core::ResourceData::Load("metainfo", "xml");
    const std::set<std::string> described = Matches(metainfo, std::regex(R"re(\bClass="([^"]+)")re"));
    EXPECT_GT(described.size(), 10u);
    for (const std::string& name : described)
        EXPECT_NE(factory.FindClassInfo(name, false), nullptr) << name << " is described but not registered";

    // Every table of the local database whose class the program has is
    // stored through that class's mapper.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(Colvane::GetDatabasePath().c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "select name from sqlite_master where type = 'table'", -1, &stmt, nullptr),
              SQLITE_OK);
    std::vector<std::string> stored;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        const std::string table = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
        if (factory.FindClassInfo(table, false))
            stored.push_back(table);
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    EXPECT_GE(stored.size(), 5u);
    for (const std::string& table : stored)
        EXPECT_NE(factory.FindClassInfo(table)->GetMapper(), nullptr) << table << " has a table but no mapper";
}

TEST_F(Composition, TheModulesAreInstalledWithTheProgramsServicesAndTheirHooksActOnThem)
{
    ASSERT_TRUE(ProgramStart::Started());
    // The composition root's services are the process's own objects.
    const Domain::Services& services = Colvane::ProgramServices();
    EXPECT_EQ(services.Instruments(), Exchange::InstrumentProvider::GetInstance());
    EXPECT_EQ(&services.Feed(), &Remote::RemoteDataFeed::Instance());
    EXPECT_EQ(services.Money(), Exchange::MoneyProcessor::GetInstance());
    EXPECT_EQ(services.Orders(), Exchange::OrderProcessor::GetInstance());
    EXPECT_EQ(&services.Prices(), &Exchange::PriceModel::Instance());
    EXPECT_EQ(services.Server().get(), &Remote::ServerPort::Instance());

    // The views the program makes from its panes use them too.
    const Domain::Services paneServices[] = {Exchange::MarketDepthView::Create()->GetServices(),
                                             Desks::InstrumentDesk::Create()->GetServices(),
                                             Exchange::OHLCChart::Create()->GetServices()};
    for (const Domain::Services& pane : paneServices) {
        EXPECT_EQ(pane.Instruments(), Exchange::InstrumentProvider::GetInstance());
        EXPECT_EQ(&pane.Feed(), &Remote::RemoteDataFeed::Instance());
        EXPECT_EQ(pane.Money(), Exchange::MoneyProcessor::GetInstance());
        EXPECT_EQ(pane.Orders(), Exchange::OrderProcessor::GetInstance());
    }

    // The hooks the modules installed with the program's session act on
    // them: an order packet reaches the order processor and a login empties
    // it; the feed calls the server through the program's port and an ended
    // connection drops the margin request it left waiting.
    Remote::SessionServices& session = Remote::SessionServices::Instance();
    Remote::PacketHandlerRegistry packets;
    for (const auto& registerHandlers : session.RegisterPacketHandlers)
        registerHandlers(packets);
    auto orders = Exchange::OrderProcessor::GetInstance();
    EXPECT_EQ(Exchange::MoneyProcessor::GetInstance()->Orders(), orders);
    EXPECT_EQ(Exchange::MoneyProcessor::GetInstance()->Server().Lock(), Remote::ServerPort::Shared());
    Remote::AddOrderResponse order;
    order.Order.OrderId = Core::Uuid::New();
    order.Order.Ticker = "SERVICESX";
    order.Order.Account = "SRV-1";
    order.Order.Status = Exchange::OrderStatusType::Pending;
    packets.RunPacketHandler(order);
    EXPECT_NE(orders->ActiveOrders.Find(order.Order.OrderId), nullptr);
    for (const auto& reset : session.ResetForLogin)
        reset();
    EXPECT_EQ(orders->ActiveOrders.Find(order.Order.OrderId), nullptr);

    std::vector<Remote::SessionCall> calls;
    auto previous = std::exchange(Remote::ServerPort::Instance().Call,
                                  [&calls](const Remote::SessionCall& call) { calls.push_back(call); });
    sigslot::signal<double> margin;
    Remote::RemoteDataFeed::Instance().CalcGM(1, "SRV-1", {}, margin);
    Remote::ServerPort::Instance().Call = std::move(previous);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<Remote::Calls::CalcGM>(calls[0]));
    EXPECT_EQ(Remote::RemoteDataFeed::Instance().PendingGMCount(), 1u);
    for (const auto& disconnected : session.Disconnected)
        disconnected();
    EXPECT_EQ(Remote::RemoteDataFeed::Instance().PendingGMCount(), 0u);
}

}  // namespace
