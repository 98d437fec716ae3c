#include "ClientBizObjLib/ExecStrategy/ArbitrageInstrumentView.h"

#include "ClientBizObjLib/ExecStrategy/ReportedAttrs.h"
#include "ClientBizObjLib/ExecStrategy/ArbitrageStrategyView.h"
#include "ClientBizObjLib/Instruments/Instrument.h"
#include "ClientBizObjLib/Instruments/QuoteChange.h"
#include "CoreObjLib/Logger.h"
#include "CoreObjLib/QVExcept.h"
#include "CoreObjLib/TimeService.h"
#include "Platform/System/ThreadCheck.h"
#include "Protocol/Strategies/StrategyParams.h"
#include "Protocol/Packets/Enums.h"

namespace ExecStrategy {

void ArbitrageInstrumentView::DeclareAttrs(Decl& d)
{
    COLVANE_ATTR(d, Stg, Core::Meta::NotStored);
    COLVANE_ATTR(d, Ticker).SetSetterHook(&ArbitrageInstrumentView::OnTickerSet);
    DeclareWorkingOrder(d);
    COLVANE_ATTR(d, Status, Core::Meta::NotStored);
    COLVANE_ATTR(d, Shares);
    COLVANE_ATTR(d, InstrumentType, Core::Meta::NotStored).SetGetterHook(&ArbitrageInstrumentView::OnGetInstrumentType);
    COLVANE_REPORTED(d, PossibleEnterPrice, PossibleTarget, MarketOrderIndent, TPrice);
    COLVANE_ATTR(d, EnableLimitEnter);
    COLVANE_ATTR(d, MaxOrderDepth);
    COLVANE_ATTR(d, Coeff);
}

ArbitrageInstrumentView::ArbitrageInstrumentView() : binder_(*this)
{
    // The legs of every kind of several instruments are alike.
    try {
        binder_.BindDeclared(*this, *Remote::Strategies::FindKind("ArbitrageExecStrategy"), true);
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

std::optional<std::string> ArbitrageInstrumentView::Refusal(const std::string& name, const std::string& text)
{
    const IClientViewPtr strategy = Stg.Get();
    return strategy ? strategy->Refusal(name, text) : std::nullopt;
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
    // An expired instrument's order holds no margin: nothing is asked.
    if (!instrument || OrderShares.Get() == 0 || instrument->IsExpired(Core::Now())) {
        orderMargin_.Drop();
        OrderGM.Set(0.0);
        return;
    }
    orderMargin_.Ask(weak_from_this());
}

OrderMargin::Order ArbitrageInstrumentView::ReadOrder(Core::IBizObj& leg)
{
    auto& self = static_cast<ArbitrageInstrumentView&>(leg);
    return {self.Ticker.Get(), self.Stg.GetChecked()->Account.GetChecked(), self.OrderPrice.Get(),
            self.OrderShares.Get()};
}

void ArbitrageInstrumentView::TakeOrderGM(Core::IBizObj& leg, double gm)
{
    static_cast<ArbitrageInstrumentView&>(leg).OnOrderGM(gm);
}

void ArbitrageInstrumentView::OnOrderGM(double gm)
{
    OrderGM.Set(gm);
}

}  // namespace ExecStrategy
