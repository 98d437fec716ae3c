#pragma once
// The packet types of the trading server, one per packet identifier.
// Identifiers 24 and 30 are unused; none is above 37. Every type is default
// constructible with empty texts and containers, zero numbers, flags and
// identifiers and not-a-date-time, and keeps those defaults for the fields
// that its wire form leaves out.
#include <cstdint>
#include <deque>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Protocol/Packets/IPacket.h"
#include "Protocol/Packets/Records.h"
#include "Protocol/Packets/StrategyData.h"
#include "Platform/Rpc/BlockPool.h"

namespace Remote {

// Makes every packet type known to the archive under the decimal text of its
// identifier ("0" ... "37") as derived from IPacket. Safe to call more than
// once and from several threads.
void RegisterPacketTypes();

// The identifiers that have a packet type, ascending.
const std::vector<PacketId>& KnownPacketIds();

struct TimeResponse : PacketImpl<0> {
    boost::posix_time::ptime ServerTime;

    void serialize(SF::Archive& ar);
    bool operator==(const TimeResponse&) const = default;
};

struct LoginResponse : PacketImpl<1> {
    LoginResultEnum Result{};
    std::set<std::string> Rights;

    void serialize(SF::Archive& ar);
    bool operator==(const LoginResponse&) const = default;
};

struct LoginCompleteResponse : PacketImpl<2> {
    boost::posix_time::ptime ServerTime;
    std::set<std::string> DisabledClasses;

    void serialize(SF::Archive& ar);
    bool operator==(const LoginCompleteResponse&) const = default;
};

struct InitialInstrumentsResponse : PacketImpl<3> {
    std::vector<Exchange::InstrumentDataEx> Instruments;

    void serialize(SF::Archive& ar);
    bool operator==(const InitialInstrumentsResponse&) const = default;
};

struct InstrumentsUpdateResponse : PacketImpl<4> {
    std::vector<Exchange::InstrumentUpdate> Updates;

    void serialize(SF::Archive& ar);
    bool operator==(const InstrumentsUpdateResponse&) const = default;
};

struct FeedResponse : PacketImpl<5> {
    // Every field is read on every read: a reused batch reads over it.
    static constexpr bool kReadSetsEveryField = true;

    // The bulk of the quote stream: its memory is recycled from batch to batch.
    std::vector<FeedSubscriptionData, SF::PoolAllocator<FeedSubscriptionData>> Subscriptions;

    void serialize(SF::Archive& ar);
    bool operator==(const FeedResponse&) const = default;
};

struct ConsoleCommandResponse : PacketImpl<6> {
    std::string Text;

    void serialize(SF::Archive& ar);
    bool operator==(const ConsoleCommandResponse&) const = default;
};

struct AccountHistoryResponse : PacketImpl<7> {
    std::uint32_t TotalCount = 0;
    std::vector<AccountHistoryData> Rows;

    void serialize(SF::Archive& ar);
    bool operator==(const AccountHistoryResponse&) const = default;
};

// After ChangedMask only the fields of the set bits travel, bits 0 to 9 in
// ascending order; bits 10 to 15 carry nothing.
struct UpdateAccountResponse : PacketImpl<8> {
    enum : std::uint16_t {
        MoneyBit = 1u << 0,
        GMBit = 1u << 1,
        MoneyFreeBit = 1u << 2,
        MoneyOldBit = 1u << 3,
        MoneyBalanceBit = 1u << 4,
        FeeBit = 1u << 5,
        PromVMBit = 1u << 6,
        CoeffGMBit = 1u << 7,
        VMBit = 1u << 8,
        TransactionCountBit = 1u << 9,
    };

    std::string Account;
    boost::posix_time::ptime ChangeTime;
    std::uint16_t ChangedMask = 0;
    Decimal Money;
    Decimal GM;
    Decimal MoneyFree;
    Decimal MoneyOld;
    Decimal MoneyBalance;
    Decimal Fee;
    Decimal PromVM;
    Decimal CoeffGM;
    Decimal VM;
    std::int32_t TransactionCount = 0;

    void serialize(SF::Archive& ar);
    bool operator==(const UpdateAccountResponse&) const = default;
};

struct PositionResponse : PacketImpl<9> {
    std::string Account;
    PositionData Position;

    void serialize(SF::Archive& ar);
    bool operator==(const PositionResponse&) const = default;
};

struct AddTradeResponse : PacketImpl<10> {
    // Every field is read on every read: a reused batch reads over it.
    static constexpr bool kReadSetsEveryField = true;

    std::string Account;
    Exchange::TradeData Trade;

    void serialize(SF::Archive& ar);
    bool operator==(const AddTradeResponse&) const = default;
};

struct AddOrderResponse : PacketImpl<11> {
    // Every field is read on every read: a reused batch reads over it.
    static constexpr bool kReadSetsEveryField = true;

    Exchange::FullOrderData Order;

    void serialize(SF::Archive& ar);
    bool operator==(const AddOrderResponse&) const = default;
};

// After Status: ID for 3 (pending), SharesRest for 6 (part filled), Comment
// for 8 (rejected) and 9 (cancel failed); nothing for any other status.
struct UpdateOrderResponse : PacketImpl<12> {
    // A read sets the fields its status leaves out to their defaults: a
    // reused batch reads over it.
    static constexpr bool kReadSetsEveryField = true;

    Core::Uuid OrderId;
    std::uint8_t Status = 0;
    std::int64_t ID = 0;
    Decimal SharesRest;
    std::string Comment;

    void serialize(SF::Archive& ar);
    bool operator==(const UpdateOrderResponse&) const = default;
};

struct StrategyUpdateResponse : PacketImpl<13> {
    // Every field is read on every read: a reused batch reads over it.
    static constexpr bool kReadSetsEveryField = true;

    Core::Uuid StrategyId;
    std::uint16_t UpdateKind = 0;  // StrategyUpdateKind
    std::unordered_map<std::string, std::string> Values;

    void serialize(SF::Archive& ar);
    bool operator==(const StrategyUpdateResponse&) const = default;
};

struct StrategyDeletedResponse : PacketImpl<14> {
    Core::Uuid StrategyId;

    void serialize(SF::Archive& ar);
    bool operator==(const StrategyDeletedResponse&) const = default;
};

struct StrategyLogResponse : PacketImpl<15> {
    // Every field is read on every read: a reused batch reads over it.
    static constexpr bool kReadSetsEveryField = true;

    Core::Uuid StrategyId;
    ExecStrategy::StrategyLogRow Row;

    void serialize(SF::Archive& ar);
    bool operator==(const StrategyLogResponse&) const = default;
};

// Wire form: TotalCount, the row count as uint16, then per row its Account
// text followed by the whole row (which carries Account again). At most 65535
// rows are written; a longer list is cut to its first 65535 rows.
struct OrderHistoryResponse : PacketImpl<16> {
    static constexpr std::size_t kMaxRows = 0xFFFF;

    std::uint32_t TotalCount = 0;
    std::vector<Exchange::FullOrderData> Rows;

    void serialize(SF::Archive& ar);
    bool operator==(const OrderHistoryResponse&) const = default;
};

struct TradeHistoryResponse : PacketImpl<17> {
    std::uint32_t TotalCount = 0;
    std::vector<Exchange::TradeData> Rows;

    void serialize(SF::Archive& ar);
    bool operator==(const TradeHistoryResponse&) const = default;
};

struct OrderStatusHistoryResponse : PacketImpl<18> {
    Core::Uuid OrderId;
    std::vector<Exchange::OrderStatusData> Rows;

    void serialize(SF::Archive& ar);
    bool operator==(const OrderStatusHistoryResponse&) const = default;
};

struct VMChangedResponse : PacketImpl<19> {
    std::string Account;
    Decimal AccountVM;
    std::string Ticker;  // a position's ticker, or empty
    Decimal PositionVM;

    void serialize(SF::Archive& ar);
    bool operator==(const VMChangedResponse&) const = default;
};

struct MarketDepthFeedClearedResponse : PacketImpl<20> {
    void serialize(SF::Archive& ar);
    bool operator==(const MarketDepthFeedClearedResponse&) const = default;
};

struct NewMessageResponse : PacketImpl<21> {
    std::vector<MessageData> Messages;

    void serialize(SF::Archive& ar);
    bool operator==(const NewMessageResponse&) const = default;
};

struct AddAccountResponse : PacketImpl<22> {
    AccountData Account;
    std::vector<PositionData> Positions;
    std::vector<Exchange::TradeData> Trades;
    std::vector<Exchange::FullOrderData> Orders;
    std::vector<StrategyData> Strategies;
    std::vector<Exchange::FullOrderData> ExtraOrders;

    void serialize(SF::Archive& ar);
    bool operator==(const AddAccountResponse&) const = default;
};

struct DeleteAccountResponse : PacketImpl<23> {
    std::string Account;

    void serialize(SF::Archive& ar);
    bool operator==(const DeleteAccountResponse&) const = default;
};

struct GMResponse : PacketImpl<25> {
    std::uint64_t RequestId = 0;
    Decimal GM;

    void serialize(SF::Archive& ar);
    bool operator==(const GMResponse&) const = default;
};

struct UpdateMMGuarantyResponse : PacketImpl<26> {
    std::shared_ptr<Exchange::MMGuaranty> Guaranty;  // may be null

    void serialize(SF::Archive& ar);
    // Compares the records, not the pointers.
    bool operator==(const UpdateMMGuarantyResponse& other) const;
};

struct OHLCResponse : PacketImpl<27> {
    std::uint16_t FeedId = 0;
    std::deque<Exchange::OHLCDto> Candles;

    void serialize(SF::Archive& ar);
    bool operator==(const OHLCResponse&) const = default;
};

struct DefVolatilityResponse : PacketImpl<28> {
    std::string Account;
    // Per option ticker: MMVolatility, then PosVolatility.
    std::unordered_map<std::string, std::pair<Decimal, Decimal>> Volatilities;

    void serialize(SF::Archive& ar);
    bool operator==(const DefVolatilityResponse&) const = default;
};

struct DeleteInstrumentResponse : PacketImpl<29> {
    std::string Ticker;

    void serialize(SF::Archive& ar);
    bool operator==(const DeleteInstrumentResponse&) const = default;
};

struct Msg2UserResponse : PacketImpl<31> {
    std::string Text;
    std::string Text2;
    bool IsError = false;

    void serialize(SF::Archive& ar);
    bool operator==(const Msg2UserResponse&) const = default;
};

struct WrongVersionResponse : PacketImpl<32> {
    std::string Text;

    void serialize(SF::Archive& ar);
    bool operator==(const WrongVersionResponse&) const = default;
};

struct SessionInfoResponse : PacketImpl<33> {
    Exchange::SessionInfo Session;

    void serialize(SF::Archive& ar);
    bool operator==(const SessionInfoResponse&) const = default;
};

struct StrategyLogRequestResponse : PacketImpl<34> {
    Core::Uuid StrategyId;
    std::vector<ExecStrategy::StrategyLogRow> Rows;

    void serialize(SF::Archive& ar);
    bool operator==(const StrategyLogRequestResponse&) const = default;
};

struct DefaultInstrumentResponse : PacketImpl<35> {
    std::string Text;
    std::vector<std::vector<std::string>> Lists;

    void serialize(SF::Archive& ar);
    bool operator==(const DefaultInstrumentResponse&) const = default;
};

struct TradeCalendarResponse : PacketImpl<36> {
    Exchange::TradeCalendarData Calendar;

    void serialize(SF::Archive& ar);
    bool operator==(const TradeCalendarResponse&) const = default;
};

struct SecBoardsResponse : PacketImpl<37> {
    std::unordered_map<std::uint8_t, std::string> Boards;  // board code to board name

    void serialize(SF::Archive& ar);
    bool operator==(const SecBoardsResponse&) const = default;
};

}  // namespace Remote
