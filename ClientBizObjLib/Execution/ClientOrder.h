#pragma once
// One order of the trader as the server last reported it: what was ordered
// (account, instrument, price, quantity), how much is left, and its status.
// Orders are built only from the server's records and changed only by the
// order processor when the server reports a change.
//
// The order keeps its instrument's ticker, also when the catalogue holds no
// instrument of it (an order on an instrument that expired since): the order
// still lists, counts and prints; only what needs the instrument itself
// (its quotes) checks for it.
//
// CanCancel is true exactly while the status is pending or part filled and
// no cancel of the order is on its way; the cancel goes through the order
// processor the order was made for. UI thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ClientBizObjLib/Instruments/InstrumentAttr.h"
#include "CoreObjLib/BizObjImpl.h"
#include "CoreObjLib/PlainAttr.h"

namespace Core {
class ProcessCall;
}

namespace Exchange {

struct FullOrderData;
class OrderProcessor;

class ClientOrder final : public Core::BizObjImpl<ClientOrder, Core::BizObj> {
public:
    Core::BoolAttr<ClientOrder, 0> CanCancel;
    InstrumentAttr<ClientOrder, Instrument, 1> Symbol;
    Core::StringAttr<ClientOrder, 2> Account;
    Core::DoubleAttr<ClientOrder, 3> Price;
    Core::DoubleAttr<ClientOrder, 4> Shares;
    Core::IntAttr<ClientOrder, 5> Status;
    Core::Int64Attr<ClientOrder, 6> ID;
    Core::DoubleAttr<ClientOrder, 7> SharesRest;
    Core::DateTimeAttr<ClientOrder, 8> CreationDate;
    Core::IntAttr<ClientOrder, 9> ExtID;
    Core::StringAttr<ClientOrder, 10> Comment;
    Core::StringAttr<ClientOrder, 11> StatusName;

    ~ClientOrder() override;
    static void DeclareAttrs(Decl& d);

    // An empty order with that identifier (the class's typed creation).
    using Core::BizObjImpl<ClientOrder, Core::BizObj>::Create;

    // A new order with the record's identifier and values, canceled through
    // the processor given; a working one (status 1 to 4 or 6) starts its
    // instrument's quote feed. A status outside 0 to 9 throws
    // "OrderStatusType={} not implemented" and gives no order.
    static std::shared_ptr<ClientOrder> Create(const FullOrderData& record, std::weak_ptr<OrderProcessor> processor);

    // Applies a status the server reported: Status, StatusName and
    // CanCancel. A status outside 0 to 9 is stored in Status, then throws.
    void SetStatus(std::int32_t status);

    // Asks the server, through the order's processor, to cancel a pending or
    // part-filled order; any other status does nothing. A call that fails
    // (the processor gone too) is logged and leaves the order cancelable;
    // the outcome arrives as a status change.
    void Cancel();

    // "{account} {ticker}:{shares}(rest={rest}) by {price} - {status name}",
    // then "(ID=..)", "(extID=..)" and "(comment='..')" when set.
    std::string ToString() const;

    // The ticker the order was placed on, whether or not the catalogue holds
    // its instrument.
    const std::string& GetTicker() const noexcept { return ticker_; }

private:
    bool RunCancel(Core::ProcessCall& call, const Core::IBizObjPtr& obj, std::vector<std::string>& messages);

    std::string ticker_;
    std::weak_ptr<OrderProcessor> processor_;
};

using ClientOrderPtr = std::shared_ptr<ClientOrder>;

}  // namespace Exchange
