#include "ClientBizObjLib/ExecStrategy/OneInstrumentView.h"

#include "ClientBizObjLib/Accounting/MarginPortfolio.h"
#include "ClientBizObjLib/Instruments/Instrument.h"
#include "ClientBizObjLib/Instruments/QuoteChange.h"
#include "CoreObjLib/QVExcept.h"
#include "Platform/System/ThreadCheck.h"

namespace ExecStrategy {

void OneInstrumentView::DeclareAttrs(Decl& d)
{
    COLVANE_ATTR(d, Ticker).SetSetterHook(&OneInstrumentView::OnTickerSet);
    COLVANE_ATTR(d, OpenShares, Core::Meta::NotStored);
    COLVANE_ATTR(d, OpenPrice, Core::Meta::NotStored);
    COLVANE_ATTR(d, OrderGM, Core::Meta::NotStored);
    COLVANE_ATTR(d, OrderShares, Core::Meta::NotStored);
    COLVANE_ATTR(d, OrderPrice, Core::Meta::NotStored);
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
    if (!instrument || OrderShares.Get() == 0) {
        ++gmRequest_;
        OrderGM.Set(0.0);
        return;
    }
    const std::shared_ptr<Exchange::Account> account = Account.GetChecked();
    Exchange::MarginPortfolio portfolio;
    portfolio.AddPosition(*instrument, false, OrderPrice.Get(), account->CoeffGM.Get(), OrderShares.Get());
    // Only the latest request's answer is shown, and none after the view.
    const std::uint64_t number = ++gmRequest_;
    std::weak_ptr<Core::IBizObj> self = weak_from_this();
    sigslot::signal<double> result;
    result.connect([self, number](double value) {
        auto view = std::static_pointer_cast<OneInstrumentView>(self.lock());
        if (!view || view->gmRequest_ != number)
            return;
        try {
            view->OrderGM.Set(value);
        }
        QV_CATCH_ALL_LOG
    });
    portfolio.CalcGM(account->Number.Get(), result);
}

}  // namespace ExecStrategy
