#include "Protocol/Packets/Packets.h"

#include <algorithm>
#include <mutex>

#include "Platform/Rpc/Archive.h"

namespace Remote {

void TimeResponse::serialize(SF::Archive& ar)
{
    ar & ServerTime;
}

void LoginResponse::serialize(SF::Archive& ar)
{
    ar & Result & Rights;
}

void LoginCompleteResponse::serialize(SF::Archive& ar)
{
    ar & ServerTime & DisabledClasses;
}

void InitialInstrumentsResponse::serialize(SF::Archive& ar)
{
    ar & Instruments;
}

void InstrumentsUpdateResponse::serialize(SF::Archive& ar)
{
    ar & Updates;
}

void FeedResponse::serialize(SF::Archive& ar)
{
    ar & Subscriptions;
}

void ConsoleCommandResponse::serialize(SF::Archive& ar)
{
    ar & Text;
}

void AccountHistoryResponse::serialize(SF::Archive& ar)
{
    ar & TotalCount & Rows;
}

void UpdateAccountResponse::serialize(SF::Archive& ar)
{
    ar & Account & ChangeTime & ChangedMask;
    if (ChangedMask & MoneyBit)
        ar & Money;
    if (ChangedMask & GMBit)
        ar & GM;
    if (ChangedMask & MoneyFreeBit)
        ar & MoneyFree;
    if (ChangedMask & MoneyOldBit)
        ar & MoneyOld;
    if (ChangedMask & MoneyBalanceBit)
        ar & MoneyBalance;
    if (ChangedMask & FeeBit)
        ar & Fee;
    if (ChangedMask & PromVMBit)
        ar & PromVM;
    if (ChangedMask & CoeffGMBit)
        ar & CoeffGM;
    if (ChangedMask & VMBit)
        ar & VM;
    if (ChangedMask & TransactionCountBit)
        ar & TransactionCount;
}

void PositionResponse::serialize(SF::Archive& ar)
{
    ar & Account & Position;
}

void AddTradeResponse::serialize(SF::Archive& ar)
{
    ar & Account & Trade;
}

void AddOrderResponse::serialize(SF::Archive& ar)
{
    ar & Order;
}

void UpdateOrderResponse::serialize(SF::Archive& ar)
{
    ar & OrderId & Status;
    if (ar.IsReading()) {
        ID = 0;
        SharesRest = Decimal();
        Comment.clear();
    }
    switch (Status) {
    case Exchange::OrderStatusType::Pending: ar & ID; break;
    case Exchange::OrderStatusType::PartFilled: ar & SharesRest; break;
    case Exchange::OrderStatusType::Rejected:
    case Exchange::OrderStatusType::CancelFailed: ar & Comment; break;
    default: break;
    }
}

void StrategyUpdateResponse::serialize(SF::Archive& ar)
{
    ar & StrategyId & UpdateKind & Values;
}

void StrategyDeletedResponse::serialize(SF::Archive& ar)
{
    ar & StrategyId;
}

void StrategyLogResponse::serialize(SF::Archive& ar)
{
    ar & StrategyId & Row;
}

void OrderHistoryResponse::serialize(SF::Archive& ar)
{
    if (ar.IsWriting()) {
        const auto count = static_cast<std::uint16_t>(std::min(Rows.size(), kMaxRows));
        ar & TotalCount & count;
        for (std::size_t i = 0; i < count; ++i)
            ar & Rows[i].Account & Rows[i];
        return;
    }
    std::uint16_t count = 0;
    ar & TotalCount & count;
    // The count is not trusted for a reservation: the rows grow as they arrive,
    // and a short input ends the loop with the archive's exception.
    Rows.clear();
    for (std::uint16_t i = 0; i < count; ++i) {
        Exchange::FullOrderData row;
        ar & row.Account & row;  // the record's own Account overwrites the leading one
        Rows.push_back(std::move(row));
    }
}

void TradeHistoryResponse::serialize(SF::Archive& ar)
{
    ar & TotalCount & Rows;
}

void OrderStatusHistoryResponse::serialize(SF::Archive& ar)
{
    ar & OrderId & Rows;
}

void VMChangedResponse::serialize(SF::Archive& ar)
{
    ar & Account & AccountVM & Ticker & PositionVM;
}

void MarketDepthFeedClearedResponse::serialize(SF::Archive&)
{}

void NewMessageResponse::serialize(SF::Archive& ar)
{
    ar & Messages;
}

void AddAccountResponse::serialize(SF::Archive& ar)
{
    ar & Account & Positions & Trades & Orders & Strategies & ExtraOrders;
}

void DeleteAccountResponse::serialize(SF::Archive& ar)
{
    ar & Account;
}

void GMResponse::serialize(SF::Archive& ar)
{
    ar & RequestId & GM;
}

void UpdateMMGuarantyResponse::serialize(SF::Archive& ar)
{
    ar & Guaranty;
}

bool UpdateMMGuarantyResponse::operator==(const UpdateMMGuarantyResponse& other) const
{
    if (!Guaranty || !other.Guaranty)
        return !Guaranty && !other.Guaranty;
    return *Guaranty == *other.Guaranty;
}

void OHLCResponse::serialize(SF::Archive& ar)
{
    ar & FeedId & Candles;
}

void DefVolatilityResponse::serialize(SF::Archive& ar)
{
    ar & Account & Volatilities;
}

void DeleteInstrumentResponse::serialize(SF::Archive& ar)
{
    ar & Ticker;
}

void Msg2UserResponse::serialize(SF::Archive& ar)
{
    ar & Text & Text2 & IsError;
}

void WrongVersionResponse::serialize(SF::Archive& ar)
{
    ar & Text;
}

void SessionInfoResponse::serialize(SF::Archive& ar)
{
    ar & Session;
}

void StrategyLogRequestResponse::serialize(SF::Archive& ar)
{
    ar & StrategyId & Rows;
}

void DefaultInstrumentResponse::serialize(SF::Archive& ar)
{
    ar & Text & Lists;
}

void TradeCalendarResponse::serialize(SF::Archive& ar)
{
    ar & Calendar;
}

void SecBoardsResponse::serialize(SF::Archive& ar)
{
    ar & Boards;
}

namespace {

template <class... Packets>
struct PacketTypeList {
    static void Register()
    {
        (SF::RegisterType<Packets, IPacket>(std::to_string(static_cast<unsigned>(Packets::Id))), ...);
    }
    static std::vector<PacketId> Ids() { return {Packets::Id...}; }
};

// In identifier order.
using AllPackets =
    PacketTypeList<TimeResponse, LoginResponse, LoginCompleteResponse, InitialInstrumentsResponse,
                   InstrumentsUpdateResponse, FeedResponse, ConsoleCommandResponse, AccountHistoryResponse,
                   UpdateAccountResponse, PositionResponse, AddTradeResponse, AddOrderResponse, UpdateOrderResponse,
                   StrategyUpdateResponse, StrategyDeletedResponse, StrategyLogResponse, OrderHistoryResponse,
                   TradeHistoryResponse, OrderStatusHistoryResponse, VMChangedResponse, MarketDepthFeedClearedResponse,
                   NewMessageResponse, AddAccountResponse, DeleteAccountResponse, GMResponse, UpdateMMGuarantyResponse,
                   OHLCResponse, DefVolatilityResponse, DeleteInstrumentResponse, Msg2UserResponse,
                   WrongVersionResponse, SessionInfoResponse, StrategyLogRequestResponse, DefaultInstrumentResponse,
                   TradeCalendarResponse, SecBoardsResponse>;

}  // namespace

void RegisterPacketTypes()
{
    static std::once_flag once;
    std::call_once(once, [] { AllPackets::Register(); });
}

const std::vector<PacketId>& KnownPacketIds()
{
    static const std::vector<PacketId> ids = AllPackets::Ids();
    return ids;
}

}  // namespace Remote
