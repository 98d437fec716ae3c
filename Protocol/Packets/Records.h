#pragma once
// Records nested in the server's packets. Each serialize function lists the
// fields in wire order; reading and writing share it, so the order is the
// whole format. Default values: empty texts and containers, zero numbers,
// flags and identifiers, not-a-date-time.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <boost/container/flat_map.hpp>
#include <boost/container/small_vector.hpp>
#include <boost/date_time/gregorian/greg_date.hpp>
#include <boost/date_time/posix_time/ptime.hpp>

#include "Protocol/Packets/Decimal.h"
#include "Protocol/Packets/Enums.h"
#include "Protocol/Packets/WireForms.h"
#include "CoreObjLib/Uuid.h"

namespace SF {
class Archive;
}

namespace Exchange {

// One instrument or option group with its derived entries. Which fields travel
// depends on Type:
//   1 equity       BoardCode, Ticker, FullName, PriceStep, Derived
//   2 index        BoardCode, Ticker, FullName, Derived
//   3 futures      BoardCode, Ticker, FullName, LotVolume, PriceStep, ExpDate, BGM, Derived
//   4 option       Ticker, FullName, Strike, BGM
//   5 option group BoardCode, ExpDate, IsPut, LotVolume, PriceStep, Derived
//   other          nothing
struct InstrumentDataEx {
    // Nesting deeper than this is refused: a real tree is four levels deep
    // (equity, futures, option group, option).
    static constexpr int kMaxDepth = 16;

    InstrumentType::Enum Type{};
    std::string BoardCode;  // board code as decimal digits
    std::string Ticker;
    std::string FullName;
    std::uint16_t LotVolume = 0;
    Remote::Decimal PriceStep;
    boost::posix_time::ptime ExpDate;
    Remote::Decimal BGM;
    bool IsPut = false;
    Remote::Decimal Strike;
    std::vector<InstrumentDataEx> Derived;

    void serialize(SF::Archive& ar);
    bool operator==(const InstrumentDataEx&) const = default;
};

// Instrument field codes of InstrumentFieldUpdate; other codes are ignored.
struct InstrumentFieldCode {
    enum : std::uint8_t {
        PriceStepPrice = 1,
        Last = 2,
        PrevSettlPrice = 3,
        LimitUp = 4,
        LimitDown = 5,
    };
};

struct InstrumentFieldUpdate {
    std::uint8_t Field = 0;
    Remote::Decimal Value;

    void serialize(SF::Archive& ar);
    bool operator==(const InstrumentFieldUpdate&) const = default;
};

struct InstrumentUpdate {
    std::string Ticker;
    std::vector<InstrumentFieldUpdate> Fields;

    void serialize(SF::Archive& ar);
    bool operator==(const InstrumentUpdate&) const = default;
};

// A quote. After Mask only the fields of the set bits travel, in this order:
// bit 0, 1, 2, 3, then bit 5, then the five fields of bit 4. Bits 6 and 7
// carry nothing.
struct Tick {
    enum : std::uint8_t {
        BidBit = 0x01,
        BidVolumeBit = 0x02,
        AskBit = 0x04,
        AskVolumeBit = 0x08,
        LastTradeBit = 0x10,  // Last, LastVolume, LastTime, OpenInterest, DayVolume
        VolatilityBit = 0x20,
    };

    std::uint8_t Mask = 0;
    Remote::Decimal Bid;
    Remote::Decimal BidVolume;
    Remote::Decimal Ask;
    Remote::Decimal AskVolume;
    Remote::Decimal Volatility;
    Remote::Decimal Last;
    Remote::Decimal LastVolume;
    boost::posix_time::ptime LastTime;
    Remote::Decimal OpenInterest;
    Remote::Decimal DayVolume;

    void serialize(SF::Archive& ar);
    bool operator==(const Tick&) const = default;
};

struct MarketDepthRecord {
    Remote::Decimal Price;
    Remote::Decimal Volume;
    bool IsBuy = false;  // true: a bid row, false: an offer row

    // Inline: a feed carries many rows.
    template <class Archive>
    void serialize(Archive& ar)
    {
        ar & Price & Volume & IsBuy;
    }
    bool operator==(const MarketDepthRecord&) const = default;
};

struct OHLCDto {
    Remote::Decimal Open;
    Remote::Decimal High;
    Remote::Decimal Low;
    Remote::Decimal Close;
    Remote::Decimal Volume;
    boost::posix_time::ptime Time;

    void serialize(SF::Archive& ar);
    bool operator==(const OHLCDto&) const = default;
};

struct FullOrderData {
    Core::Uuid OrderId;  // the client's object identifier of the order
    std::int64_t ID = 0;  // the exchange's order number
    std::string Ticker;
    std::string Account;
    Remote::Decimal Price;
    Remote::Decimal Shares;
    boost::posix_time::ptime CreationDate;
    std::string Comment;
    OrderStatusType::Enum Status{};
    Remote::Decimal SharesRest;

    void serialize(SF::Archive& ar);
    bool operator==(const FullOrderData&) const = default;
};

struct TradeData {
    std::int64_t ID = 0;
    std::string Ticker;
    Remote::Decimal Price;
    Remote::Decimal Shares;
    boost::posix_time::ptime Time;
    std::int64_t OrderID = 0;
    std::string Comment;

    void serialize(SF::Archive& ar);
    bool operator==(const TradeData&) const = default;
};

struct OrderStatusData {
    boost::posix_time::ptime Moment;
    std::int16_t StatusCode = 0;  // an OrderStatusType::Enum value
    Remote::Decimal SharesRest;
    Remote::Decimal ExecShares;
    Remote::Decimal ExecPrice;
    std::int64_t ID = 0;
    std::string Message;

    void serialize(SF::Archive& ar);
    bool operator==(const OrderStatusData&) const = default;
};

// One market-maker obligation of an account in one instrument.
struct MMGuaranty {
    std::string Account;
    std::string Ticker;
    std::int32_t SessID = 0;
    Remote::Decimal Spread;
    Remote::Decimal PriceEdgeSell;
    Remote::Decimal AmountSells;
    Remote::Decimal PriceEdgeBuy;
    Remote::Decimal AmountBuys;
    Remote::Decimal MMSpread;
    Remote::Decimal MMAmount;
    bool SpreadSign = false;
    bool AmountSign = false;
    Remote::Decimal PercentTime;
    boost::posix_time::ptime PeriodStart;
    boost::posix_time::ptime PeriodEnd;
    bool ActiveSign = false;  // false removes the obligation
    std::int32_t AgmtID = 0;
    Remote::Decimal CStrikeOffset;

    void serialize(SF::Archive& ar);
    bool operator==(const MMGuaranty&) const = default;
};

// The trading session schedule.
struct SessionInfo {
    enum StateEnum : std::int32_t {
        Scheduled = 0,
        InProgress = 1,
        Suspended = 2,
        ForceFinished = 3,
        TimeFinished = 4,
    };
    // One bit per state.
    enum InterClStateEnum : std::int32_t {
        InterClPlanned = 1,
        InterClCanceled = 2,
        InterClRunning = 4,
        InterClTimeExpired = 8,
        InterClFinished = 16,
    };

    std::string Text;
    StateEnum State{};
    boost::posix_time::ptime Begin;
    boost::posix_time::ptime End;
    boost::posix_time::ptime PosTransferBegin;
    boost::posix_time::ptime PosTransferEnd;
    std::int32_t ActiveFutSessionID = 0;
    std::int32_t ActiveOptSessionID = 0;
    InterClStateEnum InterClState{};
    boost::posix_time::ptime InterClBegin;
    boost::posix_time::ptime InterClEnd;
    bool EveOn = false;
    boost::posix_time::ptime EveBegin;
    boost::posix_time::ptime EveEnd;
    bool MonOn = false;
    boost::posix_time::ptime MonBegin;
    boost::posix_time::ptime MonEnd;
    bool Flag = false;

    void serialize(SF::Archive& ar);
    bool operator==(const SessionInfo&) const = default;
};

struct TradeCalendarData {
    boost::posix_time::ptime CalcTime;  // the moment the minute counts refer to
    std::uint32_t YearMinutes = 0;  // trading minutes in one year
    // Per expiry date, the trading minutes from CalcTime to that expiry.
    std::map<boost::gregorian::date, std::uint32_t> MinutesToExpiry;

    void serialize(SF::Archive& ar);
    bool operator==(const TradeCalendarData&) const = default;
};

}  // namespace Exchange

namespace Remote {

// The changed depth rows of one subscription by row key, sorted by key. The
// first rows live inside the record itself, so an ordinary update takes no
// memory of its own.
using DepthRows =
    boost::container::flat_map<std::int64_t, Exchange::MarketDepthRecord, std::less<std::int64_t>,
                               boost::container::small_vector<std::pair<std::int64_t, Exchange::MarketDepthRecord>, 8>>;

struct FeedSubscriptionData {
    std::uint16_t RequestId = 0;
    Exchange::Tick Tick;
    DepthRows Depth;  // changed rows by row key

    void serialize(SF::Archive& ar);
    bool operator==(const FeedSubscriptionData&) const = default;
};

struct PositionData {
    std::string Ticker;
    Decimal OpenPrice;
    Decimal Shares;
    boost::posix_time::ptime OpenDate;
    Decimal VM;
    std::string Group;
    boost::posix_time::ptime ChangeDate;

    void serialize(SF::Archive& ar);
    bool operator==(const PositionData&) const = default;
};

struct AccountData {
    std::string Number;
    std::string ClientName;
    Decimal Money;
    Decimal GM;
    Decimal MoneyFree;
    Decimal MoneyOld;
    Decimal MoneyBalance;
    boost::posix_time::ptime LastChangeTime;
    Decimal VM;
    std::uint32_t TransactionCount = 0;
    Decimal PromVM;
    Decimal CoeffGM;
    bool AllowTransaction = false;

    void serialize(SF::Archive& ar);
    bool operator==(const AccountData&) const = default;
};

struct AccountHistoryData {
    boost::posix_time::ptime ChangeDate;
    Decimal Money;
    Decimal GM;
    Decimal MoneyOld;
    Decimal MoneyFree;
    Decimal Fee;
    std::uint32_t TransactionCount = 0;

    void serialize(SF::Archive& ar);
    bool operator==(const AccountHistoryData&) const = default;
};

struct MessageData {
    std::int32_t MsgID = 0;
    boost::posix_time::ptime Moment;
    std::int16_t Urgency = 0;
    std::int16_t Status = 0;
    std::string Text;
    std::string Source;

    void serialize(SF::Archive& ar);
    bool operator==(const MessageData&) const = default;
};

// Kinds of a strategy update (packet 13): 0 to 6 are a new state value.
struct StrategyUpdateKind {
    enum : std::uint16_t {
        LastState = 6,
        Position = 100,
        Order = 101,
        Settings = 1000,
    };
};

}  // namespace Remote

namespace ExecStrategy {

struct StrategyLogRow {
    std::string Ticker;
    boost::posix_time::ptime Moment;
    std::string Message;
    bool IsError = false;
    std::uint64_t MomentMsec = 0;
    std::uint16_t Num = 0;

    void serialize(SF::Archive& ar);
    bool operator==(const StrategyLogRow&) const = default;
};

}  // namespace ExecStrategy
