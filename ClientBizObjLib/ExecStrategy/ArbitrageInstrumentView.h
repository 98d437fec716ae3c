#pragma once
// One instrument of a strategy that trades several as one lot (a leg): its
// quantity and coefficient per lot and its order settings, which travel
// inside the strategy's parameters as "<ticker>|<name>", and what the server
// reports of it (position, order, status, prices). The leg follows its
// instrument's quotes while it works, through one connection of its own that
// ends when it leaves its strategy or ends. UI thread only.
#include <cstdint>
#include <memory>
#include <string>

#include "ClientBizObjLib/ExecStrategy/IClientView.h"
#include "ClientBizObjLib/ExecStrategy/OrderMargin.h"
#include "ClientBizObjLib/ExecStrategy/StrategyUpdateBuider.h"
#include "ClientBizObjLib/ExecStrategy/WorkingOrder.h"
#include "ClientBizObjLib/Instruments/InstrumentAttr.h"
#include "CoreObjLib/BizObjImpl.h"
#include "CoreObjLib/One2OneAssocAttr.h"
#include "CoreObjLib/PlainAttr.h"
#include "Platform/Signals/Signal.h"

namespace ExecStrategy {

class ArbitrageStrategyView;

class ArbitrageInstrumentView final : public Core::BizObjImpl<ArbitrageInstrumentView, Core::BizObj>,
                                      public IStrategyUpdateSender,
                                      public WorkingOrder<ArbitrageInstrumentView> {
public:
    // The strategy the leg belongs to (set by its Tickers).
    Core::One2OneAssocAttr<ArbitrageInstrumentView, IClientView, Core::HoldWeak, 5> Stg;
    Exchange::InstrumentAttr<ArbitrageInstrumentView, Exchange::Instrument, 6> Ticker;
    Core::StringAttr<ArbitrageInstrumentView, 7> Status;
    // Signed: contracts bought (sold) per lot.
    Core::IntAttr<ArbitrageInstrumentView, 8> Shares;
    Core::StringAttr<ArbitrageInstrumentView, 9> InstrumentType;
    Core::DoubleAttr<ArbitrageInstrumentView, 10> PossibleEnterPrice;
    Core::DoubleAttr<ArbitrageInstrumentView, 11> PossibleTarget;
    Core::DoubleAttr<ArbitrageInstrumentView, 12> MarketOrderIndent;
    Core::DoubleAttr<ArbitrageInstrumentView, 13> TPrice;
    Core::BoolAttr<ArbitrageInstrumentView, 14> EnableLimitEnter{true};
    Core::IntAttr<ArbitrageInstrumentView, 15> MaxOrderDepth;
    Core::IntAttr<ArbitrageInstrumentView, 16> Coeff{1};

    static void DeclareAttrs(Decl& d);

    ArbitrageInstrumentView();
    ~ArbitrageInstrumentView() override;

    // The ticker the leg was given, as kept: also when no instrument of it
    // is known (yet).
    std::string TickerText() const;
    // The strategy holding the leg, or null.
    std::shared_ptr<ArbitrageStrategyView> Strategy() const;

    // IStrategyUpdateSender: a change goes to the strategy, under the
    // leg's prefixed name.
    void SendUpdate(const std::string& name, const std::string& value) override;
    void ReportUnsent(const std::string& name, const std::string& why) override;
    // The strategy's rule for the leg's parameter.
    std::optional<std::string> Refusal(const std::string& name, const std::string& text) override;

    // The order the server reports for the leg; then its margin.
    void SetOrder(double price, int shares);
    // Asks for the margin of the leg's order (the account's coefficient
    // applied); 0 without an order.
    void UpdateOrderGM();
    // The margin's answer.
    void OnOrderGM(double gm);

    StrategyUpdateBuider& Binder() { return binder_; }
    bool IsFollowingQuotes() const { return quoteConnection_.connected(); }
    // The leg has left its strategy: it no longer follows quotes.
    void StopQuotes() { quoteConnection_.disconnect(); }

protected:
    void OnModeChanged(Core::BizObjMode mode) override;

private:
    void OnTickerSet(std::shared_ptr<Exchange::Instrument>& instrument);
    void OnGetInstrumentType(std::string& value);
    // The text of the instrument's kind; empty for one the leg does not name.
    static std::string TypeText(const Exchange::Instrument& instrument);
    void FollowQuotes();

    StrategyUpdateBuider binder_;
    sigslot::scoped_connection quoteConnection_;
    // The working order whose margin is asked, and where the answer goes.
    static OrderMargin::Order ReadOrder(Core::IBizObj& leg);
    static void TakeOrderGM(Core::IBizObj& leg, double gm);
    OrderMargin orderMargin_{&ArbitrageInstrumentView::ReadOrder, &ArbitrageInstrumentView::TakeOrderGM};
};

using ArbitrageInstrumentViewPtr = std::shared_ptr<ArbitrageInstrumentView>;

}  // namespace ExecStrategy
