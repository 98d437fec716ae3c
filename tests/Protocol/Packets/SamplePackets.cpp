#include "tests/Protocol/Packets/SamplePackets.h"

#include <memory>
#include <string>

#include <boost/date_time/posix_time/posix_time_types.hpp>

namespace PacketsTest {

namespace {

namespace pt = boost::posix_time;
namespace gr = boost::gregorian;
using namespace Remote;
using Exchange::InstrumentDataEx;
using Exchange::InstrumentType;

Decimal D(std::int64_t scaled)
{
    return Decimal::FromCount(scaled);
}

pt::ptime T(int day, int micros = 0)
{
    return pt::ptime(gr::date(2021, 3, day), pt::hours(10) + pt::microseconds(micros));
}

Core::Uuid Id(int n)
{
    Core::Uuid id;
    for (std::size_t i = 0; i < id.bytes.size(); ++i)
        id.bytes[i] = static_cast<std::uint8_t>(n * 16 + i);
    return id;
}

Exchange::FullOrderData Order(int n)
{
    Exchange::FullOrderData o;
    o.OrderId = Id(n);
    o.ID = 1000 + n;
    o.Ticker = "SiH1";
    o.Account = "ACC" + std::to_string(n);
    o.Price = D(75123450000);
    o.Shares = D(-3000000);
    o.CreationDate = T(1, n);
    o.Comment = "from MarketDepth";
    o.Status = Exchange::OrderStatusType::PartFilled;
    o.SharesRest = D(1000000);
    return o;
}

Exchange::TradeData Trade(int n)
{
    Exchange::TradeData t;
    t.ID = 500 + n;
    t.Ticker = "RIH1";
    t.Price = D(150000000000);
    t.Shares = D(2000000);
    t.Time = T(2, n);
    t.OrderID = 1000 + n;
    t.Comment = "fill";
    return t;
}

PositionData Position(int n)
{
    PositionData p;
    p.Ticker = "SiH1";
    p.OpenPrice = D(75000000000);
    p.Shares = D(n * 1000000);
    p.OpenDate = T(3);
    p.VM = D(-123);
    p.Group = "hedge";
    p.ChangeDate = T(4, 7);
    return p;
}

ExecStrategy::StrategyLogRow LogRow(int n)
{
    ExecStrategy::StrategyLogRow r;
    r.Ticker = "SiH1";
    r.Moment = T(5, n);
    r.Message = "placed";
    r.IsError = n % 2 == 1;
    r.MomentMsec = 1615000000000ull + n;
    r.Num = static_cast<std::uint16_t>(n);
    return r;
}

template <class P>
std::shared_ptr<P> Make()
{
    return std::make_shared<P>();
}

}  // namespace

Exchange::Tick SampleTick(std::uint8_t mask)
{
    Exchange::Tick t;
    t.Mask = mask;
    if (mask & Exchange::Tick::BidBit)
        t.Bid = D(101);
    if (mask & Exchange::Tick::BidVolumeBit)
        t.BidVolume = D(102);
    if (mask & Exchange::Tick::AskBit)
        t.Ask = D(103);
    if (mask & Exchange::Tick::AskVolumeBit)
        t.AskVolume = D(104);
    if (mask & Exchange::Tick::VolatilityBit)
        t.Volatility = D(105);
    if (mask & Exchange::Tick::LastTradeBit) {
        t.Last = D(106);
        t.LastVolume = D(107);
        t.LastTime = T(6, 8);
        t.OpenInterest = D(108);
        t.DayVolume = D(109);
    }
    return t;
}

std::vector<InstrumentDataEx> SampleInstruments()
{
    InstrumentDataEx option;
    option.Type = InstrumentType::Option;
    option.Ticker = "Si75000BC1";
    option.FullName = "Si call 75000";
    option.Strike = D(75000000000);
    option.BGM = D(1234567);

    InstrumentDataEx group;
    group.Type = InstrumentType::OptionGroup;
    group.BoardCode = "4";
    group.ExpDate = T(18);
    group.IsPut = true;
    group.LotVolume = 1;
    group.PriceStep = D(1000000);
    group.Derived = {option, option};
    group.Derived[1].Ticker = "Si76000BC1";

    InstrumentDataEx futures;
    futures.Type = InstrumentType::Futures;
    futures.BoardCode = "4";
    futures.Ticker = "SiH1";
    futures.FullName = "Si-3.21";
    futures.LotVolume = 1000;
    futures.PriceStep = D(1000000);
    futures.ExpDate = T(18);
    futures.BGM = D(5000000000);
    futures.Derived = {group};

    InstrumentDataEx equity;
    equity.Type = InstrumentType::Equity;
    equity.BoardCode = "1";
    equity.Ticker = "SBER";
    equity.FullName = "Sberbank";
    equity.PriceStep = D(10000);
    equity.Derived = {futures, group};

    InstrumentDataEx index;
    index.Type = InstrumentType::Index;
    index.BoardCode = "2";
    index.Ticker = "RTSI";
    index.FullName = "RTS index";
    index.Derived = {futures};

    InstrumentDataEx unknown;
    unknown.Type = static_cast<InstrumentType::Enum>(77);

    return {equity, index, unknown};
}

std::vector<PacketPtr> SamplePackets()
{
    std::vector<PacketPtr> out;

    auto p0 = Make<TimeResponse>();
    p0->ServerTime = T(1, 123456);
    out.push_back(p0);

    auto p1 = Make<LoginResponse>();
    p1->Result = LoginResultEnum::WrongPassword;
    p1->Rights = {"accountMgr", "admin"};
    out.push_back(p1);

    auto p2 = Make<LoginCompleteResponse>();
    p2->ServerTime = T(2);
    p2->DisabledClasses = {"ArbitrageStrategyView", "HedgeStrategyView"};
    out.push_back(p2);

    auto p3 = Make<InitialInstrumentsResponse>();
    p3->Instruments = SampleInstruments();
    out.push_back(p3);

    auto p4 = Make<InstrumentsUpdateResponse>();
    p4->Updates = {{"SiH1", {{1, D(1000000)}, {2, D(75001000000)}, {9, D(-5)}}}, {"RIH1", {}}};
    out.push_back(p4);

    auto p5 = Make<FeedResponse>();
    FeedSubscriptionData sub;
    sub.RequestId = 17;
    sub.Tick = SampleTick(0x3F);
    sub.Depth = {{1, {D(75000000000), D(5000000), true}}, {-2, {D(75010000000), D(7000000), false}}};
    p5->Subscriptions = {sub, FeedSubscriptionData{}};
    out.push_back(p5);

    auto p6 = Make<ConsoleCommandResponse>();
    p6->Text = "ok: 3 sessions";
    out.push_back(p6);

    auto p7 = Make<AccountHistoryResponse>();
    p7->TotalCount = 40;
    AccountHistoryData h;
    h.ChangeDate = T(7);
    h.Money = D(1);
    h.GM = D(2);
    h.MoneyOld = D(3);
    h.MoneyFree = D(4);
    h.Fee = D(5);
    h.TransactionCount = 6;
    p7->Rows = {h, h};
    out.push_back(p7);

    // Every bit, none, and the high bits that carry nothing.
    for (std::uint16_t mask : {std::uint16_t{0x03FF}, std::uint16_t{0}, std::uint16_t{0xFC00}, std::uint16_t{0x0155}}) {
        auto p8 = Make<UpdateAccountResponse>();
        p8->Account = "ACC1";
        p8->ChangeTime = T(8);
        p8->ChangedMask = mask;
        Decimal* fields[] = {&p8->Money, &p8->GM,     &p8->MoneyFree, &p8->MoneyOld, &p8->MoneyBalance,
                             &p8->Fee,   &p8->PromVM, &p8->CoeffGM,   &p8->VM};
        for (int bit = 0; bit < 9; ++bit) {
            if (mask & (1u << bit))
                *fields[bit] = D(bit + 1);
        }
        if (mask & UpdateAccountResponse::TransactionCountBit)
            p8->TransactionCount = -10;
        out.push_back(p8);
    }

    auto p9 = Make<PositionResponse>();
    p9->Account = "ACC1";
    p9->Position = Position(2);
    out.push_back(p9);

    auto p10 = Make<AddTradeResponse>();
    p10->Account = "ACC1";
    p10->Trade = Trade(1);
    out.push_back(p10);

    auto p11 = Make<AddOrderResponse>();
    p11->Order = Order(1);
    out.push_back(p11);

    for (std::uint8_t status = 0; status <= 10; ++status) {
        auto p12 = Make<UpdateOrderResponse>();
        p12->OrderId = Id(3);
        p12->Status = status;
        if (status == 3)
            p12->ID = -77;
        if (status == 6)
            p12->SharesRest = D(2500000);
        if (status == 8 || status == 9)
            p12->Comment = "no money";
        out.push_back(p12);
    }

    auto p13 = Make<StrategyUpdateResponse>();
    p13->StrategyId = Id(4);
    p13->UpdateKind = StrategyUpdateKind::Position;
    p13->Values = {{"Ticker", "SiH1"}, {"OpenPrice", "75000.5"}, {"OpenShares", "3"}};
    out.push_back(p13);

    auto p14 = Make<StrategyDeletedResponse>();
    p14->StrategyId = Id(5);
    out.push_back(p14);

    auto p15 = Make<StrategyLogResponse>();
    p15->StrategyId = Id(6);
    p15->Row = LogRow(1);
    out.push_back(p15);

    auto p16 = Make<OrderHistoryResponse>();
    p16->TotalCount = 200;
    p16->Rows = {Order(1), Order(2), Order(3)};
    out.push_back(p16);

    auto p17 = Make<TradeHistoryResponse>();
    p17->TotalCount = 2;
    p17->Rows = {Trade(1), Trade(2)};
    out.push_back(p17);

    auto p18 = Make<OrderStatusHistoryResponse>();
    p18->OrderId = Id(7);
    Exchange::OrderStatusData s;
    s.Moment = T(9, 1);
    s.StatusCode = 6;
    s.SharesRest = D(1);
    s.ExecShares = D(2);
    s.ExecPrice = D(3);
    s.ID = 99;
    s.Message = "partly filled";
    p18->Rows = {s, s};
    p18->Rows[1].StatusCode = 7;
    out.push_back(p18);

    auto p19 = Make<VMChangedResponse>();
    p19->Account = "ACC1";
    p19->AccountVM = D(-5000000);
    p19->Ticker = "SiH1";
    p19->PositionVM = D(-2500000);
    out.push_back(p19);

    out.push_back(Make<MarketDepthFeedClearedResponse>());

    auto p21 = Make<NewMessageResponse>();
    MessageData m;
    m.MsgID = 12;
    m.Moment = T(10);
    m.Urgency = 2;
    m.Status = -1;
    m.Text = "Clearing at 14:00";
    m.Source = "Server";
    p21->Messages = {m};
    out.push_back(p21);

    auto p22 = Make<AddAccountResponse>();
    p22->Account.Number = "ACC1";
    p22->Account.ClientName = "Client";
    p22->Account.Money = D(1);
    p22->Account.GM = D(2);
    p22->Account.MoneyFree = D(3);
    p22->Account.MoneyOld = D(4);
    p22->Account.MoneyBalance = D(5);
    p22->Account.LastChangeTime = T(11);
    p22->Account.VM = D(6);
    p22->Account.TransactionCount = 7;
    p22->Account.PromVM = D(8);
    p22->Account.CoeffGM = D(9);
    p22->Account.AllowTransaction = true;
    p22->Positions = {Position(1), Position(-1)};
    p22->Trades = {Trade(3)};
    p22->Orders = {Order(4)};
    StrategyData strategy;
    strategy.SrvClassName = "LimitExecStrategy";
    strategy.StrategyOID = Id(8);
    strategy.Params = {{"Price", "1.5"}, {"Comment", ""}};
    p22->Strategies = {strategy, StrategyData{}};
    p22->ExtraOrders = {Order(5), Order(6)};
    out.push_back(p22);

    auto p23 = Make<DeleteAccountResponse>();
    p23->Account = "ACC2";
    out.push_back(p23);

    auto p25 = Make<GMResponse>();
    p25->RequestId = 0xFFFFFFFFFFFFFFF0ull;
    p25->GM = D(12345678901);
    out.push_back(p25);

    auto p26 = Make<UpdateMMGuarantyResponse>();
    auto g = std::make_shared<Exchange::MMGuaranty>();
    g->Account = "ACC1";
    g->Ticker = "SiH1";
    g->SessID = 3;
    g->Spread = D(1);
    g->PriceEdgeSell = D(2);
    g->AmountSells = D(3);
    g->PriceEdgeBuy = D(4);
    g->AmountBuys = D(5);
    g->MMSpread = D(6);
    g->MMAmount = D(7);
    g->SpreadSign = true;
    g->AmountSign = true;
    g->PercentTime = D(8);
    g->PeriodStart = T(12);
    g->PeriodEnd = T(13);
    g->ActiveSign = true;
    g->AgmtID = 9;
    g->CStrikeOffset = D(10);
    p26->Guaranty = g;
    out.push_back(p26);
    out.push_back(Make<UpdateMMGuarantyResponse>());  // null guaranty

    auto p27 = Make<OHLCResponse>();
    p27->FeedId = 9;
    p27->Candles = {{D(1), D(4), D(0), D(2), D(100), T(14)}, {D(2), D(3), D(1), D(3), D(50), T(14, 60000000)}};
    out.push_back(p27);

    auto p28 = Make<DefVolatilityResponse>();
    p28->Account = "ACC1";
    p28->Volatilities = {{"Si75000BC1", {D(30000000), D(31000000)}}, {"Si76000BC1", {D(0), D(-1)}}};
    out.push_back(p28);

    auto p29 = Make<DeleteInstrumentResponse>();
    p29->Ticker = "SiH1";
    out.push_back(p29);

    auto p31 = Make<Msg2UserResponse>();
    p31->Text = "Margin call";
    p31->Text2 = "details";
    p31->IsError = true;
    out.push_back(p31);

    auto p32 = Make<WrongVersionResponse>();
    p32->Text = "Please update the client";
    out.push_back(p32);

    auto p33 = Make<SessionInfoResponse>();
    Exchange::SessionInfo& si = p33->Session;
    si.Text = "main";
    si.State = Exchange::SessionInfo::InProgress;
    si.Begin = T(15);
    si.End = T(16);
    si.PosTransferBegin = T(17);
    si.PosTransferEnd = T(18);
    si.ActiveFutSessionID = 4001;
    si.ActiveOptSessionID = 4002;
    si.InterClState = Exchange::SessionInfo::InterClFinished;
    si.InterClBegin = T(19);
    si.InterClEnd = T(20);
    si.EveOn = true;
    si.EveBegin = T(21);
    si.EveEnd = T(22);
    si.MonOn = true;
    si.MonBegin = T(23);
    si.MonEnd = T(24);
    si.Flag = true;
    out.push_back(p33);

    auto p34 = Make<StrategyLogRequestResponse>();
    p34->StrategyId = Id(9);
    p34->Rows = {LogRow(1), LogRow(2), LogRow(3)};
    out.push_back(p34);

    auto p35 = Make<DefaultInstrumentResponse>();
    p35->Text = "defaults";
    p35->Lists = {{"SiH1", "RIH1"}, {}, {"SBER"}};
    out.push_back(p35);

    auto p36 = Make<TradeCalendarResponse>();
    p36->Calendar.CalcTime = T(25);
    p36->Calendar.YearMinutes = 131400;
    p36->Calendar.MinutesToExpiry = {{gr::date(2021, 3, 18), 7200}, {gr::date(2021, 6, 17), 40000}};
    out.push_back(p36);

    auto p37 = Make<SecBoardsResponse>();
    p37->Boards = {{1, "TQBR"}, {4, "SPBFUT"}, {255, "OTHER"}};
    out.push_back(p37);

    return out;
}

namespace {

template <class P>
bool TrySame(const IPacket& a, const IPacket& b, bool& result)
{
    if (a.GetPacketId() != P::Id)
        return false;
    const auto* pa = dynamic_cast<const P*>(&a);
    const auto* pb = dynamic_cast<const P*>(&b);
    result = pa && pb && *pa == *pb;
    return true;
}

template <class... Packets>
bool SameAs(const IPacket& a, const IPacket& b)
{
    bool result = false;
    (TrySame<Packets>(a, b, result) || ...);
    return result;
}

}  // namespace

bool SamePacket(const IPacket& a, const IPacket& b)
{
    return SameAs<TimeResponse, LoginResponse, LoginCompleteResponse, InitialInstrumentsResponse,
                  InstrumentsUpdateResponse, FeedResponse, ConsoleCommandResponse, AccountHistoryResponse,
                  UpdateAccountResponse, PositionResponse, AddTradeResponse, AddOrderResponse, UpdateOrderResponse,
                  StrategyUpdateResponse, StrategyDeletedResponse, StrategyLogResponse, OrderHistoryResponse,
                  TradeHistoryResponse, OrderStatusHistoryResponse, VMChangedResponse, MarketDepthFeedClearedResponse,
                  NewMessageResponse, AddAccountResponse, DeleteAccountResponse, GMResponse, UpdateMMGuarantyResponse,
                  OHLCResponse, DefVolatilityResponse, DeleteInstrumentResponse, Msg2UserResponse, WrongVersionResponse,
                  SessionInfoResponse, StrategyLogRequestResponse, DefaultInstrumentResponse, TradeCalendarResponse,
                  SecBoardsResponse>(a, b);
}

}  // namespace PacketsTest
