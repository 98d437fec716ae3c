#pragma once
// The base of the views that trade one instrument: the instrument (the
// parameter "Ticker"), the strategy's open position and working order as the
// server reports them, and the guarantee margin of that order. While the view
// is in work it follows the instrument's quotes, renewed whenever the
// instrument changes, unless its kind has no use for them. UI thread only.
#include <cstdint>
#include <memory>
#include <string>

#include "ClientBizObjLib/ExecStrategy/IClientView.h"
#include "ClientBizObjLib/ExecStrategy/OrderMargin.h"
#include "ClientBizObjLib/ExecStrategy/WorkingOrder.h"
#include "ClientBizObjLib/Instruments/InstrumentAttr.h"
#include "Platform/Signals/Signal.h"

namespace Exchange {
class Instrument;
struct QuoteChange;
}  // namespace Exchange

namespace ExecStrategy {

class OneInstrumentView : public Core::BizObjImpl<OneInstrumentView, IClientView, Core::Meta::ClassKind::Abstract>,
                          public WorkingOrder<OneInstrumentView> {
public:
    Exchange::InstrumentAttr<OneInstrumentView, Exchange::Instrument, 5> Ticker;

    static void DeclareAttrs(Decl& d);

    OneInstrumentView();
    ~OneInstrumentView() override;

    // The ticker and order id are not used.
    void OnPositionUpdate(const std::string& ticker, double openPrice, int openShares) override;
    void OnOrderUpdate(const std::string& ticker, int orderId, double price, int shares) override;
    // Every quote of the instrument while the view is in work.
    virtual void OnInstrumentChanged(const Exchange::Instrument& instrument, const Exchange::QuoteChange& change);

    std::shared_ptr<Exchange::Instrument> GetInstrument() const { return Ticker.Get(); }
    // Asks for the margin of the working order (at the end of the loop's
    // turn); 0 at once without one or when the instrument has expired.
    void UpdateOrderGM();
    bool IsFollowingQuotes() const { return quoteConnection_.connected(); }

protected:
    void OnModeChanged(Core::BizObjMode mode) override;
    // Whether the kind watches its instrument's quotes while in work; the
    // kinds that only state an option order's volatility do not.
    virtual bool FollowsQuotes() const { return true; }
    // The step of the strategy's instrument prices every price parameter.
    double PriceStepFor(const std::string& name) const override;

private:
    void OnTickerSet(std::shared_ptr<Exchange::Instrument>& instrument);
    void FollowQuotes();

    sigslot::scoped_connection quoteConnection_;
    // The working order whose margin is asked, and where the answer goes.
    static OrderMargin::Order ReadOrder(Core::IBizObj& view);
    static void TakeOrderGM(Core::IBizObj& view, double gm);
    OrderMargin orderMargin_{&OneInstrumentView::ReadOrder, &OneInstrumentView::TakeOrderGM};
};

}  // namespace ExecStrategy
