// The instrument desk: filled from the server's default list, one item per
// ticker, items whose ticker the server no longer lists dropped (but only
// against its complete list: a desk restored before login keeps its tickers
// and fills when the lists arrive), and a list sent again at reconnection
// changing nothing.
#include <sstream>

#include <boost/property_tree/ptree.hpp>
#include <boost/property_tree/xml_parser.hpp>
#include <gtest/gtest.h>

#include "ClientBizObjLib/Desks/InstrumentDesk.h"
#include "ClientBizObjLib/Desks/InstrumentDeskItem.h"
#include "ClientBizObjLib/Desks/Module.h"
#include "ClientBizObjLib/Instruments/Futures.h"
#include "ClientBizObjLib/Instruments/InstrumentAttr.h"
#include "ClientBizObjLib/Instruments/RemoteDataFeed.h"
#include "CoreObjLib/AttrSignal.h"
#include "CoreObjLib/Persistent/XML/SimpleXMLMapper.h"
#include "CoreObjLib/Persistent/XML/XmlMapperWriter.h"
#include "Protocol/Packets/PacketHandlerRegistry.h"
#include "Protocol/Packets/Packets.h"
#include "Protocol/Session/ServerPort.h"
#include "Protocol/Session/SessionServices.h"
#include "tests/ClientBizObjLib/Instruments/Records.h"
#include "tests/ClientBizObjLib/Support/ProcessServices.h"

namespace {

using namespace InstrumentsTest;
using Desks::InstrumentDesk;
using Desks::InstrumentDeskItem;

class InstrumentDeskTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        RegisterClasses();
        Core::Meta::RegisterClasses(Domain::DesksClasses());
        Core::Meta::BizObjFactory::Instance().InitializeClasses();
    }

    void SetUp() override
    {
        port->Call = [this](const Remote::SessionCall& call) { calls.push_back(call); };
        Domain::InstrumentsModule().install(session, ServicesTest::CatalogueServices(port));
        for (const auto& registerHandlers : session.RegisterPacketHandlers)
            registerHandlers(packets);
    }
    // A desk using the test's services.
    std::shared_ptr<InstrumentDesk> NewDesk() const
    {
        auto desk = InstrumentDesk::Create();
        desk->UseServices(ServicesTest::CatalogueServices(port));
        return desk;
    }

    void Handle(const Remote::IPacket& packet) { packets.RunPacketHandler(packet); }

    // Packet 3 with a futures per ticker.
    void List(const std::vector<std::string>& tickers)
    {
        Remote::InitialInstrumentsResponse list;
        for (const std::string& ticker : tickers)
            list.Instruments.push_back(FuturesRecord(ticker, InDays(90)));
        Handle(list);
    }
    // Packet 35: the lists' tickers.
    void Defaults(const std::vector<std::vector<std::string>>& lists)
    {
        Remote::DefaultInstrumentResponse packet;
        packet.Lists = lists;
        Handle(packet);
    }

    static std::vector<std::string> Tickers(const InstrumentDesk& desk)
    {
        std::vector<std::string> tickers;
        for (std::size_t i = 0; i < desk.Items.GetCount(); ++i) {
            auto item = std::static_pointer_cast<InstrumentDeskItem>(desk.Items.GetObjectAt(i));
            const Core::IValue* key = item->Ticker.GetKey();
            tickers.push_back(key ? key->GetString() : std::string());
        }
        return tickers;
    }
    std::vector<std::string> QuotesStarted() const
    {
        std::vector<std::string> tickers;
        for (const auto& call : calls)
            if (const auto* c = std::get_if<Remote::Calls::ManageQuoteFeed>(&call); c && c->On)
                tickers.push_back(c->Ticker);
        return tickers;
    }

    // The desk as the layout keeps it, and the desk read back from that.
    static std::string Saved(InstrumentDesk& desk)
    {
        boost::property_tree::ptree doc;
        Core::Persistent::XmlMapperWriter::SaveObject(desk, doc.add_child("Object", {}));
        std::ostringstream out;
        boost::property_tree::write_xml(out, doc);
        return out.str();
    }
    std::shared_ptr<InstrumentDesk> Restored(const std::string& xml) const
    {
        std::istringstream in(xml);
        boost::property_tree::ptree doc;
        boost::property_tree::read_xml(in, doc);
        auto desk = NewDesk();
        Core::Persistent::SimpleXMLMapper::LoadObject(doc.get_child("Object"), desk);
        return desk;
    }
    // A desk of items with these tickers, as a layout restores it.
    std::shared_ptr<InstrumentDesk> DeskOf(const std::vector<std::string>& tickers) const
    {
        auto desk = NewDesk();
        for (const std::string& ticker : tickers) {
            auto item = InstrumentDeskItem::Create();
            Core::Persistent::SimpleXMLMapper::SetLinkKey(item->Ticker, ticker);
            desk->Items.AddObject(item);
        }
        return Restored(Saved(*desk));
    }

    std::vector<Remote::SessionCall> calls;
    std::shared_ptr<Remote::ServerPort> port = ServicesTest::OwnPort();
    Remote::SessionServices session;
    Remote::PacketHandlerRegistry packets;
};

TEST_F(InstrumentDeskTest, AnEmptyDeskFillsFromTheDefaultListInItsOrderAndStartsTheQuotes)
{
    List({"IDA", "IDB", "IDC"});
    Defaults({{"IDC", "NOSUCH", "IDA"}, {"IDC"}});
    auto desk = NewDesk();
    EXPECT_EQ(desk->Caption.Get(), "Instrument desk");
    desk->SetMode(Core::bomWork);
    EXPECT_EQ(Tickers(*desk), (std::vector<std::string>{"IDC", "IDA"}));
    EXPECT_EQ(QuotesStarted(), (std::vector<std::string>{"IDC", "IDA"}));
    for (std::size_t i = 0; i < desk->Items.GetCount(); ++i)
        EXPECT_EQ(std::static_pointer_cast<InstrumentDeskItem>(desk->Items.GetObjectAt(i))->Desk.Get(), desk);
    // The caption and every ticker are kept with the layout.
    desk->Caption.Set("Mine");
    auto back = Restored(Saved(*desk));
    EXPECT_EQ(back->Caption.Get(), "Mine");
    EXPECT_EQ(Tickers(*back), Tickers(*desk));
}

TEST_F(InstrumentDeskTest, AnInstrumentIsOnTheDeskOnceAndTickersDifferingInCaseAreTwo)
{
    List({"ONCE", "Case1", "CASE1"});
    auto desk = NewDesk();
    desk->SetMode(Core::bomWork);
    const std::size_t before = desk->Items.GetCount();
    for (const char* ticker : {"ONCE", "Case1", "ONCE", "CASE1", "Case1"})
        desk->AddInstrument(Exchange::FindInstrument(ticker));
    const std::vector<std::string> all = Tickers(*desk);
    std::vector<std::string> added(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
    EXPECT_EQ(added, (std::vector<std::string>{"ONCE", "Case1", "CASE1"}));
}

TEST_F(InstrumentDeskTest, ItemsTheServerNoLongerListsAreDroppedAndADeskEmptiedSoStaysEmpty)
{
    List({"KEEP"});
    Defaults({{"KEEP"}});
    auto kept = DeskOf({"GONE1", "KEEP", "GONE2"});
    kept->SetMode(Core::bomWork);
    EXPECT_EQ(Tickers(*kept), (std::vector<std::string>{"KEEP"}));

    // None resolves: the desk ends empty, also when the lists come again.
    auto emptied = DeskOf({"GONE1", "GONE2"});
    emptied->SetMode(Core::bomWork);
    EXPECT_EQ(emptied->Items.GetCount(), 0u);
    List({"KEEP"});
    Defaults({{"KEEP"}});
    EXPECT_EQ(emptied->Items.GetCount(), 0u);
}

TEST_F(InstrumentDeskTest, ADeskTheTraderEmptiedIsNotFilledAgain)
{
    List({"EMA", "EMB"});
    Defaults({{"EMA", "EMB"}});
    auto desk = NewDesk();
    desk->SetMode(Core::bomWork);
    ASSERT_EQ(desk->Items.GetCount(), 2u);
    // Deleting edits the desk and puts it back into work mode.
    while (desk->Items.GetCount() > 0) {
        desk->SetMode(Core::bomEdit);
        desk->Items.DeleteObject(desk->Items.GetObjectAt(0));
        desk->SetMode(Core::bomWork);
    }
    Defaults({{"EMA", "EMB"}});
    EXPECT_EQ(desk->Items.GetCount(), 0u);
}

TEST_F(InstrumentDeskTest, AnExpiredInstrumentEmptiesItsItemWhichTheDeskThenDrops)
{
    List({"LIVE"});
    auto expired = Exchange::Futures::Create();
    expired->Ticker.Set("OLDF");
    expired->ExpDate.Set(InDays(-3));
    auto desk = NewDesk();
    desk->SetMode(Core::bomWork);
    desk->AddInstrument(Exchange::FindInstrument("LIVE"));
    desk->AddInstrument(expired);
    const std::vector<std::string> tickers = Tickers(*desk);
    ASSERT_GE(tickers.size(), 2u);
    EXPECT_EQ(tickers.back(), "");  // the expired one's item, emptied
    desk->SetMode(Core::bomCreated);
    desk->SetMode(Core::bomWork);
    EXPECT_EQ(Tickers(*desk), std::vector<std::string>(tickers.begin(), tickers.end() - 1));
}

// Needs a process of its own (as ctest runs every test): the catalogue has
// had no list yet.
TEST_F(InstrumentDeskTest, RestoredBeforeLoginTheDeskKeepsItsTickersAndFillsAfterLogin)
{
    if (Exchange::InstrumentProvider::GetInstance()->IsInstrumentListLoaded())
        GTEST_SKIP() << "the catalogue has had its list in this process already";
    auto desk = DeskOf({"EARLY", "UNLISTED"});
    const std::string layout = Saved(*desk);
    desk->SetMode(Core::bomWork);
    EXPECT_EQ(Tickers(*desk), (std::vector<std::string>{"EARLY", "UNLISTED"}));
    EXPECT_EQ(Saved(*desk), layout);  // saved again unchanged before login
    auto early = std::static_pointer_cast<InstrumentDeskItem>(desk->Items.GetObjectAt(0));
    EXPECT_EQ(early->Ticker.Get(), nullptr);  // shows nothing yet
    // An empty desk opened before login.
    auto fresh = NewDesk();
    fresh->SetMode(Core::bomWork);

    // What follows the item's instrument hears of it when it arrives.
    int notices = 0;
    Core::ConnectionGuard guard;
    Core::Subscribe(
        early->Ticker, [&](const Core::IAttrChangedInfo&) { ++notices; }, guard.Get());

    List({"EARLY", "OTHER"});
    EXPECT_EQ(Tickers(*desk), (std::vector<std::string>{"EARLY"}));
    ASSERT_NE(early->Ticker.Get(), nullptr);
    EXPECT_EQ(notices, 1);
    EXPECT_EQ(QuotesStarted(), (std::vector<std::string>{"EARLY"}));
    EXPECT_EQ(fresh->Items.GetCount(), 0u);
    // The default list arrives after the instruments: a desk with items
    // keeps them, the empty one fills.
    Defaults({{"OTHER", "EARLY"}});
    EXPECT_EQ(Tickers(*desk), (std::vector<std::string>{"EARLY"}));
    EXPECT_EQ(Tickers(*fresh), (std::vector<std::string>{"OTHER", "EARLY"}));
}

TEST_F(InstrumentDeskTest, TheListsSentAgainAtReconnectionKeepTheItemsWithoutDuplicates)
{
    List({"RCA", "RCB"});
    Defaults({{"RCA", "RCB"}});
    auto desk = NewDesk();
    desk->SetMode(Core::bomWork);
    const auto first = desk->Items.GetObjectAt(0);
    const auto tickers = Tickers(*desk);
    int notices = 0;
    Core::ConnectionGuard guard;
    auto item = std::static_pointer_cast<InstrumentDeskItem>(first);
    Core::Subscribe(
        item->Ticker, [&](const Core::IAttrChangedInfo&) { ++notices; }, guard.Get());

    List({"RCA", "RCB"});
    Defaults({{"RCA", "RCB"}});
    EXPECT_EQ(Tickers(*desk), tickers);
    EXPECT_EQ(desk->Items.GetObjectAt(0), first);
    EXPECT_EQ(notices, 0);  // the rows are not redrawn for the same instrument
}

}  // namespace
