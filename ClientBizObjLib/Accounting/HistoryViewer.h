#pragma once
// The trader's pages of an account's history: its money states ("account"),
// its trades ("trade") and its orders ("order"), asked of the server one page
// at a time (RequestHistory) and answered by packets 7, 17 and 16. A new
// page replaces the rows of the previous one. One object for the run; UI
// thread only (packets are handled there).
//
// Its requests go through the server port the session's install gives it;
// the orders of its pages are canceled through the given order processor.
//
// One request at a time: RequestAvailable is false from a request sent until
// its answer. It is true again when the call could not be sent, at every
// login and on "Clear", so a lost answer never blocks the viewer.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <boost/date_time/posix_time/ptime.hpp>

#include "ClientBizObjLib/Accounting/Account.h"
#include "ClientBizObjLib/Accounting/AccountHistory.h"
#include "ClientBizObjLib/Execution/ClientOrder.h"
#include "ClientBizObjLib/Execution/Trade.h"
#include "CoreObjLib/BizObjImpl.h"
#include "CoreObjLib/One2ManyAssocAttr.h"
#include "CoreObjLib/One2OneAssocAttr.h"
#include "CoreObjLib/PlainAttr.h"
#include "CoreObjLib/SelectAttr.h"
#include "Protocol/Session/ServerLink.h"

namespace Core {
class ProcessCall;
}

namespace Remote {
class PacketHandlerRegistry;
struct AccountHistoryResponse;
struct OrderHistoryResponse;
struct TradeHistoryResponse;
}  // namespace Remote

namespace Exchange {

class HistoryViewer : public Core::BizObjImpl<HistoryViewer, Core::BizObj, Core::Meta::ClassKind::Singleton> {
public:
    static constexpr const char* kOid = "5162f539ae079810ee64c7c3";
    enum Kind : std::int64_t { kAccount = 0, kTrade = 1, kOrder = 2 };
    static constexpr int kDefaultRequestSize = 50;

    Core::One2ManyAssocAttr<HistoryViewer, ClientOrder, 0> Orders;
    Core::One2ManyAssocAttr<HistoryViewer, Trade, 1> Trades;
    Core::One2ManyAssocAttr<HistoryViewer, AccountHistory, 2> AccountChanges;
    Core::SelectAttr<HistoryViewer, 3> HistoryType;
    Core::Int64Attr<HistoryViewer, 4> ItemID;
    Core::StringAttr<HistoryViewer, 5> Status;
    Core::BoolAttr<HistoryViewer, 6> RequestAvailable{true};
    Core::BoolAttr<HistoryViewer, 7> NextAvailable;
    Core::DateTimeAttr<HistoryViewer, 8> BeginDate;
    Core::One2OneAssocAttr<HistoryViewer, Exchange::Account, Core::HoldWeak, 9> Account;
    Core::LongAttr<HistoryViewer, 10> RequestSize{kDefaultRequestSize};
    Core::StringAttr<HistoryViewer, 11> RequestTicker;

    static void DeclareAttrs(Decl& d);

    // Registers the handlers of packets 16, 17 and 7, and takes the order
    // processor of the orders it shows and the link to the server port.
    void RegisterPacketHandlers(Remote::PacketHandlerRegistry& packets, std::weak_ptr<OrderProcessor> orders,
                                Remote::ServerLink server);

    // The inner processes "RequestHistory" (a first page), "RequestNext" (the
    // page after the last row shown) and "Clear" (the request settings back
    // to their start).
    bool RequestHistory(Core::ProcessCall& call, const Core::IBizObjPtr& obj, std::vector<std::string>& messages);
    bool RequestNext(Core::ProcessCall& call, const Core::IBizObjPtr& obj, std::vector<std::string>& messages);
    bool Clear(Core::ProcessCall& call, const Core::IBizObjPtr& obj, std::vector<std::string>& messages);

    // Asks for a page: a first one (afterId 0) from 00:00 of BeginDate's
    // day; a following one after the row afterId names. Account history has
    // no row numbers: its following page starts at exactly `start`, after
    // the afterId rows of that moment already shown.
    void SendRequest(std::uint64_t afterId, const boost::posix_time::ptime& start = {});
    void ClearResults();
    // "account", "trade" or "order"; another kind throws "Type {} not found".
    static std::string GetTypeName(std::int64_t kind);
    // A new login: whatever was asked of the previous session is not coming;
    // a request left waiting says it was lost.
    void ResetForLogin();

    void OnModeChanged(Core::BizObjMode mode) override;

    void OnOrderHistory(const Remote::OrderHistoryResponse& packet);
    void OnTradeHistory(const Remote::TradeHistoryResponse& packet);
    void OnAccountHistory(const Remote::AccountHistoryResponse& packet);

private:
    void OnHistoryReceived(std::uint32_t total, std::size_t count);
    bool SetRequestSize(int& stored, const int& value);

    // The account number the outstanding request was sent with: trade rows
    // carry it.
    std::string requestAccount_;
    std::weak_ptr<OrderProcessor> orders_;
    Remote::ServerLink server_;
    // Where the last page sent starts (account states): its moment and how
    // many rows of that moment it skipped. A page lying wholly at that moment
    // makes the next skip count those rows too.
    boost::posix_time::ptime pageStart_;
    std::uint64_t pageSkip_ = 0;
};

}  // namespace Exchange
