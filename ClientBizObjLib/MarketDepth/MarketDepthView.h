#pragma once
// The market depth (Level II) of one instrument: one row per level of its
// order book with the trader's own resting volume at that price, and an
// order line (Account, Price, Shares, Group) that SetOrder sends and
// CancelOrders that cancels every working order of the instrument.
//
// The rows follow the instrument's book and the order processor's own
// volume of the ticker while the view is in working mode: one row per price
// of the book, keyed by that price (its millionths), updated in place while
// the price stays in the book whichever of the server's levels stands there.
// A row comes when its price enters the book and goes when its price has
// left it by the end of the loop's turn (a book that moves level by level
// may leave a price for a moment and take it again). Ticker,
// ShowOrdersPerameters and Connected2Desk are kept with the pane.
//
// SetOrder refuses (throws, sending nothing) an order the client can judge
// wrong (OrderCheck.h), with the reason as the error's text.
//
// Account follows the accounts: after a new login it is the account with
// the same number again (else the default account).
//
// The view reaches the catalogue, the money processor and the order
// processor through the services it was given: those of CreateForTicker,
// or, for a view the program makes from its panes, those the module's
// install gave for them.
//
// UI thread only (book and order packets are handled there); no locks.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "ClientBizObjLib/DomainModule.h"
#include "ClientBizObjLib/Instruments/InstrumentAttr.h"
#include "ClientBizObjLib/Instruments/MarketDepth.h"
#include "ClientBizObjLib/MarketDepth/MarketDepthViewRecord.h"
#include "CoreObjLib/BizObjImpl.h"
#include "CoreObjLib/ConnectionGuard.h"
#include "CoreObjLib/Decimal6.h"
#include "CoreObjLib/One2ManyAssocMapAttr.h"
#include "CoreObjLib/One2OneAssocAttr.h"
#include "CoreObjLib/PlainAttr.h"
#include "Platform/Signals/Connection.h"
#include "Platform/Ui/UiPoster.h"

namespace Exchange {

class Account;
class InstrumentProvider;
class MoneyProcessor;
class OrderProcessor;

class MarketDepthView : public Core::BizObjImpl<MarketDepthView, Core::BizObj> {
public:
    static constexpr const char* kComment = "from MarketDepth";
    static constexpr const char* kCancelSource = "market depth";

    InstrumentAttr<MarketDepthView, Instrument, 0> Ticker;
    Core::One2ManyAssocMapAttr<MarketDepthView, std::int64_t, MarketDepthViewRecord, 1> Records;
    Core::One2OneAssocAttr<MarketDepthView, Exchange::Account, Core::HoldWeak, 2> Account;
    Core::DoubleAttr<MarketDepthView, 3> Price;
    Core::DoubleAttr<MarketDepthView, 4> Shares;
    Core::StringAttr<MarketDepthView, 5> Group;
    Core::BoolAttr<MarketDepthView, 6> SetOrder;
    Core::BoolAttr<MarketDepthView, 7> CancelOrders;
    Core::BoolAttr<MarketDepthView, 8> ShowOrdersPerameters;
    Core::BoolAttr<MarketDepthView, 9> Connected2Desk;
    // The server's refusal of the last order placed from the view (its order
    // line or its order form), or empty; a new order empties it.
    Core::StringAttr<MarketDepthView, 10> OrderRefusal;
    // The trader's own resting volume at every price that has some, in or
    // out of the book: price and signed volume in turn (buy positive), the
    // prices rising. A ladder on a fixed price axis shows it at prices no
    // level stands at.
    Core::DoubleVectorAttr<MarketDepthView, 11> OwnVolumes;

    MarketDepthView();
    ~MarketDepthView() override;
    static void DeclareAttrs(Decl& d);

    // A new view of the ticker in working mode using the services given, its
    // order line at the price (on the price step) and shares, shown when the
    // price is not 0. Throws "Instrument '{}' not found" for a ticker the
    // catalogue does not hold.
    static std::shared_ptr<MarketDepthView> CreateForTicker(const std::string& ticker, double price, double shares,
                                                            const Domain::Services& services);

    // The services of the views the program makes from its panes (the
    // module's install gives them); a view takes them when it is made.
    static void SetPaneServices(const Domain::Services& services);
    // The services the view uses from now on (before its working mode).
    void UseServices(const Domain::Services& services) { services_ = services; }
    const Domain::Services& GetServices() const noexcept { return services_; }

    // Every mode change: subscribes, then takes the default account.
    void OnModeChanged(Core::BizObjMode mode) override;
    // In working mode with an instrument: drops both subscriptions, rebuilds
    // the rows from the book and the own volumes, and follows both again.
    // Errors are logged.
    void Subscribe();

    // The key of the row at the price: the price in millionths.
    static std::int64_t RowKey(double price) noexcept { return Core::Decimal6::OnGrid(price).Count(); }

    // The book changed at the level (level id 0 with an empty book: cleared).
    void OnMarketDepth(const MarketDepth& depth, std::int64_t levelId, const MarketDepthRecord& record);
    // The own volume at the price changed (signed: buy positive).
    void OnOwnVolume(double price, double volume);

    // What shows the server's refusal of an order placed from the view in
    // OrderRefusal (it empties it now); the view may be gone by then.
    std::function<void(const std::string&)> ShowRefusal();

    // The own volume the view holds at the price (0 when none); for tests.
    double OwnVolumeAt(double price) const;
    std::size_t OwnVolumeCount() const noexcept { return ownVolumes_.size(); }

private:
    void OnTickerChanged(std::shared_ptr<Instrument>& instrument);
    // The kept ticker found its instrument (a view restored before login,
    // or the instruments made anew at a login).
    void OnTickerResolved(std::shared_ptr<Instrument>& instrument);
    bool OnSetOrder(bool& stored, const bool& requested);
    bool OnCancelOrders(bool& stored, const bool& requested);
    // The level stands at its price now: the row of the price (made when
    // there is none) shows it.
    void PlaceLevel(const MarketDepth& depth, std::int64_t levelId, const MarketDepthRecord& record);
    // The level no longer stands where it stood: the row there shows the
    // level that stands there still, else it goes at the end of the turn.
    void LeaveLevel(const MarketDepth& depth, std::int64_t levelId);
    // Deletes the rows of the prices no level stands at.
    void DropEmptyRows();
    // Deletes every row; the own volumes stay.
    void ClearRecords();
    void UpdateOwnVolumes(MarketDepthViewRecord& row);
    // OwnVolumes from the own-volume map.
    void PublishOwnVolumes();
    void MarkLast();
    void ClearRows();
    // The accounts were rebuilt or changed: a link that reads empty takes
    // the account of the same number again, else the default one.
    void OnAccountsChanged();
    // The account for an order: the linked one, else (after a new login)
    // the one of the number last held, else the default one; null when none.
    std::shared_ptr<Exchange::Account> ResolveAccount();
    void TakeAccount(const std::shared_ptr<Exchange::Account>& account);
    // Shows the failure of an order call in an error box and the log.
    void ReportFailure(const char* what);
    // The services' objects; "Not connected to the server" without them.
    std::shared_ptr<InstrumentProvider> Instruments() const;
    std::shared_ptr<MoneyProcessor> Money() const;
    std::shared_ptr<OrderProcessor> Orders() const;

    Domain::Services services_;

    std::unordered_map<Core::Decimal6, double> ownVolumes_;
    // Where each level of the book stands, and the levels at each price (the
    // one that came last is shown; levels may share a price for a moment).
    std::unordered_map<std::int64_t, Core::Decimal6> levelPrices_;
    std::unordered_map<Core::Decimal6, std::vector<std::int64_t>> levelsAt_;
    // Prices whose last level left: their rows go at the end of the turn
    // unless a level comes back to them.
    std::vector<Core::Decimal6> emptied_;
    Platform::Ui::DeferredRecalc dropEmptyRows_{[this] { DropEmptyRows(); }};
    // The row marked at the last price (its key), if any.
    std::vector<std::int64_t> markedAtLast_;
    sigslot::scoped_connection ownVolumeConnection_;
    sigslot::scoped_connection depthConnection_;
    // A view restored with the layout subscribes once the instruments arrive.
    sigslot::scoped_connection listLoaded_;
    Core::ConnectionGuard accountsGuard_;
    std::string accountNumber_;  // the number of the account last linked
    bool subscribing_ = false;
    // The ticker resolved since the last subscription: its followers are told.
    bool tickerResolved_ = false;
};

}  // namespace Exchange
