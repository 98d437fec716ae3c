#pragma once
// The accounts' tests: the catalogue with a futures and its calls, an index
// and an equity on "CBOE" with calls, the instruments, accounts and orders
// modules installed with a session, a money processor, an order processor
// and a server port of their own, and the calls they send. The fixtures of
// views that still reach the process's processors (the calculators, the
// charts) install the modules with those instead, and the fixture's port.
#include <memory>
#include <string>
#include <vector>

#include <boost/date_time/posix_time/posix_time.hpp>
#include <gtest/gtest.h>

#include "ClientBizObjLib/Accounting/MoneyProcessor.h"
#include "ClientBizObjLib/Accounting/Module.h"
#include "ClientBizObjLib/Execution/Module.h"
#include "ClientBizObjLib/Instruments/InstrumentAttr.h"
#include "ClientBizObjLib/Instruments/Option.h"
#include "ClientBizObjLib/Instruments/RemoteDataFeed.h"
#include "Protocol/Packets/PacketHandlerRegistry.h"
#include "Protocol/Packets/Packets.h"
#include "Protocol/Session/ServerPort.h"
#include "Protocol/Session/SessionServices.h"
#include "tests/ClientBizObjLib/Instruments/Records.h"
#include "tests/ClientBizObjLib/Support/ProcessServices.h"

namespace AccountingTest {

using namespace InstrumentsTest;
using Exchange::Account;
using Exchange::AggPosition;
using Exchange::MoneyProcessor;
using Exchange::OrderProcessor;
using Exchange::Position;

class AccountingFixture : public ::testing::Test {
protected:
    enum class Processors { Own, Process };
    explicit AccountingFixture(Processors processors = Processors::Own)
        : orders(processors == Processors::Own ? ServicesTest::OwnOrders() : OrderProcessor::GetInstance()),
          mp(processors == Processors::Own ? ServicesTest::OwnMoney() : MoneyProcessor::GetInstance())
    {}

    static void SetUpTestSuite()
    {
        RegisterClasses();
        static const bool registered = [] {
            Core::Meta::RegisterClasses(Domain::ExecutionClasses());
            Core::Meta::RegisterClasses(Domain::AccountingClasses());
            Core::Meta::BizObjFactory::Instance().InitializeClasses();
            return true;
        }();
        (void)registered;
    }

    void SetUp() override
    {
        Core::GetTimeService().SetTime(boost::posix_time::second_clock::local_time());
        port->Call = [this](const Remote::SessionCall& call) { calls.push_back(call); };
        port->HasRight = [this](const std::string& right) { return rights.count(right) != 0; };
        port->DefaultAccountName = [this] { return defaultAccount; };
        port->UserName = [this] { return userName; };
        const Domain::Services services = Services();
        Domain::InstrumentsModule().install(session, services);
        Domain::AccountingModule().install(session, services);
        Domain::ExecutionModule().install(session, services);
        for (const auto& registerHandlers : session.RegisterPacketHandlers)
            registerHandlers(packets);
        Catalogue();
        Remote::RemoteDataFeed::Instance().DropPendingGM();
        Login();
    }
    void TearDown() override
    {
        mp->ShowSettlPrice.Set(false, true);
        mp->PosVolatility.Set(false, true);
        mp->SetMode(Core::bomCreated);
        Login();
        Exchange::StrategyHandOver::Instance() = {};
    }

    // The services the modules were installed with.
    Domain::Services Services() const { return ServicesTest::AccountServices(port, orders, mp); }

    // What the session does at each login: the accounts' reset steps.
    void Login()
    {
        for (const auto& step : session.ResetForLogin)
            step();
    }
    void LoginComplete()
    {
        for (const auto& step : session.LoginCompleted)
            step();
        for (const auto& step : session.Resubscribe)
            step();
    }

    void Handle(const Remote::IPacket& packet) { packets.RunPacketHandler(packet); }

    // FUT (futures, step 1) with calls FUTC100, FUTC110; IDX (index);
    // EQ (equity on CBOE) with calls EQC50.
    void Catalogue()
    {
        Remote::SecBoardsResponse boards;
        boards.Boards = {{4, "FORTS"}, {7, "CBOE"}};
        Handle(boards);
        Remote::InitialInstrumentsResponse list;
        InstrumentDataEx f = FuturesRecord("FUT", InDays(90));
        f.Derived.push_back(Group("FUTC", InDays(60), false, {100, 110}));
        list.Instruments.push_back(f);
        list.Instruments.push_back(Underlying(InstrumentType::Index, "IDX"));
        InstrumentDataEx eq = Underlying(InstrumentType::Equity, "EQ", "7");
        eq.Derived.push_back(Group("EQC", InDays(60), false, {50}, "7"));
        list.Instruments.push_back(eq);
        Handle(list);
        Instr("FUT")->Last = 105.0;
        Instr("EQ")->Last = 50.0;
        for (const char* option : {"FUTC100", "FUTC110", "EQC50"})
            Instr(option)->Volatility = 30.0;
    }
    static std::shared_ptr<Exchange::Instrument> Instr(const std::string& ticker)
    {
        return Exchange::FindInstrument(ticker);
    }

    static Remote::PositionData Pos(const std::string& ticker, double shares, double openPrice = 100, double vm = 0,
                                    const std::string& group = {})
    {
        Remote::PositionData p;
        p.Ticker = ticker;
        p.Shares = Dec(shares);
        p.OpenPrice = Dec(openPrice);
        p.VM = Dec(vm);
        p.Group = group;
        p.OpenDate = InDays(-3);
        p.ChangeDate = InDays(-1);
        return p;
    }
    static Remote::AddAccountResponse AccountPacket(const std::string& number, bool allow,
                                                    std::vector<Remote::PositionData> positions = {})
    {
        Remote::AddAccountResponse packet;
        packet.Account.Number = number;
        packet.Account.ClientName = "Client " + number;
        packet.Account.Money = Dec(200);
        packet.Account.MoneyFree = Dec(50);
        packet.Account.MoneyOld = Dec(160);
        packet.Account.MoneyBalance = Dec(7);
        packet.Account.GM = Dec(40);
        packet.Account.VM = Dec(-10);
        packet.Account.CoeffGM = Dec(1);
        packet.Account.TransactionCount = 4;
        packet.Account.AllowTransaction = allow;
        packet.Positions = std::move(positions);
        return packet;
    }
    void PositionPacket(const std::string& account, const Remote::PositionData& position)
    {
        Remote::PositionResponse packet;
        packet.Account = account;
        packet.Position = position;
        Handle(packet);
    }

    std::vector<std::string> Shown() const
    {
        std::vector<std::string> tickers;
        for (const auto& p : mp->AllPositions)
            tickers.push_back(p->GetChecked()->Ticker.Get() + "@" + p->Account.Get()->Number.Get());
        return tickers;
    }
    std::shared_ptr<AggPosition> Book(const std::string& underlying) const
    {
        for (const auto& book : mp->AggPositions)
            if (book->Ticker.Get() && book->Ticker.Get()->Ticker.Get() == underlying)
                return book;
        return nullptr;
    }
    template <class Call>
    std::vector<Call> Sent() const
    {
        std::vector<Call> found;
        for (const auto& call : calls)
            if (const auto* c = std::get_if<Call>(&call))
                found.push_back(*c);
        return found;
    }

    std::vector<Remote::SessionCall> calls;
    std::set<std::string> rights;
    std::string defaultAccount;
    std::string userName;
    std::shared_ptr<Remote::ServerPort> port = ServicesTest::OwnPort();
    std::shared_ptr<OrderProcessor> orders;
    std::shared_ptr<MoneyProcessor> mp;
    Remote::SessionServices session;
    Remote::PacketHandlerRegistry packets;
};

}  // namespace AccountingTest
