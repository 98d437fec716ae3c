#include "Protocol/Packets/Records.h"

#include "Platform/Rpc/Archive.h"

namespace Exchange {

namespace {

// Nesting level of the InstrumentDataEx being serialized on this thread.
thread_local int g_instrumentDepth = 0;

struct DepthGuard {
    DepthGuard()
    {
        if (g_instrumentDepth >= InstrumentDataEx::kMaxDepth) {
            throw RCF::Exception("InstrumentDataEx: instrument tree nested too deep", RCF::RcfError_Serialization);
        }
        ++g_instrumentDepth;
    }
    ~DepthGuard() { --g_instrumentDepth; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;
};

}  // namespace

void InstrumentDataEx::serialize(SF::Archive& ar)
{
    DepthGuard guard;
    ar & Type;
    switch (Type) {
    case InstrumentType::Equity: ar & BoardCode & Ticker & FullName & PriceStep & Derived; break;
    case InstrumentType::Index: ar & BoardCode & Ticker & FullName & Derived; break;
    case InstrumentType::Futures: ar & BoardCode & Ticker & FullName & LotVolume & PriceStep & ExpDate & BGM & Derived; break;
    case InstrumentType::Option: ar & Ticker & FullName & Strike & BGM; break;
    case InstrumentType::OptionGroup: ar & BoardCode & ExpDate & IsPut & LotVolume & PriceStep & Derived; break;
    default: break;  // an unknown type carries nothing after Type
    }
}

void InstrumentFieldUpdate::serialize(SF::Archive& ar)
{
    ar & Field & Value;
}

void InstrumentUpdate::serialize(SF::Archive& ar)
{
    ar & Ticker & Fields;
}

void Tick::serialize(SF::Archive& ar)
{
    ar & Mask;
    // The decision is taken on the mask just read, so reading needs no look-ahead.
    if (Mask & BidBit)
        ar & Bid;
    if (Mask & BidVolumeBit)
        ar & BidVolume;
    if (Mask & AskBit)
        ar & Ask;
    if (Mask & AskVolumeBit)
        ar & AskVolume;
    if (Mask & VolatilityBit)
        ar & Volatility;
    if (Mask & LastTradeBit)
        ar & Last & LastVolume & LastTime & OpenInterest & DayVolume;
}

void OHLCDto::serialize(SF::Archive& ar)
{
    ar & Open & High & Low & Close & Volume & Time;
}

void FullOrderData::serialize(SF::Archive& ar)
{
    ar & OrderId & ID & Ticker & Account & Price & Shares & CreationDate & Comment & Status & SharesRest;
}

void TradeData::serialize(SF::Archive& ar)
{
    ar & ID & Ticker & Price & Shares & Time & OrderID & Comment;
}

void OrderStatusData::serialize(SF::Archive& ar)
{
    ar & Moment & StatusCode & SharesRest & ExecShares & ExecPrice & ID & Message;
}

void MMGuaranty::serialize(SF::Archive& ar)
{
    ar & Account & Ticker & SessID & Spread & PriceEdgeSell & AmountSells & PriceEdgeBuy & AmountBuys & MMSpread & MMAmount&
        SpreadSign & AmountSign & PercentTime & PeriodStart & PeriodEnd & ActiveSign & AgmtID & CStrikeOffset;
}

void SessionInfo::serialize(SF::Archive& ar)
{
    ar & Text & State & Begin & End & PosTransferBegin & PosTransferEnd & ActiveFutSessionID & ActiveOptSessionID & InterClState&
        InterClBegin & InterClEnd & EveOn & EveBegin & EveEnd & MonOn & MonBegin & MonEnd & Flag;
}

void TradeCalendarData::serialize(SF::Archive& ar)
{
    ar & CalcTime & YearMinutes & MinutesToExpiry;
}

}  // namespace Exchange

namespace Remote {

void FeedSubscriptionData::serialize(SF::Archive& ar)
{
    ar & RequestId & Tick & Depth;
}

void PositionData::serialize(SF::Archive& ar)
{
    ar & Ticker & OpenPrice & Shares & OpenDate & VM & Group & ChangeDate;
}

void AccountData::serialize(SF::Archive& ar)
{
    ar & Number & ClientName & Money & GM & MoneyFree & MoneyOld & MoneyBalance & LastChangeTime & VM & TransactionCount & PromVM&
        CoeffGM & AllowTransaction;
}

void AccountHistoryData::serialize(SF::Archive& ar)
{
    ar & ChangeDate & Money & GM & MoneyOld & MoneyFree & Fee & TransactionCount;
}

void MessageData::serialize(SF::Archive& ar)
{
    ar & MsgID & Moment & Urgency & Status & Text & Source;
}

}  // namespace Remote

namespace ExecStrategy {

void StrategyLogRow::serialize(SF::Archive& ar)
{
    ar & Ticker & Moment & Message & IsError & MomentMsec & Num;
}

}  // namespace ExecStrategy
