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
#include "ClientBizObjLib/Instruments/InstrumentAttr.h"
#include "Platform/Signals/Signal.h"

namespace Exchange {
class Instrument;
struct QuoteChange;
}  // namespace Exchange

namespace ExecStrategy {

class OneInstrumentView : public Core::BizObjImpl<OneInstrumentView, IClientView, Core::Meta::ClassKind::Abstract> {
public:
    Exchange::InstrumentAttr<OneInstrumentView, Exchange::Instrument, 0> Ticker;
    Core::IntAttr<OneInstrumentView, 1> OpenShares;
    Core::DoubleAttr<OneInstrumentView, 2> OpenPrice;
    Core::DoubleAttr<OneInstrumentView, 3> OrderGM;
    Core::IntAttr<OneInstrumentView, 4> OrderShares;
    Core::DoubleAttr<OneInstrumentView, 5> OrderPrice;

    static void DeclareAttrs(Decl& d);

    OneInstrumentView();
    ~OneInstrumentView() override;

    // The ticker and order id are not used.
    void OnPositionUpdate(const std::string& ticker, double openPrice, int openShares) override;
    void OnOrderUpdate(const std::string& ticker, int orderId, double price, int shares) override;
    // Every quote of the instrument while the view is in work.
    virtual void OnInstrumentChanged(const Exchange::Instrument& instrument, const Exchange::QuoteChange& change);

    std::shared_ptr<Exchange::Instrument> GetInstrument() const { return Ticker.Get(); }
    // Asks for the margin of the working order; 0 without one.
    void UpdateOrderGM();
    bool IsFollowingQuotes() const { return quoteConnection_.connected(); }

protected:
    void OnModeChanged(Core::BizObjMode mode) override;
    // Whether the kind watches its instrument's quotes while in work; the
    // kinds that only state an option order's volatility do not.
    virtual bool FollowsQuotes() const { return true; }

private:
    void OnTickerSet(std::shared_ptr<Exchange::Instrument>& instrument);
    void FollowQuotes();

    sigslot::scoped_connection quoteConnection_;
    std::uint64_t gmRequest_ = 0;
};

}  // namespace ExecStrategy
