#include "ClientBizObjLib/ExecStrategy/ArbitrageInstrumentView.h"

#include "ClientBizObjLib/Accounting/MarginPortfolio.h"
#include "ClientBizObjLib/ExecStrategy/ArbitrageStrategyView.h"
#include "ClientBizObjLib/Instruments/Instrument.h"
#include "ClientBizObjLib/Instruments/QuoteChange.h"
#include "CoreObjLib/Logger.h"
#include "CoreObjLib/QVExcept.h"
#include "Platform/System/ThreadCheck.h"
#include "Protocol/Packets/Enums.h"

namespace ExecStrategy {

void ArbitrageInstrumentView::DeclareAttrs(Decl& d)
{
    COLVANE_ATTR(d, Stg, Core::Meta::NotStored);
    COLVANE_ATTR(d, Ticker).SetSetterHook(&ArbitrageInstrumentView::OnTickerSet);
    COLVANE_ATTR(d, OpenShares, Core::Meta::NotStored);
    COLVANE_ATTR(d, OpenPrice, Core::Meta::NotStored);
    COLVANE_ATTR(d, OrderGM, Core::Meta::NotStored);
    COLVANE_ATTR(d, OrderShares, Core::Meta::NotStored);
    COLVANE_ATTR(d, OrderPrice, Core::Meta::NotStored);
    COLVANE_ATTR(d, Status, Core::Meta::NotStored);
    COLVANE_ATTR(d, Shares);
    COLVANE_ATTR(d, InstrumentType, Core::Meta::NotStored).SetGetterHook(&ArbitrageInstrumentView::OnGetInstrumentType);
    COLVANE_ATTR(d, PossibleEnterPrice, Core::Meta::NotStored);
    COLVANE_ATTR(d, PossibleTarget, Core::Meta::NotStored);
    COLVANE_ATTR(d, MarketOrderIndent, Core::Meta::NotStored);
    COLVANE_ATTR(d, TPrice, Core::Meta::NotStored);
    COLVANE_ATTR(d, EnableLimitEnter);
    COLVANE_ATTR(d, MaxOrderDepth);
    COLVANE_ATTR(d, Coeff);
}

ArbitrageInstrumentView::ArbitrageInstrumentView() : binder_(*this)
{
    try {
        binder_.BindAttribute(*this, Ticker);
        binder_.BindAttribute(*this, Shares);
        binder_.BindAttribute(*this, EnableLimitEnter);
        binder_.BindAttribute(*this, MaxOrderDepth);
        binder_.BindAttribute(*this, Coeff);
    }
    QV_CATCH_ALL_LOG
}

ArbitrageInstrumentView::~ArbitrageInstrumentView()
{
    quoteConnection_.disconnect();
}

std::string ArbitrageInstrumentView::TickerText() const
{
    const Core::IValue* key = Ticker.GetKey();
    return key ? key->GetString() : std::string();
}

std::shared_ptr<ArbitrageStrategyView> ArbitrageInstrumentView::Strategy() const
{
    return std::dynamic_pointer_cast<ArbitrageStrategyView>(Stg.Get());
}

std::string ArbitrageInstrumentView::TypeText(const Exchange::Instrument& instrument)
{
    switch (instrument.GetTypeCode()) {
    case Exchange::InstrumentType::Equity: return "Equity";
    case Exchange::InstrumentType::Futures: return "Futures";
    case Exchange::InstrumentType::Option: return instrument.IsPut.Get() ? "Put" : "Call";
    default: return {};
    }
}

void ArbitrageInstrumentView::OnTickerSet(std::shared_ptr<Exchange::Instrument>& instrument)
{
    if (!instrument)
        return;
    // The names follow the first instrument: the server knows the leg by it.
    binder_.SetParamPrefix(instrument->Ticker.Get());
    if (std::string text = TypeText(*instrument); !text.empty())
        InstrumentType.Set(text);
    if (const auto strategy = Strategy())
        strategy->ReindexLegs();
    if (GetMode() == Core::bomWork)
        FollowQuotes();
}

void ArbitrageInstrumentView::OnGetInstrumentType(std::string& value)
{
    // Read, not notified: a grid reading the kind must not be told it changed
    // (it would read it again). The change is told when the ticker is set.
    if (const std::shared_ptr<Exchange::Instrument> instrument = Ticker.Get())
        if (std::string text = TypeText(*instrument); !text.empty())
            value = std::move(text);
}

void ArbitrageInstrumentView::OnModeChanged(Core::BizObjMode)
{
    if (!Ticker.Get())
        return;
    FollowQuotes();
    try {
        UpdateOrderGM();
    }
    QV_CATCH_ALL_LOG
}

void ArbitrageInstrumentView::FollowQuotes()
{
    const std::shared_ptr<Exchange::Instrument> instrument = Ticker.Get();
    if (!instrument) {
        quoteConnection_.disconnect();
        return;
    }
    // The leg's row reads the instrument's quotes; this keeps them coming.
    quoteConnection_ = instrument->GetQuoteSignal().connect(
        [](const Exchange::Instrument&, const Exchange::QuoteChange&) { COLVANE_DCHECK_UI_THREAD(); });
}

void ArbitrageInstrumentView::SendUpdate(const std::string& name, const std::string& value)
{
    if (const auto strategy = Strategy())
        strategy->SendLegUpdate(*this, name, value);
}

void ArbitrageInstrumentView::ReportUnsent(const std::string& name, const std::string& why)
{
    if (const auto strategy = Strategy())
        strategy->ReportUnsent(name, why);
}

void ArbitrageInstrumentView::SetOrder(double price, int shares)
{
    OrderPrice.Set(price);
    OrderShares.Set(shares);
    UpdateOrderGM();
}

void ArbitrageInstrumentView::UpdateOrderGM()
{
    const std::shared_ptr<Exchange::Instrument> instrument = Ticker.Get();
    if (!instrument || OrderShares.Get() == 0) {
        ++gmRequest_;
        if (OrderGM.Get() != 0.0)
            OrderGM.Set(0.0);
        return;
    }
    const std::shared_ptr<IClientView> strategy = Stg.GetChecked();
    const std::shared_ptr<Exchange::Account> account = strategy->Account.GetChecked();
    Exchange::MarginPortfolio portfolio;
    portfolio.AddPosition(*instrument, false, OrderPrice.Get(), account->CoeffGM.Get(), OrderShares.Get());
    // Only the latest request's answer is shown, and none after the leg.
    const std::uint64_t number = ++gmRequest_;
    std::weak_ptr<Core::IBizObj> self = weak_from_this();
    sigslot::signal<double> result;
    result.connect([self, number](double value) {
        auto leg = std::static_pointer_cast<ArbitrageInstrumentView>(self.lock());
        if (leg && leg->gmRequest_ == number)
            leg->OnOrderGM(value);
    });
    portfolio.CalcGM(account->Number.Get(), result);
}

void ArbitrageInstrumentView::OnOrderGM(double gm)
{
    try {
        if (OrderGM.Get() != gm)
            OrderGM.Set(gm);
    }
    QV_CATCH_ALL_LOG
}

}  // namespace ExecStrategy
