// The market depth view and its order entry: the rows follow the book and
// the own volume, the order line and the row clicks place and cancel
// orders, and the view keeps an account across logins.
#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <random>
#include <stdexcept>
#include <tuple>

#include <fmt/format.h>

#include "ClientBizObjLib/Execution/OrderProcessor.h"
#include "ClientBizObjLib/MarketDepth/MarketDepthOrder.h"
#include "ClientBizObjLib/MarketDepth/MarketDepthOrderPrc.h"
#include "ClientBizObjLib/MarketDepth/MarketDepthView.h"
#include "ClientBizObjLib/MarketDepth/Module.h"
#include "CoreObjLib/AttrSignal.h"
#include "tests/CoreObjLib/Foundation/LogCapture.h"
#include "CoreObjLib/Process/MessageList.h"
#include "CoreObjLib/Process/UiHost.h"
#include "CoreObjLib/Process/VisualActions.h"
#include "CoreObjLib/ProcessCall.h"
#include "Platform/Ui/Screen.h"
#include "Platform/Ui/UiLoop.h"
#include "tests/ClientBizObjLib/Accounting/AccountingFixture.h"

namespace {

using namespace AccountingTest;
using Exchange::ClientOrder;
using Exchange::FullOrderData;
using Exchange::MarketDepthOrder;
using Exchange::MarketDepthOrderPrc;
using Exchange::MarketDepthRecord;
using Exchange::MarketDepthView;
using Exchange::MarketDepthViewRecord;
using Exchange::OrderProcessor;
using Exchange::OrderStatusType;

class MarketDepthFixture : public AccountingFixture {
protected:
    static void SetUpTestSuite()
    {
        AccountingFixture::SetUpTestSuite();
        static const bool registered = [] {
            Core::Meta::RegisterClasses(Domain::MarketDepthClasses());
            Core::Meta::BizObjFactory::Instance().InitializeClasses();
            // The question's title, as the program's metadata gives it.
            Core::Meta::BizObjFactory::Instance().LoadMetainfo(R"(<Metainfo><Object Class="MessageList"><Strings>
                <String name="CancelOrdersTitle">Cancel this orders?</String></Strings></Object></Metainfo>)");
            return true;
        }();
        (void)registered;
    }
    void SetUp() override
    {
        AccountingFixture::SetUp();
        Handle(AccountPacket("SIM-01", true));
        Handle(AccountPacket("SIM-02", false));
        Instr("FUT")->Last = 0.0;
        Depth().Clear();
        Visual::GetHeadlessUiHost().Reset();
        calls.clear();
    }
    void TearDown() override
    {
        Depth().Clear();
        Visual::GetHeadlessUiHost().Reset();
        AccountingFixture::TearDown();
    }

    static Exchange::MarketDepth& Depth() { return Instr("FUT")->GetMarketDepth(); }
    static void Level(std::int64_t id, double price, double volume, bool isBuy)
    {
        Depth().Apply(id, MarketDepthRecord{Dec(price), Dec(volume), isBuy});
    }
    // A working order of FUT placed by the trader (pending, with a number).
    std::shared_ptr<ClientOrder> Working(double price, double shares, const std::string& account = "SIM-01",
                                         std::int64_t id = 0)
    {
        static std::int64_t next = 5000;
        FullOrderData r;
        r.OrderId = Core::Uuid::New();
        r.Ticker = "FUT";
        r.Account = account;
        r.Price = Dec(price);
        r.Shares = Dec(shares);
        r.SharesRest = Dec(shares);
        r.Status = OrderStatusType::Pending;
        r.ID = id != 0 ? id : ++next;
        r.CreationDate = InDays(0);
        orders->AddOrder(r);
        for (const auto& order : orders->ActiveOrders)
            if (order->GetOID() == r.OrderId)
                return order;
        throw std::runtime_error("order not filed");
    }
    void Finish(const std::shared_ptr<ClientOrder>& order, OrderStatusType::Enum status)
    {
        orders->UpdateOrder(order->GetOID(), "", order->ID.Get(), status, 0);
    }
    std::shared_ptr<MarketDepthView> View() { return CreateForTicker("FUT", 0, 0); }
    // A view of the ticker using the fixture's services.
    std::shared_ptr<MarketDepthView> CreateForTicker(const std::string& ticker, double price, double shares)
    {
        return MarketDepthView::CreateForTicker(ticker, price, shares, Services());
    }
    // The row at the price of the book's level (null without the level or row).
    static std::shared_ptr<MarketDepthViewRecord> RowOf(const MarketDepthView& view, std::int64_t levelId)
    {
        const auto level = Depth().GetRecords().find(levelId);
        if (level == Depth().GetRecords().end())
            return nullptr;
        return view.Records.FindByKey(MarketDepthView::RowKey(level->second.Price.ToDouble()));
    }
    static MarketDepthViewRecord& Row(const MarketDepthView& view, std::int64_t levelId)
    {
        auto row = RowOf(view, levelId);
        if (!row)
            throw std::runtime_error(fmt::format("no row of level {}", levelId));
        return *row;
    }
    static std::shared_ptr<MarketDepthViewRecord> RowAt(const MarketDepthView& view, double price)
    {
        return view.Records.FindByKey(MarketDepthView::RowKey(price));
    }
    // Whether the row shows the level: its side and volume.
    static bool Shows(const MarketDepthViewRecord& row, const MarketDepthRecord& level)
    {
        const double volume = level.Volume.ToDouble();
        return (row.Status.Get() & 3) == (level.IsBuy ? 1 : 2) &&
            (level.IsBuy ? row.BuyVolume.Get() : row.SellVolume.Get()) == volume &&
            (level.IsBuy ? row.SellVolume.Get() : row.BuyVolume.Get()) == 0;
    }
    // The book's levels by price: one row for each price, showing one of
    // the levels there (the only one, when just one stands there).
    static std::map<double, std::vector<MarketDepthRecord>> Prices()
    {
        std::map<double, std::vector<MarketDepthRecord>> prices;
        for (const auto& [id, level] : Depth().GetRecords())
            prices[level.Price.ToDouble()].push_back(level);
        return prices;
    }
    // "price B|S volume [own buy/own sell] [L]" of each row in key order
    // (rising prices).
    static std::vector<std::string> Rows(const MarketDepthView& view)
    {
        std::vector<std::string> out;
        for (const auto& [id, row] : view.Records) {
            const int s = row->Status.Get();
            const double volume = (s & 1) ? row->BuyVolume.Get() : row->SellVolume.Get();
            EXPECT_EQ(id, MarketDepthView::RowKey(row->Price.Get()));
            std::string text = fmt::format("{} {} {}", row->Price.Get(), (s & 1) ? 'B' : (s & 2) ? 'S' : '-', volume);
            if (row->SelfBuyVolume.Get() != 0 || row->SelfSellVolume.Get() != 0)
                text += fmt::format(" [{}/{}]", row->SelfBuyVolume.Get(), row->SelfSellVolume.Get());
            if (s & 4)
                text += " L";
            out.push_back(text);
        }
        return out;
    }
    std::vector<Remote::Calls::PlaceOrder> Placed() const { return Sent<Remote::Calls::PlaceOrder>(); }
    std::vector<Remote::Calls::CancelOrder> Canceled() const { return Sent<Remote::Calls::CancelOrder>(); }
    Core::ConnectionGuard guard;
    static std::vector<Visual::HeadlessUiHost::MessageBox>& Boxes() { return Visual::GetHeadlessUiHost().messageBoxes; }
};

using Lines = std::vector<std::string>;

TEST_F(MarketDepthFixture, TheRowsFollowTheBookPriceByPrice)
{
    Level(1, 101, 5, false);
    Level(2, 100, 7, true);
    auto view = View();
    EXPECT_EQ(Rows(*view), (Lines{"100 B 7", "101 S 5"}));

    // Held from before the update, so that a row replaced on update is not
    // mistaken for the row kept (and its address cannot be reused).
    const std::shared_ptr<MarketDepthViewRecord> kept = RowAt(*view, 100);
    ASSERT_TRUE(kept);
    Level(2, 100, 9, true);  // same price: the row is updated in place
    EXPECT_EQ(Rows(*view), (Lines{"100 B 9", "101 S 5"}));
    EXPECT_EQ(RowAt(*view, 100), kept);

    Level(2, 99, 3, true);  // the level moves: its old price leaves the book
    EXPECT_EQ(Rows(*view), (Lines{"99 B 3", "101 S 5"}));
    EXPECT_FALSE(RowAt(*view, 100));

    Level(1, 101, 4, true);  // the level changes side at its price
    EXPECT_EQ(Row(*view, 1).SellVolume.Get(), 0);
    EXPECT_EQ(Row(*view, 1).BuyVolume.Get(), 4);
    EXPECT_EQ(Row(*view, 1).Status.Get(), MarketDepthViewRecord::kBuySide);

    Level(3, 102, 2, false);  // a new level
    EXPECT_EQ(Rows(*view), (Lines{"99 B 3", "101 B 4", "102 S 2"}));
    // Volume 0, or a negative one from a faulty server: the level leaves
    // the book and its row goes; one the book does not hold changes nothing.
    Level(3, 102, 0, false);
    Level(6, 103, 0, true);
    Level(7, 104, -5, false);
    EXPECT_EQ(Rows(*view), (Lines{"99 B 3", "101 B 4"}));
    Level(7, 104, 5, false);
    Level(7, 104, -5, false);
    EXPECT_EQ(Rows(*view), (Lines{"99 B 3", "101 B 4"}));
    EXPECT_EQ(Depth().GetRecords().size(), 2u);

    // The feed cleared: no rows; the own volume of the orders still resting
    // reaches their level again when the book refills.
    Working(101, 2);
    EXPECT_EQ(Rows(*view), (Lines{"99 B 3", "101 B 4 [2/0]"}));
    Depth().Clear();
    EXPECT_EQ(view->Records.GetSize(), 0u);
    Level(4, 98, 1, true);
    Level(1, 101, 5, true);
    EXPECT_EQ(Rows(*view), (Lines{"98 B 1", "101 B 5 [2/0]"}));
    // A view opened on a book fills every row at once.
    EXPECT_EQ(Rows(*View()), (Lines{"98 B 1", "101 B 5 [2/0]"}));
}

// The server numbers its levels by their rank from the touch, so a market
// that moves a step moves every level to its neighbour's price, one level
// after the other. A price that stays in the book keeps its row (and with
// it the page's row under the pointer) however the levels pass over it; a
// row comes and goes only with its price. Levels that stand at one price
// for a moment show the one that came last, then the one that stays.
TEST_F(MarketDepthFixture, APriceKeepsItsRowWhileTheLevelsMoveThroughIt)
{
    Platform::Ui::UiLoop loop;  // rows of prices left go at the end of the turn
    // Bids 100, 99, 98 and offers 101, 102, 103, by rank.
    auto book = [&](double bid, double ask) {
        for (int rank = 0; rank < 3; ++rank) {
            Level(1 + rank, bid - rank, 10 + rank, true);
            Level(11 + rank, ask + rank, 20 + rank, false);
        }
    };
    book(100, 101);
    auto view = View();
    loop.RunPending();
    std::map<double, std::shared_ptr<MarketDepthViewRecord>> rows;
    for (const auto& [key, row] : view->Records)
        rows[row->Price.Get()] = row;
    ASSERT_EQ(rows.size(), 6u);

    // Up a step, nearest level first: 100 and 101 are left by one level and
    // taken by another before the turn ends.
    book(101, 102);
    loop.RunPending();
    EXPECT_EQ(Rows(*view), (Lines{"99 B 12", "100 B 11", "101 B 10", "102 S 20", "103 S 21", "104 S 22"}));
    // 101 turned from an offer to a bid in its row.
    for (double price : {99.0, 100.0, 101.0, 102.0, 103.0})
        EXPECT_EQ(RowAt(*view, price), rows[price]) << price;
    EXPECT_FALSE(RowAt(*view, 98));
    // Down two steps: every price that stays keeps the row it had.
    for (const auto& [key, row] : view->Records)
        rows[row->Price.Get()] = row;
    book(99, 100);
    loop.RunPending();
    EXPECT_EQ(Rows(*view), (Lines{"97 B 12", "98 B 11", "99 B 10", "100 S 20", "101 S 21", "102 S 22"}));
    for (double price : {99.0, 100.0, 101.0, 102.0})
        EXPECT_EQ(RowAt(*view, price), rows[price]) << price;
    EXPECT_EQ(view->Records.GetSize(), 6u);

    // Two levels at one price: the one that came last shows; when it moves
    // on, the other shows again; the row goes once neither is there.
    Level(1, 98, 40, true);
    EXPECT_EQ(RowAt(*view, 98)->BuyVolume.Get(), 40);
    Level(1, 96, 40, true);
    EXPECT_EQ(RowAt(*view, 98)->BuyVolume.Get(), 11);
    Level(2, 95, 11, true);
    loop.RunPending();
    EXPECT_FALSE(RowAt(*view, 98));
    EXPECT_EQ(Rows(*view), (Lines{"95 B 11", "96 B 40", "97 B 12", "100 S 20", "101 S 21", "102 S 22"}));
}

TEST_F(MarketDepthFixture, OwnVolumeReachesTheRowsAtItsPrice)
{
    auto before = Working(101, -3);  // replayed when the view subscribes
    Level(1, 101, 5, false);
    Level(2, 100, 7, true);
    auto view = View();
    EXPECT_EQ(Rows(*view), (Lines{"100 B 7", "101 S 5 [0/-3]"}));
    EXPECT_EQ(view->OwnVolumes.Get(), (std::vector<double>{101, -3}));

    // A buy at the same price leaves the sell side's own volume.
    view->OnOwnVolume(100, 4);
    EXPECT_EQ(Rows(*view), (Lines{"100 B 7 [4/0]", "101 S 5 [0/-3]"}));
    view->OnOwnVolume(101, -5);
    view->OnOwnVolume(101, 0);  // both sides cleared, the price forgotten
    EXPECT_EQ(Rows(*view), (Lines{"100 B 7 [4/0]", "101 S 5"}));
    EXPECT_EQ(view->OwnVolumeAt(101), 0);
    EXPECT_EQ(view->OwnVolumeCount(), 1u);
    EXPECT_EQ(view->OwnVolumes.Get(), (std::vector<double>{100, 4}));

    // An own volume without a row waits for one (the view shows it at its
    // price all the same, prices rising); a row without any gets 0.
    view->OnOwnVolume(103, -2);
    view->OnOwnVolume(99.5, 1);
    EXPECT_EQ(view->OwnVolumes.Get(), (std::vector<double>{99.5, 1, 100, 4, 103, -2}));
    view->OnOwnVolume(99.5, 0);
    Level(3, 103, 1, false);
    Level(4, 104, 1, false);
    EXPECT_EQ(Rows(*view), (Lines{"100 B 7 [4/0]", "101 S 5", "103 S 1 [0/-2]", "104 S 1"}));

    // Only the row at the price takes it: a level four millionths away is
    // another price.
    Level(5, 100.000004, 2, true);
    view->OnOwnVolume(100, 6);
    EXPECT_EQ(Row(*view, 2).SelfBuyVolume.Get(), 6);
    EXPECT_EQ(Row(*view, 5).SelfBuyVolume.Get(), 0);
    // A price that arithmetic left a hair off the level is the level's.
    view->OnOwnVolume(100.000001 + 0.000003, 1);
    EXPECT_EQ(Row(*view, 5).SelfBuyVolume.Get(), 1);
    EXPECT_EQ(Row(*view, 2).SelfBuyVolume.Get(), 6);
    EXPECT_EQ(view->OwnVolumeAt(100.000004), 1);
    (void)before;
}

TEST_F(MarketDepthFixture, TheLevelAtLastIsMarkedOnTheNextDepthEvent)
{
    Level(1, 101, 5, false);
    Level(2, 100, 7, true);
    auto view = View();
    EXPECT_EQ(Rows(*view), (Lines{"100 B 7", "101 S 5"}));  // Last 0 marks nothing
    Instr("FUT")->Last = 100.0;
    EXPECT_EQ(Rows(*view), (Lines{"100 B 7", "101 S 5"}));
    Level(1, 101, 4, false);
    EXPECT_EQ(Rows(*view), (Lines{"100 B 7 L", "101 S 4"}));
    Instr("FUT")->Last = 101.0;
    Level(2, 100, 7, true);
    EXPECT_EQ(Rows(*view), (Lines{"100 B 7", "101 S 4 L"}));
    // Only the level at the last price to the millionth: one nine
    // millionths below it is another.
    Level(3, 100.000009, 1, true);
    Instr("FUT")->Last = 100.000009;
    Level(1, 101, 4, false);
    EXPECT_EQ(Rows(*view), (Lines{"100 B 7", "100.000009 B 1 L", "101 S 4"}));
}

// A server that sends ever new levels: the book keeps the levels nearest to
// the touch on each side, the view shows exactly those, and the at-last mark
// and the own volume still find their rows.
TEST_F(MarketDepthFixture, EachSideKeepsItsLevelsNearestTheTouch)
{
    constexpr std::int64_t kMax = Exchange::MarketDepth::kMaxLevelsASide;
    // Full sides: bids 1001..2000 (ids 1..1000), offers 3000..3999.
    for (std::int64_t k = 1; k <= kMax; ++k) {
        Level(k, 1000.0 + static_cast<double>(k), 1, true);
        Level(10000 + k, 2999.0 + static_cast<double>(k), 1, false);
    }
    auto view = View();
    Working(1001, 3);
    Instr("FUT")->Last = 1002.0;
    auto has = [&](std::int64_t id) { return RowOf(*view, id) != nullptr; };

    Level(20001, 500, 1, true);  // beyond the farthest bid: not taken
    Level(20002, 1001, 1, true);  // at the farthest: not taken either
    Level(20003, 5000, 1, false);  // beyond the farthest offer
    EXPECT_FALSE(Depth().GetRecords().contains(20001) || Depth().GetRecords().contains(20002) ||
                 Depth().GetRecords().contains(20003));
    EXPECT_TRUE(has(1));
    EXPECT_EQ(Row(*view, 1).SelfBuyVolume.Get(), 3);

    // A nearer level takes the place of the farthest of its side.
    Level(20004, 2500, 1, true);
    Level(20005, 2999, 1, false);
    EXPECT_TRUE(has(20004) && has(20005));
    EXPECT_FALSE(Depth().GetRecords().contains(1) || RowAt(*view, 1001));
    EXPECT_FALSE(Depth().GetRecords().contains(10000 + kMax) || RowAt(*view, 3999));
    // A held level that moves to a full side, beyond its farthest, leaves.
    Level(5, 4500, 1, false);
    EXPECT_FALSE(Depth().GetRecords().contains(5) || RowAt(*view, 1005) || RowAt(*view, 4500));
    Level(3, 1003, 2, true);  // the at-last mark moves with the next event
    EXPECT_EQ(Row(*view, 2).Status.Get() & MarketDepthViewRecord::kAtLast, MarketDepthViewRecord::kAtLast);
    Instr("FUT")->Last = 1003.0;
    Level(3, 1003, 3, true);
    EXPECT_EQ(Row(*view, 2).Status.Get() & MarketDepthViewRecord::kAtLast, 0);
    EXPECT_EQ(Row(*view, 3).Status.Get() & MarketDepthViewRecord::kAtLast, MarketDepthViewRecord::kAtLast);

    // Four thousand new levels, each nearer than the last: each side ends
    // with its last thousand, and so does the view.
    for (std::int64_t k = 0; k < 4000; ++k) {
        const bool buy = k % 2 == 0;
        const double step = static_cast<double>(k) * 0.001;
        Level(100000 + k, buy ? 2600 + step : 2900 - step, 1, buy);
    }
    std::size_t bids = 0;
    double lowestBid = 1e9, highestOffer = 0;
    for (const auto& [id, level] : Depth().GetRecords()) {
        ASSERT_TRUE(RowOf(*view, id)) << id;
        if (level.IsBuy) {
            ++bids;
            lowestBid = std::min(lowestBid, level.Price.ToDouble());
        } else {
            highestOffer = std::max(highestOffer, level.Price.ToDouble());
        }
    }
    EXPECT_EQ(bids, static_cast<std::size_t>(kMax));
    EXPECT_EQ(Depth().GetRecords().size(), static_cast<std::size_t>(2 * kMax));
    EXPECT_EQ(view->Records.GetSize(), static_cast<std::size_t>(2 * kMax));
    EXPECT_DOUBLE_EQ(lowestBid, 2602);
    EXPECT_DOUBLE_EQ(highestOffer, 2897.999);
}

TEST_F(MarketDepthFixture, CreateForTickerPutsThePriceOnTheStep)
{
    Instr("FUT")->PriceStep = 0.5;
    auto none = CreateForTicker("FUT", 0, 3);
    EXPECT_EQ(none->Price.Get(), 0);
    EXPECT_FALSE(none->ShowOrdersPerameters.Get());
    EXPECT_EQ(none->Shares.Get(), 3);
    auto view = CreateForTicker("FUT", 101.37, -2);
    EXPECT_EQ(view->Price.Get(), 101.0);
    EXPECT_TRUE(view->ShowOrdersPerameters.Get());
    EXPECT_EQ(view->GetMode(), Core::bomWork);
    EXPECT_EQ(view->Account.Get()->Number.Get(), "SIM-01");  // the default account
    try {
        CreateForTicker("NONE", 1, 1);
        FAIL() << "no error";
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find("Instrument 'NONE' not found"), std::string::npos) << e.what();
    }
    Instr("FUT")->PriceStep = 1.0;
}

TEST_F(MarketDepthFixture, SetOrderPlacesTheOrderLineAndSendsNothingWithoutItsParts)
{
    auto view = CreateForTicker("FUT", 104, 2);
    view->Group = "g1";
    int notified = 0;
    Core::Subscribe(
        view->SetOrder, [&](const Core::IAttrChangedInfo&) { ++notified; }, guard.Get());
    view->SetOrder = true;
    ASSERT_EQ(Placed().size(), 1u);
    EXPECT_EQ(Placed()[0], (Remote::Calls::PlaceOrder{"SIM-01", "FUT", Dec(104), Dec(2), "from MarketDepth", "g1"}));
    EXPECT_FALSE(view->SetOrder.Get());
    EXPECT_FALSE(view->SetOrder.IsReadOnly());
    EXPECT_GE(notified, 1);

    // Nothing goes out outside working mode.
    {
        auto v = CreateForTicker("FUT", 104, 2);
        v->SetMode(Core::bomEdit);
        const int before = notified;
        Core::Subscribe(
            v->SetOrder, [&](const Core::IAttrChangedInfo&) { ++notified; }, guard.Get());
        v->SetOrder = true;
        EXPECT_EQ(Placed().size(), 1u);
        EXPECT_FALSE(v->SetOrder.Get());
        EXPECT_EQ(notified, before + 1);
    }
    // Nor without shares or a price, nor off the price step: the press is
    // refused with the reason the order line shows, and no box.
    for (const auto& [price, shares, reason] :
         {std::tuple{104.0, 0.0, "Quantity must be from 1 to 1,000,000"},
          std::tuple{0.0, 2.0, "Price must be above 0, not 0"},
          std::tuple{104.5, 2.0, "Price 104.5 is not a multiple of the price step 1"}}) {
        SCOPED_TRACE(reason);
        auto v = CreateForTicker("FUT", 104, shares);
        v->Price = price;
        try {
            v->SetOrder = true;
            ADD_FAILURE() << "not refused";
        } catch (const Exchange::OrderRefused& e) {
            EXPECT_EQ(std::string(e.what()), reason);
        }
        EXPECT_EQ(Placed().size(), 1u);
        EXPECT_FALSE(v->SetOrder.Get());
        EXPECT_FALSE(v->SetOrder.IsReadOnly());
    }
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(MarketDepthFixture, TheServersRefusalOfAnOrderFromTheViewShowsInTheView)
{
    auto view = CreateForTicker("FUT", 104, 2);
    view->SetOrder = true;
    ASSERT_EQ(Placed().size(), 1u);
    FullOrderData r;
    r.OrderId = Core::Uuid::New();
    r.Ticker = "FUT";
    r.Account = "SIM-01";
    r.Price = Dec(104);
    r.Shares = Dec(2);
    r.SharesRest = Dec(2);
    r.Comment = "from MarketDepth";
    r.Status = OrderStatusType::Received;
    orders->AddOrder(r);
    EXPECT_EQ(view->OrderRefusal.Get(), "");
    orders->UpdateOrder(r.OrderId, "Price 104 is above the upper limit 100", 0, OrderStatusType::Rejected, 0);
    EXPECT_EQ(view->OrderRefusal.Get(), "Price 104 is above the upper limit 100");
    // The next order empties it.
    view->SetOrder = true;
    EXPECT_EQ(view->OrderRefusal.Get(), "");
}

TEST_F(MarketDepthFixture, AFailedOrderCallIsShownAndLeavesTheButtonsUsable)
{
    auto view = CreateForTicker("FUT", 104, 2);
    Working(104, 1);
    port->Call = [](const Remote::SessionCall&) { throw std::runtime_error("connection lost"); };
    LogCapture log;
    view->SetOrder = true;
    view->CancelOrders = true;
    EXPECT_FALSE(view->SetOrder.IsReadOnly());
    EXPECT_FALSE(view->CancelOrders.IsReadOnly());
    ASSERT_EQ(Boxes().size(), 2u);
    EXPECT_EQ(Boxes()[0].lines, (Lines{"connection lost"}));
    EXPECT_NE(log.Text().find("connection lost"), std::string::npos);

    // Once the server can be reached, the next click places.
    port->Call = [this](const Remote::SessionCall& call) { calls.push_back(call); };
    view->SetOrder = true;
    EXPECT_EQ(Placed().size(), 1u);
}

TEST_F(MarketDepthFixture, CancelOrdersCancelsTheInstrumentsOrdersOfEveryAccount)
{
    auto view = View();
    Working(104, 1, "SIM-01", 71);
    Working(90, -2, "SIM-02", 72);
    view->CancelOrders = true;
    ASSERT_EQ(Canceled().size(), 2u);
    EXPECT_EQ(Canceled()[0].OrderId + Canceled()[1].OrderId, 71 + 72);
    EXPECT_FALSE(view->CancelOrders.Get());
}

TEST_F(MarketDepthFixture, AfterANewLoginTheViewTakesTheAccountOfTheSameNumber)
{
    defaultAccount = "SIM-03";
    Handle(AccountPacket("SIM-03", true));
    auto view = View();
    ASSERT_EQ(view->Account.Get()->Number.Get(), "SIM-03");
    // A new session: the accounts are new objects (the server sends them
    // again); the view follows its account's number, not the default.
    Login();
    EXPECT_FALSE(view->Account.Get());
    defaultAccount = "SIM-01";
    Handle(AccountPacket("SIM-01", true));
    Handle(AccountPacket("SIM-03", true));
    ASSERT_TRUE(view->Account.Get());
    EXPECT_EQ(view->Account.Get()->Number.Get(), "SIM-03");
    EXPECT_EQ(view->Account.Get(), mp->FindAccount("SIM-03"));
    view->Price = 104.0;
    view->Shares = 1.0;
    view->SetOrder = true;
    ASSERT_EQ(Placed().size(), 1u);
    EXPECT_EQ(Placed()[0].Account, "SIM-03");

    // Without any account a click says so and sends nothing.
    Login();
    view->SetOrder = true;
    EXPECT_EQ(Placed().size(), 1u);
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_NE(Boxes()[0].lines[0].find("No account"), std::string::npos);
}

// The row's "DoOrderJob" as a click on a cell of the column runs it.
class OrderJobFixture : public MarketDepthFixture {
protected:
    void SetUp() override
    {
        MarketDepthFixture::SetUp();
        Instr("FUT")->PriceStep = 0.5;  // the levels' prices are on the step
        Level(1, 101.5, 4, false);
        Level(2, 100.5, 7, true);
        view = View();
        // The row's "DoOrderJob" (the program's metadata attaches it).
        process = MarketDepthOrderPrc::Create();
        Platform::Ui::Screen::Instance().SetCursorPos({300, 400});
    }
    void TearDown() override
    {
        Platform::Ui::Screen::Instance().Reset();
        Instr("FUT")->PriceStep = 1.0;
        MarketDepthFixture::TearDown();
    }
    Core::IBizObjPtr Target(std::int64_t row, const std::string& column)
    {
        call = std::make_unique<Core::ProcessCall>("MarketDepthViewRecord",
                                                   std::vector<Core::IBizObjPtr>{RowOf(*view, row)}, view, 0);
        call->text = column;
        return process->GetTargetObject(*call);
    }
    Visual::ShowFormAction& Action() { return dynamic_cast<Visual::ShowFormAction&>(*process->GetVisualAction()); }
    bool Run(const Core::IBizObjPtr& obj)
    {
        std::vector<std::string> messages;
        const bool done = process->Run(*call, obj, messages);
        runMessages = messages;
        return done;
    }

    std::shared_ptr<MarketDepthView> view;
    std::shared_ptr<MarketDepthOrderPrc> process;
    std::unique_ptr<Core::ProcessCall> call;
    std::vector<std::string> runMessages;
};

TEST_F(OrderJobFixture, ACellClickPreparesTheOrderOfItsColumnNextToThePointer)
{
    struct Case {
        std::int64_t row;
        const char* column;
        double price, shares;
    };
    for (const Case& c : {Case{1, "Price", 101.5, 1}, Case{2, "BuyVolume", 100.5, -7}, Case{1, "SellVolume", 101.5, 4},
                          Case{2, "SelfBuyVolume", 100.5, -7}, Case{1, "SelfSellVolume", 101.5, 4},
                          Case{1, "BuyVolume", 101.5, -0.0}}) {
        SCOPED_TRACE(c.column);
        auto order = std::dynamic_pointer_cast<MarketDepthOrder>(Target(c.row, c.column));
        ASSERT_TRUE(order);
        EXPECT_EQ(order->Price.Get(), c.price);
        EXPECT_EQ(order->Shares.Get(), c.shares);
        EXPECT_EQ(order->Account.Get()->Number.Get(), "SIM-01");
        EXPECT_EQ(order->Ticker.Get(), Instr("FUT"));
        EXPECT_EQ(Action().Form.Get(), "MarketDepth/MarketDepthOrder.htm");
        EXPECT_EQ(Action().X.Get(), 320);
        EXPECT_EQ(Action().Y.Get(), 415);
    }
    // A sell of 0 (the bid's volume on an offer) cannot be confirmed: the
    // form comes back saying why, and nothing is sent.
    auto zero = std::dynamic_pointer_cast<MarketDepthOrder>(Target(1, "BuyVolume"));
    EXPECT_FALSE(Run(zero));
    EXPECT_EQ(zero->Refusal.Get(), "Quantity must be from 1 to 1,000,000");
    EXPECT_EQ(zero->RefusedField.Get(), "Shares");
    EXPECT_TRUE(runMessages.empty());
    EXPECT_TRUE(Placed().empty());

    // Confirming places the form's order.
    auto order = std::dynamic_pointer_cast<MarketDepthOrder>(Target(2, "Price"));
    order->Shares = 2.0;
    order->Group = "ladder";
    EXPECT_TRUE(Run(order));
    ASSERT_EQ(Placed().size(), 1u);
    EXPECT_EQ(Placed()[0],
              (Remote::Calls::PlaceOrder{"SIM-01", "FUT", Dec(100.5), Dec(2), "from MarketDepth", "ladder"}));

    // Off the price step: the form comes back with the reason beside the
    // price.
    order->Price = 100.7;
    EXPECT_FALSE(Run(order));
    EXPECT_EQ(order->Refusal.Get(), "Price 100.7 is not a multiple of the price step 0.5");
    EXPECT_EQ(order->RefusedField.Get(), "Price");
    EXPECT_EQ(Placed().size(), 1u);
    order->Price = 100.5;

    // A refused order is shown and the form comes back.
    order->Shares = 1.5;
    EXPECT_FALSE(Run(order));
    EXPECT_EQ(runMessages.size(), 1u);
    EXPECT_EQ(Placed().size(), 1u);
}

TEST_F(OrderJobFixture, AClickOnOwnVolumeAsksToCancelTheCancellableOrdersOfThatSide)
{
    auto a = Working(101.5, -3, "SIM-01");
    auto b = Working(103, -1, "SIM-02");  // any price, any account
    auto buy = Working(100.5, 2, "SIM-01");
    auto done = Working(101.5, -4, "SIM-01");
    Finish(done, OrderStatusType::Filled);
    auto unsent = Working(101.5, -1, "SIM-01", -1);  // a number the server cannot cancel
    unsent->ID = 0;
    unsent->CanCancel = true;
    ASSERT_NE(Row(*view, 1).SelfSellVolume.Get(), 0);

    LogCapture log;
    auto question = std::dynamic_pointer_cast<Core::MessageList>(Target(1, "SelfSellVolume"));
    ASSERT_TRUE(question);
    EXPECT_EQ(question->Title.Get(), "Cancel this orders?");
    EXPECT_EQ(question->GetLines(), (Lines{a->ToString(), b->ToString()}));
    EXPECT_EQ(Action().Form.Get(), "Common/MsgBoxQuestion.htm");
    EXPECT_TRUE(Run(question));
    ASSERT_EQ(Canceled().size(), 2u);
    EXPECT_EQ(Canceled()[0].OrderId, a->ID.Get());
    EXPECT_EQ(Canceled()[1].OrderId, b->ID.Get());
    EXPECT_NE(log.Text().find(fmt::format("Canceling order '{}' from market depth", a->ToString())), std::string::npos);

    // No cancellable buy order left: the own-volume cell opens the order form.
    Finish(buy, OrderStatusType::Canceled);
    view->OnOwnVolume(100.5, 2);  // shown still (a stale own volume)
    auto order = std::dynamic_pointer_cast<MarketDepthOrder>(Target(2, "SelfBuyVolume"));
    ASSERT_TRUE(order);
    EXPECT_EQ(order->Shares.Get(), -7);
}

// Depth events, own-volume changes and resubscriptions interleaved at
// random: after every step the rows are exactly the book's prices with the
// own volume of the working orders at their prices.
TEST_F(MarketDepthFixture, RecordsStayTheBookUnderInterleavedEvents)
{
    auto view = View();
    std::mt19937 random(32);
    std::vector<std::shared_ptr<ClientOrder>> orders;
    auto price = [&] { return 95.0 + static_cast<double>(random() % 11); };
    for (int step = 0; step < 4000; ++step) {
        const unsigned what = random() % 100;
        if (what < 55) {
            Level(static_cast<std::int64_t>(1 + random() % 12), price(), static_cast<double>(random() % 20),
                  random() % 2 == 0);
        } else if (what < 70) {
            orders.push_back(Working(price(), (random() % 2 ? 1.0 : -1.0) * static_cast<double>(1 + random() % 5)));
        } else if (what < 85 && !orders.empty()) {
            const std::size_t i = random() % orders.size();
            Finish(orders[i], random() % 2 ? OrderStatusType::Canceled : OrderStatusType::Filled);
            orders.erase(orders.begin() + static_cast<std::ptrdiff_t>(i));
        } else if (what < 93) {
            view->Ticker.Set(Instr("FUT"));  // subscribes again from scratch
        } else if (what < 96) {
            Depth().Clear();
        } else {
            view->Subscribe();
        }
        // The expected state.
        std::map<double, double> own;
        for (const auto& order : this->orders->ActiveOrders)
            own[order->Price.Get()] += order->SharesRest.Get();
        const auto prices = Prices();
        ASSERT_EQ(view->Records.GetSize(), prices.size()) << "step " << step;
        for (const auto& [price, levels] : prices) {
            auto row = RowAt(*view, price);
            ASSERT_TRUE(row) << "step " << step;
            ASSERT_EQ(row->Price.Get(), price) << "step " << step;
            ASSERT_TRUE(std::ranges::any_of(levels, [&](const MarketDepthRecord& l) { return Shows(*row, l); }))
                << "step " << step;
            const double mine = own.count(row->Price.Get()) ? own[row->Price.Get()] : 0.0;
            ASSERT_EQ(mine > 0       ? row->SelfBuyVolume.Get()
                          : mine < 0 ? row->SelfSellVolume.Get()
                                     : 0.0,
                      mine)
                << "step " << step << " price " << row->Price.Get();
            if (mine == 0) {
                ASSERT_EQ(row->SelfBuyVolume.Get() + row->SelfSellVolume.Get(), 0) << "step " << step;
            }
            ASSERT_EQ(row->View.Get(), view);
        }
    }
}

// A hostile feed: levels that change side, price and volume at once, ids
// reused, sides filled past their bound, volumes of 0, clearings and a last
// price that moves. After every depth event the rows are the book's prices,
// each side within its bound, with the own volume at their prices and the
// at-last mark on exactly the rows at the last price.
TEST_F(MarketDepthFixture, RowsStayTheBookUnderAHostileFeed)
{
    constexpr std::size_t kMax = Exchange::MarketDepth::kMaxLevelsASide;
    auto view = View();
    std::mt19937 random(7);
    std::vector<std::shared_ptr<ClientOrder>> placed;
    // The mark follows a new last price on the next depth event.
    bool markDue = true;
    sigslot::scoped_connection events =
        Depth().Changed.connect([&](const auto&, const auto&, const auto&) { markDue = true; });
    auto price = [&] { return -50.0 + static_cast<double>(random() % 2600) + (random() % 4 == 0 ? 0.25 : 0.0); };
    auto check = [&](int step) {
        std::map<double, double> own;
        for (const auto& order : orders->ActiveOrders)
            own[order->Price.Get()] += order->SharesRest.Get();
        const double last = Instr("FUT")->Last.Get();
        const auto& book = Depth().GetRecords();
        std::size_t bids = 0;
        for (const auto& [id, level] : book) {
            bids += level.IsBuy ? 1 : 0;
            ASSERT_GT(level.Volume.ToDouble(), 0) << "step " << step;
        }
        const auto prices = Prices();
        ASSERT_EQ(view->Records.GetSize(), prices.size()) << "step " << step;
        for (const auto& [price, levels] : prices) {
            auto row = RowAt(*view, price);
            ASSERT_TRUE(row) << "step " << step;
            ASSERT_EQ(row->Price.Get(), price) << "step " << step;
            ASSERT_TRUE(std::ranges::any_of(levels, [&](const MarketDepthRecord& l) { return Shows(*row, l); }))
                << "step " << step;
            const double mine = own.count(row->Price.Get()) ? own[row->Price.Get()] : 0.0;
            ASSERT_EQ(row->SelfBuyVolume.Get() + row->SelfSellVolume.Get(), mine) << "step " << step;
            const bool atLast = last > 0 && row->Price.Get() == last;
            if (markDue) {
                ASSERT_EQ((row->Status.Get() & MarketDepthViewRecord::kAtLast) != 0, atLast)
                    << "step " << step << " price " << row->Price.Get() << " last " << last;
            }
        }
        ASSERT_LE(bids, kMax) << "step " << step;
        ASSERT_LE(book.size() - bids, kMax) << "step " << step;
    };
    for (int step = 0; step < 30000; ++step) {
        const unsigned what = random() % 1000;
        if (what < 900) {
            const unsigned kind = random() % 20;
            const double volume = kind < 2 ? 0.0 : kind == 2 ? -3.0 : static_cast<double>(1 + random() % 50);
            Level(static_cast<std::int64_t>(1 + random() % 2400), price(), volume, random() % 2 == 0);
        } else if (what < 940) {
            Instr("FUT")->Last = random() % 5 == 0 ? 0.0 : price();
            markDue = false;
        } else if (what < 960) {
            placed.push_back(Working(price(), (random() % 2 ? 1.0 : -1.0) * static_cast<double>(1 + random() % 5)));
        } else if (what < 975 && !placed.empty()) {
            const std::size_t i = random() % placed.size();
            Finish(placed[i], OrderStatusType::Canceled);
            placed.erase(placed.begin() + static_cast<std::ptrdiff_t>(i));
        } else if (what < 978) {
            Depth().Clear();
        } else if (what < 981) {
            view->Subscribe();
        } else {
            continue;
        }
        if (step % 50 == 0 || what >= 975) {
            ASSERT_NO_FATAL_FAILURE(check(step));
        }
    }
    ASSERT_NO_FATAL_FAILURE(check(-1));
}

}  // namespace
