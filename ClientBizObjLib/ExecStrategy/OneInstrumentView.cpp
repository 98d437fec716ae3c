#include "ClientBizObjLib/ExecStrategy/OneInstrumentView.h"

#include "ClientBizObjLib/Instruments/Instrument.h"
#include "ClientBizObjLib/Instruments/QuoteChange.h"
#include "CoreObjLib/QVExcept.h"
#include "CoreObjLib/TimeService.h"
#include "Platform/System/ThreadCheck.h"

namespace ExecStrategy {

void OneInstrumentView::DeclareAttrs(Decl& d)
{
    COLVANE_ATTR(d, Ticker).SetSetterHook(&OneInstrumentView::OnTickerSet);
    DeclareWorkingOrder(d);
}

OneInstrumentView::OneInstrumentView()
{
    try {
        Binder().BindAttribute(*this, Ticker);
    }
    QV_CATCH_ALL_LOG
}

OneInstrumentView::~OneInstrumentView()
{
    quoteConnection_.disconnect();
}

void OneInstrumentView::OnModeChanged(Core::BizObjMode mode)
{
    IClientView::OnModeChanged(mode);
    if (mode == Core::bomWork)
        FollowQuotes();
}

void OneInstrumentView::OnTickerSet(std::shared_ptr<Exchange::Instrument>&)
{
    if (GetMode() == Core::bomWork)
        FollowQuotes();
    OnCoverChanged();
}

void OneInstrumentView::FollowQuotes()
{
    const std::shared_ptr<Exchange::Instrument> instrument = FollowsQuotes() ? Ticker.Get() : nullptr;
    if (!instrument) {
        quoteConnection_.disconnect();
        return;
    }
    quoteConnection_ = instrument->GetQuoteSignal().connect(
        [this](const Exchange::Instrument& changed, const Exchange::QuoteChange& change) {
            COLVANE_DCHECK_UI_THREAD();
            OnInstrumentChanged(changed, change);
        });
}

double OneInstrumentView::PriceStepFor(const std::string&) const
{
    const std::shared_ptr<Exchange::Instrument> instrument = Ticker.Get();
    return instrument ? instrument->PriceStep.Get() : 0;
}

void OneInstrumentView::OnInstrumentChanged(const Exchange::Instrument&, const Exchange::QuoteChange&)
{}

void OneInstrumentView::OnPositionUpdate(const std::string&, double openPrice, int openShares)
{
    OpenShares.Set(openShares);
    OpenPrice.Set(openPrice);
}

void OneInstrumentView::OnOrderUpdate(const std::string&, int, double price, int shares)
{
    OrderPrice.Set(price);
    OrderShares.Set(shares);
    UpdateOrderGM();
}

void OneInstrumentView::UpdateOrderGM()
{
    const std::shared_ptr<Exchange::Instrument> instrument = Ticker.Get();
    // An expired instrument's order holds no margin: nothing is asked.
    if (!instrument || OrderShares.Get() == 0 || instrument->IsExpired(Core::Now())) {
        orderMargin_.Drop();
        OrderGM.Set(0.0);
        return;
    }
    orderMargin_.Ask(weak_from_this());
}

OrderMargin::Order OneInstrumentView::ReadOrder(Core::IBizObj& view)
{
    auto& self = static_cast<OneInstrumentView&>(view);
    return {self.Ticker.Get(), self.Account.GetChecked(), self.OrderPrice.Get(), self.OrderShares.Get()};
}

void OneInstrumentView::TakeOrderGM(Core::IBizObj& view, double gm)
{
    static_cast<OneInstrumentView&>(view).OrderGM.Set(gm);
}

}  // namespace ExecStrategy
