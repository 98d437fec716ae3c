// The program's whole packet handler table after its own start-up: every
// packet identifier it handles, with its handlers in the order they run,
// against the table of the protocol's packets and who handles each.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ClientBizObjLib/ExecStrategy/StrategyProcessor.h"
#include "ClientBizObjLib/Accounting/HistoryViewer.h"
#include "ClientBizObjLib/Accounting/MMGuarantyViewer.h"
#include "ClientBizObjLib/Accounting/MoneyProcessor.h"
#include "ClientBizObjLib/Accounting/OrderStatusHistory.h"
#include "ClientBizObjLib/Calculators/DefVolatilityRefusals.h"
#include "ClientBizObjLib/Execution/OrderProcessor.h"
#include "ClientBizObjLib/Instruments/RemoteDataFeed.h"
#include "ClientBizObjLib/Schedule/SessionSchedule.h"
#include "Colvane/Remote/Client.h"
#include "Colvane/Shell/AppPaths.h"
#include "Colvane/Startup.h"
#include "Platform/Html/Engine.h"
#include "Platform/Ui/UiLoop.h"
#include "Platform/Ui/Window.h"
#include "Protocol/Packets/PacketHandlerRegistry.h"
#include "Protocol/Packets/Packets.h"
#include "tests/Colvane/Startup/ProgramStart.h"

namespace {

using namespace ColvaneTest;

// A handler by its name, and a factory binding the same member of the same
// object, to recognise it in the program's table.
struct KnownHandler {
    Remote::PacketId id;
    std::string name;
    std::unique_ptr<Remote::IPacketFactory> factory;
};

template <class Owner, class Class, class Response>
KnownHandler Known(std::string name, Owner* owner, void (Class::*handler)(const Response&))
{
    using Factory = Remote::PacketHandlerFactory<Response, Owner, void (Class::*)(const Response&)>;
    return {Response::Id, std::move(name), std::make_unique<Factory>(owner, handler)};
}

TEST(PacketTable, EveryPacketTheProgramHandlesHasTheHandlersOfTheProtocolsTable)
{
    ASSERT_TRUE(ProgramStart::Started());
    Platform::Ui::UiLoop loop;
    Platform::Ui::WindowManager windows(loop);
    Platform::Html::Engine engine(loop);
    engine.SetFormsFolder(Colvane::GetFormsFolder());
    Colvane::ScopedProgramWiring wiring(loop, windows, engine);
    auto client = Remote::Client::GetInstance();
    client->Init(loop.Poster());

    using namespace Remote;
    using Exchange::OrderProcessor;
    auto* feed = &RemoteDataFeed::Instance();
    auto* money = Exchange::MoneyProcessor::GetInstance().get();
    auto* orders = OrderProcessor::GetInstance().get();
    auto* history = Exchange::HistoryViewer::GetInstance().get();
    std::vector<KnownHandler> known;
    known.push_back(Known("Client::OnTime", client.get(), &Client::OnTime));
    known.push_back(Known("Client::OnLogin", client.get(), &Client::OnLogin));
    known.push_back(Known("Client::OnLoginComplete", client.get(), &Client::OnLoginComplete));
    known.push_back(Known("RemoteDataFeed::OnInitialInstruments", feed, &RemoteDataFeed::OnInitialInstruments));
    known.push_back(Known("RemoteDataFeed::OnInstrumentsUpdate", feed, &RemoteDataFeed::OnInstrumentsUpdate));
    known.push_back(Known("RemoteDataFeed::OnFeed", feed, &RemoteDataFeed::OnFeed));
    known.push_back(Known("Client::OnConsoleCommand", client.get(), &Client::OnConsoleCommand));
    known.push_back(Known("HistoryViewer::OnAccountHistory", history, &Exchange::HistoryViewer::OnAccountHistory));
    known.push_back(Known("MoneyProcessor::OnUpdateAccount", money, &Exchange::MoneyProcessor::OnUpdateAccount));
    known.push_back(Known("MoneyProcessor::OnPosition", money, &Exchange::MoneyProcessor::OnPosition));
    known.push_back(Known("OrderProcessor::AddTrade", orders,
                          static_cast<void (OrderProcessor::*)(const AddTradeResponse&)>(&OrderProcessor::AddTrade)));
    known.push_back(Known("OrderProcessor::AddOrder", orders,
                          static_cast<void (OrderProcessor::*)(const AddOrderResponse&)>(&OrderProcessor::AddOrder)));
    known.push_back(
        Known("OrderProcessor::UpdateOrder", orders,
              static_cast<void (OrderProcessor::*)(const UpdateOrderResponse&)>(&OrderProcessor::UpdateOrder)));
    known.push_back(Known("HistoryViewer::OnOrderHistory", history, &Exchange::HistoryViewer::OnOrderHistory));
    known.push_back(Known("HistoryViewer::OnTradeHistory", history, &Exchange::HistoryViewer::OnTradeHistory));
    known.push_back(Known("OrderStatusHistory::OnOrderStatusHistoryResponse",
                          Exchange::OrderStatusHistory::GetInstance().get(),
                          &Exchange::OrderStatusHistory::OnOrderStatusHistoryResponse));
    known.push_back(Known("MoneyProcessor::OnVMChanged", money, &Exchange::MoneyProcessor::OnVMChanged));
    known.push_back(Known("RemoteDataFeed::OnMarketDepthFeedCleared", feed, &RemoteDataFeed::OnMarketDepthFeedCleared));
    known.push_back(Known("Client::OnNewMessage", client.get(), &Client::OnNewMessage));
    known.push_back(Known("DefVolatilityRefusals::OnNewMessage", &Calculators::DefVolatilityRefusals::Instance(),
                          &Calculators::DefVolatilityRefusals::OnNewMessage));
    known.push_back(Known("MoneyProcessor::OnAddAccount", money, &Exchange::MoneyProcessor::OnAddAccount));
    known.push_back(Known("OrderProcessor::OnAddAccount", orders, &OrderProcessor::OnAddAccount));
    known.push_back(Known("MoneyProcessor::OnDeleteAccount", money, &Exchange::MoneyProcessor::OnDeleteAccount));
    known.push_back(Known("RemoteDataFeed::OnGM", feed, &RemoteDataFeed::OnGM));
    known.push_back(Known("MMGuarantyViewer::OnUpdateMMGuaranty", Exchange::MMGuarantyViewer::GetInstance().get(),
                          &Exchange::MMGuarantyViewer::OnUpdateMMGuaranty));
    known.push_back(Known("RemoteDataFeed::OnOHLC", feed, &RemoteDataFeed::OnOHLC));
    known.push_back(Known("MoneyProcessor::OnDefVolatility", money, &Exchange::MoneyProcessor::OnDefVolatility));
    known.push_back(Known("RemoteDataFeed::OnDeleteInstrument", feed, &RemoteDataFeed::OnDeleteInstrument));
    known.push_back(Known("Client::OnMsg2User", client.get(), &Client::OnMsg2User));
    known.push_back(Known("Client::OnWrongVersion", client.get(), &Client::OnWrongVersion));
    known.push_back(
        Known("SessionSchedule::OnSessionInfo", SessionSchedule::GetInstance().get(), &SessionSchedule::OnSessionInfo));
    known.push_back(Known("RemoteDataFeed::OnDefaultInstrument", feed, &RemoteDataFeed::OnDefaultInstrument));
    known.push_back(Known("RemoteDataFeed::OnTradeCalendar", feed, &RemoteDataFeed::OnTradeCalendar));
    known.push_back(Known("RemoteDataFeed::OnSecBoards", feed, &RemoteDataFeed::OnSecBoards));
    auto* strategies = ExecStrategy::StrategyProcessor::GetInstance().get();
    using ExecStrategy::StrategyProcessor;
    known.push_back(Known("StrategyProcessor::OnStrategyUpdate", strategies, &StrategyProcessor::OnStrategyUpdate));
    known.push_back(Known("StrategyProcessor::OnStrategyDeleted", strategies, &StrategyProcessor::OnStrategyDeleted));
    known.push_back(Known("StrategyProcessor::OnStrategyLog", strategies, &StrategyProcessor::OnStrategyLog));
    known.push_back(
        Known("StrategyProcessor::OnStrategyLogRequest", strategies, &StrategyProcessor::OnStrategyLogRequest));

    // The protocol's table: each identifier's one owner, but for these:
    // - 22, a new account: its orders and trades go to the order processor
    //   once the money processor has taken the account;
    // - 33, the trading session's schedule: the schedule's own object takes
    //   it, not the session client;
    // - 13, 14, 15 and 34 go to the execution strategies' list;
    // - 21, a server message: the volatility editors take the refusals of
    //   their saves once the message centre has the message.
    const std::map<int, std::vector<std::string>> expected = {
        {0, {"Client::OnTime"}},
        {1, {"Client::OnLogin"}},
        {2, {"Client::OnLoginComplete"}},
        {3, {"RemoteDataFeed::OnInitialInstruments"}},
        {4, {"RemoteDataFeed::OnInstrumentsUpdate"}},
        {5, {"RemoteDataFeed::OnFeed"}},
        {6, {"Client::OnConsoleCommand"}},
        {7, {"HistoryViewer::OnAccountHistory"}},
        {8, {"MoneyProcessor::OnUpdateAccount"}},
        {9, {"MoneyProcessor::OnPosition"}},
        {10, {"OrderProcessor::AddTrade"}},
        {11, {"OrderProcessor::AddOrder"}},
        {12, {"OrderProcessor::UpdateOrder"}},
        {13, {"StrategyProcessor::OnStrategyUpdate"}},
        {14, {"StrategyProcessor::OnStrategyDeleted"}},
        {15, {"StrategyProcessor::OnStrategyLog"}},
        {16, {"HistoryViewer::OnOrderHistory"}},
        {17, {"HistoryViewer::OnTradeHistory"}},
        {18, {"OrderStatusHistory::OnOrderStatusHistoryResponse"}},
        {19, {"MoneyProcessor::OnVMChanged"}},
        {20, {"RemoteDataFeed::OnMarketDepthFeedCleared"}},
        {21, {"Client::OnNewMessage", "DefVolatilityRefusals::OnNewMessage"}},
        {22, {"MoneyProcessor::OnAddAccount", "OrderProcessor::OnAddAccount"}},
        {23, {"MoneyProcessor::OnDeleteAccount"}},
        {25, {"RemoteDataFeed::OnGM"}},
        {26, {"MMGuarantyViewer::OnUpdateMMGuaranty"}},
        {27, {"RemoteDataFeed::OnOHLC"}},
        {28, {"MoneyProcessor::OnDefVolatility"}},
        {29, {"RemoteDataFeed::OnDeleteInstrument"}},
        {31, {"Client::OnMsg2User"}},
        {32, {"Client::OnWrongVersion"}},
        {33, {"SessionSchedule::OnSessionInfo"}},
        {34, {"StrategyProcessor::OnStrategyLogRequest"}},
        {35, {"RemoteDataFeed::OnDefaultInstrument"}},
        {36, {"RemoteDataFeed::OnTradeCalendar"}},
        {37, {"RemoteDataFeed::OnSecBoards"}},
    };

    // The program's table, each handler named by the one it binds.
    const PacketHandlerRegistry& table = client->PacketHandlers();
    std::map<int, std::vector<std::string>> handled;
    for (std::size_t id = 0; id < table.SlotCount(); ++id) {
        const auto packet = static_cast<PacketId>(id);
        for (std::size_t i = 0; i < table.HandlerCount(packet); ++i) {
            const IPacketFactory* factory = table.GetFactory(packet, i);
            std::string name = "an unknown handler";
            for (const KnownHandler& k : known)
                if (k.id == packet && factory->SameHandler(*k.factory))
                    name = k.name;
            handled[static_cast<int>(id)].push_back(name);
        }
    }
    EXPECT_EQ(handled, expected);
    client->Shutdown();
}

}  // namespace
