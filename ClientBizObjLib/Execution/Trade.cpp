#include "ClientBizObjLib/Execution/Trade.h"

#include "Protocol/Packets/Records.h"

namespace Exchange {

Trade::~Trade() = default;

void Trade::DeclareAttrs(Decl& d)
{
    d.Final();
    COLVANE_ATTR(d, ID).SetFlagsWord(kKeyMarker);
    COLVANE_ATTR(d, Account).SetFlagsWord(kKeyMarker);
    COLVANE_ATTR(d, Ticker).SetFlagsWord(kKeyMarker);
    COLVANE_ATTR(d, Price);
    COLVANE_ATTR(d, Shares);
    COLVANE_ATTR(d, Time).SetFlagsWord(kTimeMarker);
    COLVANE_ATTR(d, OrderID).SetFlagsWord(kKeyMarker);
    COLVANE_ATTR(d, Comment);
}

std::shared_ptr<Trade> Trade::Create(const std::string& account, const TradeData& record)
{
    auto trade = Create(Core::Uuid{});
    trade->Account = account;
    trade->Time = record.Time;
    trade->Ticker = record.Ticker;
    trade->Price = record.Price;
    trade->Shares = record.Shares;
    trade->ID = record.ID;
    trade->OrderID = record.OrderID;
    trade->Comment = record.Comment;
    return trade;
}

}  // namespace Exchange
